#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Doctor/LoginReport.hpp"

namespace tw {

// The saved signing-asset sweep ("cert-state.json" in the data root).
struct CertState {
  std::int64_t schemaVersion = 1;
  std::string checkedAt;
  JSONValue items = JSONValue::Array{};
  bool operator==(const CertState&) const = default;
};

// Probes the outside sign-ins one check at a time into a LoginReport. Knows nothing of the
// configuration or the services: everything reaches it through its Deps.
class LoginProbeEngine {
 public:
  struct CommandOutput {
    std::int32_t exitCode = 0;
    std::string output;  // standard output, then standard error
    bool operator==(const CommandOutput&) const = default;
  };

  struct SigningCertificate {
    std::string name;
    Instant expiresAt{};
    bool operator==(const SigningCertificate&) const = default;
  };

  // App Store Connect's answer to the key check.
  struct ASCPing {
    int statusCode = 0;
    std::string detail;
  };

  struct Deps {
    std::function<Instant()> now;
    double probeTimeout = 30.0;
    std::optional<std::string> preferredAccount;
    std::function<std::filesystem::path()> adcFile;
    std::function<std::string()> refreshADC;  // throws
    std::function<std::string()> adcReauthCommand;
    std::optional<std::string> oauthClientPath;
    std::filesystem::path ledgerURL;
    std::string playSAGlob;
    std::optional<std::string> playSAPath;
    std::optional<std::string> googleSAConfiguredPath;
    std::function<void(const std::string& keyPath, const std::vector<std::string>& scopes)> mintSA;  // throws
    std::string ascKeyGlob;
    std::optional<std::string> ascKeyPath;
    std::function<ASCPing()> pingASC;  // throws
    std::function<std::optional<CertState>()> certState;
    std::function<std::vector<SigningCertificate>()> signingCertificates;
    std::function<std::optional<std::string>(const std::string& name)> which;
    std::function<std::optional<CommandOutput>(const std::vector<std::string>& argv,
                                               const std::map<std::string, std::string>& environment)>
        run;
    std::filesystem::path firebaseConfigURL;
    std::filesystem::path codexAuthURL;
    std::optional<std::string> githubPagesRepo;
  };

  explicit LoginProbeEngine(Deps deps) : deps_(std::move(deps)) {}
  const Deps& deps() const { return deps_; }

  // Every probe this build knows, in order. Never throws.
  LoginReport run() const;

 private:
  LoginItem firebaseItem() const;
  LoginItem codexItem() const;
  LoginItem githubItem() const;

  Deps deps_;
};

}  // namespace tw
