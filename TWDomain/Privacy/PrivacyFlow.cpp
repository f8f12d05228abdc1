#include "TWDomain/Privacy/PrivacyFlow.hpp"

#include "TWCore/JSONValue.hpp"
#include "TWExecution/UUIDText.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::PrivacyFlow {

namespace {

AgentError publishAgentError(const PublishError& error) {
  switch (PublishError::httpStatus(error.code)) {
    case 400: return AgentError::badInput(error.message, "appId");
    case 409: return AgentError::conflict(error.message, error.code);
    case 503: return AgentError::notConfigured(error.message, "github_pages");
    default: return AgentError::upstreamFailed("github", std::nullopt, error.code + ": " + error.message);
  }
}

AgentError privacyAgentError(const PrivacyServiceError& error) {
  using Kind = PrivacyServiceError::Kind;
  switch (error.kind) {
    case Kind::localeUnsupported:
      return AgentError::badInput("locale " + error.payload +
                                      " is not supported by the deterministic generator \u2014 use "
                                      "handoff_start(privacy_policy_auto)",
                                  "locale");
    case Kind::introInvalid: return AgentError::validationFailed({{"introParagraph", error.payload, "blocker"}});
    // The generator fails only on project files it cannot read: the user's to repair, not ours.
    case Kind::generationFailed: return AgentError::preconditionFailed(error.payload, "unreadable_project_file");
    case Kind::markdownInvalid: return AgentError::validationFailed({{"markdown", error.payload, "blocker"}});
    case Kind::publish: return publishAgentError(*error.publishError);
    case Kind::noPagesRepo:
      return AgentError::notConfigured("Settings \u2192 GitHub Pages: configure the pages repo and base URL", "github_pages");
    case Kind::noPagesBaseURL: return AgentError::notConfigured(error.errorDescription(), "github_pages");
  }
  return AgentError::internalError(error.errorDescription(), newUUIDLowercase());
}

}  // namespace

AgentError agentError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AgentError& agent) {
    return agent;
  } catch (const PrivacyServiceError& privacy) {
    return privacyAgentError(privacy);
  } catch (const std::exception& other) {
    return AgentError::internalError(other.what(), newUUIDLowercase());
  } catch (...) {
    return AgentError::internalError("unknown error", newUUIDLowercase());
  }
}

JSONValue publishPayload(const PrivacyPublishOutcome& outcome) {
  JSONValue locales = JSONValue::array();
  for (const std::string& locale : outcome.localesWritten) locales.push(locale);
  return JSONValue::object(
      {{"url", outcome.url},
       {"htmlPath", outcome.htmlPath},
       {"changed", outcome.changed},
       {"commitSha", outcome.commitSha ? JSONValue(*outcome.commitSha) : JSONValue()},
       {"localesWritten", std::move(locales)},
       {"dryRun", outcome.dryRun},
       {"renderedHtmlBytes", static_cast<long long>(outcome.renderedHtml ? outcome.renderedHtml->size() : 0)}});
}

}  // namespace tw::PrivacyFlow
