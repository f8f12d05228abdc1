#pragma once
// The one writer of the user's GitHub Pages clone: renders an app's privacy policy into a page,
// keeps the apps index current, commits and pushes, and writes the page's address into the
// project's Android listing folders.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct PublishResult {
  std::string url;
  std::string htmlPath;
  bool changed = false;
  std::optional<std::string> commitSha;
  std::vector<std::string> localesWritten;
  bool dryRun = false;
  std::optional<std::string> renderedHtml;
  bool operator==(const PublishResult&) const = default;
};

class PublishError : public std::exception {
 public:
  PublishError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  // The HTTP-like status agents see for a code.
  static int httpStatus(std::string_view code);
  std::string code;
  std::string message;
};

class GitHubPagesPublisher {
 public:
  struct GitResult {
    std::int32_t rc = 0;
    std::string stdoutText;
    std::string stderrText;
    bool timedOut = false;
  };

  // What the repository transaction works on, handed over once the publisher's checks passed.
  struct Transaction {
    std::filesystem::path repo;
    std::string url;
    std::string htmlPath;
    std::filesystem::path pageFile;
    std::string indexPath;
    std::filesystem::path indexFile;
    std::string slug;
    std::filesystem::path projectFolder;
    std::string appRoot;
    std::string page;
  };

  static constexpr const char* metaPrefix = "tidewell";
  static constexpr double gitTimeoutSeconds = 60;
  static constexpr double gitGraceSeconds = 0.25;

  // Blocks until this repository's earlier publishes have ended and this one has. Throws
  // PublishError, or the file error of writing the page or the index.
  PublishResult publish(const std::filesystem::path& repo, const std::string& baseURL, const std::string& slug,
                        const std::string& appName, const std::filesystem::path& projectFolder,
                        const std::string& markdown, bool dryRun);

  static bool isValidSlug(std::string_view slug);

  // Page HTML.
  static std::string sanitizeHTML(std::string_view html);
  static bool isSafeHref(std::string_view attributeText);
  static std::string decodeCharacterReferences(std::string_view text);
  static std::string removeControlCharacters(std::string_view text);
  static std::optional<std::string> recordedAppRoot(const std::filesystem::path& pageFile);
  static std::string appsIndexItems(const std::filesystem::path& repo);
  static std::string policyPage(const std::string& slug, const std::string& appRoot, const std::string& url,
                                const std::string& displayName, const std::string& body);
  static std::string appsIndexPage(const std::filesystem::path& repo);
  static std::string escapeHTML(std::string_view text);
  // Markdown to an HTML fragment (GitHub flavour), before sanitising.
  static std::string renderMarkdown(std::string_view markdown);

  // Repository operations; each git command runs with the fixed environment and time bound.
  static GitResult runGit(const std::filesystem::path& repo, const std::vector<std::string>& arguments,
                          const std::string& gitExecutable = "/usr/bin/git", double timeout = gitTimeoutSeconds,
                          double grace = gitGraceSeconds);
  static void verifyOrigin(const std::filesystem::path& repo);
  static std::string defaultBranch(const std::filesystem::path& repo);
  static void pushWithRetry(const std::filesystem::path& repo, const std::string& branch);
  static std::vector<std::string> writePrivacyUrlFiles(const std::filesystem::path& projectFolder, const std::string& url);
  static PublishResult commitAndPush(const Transaction& transaction);

 private:
  std::mutex executor_;
  std::map<std::string, std::shared_future<void>> repoTails_;
};

}  // namespace tw
