#include "Tidewell/Window/Screens/Files/FileFilterIndex.hpp"

#include <unicode/unistr.h>

#include <algorithm>

#include "TWDomain/Developer/FileExplorer.hpp"

namespace tw {

std::string FileFilterIndex::lowered(std::string text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (auto& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
  }
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string lower;
  unicode.toLower().toUTF8String(lower);
  return lower;
}

std::vector<FilterEntry> FileFilterIndex::build(const std::optional<std::string>& repoRoot, const std::string& rootPath) {
  return fromPaths(FileExplorer::allFiles(repoRoot, rootPath), repoRoot, rootPath);
}

std::vector<FilterEntry> FileFilterIndex::fromPaths(std::vector<std::string> paths, const std::optional<std::string>& repoRoot,
                                                    const std::string& rootPath) {
  if (repoRoot && *repoRoot != rootPath && rootPath.starts_with(*repoRoot + "/")) {
    const std::string prefix = rootPath.substr(repoRoot->size() + 1) + "/";
    std::vector<std::string> inside;
    inside.reserve(paths.size());
    for (auto& path : paths) {
      if (path.starts_with(prefix)) inside.push_back(path.substr(prefix.size()));
    }
    paths = std::move(inside);
  }
  std::vector<FilterEntry> index;
  index.reserve(paths.size());
  for (auto& path : paths) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    FilterEntry entry{std::move(path), lowered(std::move(name)), {}};
    entry.lowerPath = lowered(entry.path);
    index.push_back(std::move(entry));
  }
  return index;
}

FilterMatch FileFilterIndex::match(const std::vector<FilterEntry>& index, const std::string& lowerQuery, std::size_t limit) {
  std::vector<const std::string*> namePrefix;
  std::vector<const std::string*> nameContains;
  std::vector<const std::string*> pathContains;
  for (const auto& entry : index) {
    // The name ends the path: what the path lacks, the name lacks too (one search for a miss).
    if (entry.lowerPath.find(lowerQuery) == std::string::npos) continue;
    if (entry.lowerName.starts_with(lowerQuery)) {
      namePrefix.push_back(&entry.path);
    } else if (entry.lowerName.find(lowerQuery) != std::string::npos) {
      nameContains.push_back(&entry.path);
    } else {
      pathContains.push_back(&entry.path);
    }
    if (namePrefix.size() > limit) break;
  }
  FilterMatch result;
  result.truncated = namePrefix.size() + nameContains.size() + pathContains.size() > limit;
  for (const auto* tier : {&namePrefix, &nameContains, &pathContains}) {
    for (const auto* path : *tier) {
      if (result.paths.size() == limit) return result;
      result.paths.push_back(*path);
    }
  }
  return result;
}

}  // namespace tw
