#include "TWExecution/FSClassifier.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "TWCore/AppID.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Graphemes.hpp"

namespace tw {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string withSlash(const std::string& root) { return root == "/" ? "/" : root + "/"; }

std::vector<std::string_view> components(std::string_view rest) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= rest.size()) {
    auto slash = rest.find('/', start);
    auto piece = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return pieces;
}

}  // namespace

std::vector<std::string> FSClassifier::canonicalForms(const std::string& root) {
  std::string standardized = std::filesystem::path(root).lexically_normal().string();
  while (standardized.size() > 1 && standardized.back() == '/') standardized.pop_back();
  std::vector<std::string> forms{standardized};
  char resolved[PATH_MAX];
  if (::realpath(standardized.c_str(), resolved) && standardized != resolved) forms.emplace_back(resolved);
  return forms;
}

FSClassifier::FSClassifier(const std::vector<std::string>& roots, const std::vector<std::string>& excludedNames) {
  for (const auto& root : roots)
    for (auto& form : canonicalForms(root))
      if (std::find(rootPaths_.begin(), rootPaths_.end(), form) == rootPaths_.end()) rootPaths_.push_back(form);
  std::stable_sort(rootPaths_.begin(), rootPaths_.end(),
                   [](const std::string& a, const std::string& b) { return graphemeCount(a) > graphemeCount(b); });
  for (const auto& root : rootPaths_) {
    for (const auto& name : excludedNames) {
      std::string prefix = withSlash(root) + name;
      if (std::find(excludePrefixes_.begin(), excludePrefixes_.end(), prefix) == excludePrefixes_.end())
        excludePrefixes_.push_back(prefix);
    }
  }
}

bool FSClassifier::isExcluded(std::string_view path) const {
  for (const auto& prefix : excludePrefixes_)
    if (startsWith(path, prefix)) return true;
  return contains(path, "/build/") || contains(path, "/.dart_tool/") || contains(path, "/node_modules/");
}

std::optional<FileEventKind> FSClassifier::kind(std::string_view path) const {
  if (contains(path, "/fastlane/metadata/")) {
    if (contains(path, "/changelogs/") || endsWith(path, ".txt")) return FileEventKind::metadata;
    if (contains(path, "/images/")) return FileEventKind::assets;
  }
  if (contains(path, "/fastlane/screenshots/")) return FileEventKind::assets;
  if (contains(path, "/ios/fastlane/metadata/")) {
    std::string lower = asciiLowercased(path);
    if (endsWith(lower, ".png") || endsWith(lower, ".jpg") || endsWith(lower, ".jpeg")) return FileEventKind::assets;
  }
  if (endsWith(path, "/answers.json") || endsWith(path, "/ios-answers.json")) return FileEventKind::answers;
  if (endsWith(path, "/" + std::string(LegacyMarker::stateFile))) return FileEventKind::state;
  if (endsWith(path, "/" + std::string(LegacyMarker::playDeployStateFile))) return FileEventKind::state;
  if (endsWith(path, "/pubspec.yaml")) return FileEventKind::pubspec;
  if (endsWith(path, "/store-assets") || contains(path, "/store-assets/")) return FileEventKind::sourceAssets;
  return std::nullopt;
}

std::optional<std::string> FSClassifier::appID(std::string_view path) const {
  for (const auto& root : rootPaths_) {
    std::string prefix = withSlash(root);
    if (!startsWith(path, prefix)) continue;
    auto pieces = components(path.substr(prefix.size()));
    if (pieces.size() >= 2 && AppID::isValid(pieces.front())) return std::string(pieces.front());
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<FSClassifier::Classification> FSClassifier::classify(std::string_view path) const {
  auto found = kind(path);
  if (!found) return std::nullopt;
  return Classification{*found, appID(path)};
}

FSClassifier::RescanScope FSClassifier::rescanScope(std::string_view path) const {
  std::string trimmed(path);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (isExcluded(trimmed + "/")) return RescanScope::nothing();
  const std::string above = trimmed == "/" ? "/" : trimmed + "/";
  for (const auto& root : rootPaths_)
    if (trimmed == root || startsWith(root, above)) return RescanScope::everything();
  for (const auto& root : rootPaths_) {
    std::string prefix = withSlash(root);
    if (!startsWith(trimmed, prefix)) continue;
    auto pieces = components(std::string_view(trimmed).substr(prefix.size()));
    if (!pieces.empty() && AppID::isValid(pieces.front())) return RescanScope::app(std::string(pieces.front()));
    return RescanScope::nothing();
  }
  return RescanScope::nothing();
}

}  // namespace tw
