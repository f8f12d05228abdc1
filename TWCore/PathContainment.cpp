#include "TWCore/PathContainment.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <vector>

#include "TWCore/TWError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMissingComponents = 64;
constexpr int kMaxLinksFollowed = 8;

// Absolute, with repeated and trailing slashes dropped; "." and ".." are kept, since they may
// mean something else once links are followed.
std::string absoluteText(const fs::path& path) {
  std::string raw = path.string();
  if (raw.empty() || raw.front() != '/') {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    raw = (ec ? std::string("/") : cwd.string()) + "/" + raw;
  }
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string parentText(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool existsNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The platform's resolution: realpath for what exists, the rest of the path kept as written.
fs::path platformResolve(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (resolved) return fs::path(resolved.get());
  std::error_code ec;
  fs::path weak = fs::weakly_canonical(fs::path(path), ec);
  return ec ? fs::path(path) : weak;
}

fs::path standardized(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

}  // namespace

fs::path PathContainment::canonicalize(const fs::path& path) {
  const std::string input = absoluteText(path);
  std::string current = input;
  std::vector<std::string> missing;  // nearest the input's end first

  while (!existsNoFollow(current)) {
    std::string parent = parentText(current);
    if (parent == current || missing.size() > kMaxMissingComponents) {
      return standardized(platformResolve(input));
    }
    missing.push_back(lastComponent(current));
    current = parent;
  }

  for (int followed = 0; followed < kMaxLinksFollowed && isSymlink(current); ++followed) {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) break;
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    if (target.empty()) break;
    if (target.front() == '/') {
      current = absoluteText(target);
    } else {
      std::string parent = parentText(current);
      current = absoluteText(parent == "/" ? "/" + target : parent + "/" + target);
    }
    if (!existsNoFollow(current)) break;
  }

  fs::path result = platformResolve(current);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) result /= *it;
  return standardized(result);
}

fs::path PathContainment::resolve(const fs::path& root, const fs::path& candidate, const std::string& detail) {
  const std::string rootText = canonicalize(root).string();
  fs::path resolved = canonicalize(candidate);
  const std::string candidateText = resolved.string();
  if (candidateText == rootText) return resolved;
  std::string prefix = rootText;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  if (candidateText.compare(0, prefix.size(), prefix) == 0) return resolved;
  throw TWError::pathEscapes(detail);
}

}  // namespace tw
