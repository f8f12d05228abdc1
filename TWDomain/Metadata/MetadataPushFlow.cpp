#include "TWDomain/Metadata/MetadataPushFlow.hpp"

#include <algorithm>
#include <chrono>

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace fs = std::filesystem;

std::string MetadataPushFlow::flightKey(const Request& request) {
  std::vector<std::string> fields = request.fields.value_or(std::vector<std::string>{});
  std::sort(fields.begin(), fields.end());
  std::string joined;
  for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "," : "") + fields[i];
  return request.appId + "|" + std::string(toString(request.platform)) + "|" + request.locale + "|" + joined;
}

MetadataPushResult MetadataPushFlow::precheck(const Request& request, const fs::path& projectRoot) {
  const std::string platformText(toString(request.platform));
  const std::string locale = request.platform == Platform::ios ? LocaleMap::ascLocale(request.locale) : request.locale;
  auto pairs = MetadataPushService::pushableFields(projectRoot, request.platform, locale, request.fields);
  if (pairs.empty()) throw MetadataPushError::noNonEmptyFields(platformText, locale);
  auto findings = CopyValidators::validateFields(pairs, platformText);
  if (CopyValidators::hasBlocker(findings)) throw MetadataPushError::precheckFailed(std::move(findings));

  MetadataPushResult result;
  result.platform = platformText;
  result.locale = locale;
  for (const auto& [key, text] : pairs) result.fields.push_back(key);
  std::sort(result.fields.begin(), result.fields.end());
  result.findings = std::move(findings);
  return result;
}

AgentError MetadataPushFlow::agentError(const MetadataPushError& error) {
  using Kind = MetadataPushError::Kind;
  switch (error.kind()) {
    case Kind::precheckFailed: {
      std::vector<AgentError::Finding> findings;
      for (const auto& finding : error.findings()) {
        findings.push_back({finding.field, finding.reason, toString(finding.severity)});
      }
      return AgentError::validationFailed(findings);
    }
    case Kind::playPushFailed:
      return AgentError::upstreamFailed("play", std::nullopt, error.message());
    case Kind::noPlayCredentials:
      return AgentError::notConfigured(error.description(), "play_service_account");
    case Kind::noAscKey:
      return AgentError::notConfigured(error.description(), "asc_api_key");
    case Kind::unsupportedField:
    case Kind::noNonEmptyFields:
    case Kind::playFieldError:
    case Kind::unreadableField:
    case Kind::noApplicationID:
    case Kind::noBundleID:
      return AgentError::preconditionFailed(error.description(), "push_refused");
  }
  return AgentError::preconditionFailed(error.description(), "push_refused");
}

MetadataPushResult MetadataPushFlow::run(const Request& request, const MetadataPushService& service, Flight& flight,
                                         const fs::path& projectRoot, const LockManager* lockManager,
                                         const AfterPush& afterPush, const Clock& now) {
  const std::string platformText(toString(request.platform));
  if (!request.dryRun && request.confirmed && lockManager) {
    if (auto holder = lockManager->holder(request.appId, platformText)) {
      throw AgentError::conflict(
          DomainText::fill(TW_L("a %@ deploy of %@ is running — push the listing after it finishes",
                                "agent error: platform, app id"),
                           {platformText, request.appId}),
          "lock_held",
          {{"jobId", holder->jobId ? JSONValue(*holder->jobId) : JSONValue()},
           {"lane", holder->lane ? JSONValue(*holder->lane) : JSONValue()}});
    }
  }

  const std::string key = flightKey(request);
  MetadataPushResult checked;
  try {
    checked = flight.run(key + "|dry", [&] { return precheck(request, projectRoot); });
  } catch (const MetadataPushError& error) {
    throw agentError(error);
  }
  if (request.dryRun) return checked;

  if (request.confirmed) {
    MetadataPushResult live;
    try {
      live = flight.run(key + "|live", [&] {
        Instant at = now ? now() : std::chrono::system_clock::now();
        return service.push(projectRoot, request.platform, request.locale, MetadataPushRequest{request.fields, false},
                            at);
      });
    } catch (const MetadataPushError& error) {
      throw agentError(error);
    }
    if (live.pushed && afterPush) afterPush(live);
    return live;
  }

  JSONValue checkedJSON = checked.json();
  JSONValue preview = JSONValue::object({{"platform", platformText},
                                         {"locale", request.locale},
                                         {"fields", *checkedJSON["fields"]},
                                         {"findings", *checkedJSON["findings"]}});
  throw AgentError::confirmRequired("metadata_push", std::move(preview));
}

}  // namespace tw
