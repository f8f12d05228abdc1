#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// Where the `tw` command-line helper link points, for the status tool. The link is
// ~/.local/bin/tw; the installation it should lead into is the folder of the running `tidewell`
// executable, beside which the helper is installed.
struct HelperProbe {
  struct Result {
    std::string symlink;
    bool exists = false;
    std::optional<std::string> target;
    bool resolvesIntoInstalledApp = false;
    std::optional<std::string> helperVersion;
    bool operator==(const Result&) const = default;
  };

  // The folder of the running executable, standardised.
  static std::filesystem::path stableAppPath();
  // Probes `home`/.local/bin/tw against the installation folder, whose version is
  // `installedVersion`. Never fails: what cannot be read stays absent or false. Nothing is run: a
  // helper inside the installation has its version; another copy's version is not known.
  static Result probe(const std::filesystem::path& home, const std::filesystem::path& installation,
                      const std::string& installedVersion);
};

}  // namespace tw
