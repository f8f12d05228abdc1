#pragma once
// The one entry point for making and publishing an app's privacy policy, for the window and for
// agents: validates the request, runs the built-in generator or the Pages publisher, and records
// the published address in the app's answers.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "TWDomain/Privacy/PrivacyPolicyGenerator.hpp"
#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"

namespace tw {

struct PrivacyGenerateRequest {
  std::string introParagraph;
  std::optional<std::string> locale;
  std::optional<std::string> developerName;
  std::optional<std::string> contactEmail;
  std::optional<std::string> effectiveDate;
};

using PrivacyPublishOutcome = PublishResult;

class PrivacyServiceError : public std::exception {
 public:
  enum class Kind { localeUnsupported, introInvalid, generationFailed, markdownInvalid, publish, noPagesRepo, noPagesBaseURL };
  PrivacyServiceError(Kind kind, std::string payload, std::optional<PublishError> publishError = std::nullopt);
  static PrivacyServiceError fromPublish(const PublishError& error) { return {Kind::publish, error.message, error}; }
  const char* what() const noexcept override { return description_.c_str(); }
  // The window's text, localised.
  const std::string& errorDescription() const { return description_; }
  Kind kind;
  std::string payload;  // the locale or the message
  std::optional<PublishError> publishError;

 private:
  std::string description_;
};

struct PrivacyService {
  struct GithubPagesSettings {
    std::filesystem::path repo;
    std::string baseURL;
  };
  std::shared_ptr<GitHubPagesPublisher> publisher;
  std::function<std::optional<GithubPagesSettings>()> githubPages;
  std::function<std::string()> copyrightHolder;
  std::function<std::string()> reviewEmail;
  SDKDetectorFunction detector = SDKDetector::detect;

  PrivacyPolicyGenerateResult generate(const std::filesystem::path& projectFolder, const std::string& appId,
                                       const PrivacyGenerateRequest& request) const;
  PrivacyPublishOutcome publish(const std::filesystem::path& projectFolder, const std::string& appId,
                                const std::string& markdown, bool dryRun) const;
  static std::optional<std::string> pubspecAppName(const std::filesystem::path& projectFolder);
};

}  // namespace tw
