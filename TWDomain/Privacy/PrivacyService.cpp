#include "TWDomain/Privacy/PrivacyService.hpp"

#include <algorithm>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Graphemes.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWDomain/YAMLDecoder.hpp"
#include "TWExecution/TerminalCapture.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string privacyErrorText(PrivacyServiceError::Kind kind, const std::string& payload) {
  using Kind = PrivacyServiceError::Kind;
  switch (kind) {
    case Kind::localeUnsupported:
      return localized("locale '") + payload +
             localized("' isn't supported by the built-in generator (English only) \u2014 have your coding agent write "
                       "it instead (\u201cUse Claude instead\u201d / \u201cUse Codex instead\u201d).");
    case Kind::noPagesRepo:
      return TW_L("GitHub Pages isn't set up (or its repo folder was moved). Choose the repo folder and its web address "
                  "in Settings \u2192 GitHub Pages.",
                  "");
    case Kind::noPagesBaseURL:
      return TW_L("The GitHub Pages web address (Base URL, e.g. https://you.github.io/policies) is empty \u2014 set it "
                  "in Settings \u2192 GitHub Pages so the policy gets a real link.",
                  "");
    default: return payload;
  }
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool blankText(std::string_view text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

std::string chosenOrDefault(const std::optional<std::string>& given, const std::function<std::string()>& fallback) {
  const std::string value = given && !blankText(*given) ? *given : (fallback ? fallback() : std::string());
  return trimmedSpacesAndTabs(value);
}

}  // namespace

PrivacyServiceError::PrivacyServiceError(Kind kind, std::string payload, std::optional<PublishError> publishError)
    : kind(kind), payload(std::move(payload)), publishError(std::move(publishError)),
      description_(privacyErrorText(kind, this->payload)) {}

std::optional<std::string> PrivacyService::pubspecAppName(const fs::path& projectFolder) {
  try {
    const std::optional<JSONValue> document =
        YAMLDecoder::decode(BoundedFileRead::read(projectFolder / "pubspec.yaml", 4 * 1024 * 1024));
    const JSONValue* name = document && document->objectValue() ? (*document)["name"] : nullptr;
    if (!name || name->isNull()) return std::nullopt;
    if (const std::string* text = name->stringPointer()) return *text;
    return name->encoded();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

PrivacyPolicyGenerateResult PrivacyService::generate(const fs::path& projectFolder, const std::string& appId,
                                                     const PrivacyGenerateRequest& request) const {
  using Kind = PrivacyServiceError::Kind;
  const std::size_t introLength = graphemeCount(request.introParagraph);
  if (introLength == 0) throw PrivacyServiceError(Kind::introInvalid, "introParagraph must not be empty");
  if (introLength > 2000) throw PrivacyServiceError(Kind::introInvalid, "introParagraph exceeds 2000 characters");
  const std::string locale = request.locale.value_or("en-US");
  if (!PrivacyPolicyGenerator::isSupportedLocale(locale)) throw PrivacyServiceError(Kind::localeUnsupported, locale);

  PrivacyPolicyGenerator::Inputs inputs;
  inputs.appId = appId;
  inputs.appName = pubspecAppName(projectFolder).value_or(appId);
  inputs.introParagraph = request.introParagraph;
  inputs.developerName = chosenOrDefault(request.developerName, copyrightHolder);
  inputs.contactEmail = chosenOrDefault(request.contactEmail, reviewEmail);
  inputs.effectiveDate =
      request.effectiveDate.value_or(PrivacyPolicyGenerator::effectiveDateString(std::chrono::system_clock::now()));
  inputs.locale = locale;

  // The earlier policy (possibly an agent's) stays until the new one exists.
  PrivacyPolicyGenerateResult result;
  try {
    result = PrivacyPolicyGenerator::generate(projectFolder, inputs, detector);
  } catch (const PrivacyGeneratorError& error) {
    throw PrivacyServiceError(Kind::generationFailed, error.what());
  }
  const auto writtenAt = std::chrono::system_clock::now();
  PrivacyMarkerStore::clear(projectFolder);
  PrivacyMarkerStore::write(projectFolder, result.markdown, result.locale, result.language, result.appName,
                            PrivacyMarkerStore::deterministicSkill, writtenAt);
  return result;
}

PrivacyPublishOutcome PrivacyService::publish(const fs::path& projectFolder, const std::string& appId,
                                              const std::string& markdown, bool dryRun) const {
  using Kind = PrivacyServiceError::Kind;
  const std::size_t length = graphemeCount(markdown);
  if (length < 20) throw PrivacyServiceError(Kind::markdownInvalid, "markdown must be at least 20 characters");
  if (length > 200000) throw PrivacyServiceError(Kind::markdownInvalid, "markdown exceeds 200000 characters");
  const std::optional<GithubPagesSettings> pages = githubPages ? githubPages() : std::nullopt;
  if (!pages) throw PrivacyServiceError(Kind::noPagesRepo, "");
  if (!dryRun) {
    std::string scheme = trimmingWhitespaceAndNewlines(pages->baseURL);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!scheme.starts_with("https://") && !scheme.starts_with("http://"))
      throw PrivacyServiceError(Kind::noPagesBaseURL, "");
  }
  const std::string appName = pubspecAppName(projectFolder).value_or(appId);
  const std::string cleaned = TerminalCapture::cleanCapturedText(markdown);
  PublishResult result;
  try {
    result = publisher->publish(pages->repo, pages->baseURL, appId, appName, projectFolder, cleaned, dryRun);
  } catch (const PublishError& error) {
    throw PrivacyServiceError::fromPublish(error);
  }
  if (dryRun) return result;
  // The page is live; an address that could not be recorded is reported, never swallowed.
  OrderedJSON answers = AnswersIO::readAndroid(projectFolder);
  answers = AnswersIO::settingValueAtDottedKey(answers, AnswersIO::dottedKeySegments("publishing.privacy_policy_url"),
                                               OrderedJSON(result.url));
  AnswersIO::writeAndroid(answers, projectFolder);
  return result;
}

}  // namespace tw
