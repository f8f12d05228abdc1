#pragma once
// Whether an outside agent can reach Tidewell: the agent socket, the `tw` helper link, the MCP
// registrations of Claude Code, Claude Desktop and Codex, and the shipped skills. Reads only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Doctor/DoctorReport.hpp"
#include "TWDomain/Onboarding/AgentHostConnector.hpp"

namespace tw::AgentSurfaceDoctor {

// The id of the check of the gateway's socket and listener, always the first probe.
inline constexpr const char* socketProbeID = "agent.socket";

struct Inputs {
  std::string socketPath;
  bool listening = false;
  std::optional<std::string> gatewayError;
  std::filesystem::path helperLink;
  // The folder of the `tidewell` executable. Installed, the helper `tw` is beside it and the
  // resources in ../share/tidewell; in a build tree both are where the build put them.
  std::filesystem::path installedBundle;
  std::string bundleVersion = "0";
  std::filesystem::path home;
  bool enabled = true;
};

inline constexpr std::string_view sectionID = "agent";
inline constexpr std::size_t socketPathLimit = 103;

DoctorSection run(const Inputs& inputs, const std::function<bool()>& ping);

DoctorProbe socketProbe(const Inputs& inputs, const std::function<bool()>& ping);
DoctorProbe helperProbe(const Inputs& inputs);
DoctorProbe claudeCodeProbe(const Inputs& inputs);
DoctorProbe claudeDesktopProbe(const Inputs& inputs);
DoctorProbe codexProbe(const Inputs& inputs);
DoctorProbe skillsProbe(const Inputs& inputs);
DoctorProbe probe(AgentHost host, const Inputs& inputs);
bool isRegistered(AgentHost host, const Inputs& inputs);

// The helper the link should lead to (HelperLocation); the fixes name only paths that exist.
std::filesystem::path expectedHelperTarget(const std::filesystem::path& installedBundle);
std::string claudeAddCommand(const std::filesystem::path& helperLink);
std::string codexAddCommand(const std::filesystem::path& helperLink);
std::string helperFixCommand(const std::filesystem::path& installedBundle, const std::filesystem::path& helperLink);
std::string skillsFixCommand(const std::filesystem::path& installedBundle);

}  // namespace tw::AgentSurfaceDoctor
