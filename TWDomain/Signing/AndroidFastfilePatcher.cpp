// The Android Fastfile patches: build_aab without a shell `cd`, the track/status/guard lines and
// the version-code lines of tovrik_upload_opts.
#include "TWDomain/Signing/AndroidFastfilePatcher.hpp"

#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/Signing/FastlaneScaffold.hpp"

namespace tw {

namespace fs = std::filesystem;

FastfilePatchResult FastfilePatching::apply(
    const fs::path& fastfile, const std::function<std::optional<std::string>(const std::string&, std::string&)>& change) {
  std::error_code error;
  if (!fs::exists(fastfile, error)) return {false, "no Fastfile"};
  const std::optional<std::string> text = ProjectText::readText(fastfile);
  if (!text) return {false, "unreadable: " + fastfile.string() + " is not a readable UTF-8 file"};
  std::string reason;
  const std::optional<std::string> updated = change(*text, reason);
  if (!updated) return {false, reason};
  try {
    AtomicFile::writeString(*updated, fastfile);
  } catch (const std::exception& failure) {
    return {false, std::string("write failed: ") + failure.what()};
  }
  return {true, reason};
}

std::optional<Regex::Match> FastfilePatching::firstMatch(const Regex& pattern, const std::string& text) {
  try {
    return pattern.search(text);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
}

namespace {

const Regex& oldBuildAabPattern() {
  static const Regex pattern(
      R"((?<head>^[ \t]*lane :build_aab do\n)(?<body>[ \t]*sh\("cd #\{FLUTTER_PROJECT_ROOT\} && flutter build appbundle --release"\)\n)(?<tail>[ \t]*end\n))",
      Regex::Options{.multiline = true});
  return pattern;
}

const Regex& uploadOptsOverridesPattern() {
  static const Regex pattern(
      R"((?<head>  opts\[:metadata_path\] = mpath if mpath\n(?:  track_override = tovrik_path\("TOVRIK_TRACK"\)\n  opts\[:track\] = track_override if track_override\n)?(?:  status_override = tovrik_path\("TOVRIK_RELEASE_STATUS"\)\n  opts\[:release_status\] = status_override if status_override\n)?(?:  opts\.delete\(:rollout\) if opts\[:release_status\] == "draft"\n)?)(?<tail>  opts\nend\n))");
  return pattern;
}

const Regex& uploadOptsEndPattern() {
  static const Regex pattern(R"(def tovrik_upload_opts\(defaults\)\n.*?(?<ret>  opts\nend\n))", Regex::Options{.dotAll = true});
  return pattern;
}

}  // namespace

namespace AndroidFastfilePatcher {

FastfilePatchResult patchBuildAab(const fs::path& fastfile) {
  return FastfilePatching::apply(fastfile, [](const std::string& text, std::string& reason) -> std::optional<std::string> {
    const auto match = FastfilePatching::firstMatch(oldBuildAabPattern(), text);
    if (!match) {
      reason = "already-patched-or-customized";
      return std::nullopt;
    }
    const auto body = *match->groups[2];
    reason = "rewrote build_aab to use Dir.chdir";
    return text.substr(0, body.first) + FastlaneTemplates::buildAabBody() + text.substr(body.second);
  });
}

FastfilePatchResult patchUploadOptsOverrides(const fs::path& fastfile) {
  return FastfilePatching::apply(fastfile, [](const std::string& text, std::string& reason) -> std::optional<std::string> {
    const bool hasTrack = text.find(R"(tovrik_path("TOVRIK_TRACK"))") != std::string::npos;
    const bool hasStatus = text.find(R"(tovrik_path("TOVRIK_RELEASE_STATUS"))") != std::string::npos;
    const bool hasGuard = text.find(R"(opts.delete(:rollout) if opts[:release_status] == "draft")") != std::string::npos;
    if (hasTrack && hasStatus && hasGuard) {
      reason = "already wired";
      return std::nullopt;
    }
    const auto match = FastfilePatching::firstMatch(uploadOptsOverridesPattern(), text);
    if (!match) {
      reason = "tovrik_upload_opts shape unrecognized";
      return std::nullopt;
    }
    std::string insertion;
    std::string names;
    const auto add = [&](const std::string& lines, const std::string& name) {
      insertion += lines;
      names += (names.empty() ? "" : " + ") + name;
    };
    if (!hasTrack)
      add("  track_override = tovrik_path(\"TOVRIK_TRACK\")\n  opts[:track] = track_override if track_override\n",
          "TOVRIK_TRACK");
    if (!hasStatus)
      add("  status_override = tovrik_path(\"TOVRIK_RELEASE_STATUS\")\n"
          "  opts[:release_status] = status_override if status_override\n",
          "TOVRIK_RELEASE_STATUS");
    if (!hasGuard) add("  opts.delete(:rollout) if opts[:release_status] == \"draft\"\n", "rollout-vs-draft guard");
    const std::size_t headEnd = match->groups[1]->second;
    reason = "wired " + names + " into tovrik_upload_opts";
    return text.substr(0, headEnd) + insertion + text.substr(headEnd);
  });
}

FastfilePatchResult patchVersionCode(const fs::path& fastfile) {
  return FastfilePatching::apply(fastfile, [](const std::string& text, std::string& reason) -> std::optional<std::string> {
    if (text.find(R"(tovrik_path("TOVRIK_VERSION_CODE"))") != std::string::npos) {
      reason = "already wired";
      return std::nullopt;
    }
    const auto match = FastfilePatching::firstMatch(uploadOptsEndPattern(), text);
    if (!match) {
      reason = "tovrik_upload_opts shape unrecognized";
      return std::nullopt;
    }
    const std::size_t ret = match->groups[1]->first;
    reason = "wired TOVRIK_VERSION_CODE into tovrik_upload_opts";
    return text.substr(0, ret) +
           "  vc_override = tovrik_path(\"TOVRIK_VERSION_CODE\")\n"
           "  opts[:version_code] = vc_override.to_i if vc_override && vc_override.to_i > 0\n" +
           text.substr(ret);
  });
}

std::vector<FastfilePatchResult> patchAll(const fs::path& fastfile) {
  return {patchBuildAab(fastfile), patchUploadOptsOverrides(fastfile), patchVersionCode(fastfile)};
}

}  // namespace AndroidFastfilePatcher
}  // namespace tw
