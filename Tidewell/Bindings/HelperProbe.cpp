#include "Tidewell/Bindings/HelperProbe.hpp"

#include "Platform/PlatformInfo.hpp"

namespace tw {

namespace fs = std::filesystem;

fs::path HelperProbe::stableAppPath() {
  // The running executable does not move: its folder is resolved once, not on every status call.
  static const fs::path folder = [] {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::path(platform::executableDirectory()), ec);
    return ec ? fs::path(platform::executableDirectory()).lexically_normal() : resolved;
  }();
  return folder;
}

HelperProbe::Result HelperProbe::probe(const fs::path& home, const fs::path& installation,
                                       const std::string& installedVersion) {
  Result result;
  const fs::path link = home / ".local" / "bin" / "tw";
  result.symlink = link.string();

  std::error_code ec;
  const fs::path destination = fs::read_symlink(link, ec);
  if (ec) {
    result.exists = fs::exists(link, ec);
    return result;
  }
  const fs::path target =
      (destination.is_absolute() ? destination : link.parent_path() / destination).lexically_normal();
  result.target = target.string();
  std::string prefix = installation.lexically_normal().string();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  result.resolvesIntoInstalledApp = !installation.empty() && result.target->rfind(prefix, 0) == 0;
  result.exists = fs::exists(target, ec);
  if (result.resolvesIntoInstalledApp) result.helperVersion = installedVersion;
  return result;
}

}  // namespace tw
