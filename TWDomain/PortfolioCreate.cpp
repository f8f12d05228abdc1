#include "TWDomain/PortfolioCreate.hpp"

#include <sys/stat.h>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/AppIdentityWarning.hpp"
#include "TWDomain/DomainText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

TWLog::Logger& logger() {
  static TWLog::Logger log = TWLog::logger(Brand::appName, "portfolio-create");
  return log;
}

bool anythingAt(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;  // a dangling link is something, too
}

std::string errorTail(const std::string& stderrText) {
  std::vector<std::string_view> pieces;
  std::string_view rest = stderrText;
  for (;;) {
    std::size_t newline = rest.find('\n');
    pieces.push_back(rest.substr(0, newline));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  std::size_t first = pieces.size() > 20 ? pieces.size() - 20 : 0;
  std::string tail;
  for (std::size_t i = first; i < pieces.size(); ++i) {
    if (i > first) tail += '\n';
    tail += pieces[i];
  }
  if (DomainText::trimWhitespaceAndNewlines(tail).empty())
    return TW_L("flutter create failed with no stderr", "Project creation: flutter printed no error text");
  return tail;
}

}  // namespace

const std::set<std::string, std::less<>>& PortfolioCreate::reservedNames() {
  static const std::set<std::string, std::less<>> names = {
      "abstract", "as",      "assert",   "async",     "await",   "break",    "case",    "catch",   "class",
      "const",    "continue", "default", "deferred",  "do",      "dynamic",  "else",    "enum",    "export",
      "extends",  "extension", "external", "factory", "false",   "final",    "finally", "for",     "function",
      "get",      "hide",    "if",       "implements", "import", "in",       "interface", "is",    "late",
      "library",  "mixin",   "new",      "null",      "on",      "operator", "part",    "required", "rethrow",
      "return",   "set",     "show",     "static",    "super",   "switch",   "sync",    "this",    "throw",
      "true",     "try",     "typedef",  "var",       "void",    "while",    "with",    "yield",   "flutter"};
  return names;
}

std::string PortfolioCreate::validateName(std::string_view name) {
  static const Regex namePattern("^[a-z][a-z0-9_]{0,49}$");
  std::string trimmed = DomainText::trimWhitespaceAndNewlines(name);
  bool matches = false;
  try {
    auto match = namePattern.search(trimmed);
    matches = match && match->start() == 0 && match->end() == trimmed.size();
  } catch (const RegexError&) {
  }
  if (!matches)
    throw CreateError(400, TW_L("invalid name: use lowercase letters, digits, and underscores; must start with a letter "
                                "(1-50 chars)",
                                "Project creation: the name was refused"));
  if (reservedNames().count(trimmed))
    throw CreateError(400, DomainText::fill(TW_L("'%@' is a reserved Dart keyword", "Project creation: the name"),
                                            {trimmed}));
  if (DomainText::startsWith(trimmed, "flutter_") || DomainText::startsWith(trimmed, "test_") || trimmed == "test")
    throw CreateError(400, TW_L("names starting with 'flutter_' or 'test' are reserved by Flutter tooling",
                                "Project creation: the name was refused"));
  return trimmed;
}

std::optional<std::string> PortfolioCreate::validateOrg(std::string_view prefix) {
  static const Regex prefixPattern(R"re(^[A-Za-z][A-Za-z0-9]*(\.[A-Za-z][A-Za-z0-9]*)+$)re");
  std::string trimmed = DomainText::trimWhitespaceAndNewlines(prefix);
  if (trimmed.empty()) return TW_L("Enter a prefix such as com.yourname.", "Organisation prefix check");
  bool matches = false;
  try {
    auto match = prefixPattern.search(trimmed);
    matches = match && match->start() == 0 && match->end() == trimmed.size();
  } catch (const RegexError&) {
  }
  if (!matches)
    return TW_L("Use two or more dot-separated parts made of letters and digits, each starting with a letter — e.g. "
                "com.yourname.",
                "Organisation prefix check");
  if (AppIdentityWarning::isExampleIdentifier(trimmed))
    return TW_L("Google Play and Apple refuse app IDs under com.example — use one of your own, e.g. com.yourname.",
                "Organisation prefix check");
  return std::nullopt;
}

void PortfolioCreate::removeHalfCreated(const fs::path& folder) {
  if (!anythingAt(folder)) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) logger()->error("could not remove the half-created {}: {}", folder.string(), ec.message());
}

PortfolioCreate::Created PortfolioCreate::create(std::string_view rawName, const std::optional<std::string>& rootId,
                                                 const std::vector<TWConfig::PortfolioRoot>& roots,
                                                 std::string_view prefix, const std::set<std::string>& knownAppIds,
                                                 const Deps& deps) {
  const std::string name = validateName(rawName);
  if (knownAppIds.count(name))
    throw CreateError(409, DomainText::fill(TW_L("'%@' is already an app in another portfolio root — app folder names "
                                                 "must be unique across roots",
                                                 "Project creation: the name"),
                                            {name}));
  if (roots.empty())
    throw CreateError(400, TW_L("no portfolio roots configured — add one in Settings → Portfolio Roots first",
                                "Project creation"));
  const TWConfig::PortfolioRoot* root = &roots.front();
  if (rootId && !rootId->empty()) {
    root = nullptr;
    for (const auto& candidate : roots)
      if (candidate.rootId() == *rootId) {
        root = &candidate;
        break;
      }
    if (!root) throw CreateError(400, "unknown root_id '" + *rootId + "'");
  }

  const fs::path rootFolder(TWConfig::canonicalPath(root->path));
  const fs::path target = (rootFolder / name).lexically_normal();
  if (target.parent_path() != rootFolder) throw CreateError(400, "path escapes portfolio root");
  if (anythingAt(target))
    throw CreateError(409, DomainText::fill(TW_L("'%@' already exists under '%@'", "Project creation: name, root label"),
                                            {name, root->label}));

  const std::string org = DomainText::trimWhitespaceAndNewlines(prefix);
  if (org.empty())
    throw CreateError(400, TW_L("The app ID prefix (`flutter.org`) is not set — needed to compute the Android "
                                "applicationId / iOS bundle prefix for `flutter create`. Set it in Settings → Flutter, "
                                "e.g. com.yourname.",
                                "Project creation"));
  if (auto message = validateOrg(org))
    throw CreateError(400, DomainText::fill(TW_L("The app ID prefix (`flutter.org`) '%@' can't be used: %@ Fix it in "
                                                 "Settings → Flutter.",
                                                 "Project creation: the prefix, then the reason"),
                                            {org, *message}));

  RunResult run = deps.runFlutterCreate(org, name, target);  // its own failure passes on untouched
  if (run.timedOut) {
    removeHalfCreated(target);
    throw CreateError(504, localizedFormat("flutter create took longer than %lld minutes. A newly installed Flutter "
                                           "downloads its tools the first time it runs — run `flutter doctor` once "
                                           "in Terminal, then try again.",
                                           {static_cast<long long>(flutterCreateTimeout.count() / 60)}));
  }
  if (run.exitCode != 0) {
    removeHalfCreated(target);
    throw CreateError(500, DomainText::fill(TW_L("flutter create exited %@\n%@", "Project creation: exit code, then the error output"),
                                            {DomainText::decimal(run.exitCode), errorTail(run.stderrText)}));
  }
  if (deps.healReleaseMinify) deps.healReleaseMinify(target);
  std::optional<std::string> pkg = deps.readApplicationId ? deps.readApplicationId(target) : std::nullopt;
  return Created{name, pkg, target.string()};
}

}  // namespace tw
