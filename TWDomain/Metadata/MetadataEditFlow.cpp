#include "TWDomain/Metadata/MetadataEditFlow.hpp"

#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace fs = std::filesystem;

std::string toString(MetadataEditFlow::Scope scope) {
  switch (scope) {
    case MetadataEditFlow::Scope::locale: return "locale";
    case MetadataEditFlow::Scope::iosReviewInformation: return "ios_review_information";
    case MetadataEditFlow::Scope::iosGlobal: return "ios_global";
  }
  return "locale";
}

std::optional<MetadataEditFlow::Scope> editScopeFromString(std::string_view text) {
  if (text == "locale") return MetadataEditFlow::Scope::locale;
  if (text == "ios_review_information") return MetadataEditFlow::Scope::iosReviewInformation;
  if (text == "ios_global") return MetadataEditFlow::Scope::iosGlobal;
  return std::nullopt;
}

namespace {

// After a successful write, the files still missing get the defaults reads show. A failure here
// does not undo or fail the write the user asked for.
MetadataField seededAfter(bool seed, const MetadataStore& store, const std::optional<std::string>& locale,
                          MetadataField written) {
  if (!seed) return written;
  try {
    store.seedIosDefaults(locale);
  } catch (const std::exception& error) {
    TWLog::logger("metadata")->warn("could not seed the iOS listing defaults of {}: {}",
                                    store.projectRoot.string(), error.what());
  }
  return written;
}

}  // namespace

const std::string& MetadataEditFlow::emptyHash() {
  static const std::string hash = MetadataStore::contentHash("");
  return hash;
}

std::mutex& MetadataEditFlow::editLock() {
  static std::mutex lock;
  return lock;
}

bool MetadataEditFlow::isSecretField(Scope scope, std::string_view field) {
  return scope == Scope::iosReviewInformation && field == "demo_password";
}

MetadataField MetadataEditFlow::run(const Request& request, const MetadataStore& store) {
  const std::optional<std::string> hash = request.force ? std::nullopt : request.prevHash;
  const bool enforce = !request.allowOverLimit;
  const bool seed = request.seedIosDefaults && request.platform == Platform::ios;
  switch (request.scope) {
    case Scope::iosReviewInformation:
      if (request.platform != Platform::ios) {
        throw MetadataError::badRequest(TW_L("ios_review_information is iOS-only", "metadata edit error"));
      }
      return seededAfter(seed, store, std::nullopt,
                         store.writeReviewInformation(request.field, request.content, hash, enforce));
    case Scope::iosGlobal:
      if (request.platform != Platform::ios) {
        throw MetadataError::badRequest(TW_L("ios_global is iOS-only", "metadata edit error"));
      }
      return seededAfter(seed, store, std::nullopt, store.writeGlobal(request.field, request.content, hash, enforce));
    case Scope::locale:
      break;
  }
  if (!request.locale || request.locale->empty()) {
    throw MetadataError::badRequest(TW_L("locale is required for scope locale", "metadata edit error"));
  }
  const std::string& locale = *request.locale;
  fs::path folder = store.localeDirectory(locale, request.platform);
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    throw MetadataError::notFound(DomainText::fill(
        TW_L("%@ (no %@ locale folder — scaffold it first with metadata_locale_scaffold)",
             "metadata edit error: locale, platform"),
        {locale, toString(request.platform)}));
  }
  return seededAfter(seed, store, locale,
                     store.write(locale, request.platform, request.field, request.content, hash, enforce));
}

MetadataField MetadataEditFlow::runLocked(const Request& request, const MetadataStore& store) {
  std::lock_guard lock(editLock());
  return run(request, store);
}

AgentError MetadataEditFlow::agentError(const MetadataError& error, std::string_view field) {
  switch (error.kind()) {
    case MetadataError::Kind::badRequest:
      return AgentError::badInput(error.message(), field);
    case MetadataError::Kind::notFound:
      return AgentError::notFound("locale", error.message());
    case MetadataError::Kind::conflict:
      return AgentError::conflict(
          DomainText::fill(TW_L("%@ changed on disk since prevHash", "agent error: the field"), {field}), "stale_hash",
          {{"current", JSONValue(error.diskContent())}, {"hash", JSONValue(error.currentHash())}});
    case MetadataError::Kind::overLimit:
      return AgentError::validationFailed({{std::string(field), error.message(), "blocker"}});
    case MetadataError::Kind::unreadable:
      return AgentError::internalError(error.description(), newUUIDUppercase());
  }
  return AgentError::internalError(error.description(), newUUIDUppercase());
}

MetadataField MetadataEditFlow::runForAgent(const Request& request, const MetadataStore& store,
                                           const ContentLaneRunner& lanes) {
  const bool secret = isSecretField(request.scope, request.field);
  std::optional<MetadataField> result;
  lanes(request.appId, laneTimeout, [&] {
    try {
      result = runLocked(request, store);
    } catch (const MetadataError& error) {
      AgentError agent = agentError(error, request.field);
      if (secret && agent.detail.count("current")) agent.detail["current"] = JSONValue(MetadataField::maskedContent);
      throw agent;
    }
  });
  if (!result) throw AgentError::internalError("metadata edit did not run", newUUIDUppercase());
  return secret ? result->masked() : *result;
}

}  // namespace tw
