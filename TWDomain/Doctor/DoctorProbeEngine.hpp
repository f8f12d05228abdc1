#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Doctor/DoctorReport.hpp"
#include "TWDomain/Doctor/ProbeFlights.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

// A probe's own failure text ("client_email missing from SA JSON").
class DoctorCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One doctor run over the machine and the set-up. Holds nothing but its Deps, through which
// every probe reaches the configuration, credentials, tools and portfolio.
class DoctorProbeEngine {
 public:
  struct AppRow {
    std::string slug;
    std::filesystem::path projectRoot;
    bool operator==(const AppRow&) const = default;
  };

  struct Deps {
    std::string playSAGlob;
    std::optional<std::string> playSAPath;
    std::optional<std::string> googleSAPath;
    std::string ascKeyGlob;
    std::string preferredAccount;
    std::vector<std::string> portfolioRootPaths;
    std::map<std::string, std::string> skillsMap;
    std::function<std::optional<std::filesystem::path>()> bundledSkillsRoot;
    std::function<void(const std::string& keyPath)> loadDauSA;          // throws
    std::function<void(const std::string& keyPath)> loadCrashlyticsSA;  // throws
    std::function<void(const std::string& keyPath)> loadPlaySA;        // throws
    std::function<std::string()> loadUserADC;                           // throws
    std::function<std::string(const std::string& token)> introspectScope;  // throws
    std::function<std::string()> adcFixCommand;
    std::function<std::vector<std::string>(const std::string& glob)> discoverASCKeys;
    std::function<std::string(const std::string& keyPath)> ascKeyID;  // throws
    std::function<std::optional<std::string>()> ascKeyPath;
    std::function<AscKeyWrapper(const std::string& keyPath)> loadASCKey;  // throws
    std::function<void(const AscKeyWrapper& key)> mintJWT;                 // throws
    std::function<std::optional<std::string>(const std::string& name)> which;
    std::function<std::string()> resolveFastlane;                              // throws
    std::function<PullDownloads::FastlaneResolution()> resolvePullFastlane;  // throws
    std::function<std::optional<std::string>()> resolveADB;
    bool isDarwin = true;
    std::function<std::optional<std::string>()> xcodeDeveloperDir;
    std::function<bool()> adcFileExists;
    std::function<std::vector<AppRow>()> scanApps;
    std::function<std::vector<std::string>()> scanWarnings;
    std::function<std::vector<std::string>()> iosScreenshotOrderWarnings;
    std::function<std::optional<std::int64_t>(const std::filesystem::path& projectRoot)> androidFastfileVersion;
    std::function<std::optional<std::int64_t>(const std::filesystem::path& projectRoot)> iosFastfileVersion;
    double probeTimeout = 25.0;
    std::function<Instant()> now;
    std::function<std::optional<DoctorSection>()> agentSection;
    // Probe bodies still running past their deadline, by probe id. Shared between runs by the
    // container so a hung probe is joined, not started again; none: this run's own.
    std::shared_ptr<ProbeFlights<DoctorProbe>> flights;
  };

  explicit DoctorProbeEngine(Deps deps) : deps_(std::move(deps)) {}
  const Deps& deps() const { return deps_; }

  // The seven fixed sections in their order, then the agent section when there is one. Never
  // throws: a failing or throwing check is a "fail" probe.
  DoctorReport run() const;

  // What a run answers when config.json cannot be read: one failing "config" section.
  static DoctorReport unreadableConfigReport(const std::filesystem::path& configFile, const std::exception& failure,
                                             Instant now);

  // Runs one probe body within `probeTimeout`; a throw or a hang becomes a "fail" probe. Never throws.
  DoctorProbe guarded(const std::string& id, const std::string& label, std::function<DoctorProbe()> body) const;
  // The value, or none when the deadline came first.
  template <class Value>
  std::optional<Value> guardedValue(const std::string& id, std::function<Value()> body) const {
    return std::make_shared<ProbeFlights<Value>>()->await(id, deps_.probeTimeout, std::move(body));
  }
  // The probes run side by side; their records in the given order.
  static std::vector<DoctorProbe> runConcurrently(const std::vector<std::function<DoctorProbe()>>& probes);
  // An error's text: "<type>: <message>" as the guarded run shows it, before redaction.
  static std::string errorMessage(const std::exception_ptr& error);

  // The tool probes that decide from what their lookup found. The pull outcome is absent when
  // not probed, a resolution, or the resolver's error text.
  // `onMac` picks the fix commands: Homebrew on a Mac, the Linux guide's ways elsewhere.
  static DoctorProbe pullFastlaneProbe(
      const std::optional<std::variant<PullDownloads::FastlaneResolution, std::string>>& outcome, bool onMac);
  static DoctorProbe xcodeProbe(const std::optional<std::string>& developerDir, bool xcodeAppExists);
  static DoctorProbe keytoolProbe(const std::optional<std::string>& path, bool onMac);
  // ANDROID_HOME, then ANDROID_SDK_ROOT (set and not empty), else the default under the home folder.
  static std::filesystem::path androidSDKRoot(const std::map<std::string, std::string>& environment,
                                              const std::filesystem::path& home);
  static DoctorProbe androidSDKProbe(const std::filesystem::path& sdk, bool onMac);

 private:
  DoctorSection serviceAccountSection() const;
  DoctorSection userADCSection() const;
  DoctorSection ascKeySection() const;
  DoctorSection cliToolsSection() const;
  DoctorSection fastfileContractsSection() const;
  DoctorSection portfolioSection() const;
  DoctorSection skillsSection() const;
  // A scan that did not answer within the deadline.
  DoctorProbe scanTimeoutProbe(const std::string& id, const std::string& label) const;

  Deps deps_;
};

}  // namespace tw
