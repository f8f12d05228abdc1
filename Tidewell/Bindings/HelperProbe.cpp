#include "Tidewell/Bindings/HelperProbe.hpp"

#include "Platform/PlatformInfo.hpp"

namespace tw {

namespace fs = std::filesystem;

fs::path HelperProbe::stableAppPath() {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::path(platform::executableDirectory()), ec);
  if (ec) folder = fs::path(platform::executableDirectory()).lexically_normal();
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
