#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Doctor/LoginReport.hpp"
#include "TWDomain/Doctor/ProbeFlights.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

// The saved signing-asset sweep ("cert-state.json" in the data root).
struct CertState {
  std::int64_t schemaVersion = 1;
  std::string checkedAt;
  JSONValue items = JSONValue::Array{};
  bool operator==(const CertState&) const = default;
};

// Checks every outside sign-in and key at the same time into one LoginReport, each probe against
// its own deadline. Knows nothing of the configuration or the services: everything reaches it
// through its Deps.
class LoginProbeEngine {
 public:
  struct CommandOutput {
    std::int32_t exitCode = 0;
    std::string output;  // standard output, then standard error; capped, valid UTF-8
    bool operator==(const CommandOutput&) const = default;
  };

  struct SigningCertificate {
    std::string name;
    Instant expiresAt{};
    bool operator==(const SigningCertificate&) const = default;
  };

  // App Store Connect's answer to the key check, unchanged.
  struct ASCPing {
    int status = 0;
    std::string body;
  };

  struct Deps {
    std::function<Instant()> now;
    double probeTimeout = 30.0;
    std::optional<std::string> preferredAccount;
    std::function<std::filesystem::path()> adcFile;
    std::function<GoogleAccessToken()> refreshADC;  // throws
    std::function<std::string()> adcReauthCommand;
    std::optional<std::string> oauthClientPath;
    std::optional<std::filesystem::path> ledgerURL;
    std::string playSAGlob;
    std::optional<std::string> playSAPath;
    std::optional<std::string> googleSAConfiguredPath;
    std::function<void(const std::string& keyPath, const std::vector<std::string>& scopes)> mintSA;  // throws
    std::string ascKeyGlob;
    std::optional<std::string> ascKeyPath;
    std::function<ASCPing(const AscKeyWrapper& key)> pingASC;  // throws
    std::function<std::optional<CertState>()> certState;
    std::function<std::vector<SigningCertificate>()> signingCertificates;
    std::function<std::optional<std::string>(const std::string& name)> which;
    std::function<std::optional<CommandOutput>(const std::vector<std::string>& argv,
                                               const std::map<std::string, std::string>& environment)>
        run;
    std::filesystem::path firebaseConfigURL;
    std::filesystem::path codexAuthURL;
    std::optional<std::string> githubPagesRepo;
    // Probes still running past their deadline, by id. Shared between runs by the status service
    // so that a hung probe is joined, not started again; none: this run's own.
    std::shared_ptr<ProbeFlights<std::vector<LoginItem>>> flights;
  };

  explicit LoginProbeEngine(Deps deps) : deps_(std::move(deps)) {}
  const Deps& deps() const { return deps_; }

  // Every probe at once, each within `probeTimeout`; the items in the table's order. Never throws.
  LoginReport run() const;

  // The features that rely on a login, by login id.
  static const std::map<std::string, std::vector<std::string>>& loginUsedBy();
  static std::vector<std::string> usedBy(const std::string& id);
  // Reads as a passing network or server fault.
  static bool isTransientFailure(const std::string& text);
  static std::string signedInSummary(const std::optional<std::string>& account);
  // The item a probe that missed its deadline is replaced by.
  static LoginItem timedOutItem(const std::string& id, const std::string& label, const std::string& provider,
                                double probeTimeout);
  // A path made safe for a shell command line.
  static std::string shellQuoted(const std::string& path);

  LoginItem googleAccountItem() const;
  std::vector<LoginItem> serviceAccountItems() const;
  LoginItem ascKeyItem() const;
  LoginItem appleSigningItem() const;
  LoginItem firebaseCLIItem() const;
  LoginItem claudeCLIItem() const;
  LoginItem codexCLIItem() const;
  LoginItem githubItem() const;

 private:
  Instant currentTime() const;
  Deps deps_;
};

// The first `limit` characters of a text (whole characters, never a cut inside UTF-8).
std::string loginTextPrefix(const std::string& text, std::size_t limit);
// An item with its fixed fields, its usedBy list and nothing else set.
LoginItem loginItemBase(const std::string& id, const std::string& label, const std::string& provider);

}  // namespace tw
