#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Doctor/DoctorReport.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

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
  };

  explicit DoctorProbeEngine(Deps deps) : deps_(std::move(deps)) {}
  const Deps& deps() const { return deps_; }

  // The seven fixed sections in their order, then the agent section when there is one. Never
  // throws: a failing or throwing check is a "fail" probe.
  DoctorReport run() const;

  // What a run answers when config.json cannot be read: one failing "config" section.
  static DoctorReport unreadableConfigReport(const std::filesystem::path& configFile, const std::exception& failure,
                                             Instant now);

 private:
  DoctorSection serviceAccountSection() const;
  DoctorSection userADCSection() const;
  DoctorSection ascKeySection() const;
  DoctorSection cliToolsSection() const;
  DoctorSection fastfileContractsSection() const;
  DoctorSection portfolioSection() const;
  DoctorSection skillsSection() const;

  Deps deps_;
};

}  // namespace tw
