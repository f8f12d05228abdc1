#pragma once
// Decides from the project files alone whether an iOS app's Info.plist may declare
// ITSAppUsesNonExemptEncryption false, declares it, and tells the deploy path whether a
// submission may proceed. Looks for cryptography in pubspec.yaml and ios/Podfile.lock.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

struct ExportCompliance {
  ExportCompliance() = delete;
  using Path = std::filesystem::path;

  static constexpr std::string_view plistKey = "ITSAppUsesNonExemptEncryption";
  static constexpr std::string_view plistPath = "ios/Runner/Info.plist";

  struct CryptoSignal {
    std::string source;  // "pubspec" or "podfile_lock"
    std::string name;
    std::string evidencePath;
    std::optional<std::string> note;
    bool operator==(const CryptoSignal&) const = default;
    JSONValue toJSON() const;  // "note" left out when absent
  };

  struct Audit {
    std::string appId;
    bool canRun = false;
    std::optional<std::string> bailReason;
    std::optional<bool> currentPlistValue;
    std::vector<CryptoSignal> blockingSignals;
    bool canAutoApply = false;
    std::optional<bool> suggestedValue;
    Instant auditedAt{};
    bool operator==(const Audit&) const = default;
    JSONValue toJSON() const;  // absent optionals as null
  };

  struct ApplyResponse {
    std::string appId;
    std::string plistPath;
    std::optional<bool> previousValue;
    bool appliedValue = false;
    Instant appliedAt{};
    bool noChange = false;
    bool operator==(const ApplyResponse&) const = default;
  };

  struct AlreadyDeclared {
    bool value = false;
    bool operator==(const AlreadyDeclared&) const = default;
  };
  struct NeedsHumanReview {
    std::vector<CryptoSignal> signals;
    bool operator==(const NeedsHumanReview&) const = default;
  };
  struct AutoDeclarable {
    bool operator==(const AutoDeclarable&) const = default;
  };
  struct NotApplicable {
    bool operator==(const NotApplicable&) const = default;
  };
  using SubmitComplianceState = std::variant<AlreadyDeclared, NeedsHumanReview, AutoDeclarable, NotApplicable>;

  static const std::vector<std::string>& pubspecNeedles();
  static const std::vector<std::string>& podNeedles();

  static Audit audit(const std::string& appId, const Path& project, Instant now = std::chrono::system_clock::now());
  // Throws TWError::ioFailed ("<path> not found"), PlistText::EditError or the write's error.
  static ApplyResponse apply(const Path& project, Instant now = std::chrono::system_clock::now());
  static SubmitComplianceState submitState(const Path& project);
  static std::vector<CryptoSignal> pubspecSignals(const Path& project);
  static std::vector<CryptoSignal> podfileLockSignals(const Path& project);
  static std::optional<CryptoSignal> pubspecParseFailure(const Path& project);
};

}  // namespace tw
