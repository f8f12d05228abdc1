#include "TWDomain/DeployChecks/ExportCompliance.hpp"

#include <algorithm>
#include <set>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/DeployChecks/PlistText.hpp"
#include "TWDomain/DeployChecks/SplitLines.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"
#include "TWDomain/YAMLDecoder.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

JSONValue complianceOptionalBool(const std::optional<bool>& value) { return value ? JSONValue(*value) : JSONValue(); }

// The pubspec as a mapping, or nothing when it is unreadable, not YAML or not a mapping.
std::optional<JSONValue> pubspecDocument(const fs::path& project) {
  const std::optional<std::string> text = ProjectText::readText(project / "pubspec.yaml");
  if (!text || text->empty()) return std::nullopt;
  try {
    std::optional<JSONValue> document = YAMLDecoder::decode(*text);
    if (!document || !document->objectValue()) return std::nullopt;
    return document;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const Regex& podLinePattern() {
  static const Regex pattern("^\\s*-\\s+\"?([A-Za-z0-9_\\-/.]+)\"?\\b");
  return pattern;
}

// The Runner target's own Info.plist (Runner/Info-$(CONFIGURATION).plist in flavoured projects).
fs::path infoPlistFile(const fs::path& project) { return XcodeBuildSettings::runnerInfoPlist(project); }

std::optional<std::string> infoPlistText(const fs::path& project) { return ProjectText::readText(infoPlistFile(project)); }

}  // namespace

const std::vector<std::string>& ExportCompliance::pubspecNeedles() {
  static const std::vector<std::string> needles{"cryptography", "pointycastle", "encrypt", "asn1lib"};
  return needles;
}

const std::vector<std::string>& ExportCompliance::podNeedles() {
  static const std::vector<std::string> needles{"libsodium", "OpenSSL", "BoringSSL", "NaCl"};
  return needles;
}

JSONValue ExportCompliance::CryptoSignal::toJSON() const {
  JSONValue json = JSONValue::object({{"source", source}, {"name", name}, {"evidencePath", evidencePath}});
  if (note) json.set("note", *note);
  return json;
}

JSONValue ExportCompliance::Audit::toJSON() const {
  JSONValue signals = JSONValue::array();
  for (const CryptoSignal& signal : blockingSignals) signals.push(signal.toJSON());
  return JSONValue::object({{"appId", appId},
                            {"canRun", canRun},
                            {"bailReason", bailReason ? JSONValue(*bailReason) : JSONValue()},
                            {"currentPlistValue", complianceOptionalBool(currentPlistValue)},
                            {"blockingSignals", std::move(signals)},
                            {"canAutoApply", canAutoApply},
                            {"suggestedValue", complianceOptionalBool(suggestedValue)},
                            {"auditedAt", ISODate::plain(auditedAt)}});
}

std::vector<ExportCompliance::CryptoSignal> ExportCompliance::pubspecSignals(const Path& project) {
  std::vector<CryptoSignal> signals;
  const std::optional<JSONValue> document = pubspecDocument(project);
  if (!document) return signals;
  for (const char* section : {"dependencies", "dev_dependencies"}) {
    const JSONValue* packages = (*document)[section];
    if (!packages || !packages->objectValue()) continue;
    // The object's keys are already in ascending order.
    for (const auto& [name, value] : *packages->objectValue()) {
      (void)value;
      const auto& needles = pubspecNeedles();
      if (std::find(needles.begin(), needles.end(), name) == needles.end()) continue;
      signals.push_back({"pubspec", name, "pubspec.yaml",
                         std::string(section) + "." + name + localized(" implies non-exempt cryptography")});
    }
  }
  return signals;
}

std::vector<ExportCompliance::CryptoSignal> ExportCompliance::podfileLockSignals(const Path& project) {
  std::vector<CryptoSignal> signals;
  const std::optional<std::string> text = ProjectText::readText(project / "ios/Podfile.lock");
  if (!text) return signals;
  std::set<std::string> reported;
  bool inPods = false;
  for (std::string_view line : splitLines(*text)) {
    if (DeployChecksSupport::trimmingBlanks(line) == "PODS:") {
      inPods = true;
      continue;
    }
    if (!inPods) continue;
    if (!line.empty() && line.front() != ' ' && line.front() != '\t') {
      inPods = false;
      continue;
    }
    std::optional<Regex::Match> match;
    try {
      match = podLinePattern().search(line);
    } catch (const RegexLimitError&) {
    }
    if (!match) continue;
    const std::string name(*match->group(line, 1));
    for (const std::string& needle : podNeedles()) {
      if (name.find(needle) == std::string::npos) continue;
      if (reported.insert(name).second) {
        signals.push_back({"podfile_lock", name, "ios/Podfile.lock",
                           localized("pod '") + name + localized("' matches non-exempt needle '") + needle + "'"});
      }
      break;
    }
  }
  return signals;
}

std::optional<ExportCompliance::CryptoSignal> ExportCompliance::pubspecParseFailure(const Path& project) {
  std::error_code error;
  if (!fs::exists(project / "pubspec.yaml", error)) return std::nullopt;
  if (pubspecDocument(project)) return std::nullopt;
  return CryptoSignal{"pubspec", "pubspec.yaml", "pubspec.yaml",
                      localized("pubspec.yaml could not be parsed — Tidewell can't tell whether the app uses non-exempt "
                                "cryptography")};
}

ExportCompliance::Audit ExportCompliance::audit(const std::string& appId, const Path& project, Instant now) {
  Audit audit;
  audit.appId = appId;
  audit.auditedAt = now;
  std::error_code error;
  if (!fs::exists(project / "ios", error)) {
    audit.bailReason = localized("no ios/ directory in this project");
    return audit;
  }
  const std::optional<std::string> plist = infoPlistText(project);
  if (!plist) {
    audit.bailReason = localized("ios/Runner/Info.plist not found");
    return audit;
  }
  audit.canRun = true;
  audit.currentPlistValue = PlistText::boolValue(*plist, plistKey);
  audit.blockingSignals = pubspecSignals(project);
  std::vector<CryptoSignal> pods = podfileLockSignals(project);
  audit.blockingSignals.insert(audit.blockingSignals.end(), pods.begin(), pods.end());
  audit.canAutoApply = audit.blockingSignals.empty() && audit.currentPlistValue != true;
  if (audit.canAutoApply) audit.suggestedValue = false;
  return audit;
}

ExportCompliance::ApplyResponse ExportCompliance::apply(const Path& project, Instant now) {
  const fs::path file = infoPlistFile(project);
  const std::optional<std::string> text = infoPlistText(project);
  if (!text) throw TWError::ioFailed(fs::absolute(file).string() + localized(" not found"));
  ApplyResponse response;
  response.appId = project.filename().empty() ? project.parent_path().filename().string() : project.filename().string();
  std::error_code relativeError;
  const fs::path relative = fs::relative(file, project, relativeError);
  response.plistPath = relativeError || relative.empty() ? std::string(plistPath) : relative.generic_string();
  response.previousValue = PlistText::boolValue(*text, plistKey);
  const std::string updated = PlistText::setBool(*text, plistKey, false);
  response.noChange = updated == *text;
  if (!response.noChange) AtomicFile::write(updated, file);
  response.appliedAt = now;
  return response;
}

ExportCompliance::SubmitComplianceState ExportCompliance::submitState(const Path& project) {
  std::error_code error;
  if (!fs::exists(project / "ios", error)) return NotApplicable{};
  const std::optional<std::string> plist = infoPlistText(project);
  if (!plist) return NotApplicable{};
  if (std::optional<bool> declared = PlistText::boolValue(*plist, plistKey)) return AlreadyDeclared{*declared};
  if (std::optional<CryptoSignal> failure = pubspecParseFailure(project)) return NeedsHumanReview{{*failure}};
  std::vector<CryptoSignal> signals = pubspecSignals(project);
  for (CryptoSignal& signal : podfileLockSignals(project)) {
    const bool exempt = signal.source == "podfile_lock" &&
                        (signal.name == "BoringSSL-GRPC" || signal.name.rfind("BoringSSL-GRPC/", 0) == 0);
    if (!exempt) signals.push_back(std::move(signal));
  }
  if (!signals.empty()) return NeedsHumanReview{std::move(signals)};
  return AutoDeclarable{};
}

}  // namespace tw
