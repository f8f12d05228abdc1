#include "TWExecution/RubyGemBins.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "TWCore/ChildLocale.hpp"
#include "TWCore/Regex.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw {

namespace {

struct VersionCache {
  std::mutex mutex;
  std::map<std::string, RubyGemBins::CacheEntry> entries;
};

VersionCache& cache() {
  static VersionCache shared;
  return shared;
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return pieces;
}

std::optional<std::int64_t> parseInteger(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  // Parse the magnitude as unsigned so the most negative value still fits.
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Negative, zero or positive as a is lower, equal (zero-padded) or higher than b.
int comparePadded(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t x = i < a.size() ? a[i] : 0;
    std::int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string trimmedWhitespace(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool isExecutableFile(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const std::vector<std::string>& RubyGemBins::gemRoots() {
  static const std::vector<std::string> roots{"/opt/homebrew/lib/ruby/gems", "/usr/local/lib/ruby/gems",
                                              "/home/linuxbrew/.linuxbrew/lib/ruby/gems", "/var/lib/gems"};
  return roots;
}

std::vector<std::int64_t> RubyGemBins::versionComponents(std::string_view text) {
  std::vector<std::int64_t> components;
  for (auto piece : splitKeepingEmpty(text, '.')) {
    auto value = parseInteger(piece);
    if (!value) return {};
    components.push_back(*value);
  }
  return components;
}

std::vector<std::string> RubyGemBins::binDirectories(const std::vector<std::string>& roots) {
  struct Found {
    std::string path;
    std::vector<std::int64_t> version;
  };
  std::vector<Found> found;
  for (const auto& root : roots) {
    std::error_code error;
    std::filesystem::directory_iterator entries(root, error);
    if (error) continue;
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.path().filename().string());
    for (const auto& name : names) {
      auto version = versionComponents(name);
      if (version.empty()) continue;
      std::string bin = root + "/" + name + "/bin";
      std::error_code ignored;
      if (std::filesystem::is_directory(bin, ignored)) found.push_back({bin, version});
    }
  }
  // Entries come in root order, so a stable sort leaves identical versions in the order of their
  // roots and versions equal only after zero-padding in the order they were found.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return comparePadded(a.version, b.version) > 0; });
  std::vector<std::string> paths;
  for (auto& entry : found) paths.push_back(std::move(entry.path));
  return paths;
}

std::optional<std::string> RubyGemBins::probeRubyVersion(const std::string& interpreter,
                                                         const std::map<std::string, std::string>& environment) {
  if (interpreter.empty() || interpreter.front() != '/' || !isExecutableFile(interpreter)) return std::nullopt;
  std::map<std::string, std::string> childEnvironment;
  ChildLocale::apply(childEnvironment, environment);
  for (const char* key : {"HOME", "PATH"})
    if (auto found = environment.find(key); found != environment.end()) childEnvironment[key] = found->second;
  try {
    auto result =
        BoundedProcess::run({interpreter, "-e", "print RUBY_VERSION"}, std::nullopt, childEnvironment, 2.0, 0.25, 1.0);
    if (result.timedOut || result.exitCode != 0) return std::nullopt;
    if (!Regex::isValidUTF8(result.stdoutData)) return std::nullopt;
    std::string version = trimmedWhitespace(result.stdoutData);
    if (versionComponents(version).empty()) return std::nullopt;
    return version;
  } catch (const BoundedProcess::SpawnError&) {
    return std::nullopt;
  }
}

std::optional<std::string> RubyGemBins::rubyVersion(const std::string& interpreter, Instant now,
                                                    const std::map<std::string, std::string>& environment) {
  {
    std::lock_guard lock(cache().mutex);
    auto found = cache().entries.find(interpreter);
    if (found != cache().entries.end() &&
        std::chrono::duration<double>(now - found->second.at).count() < cacheTTL) {
      return found->second.version;
    }
  }
  auto version = probeRubyVersion(interpreter, environment);
  std::lock_guard lock(cache().mutex);
  cache().entries[interpreter] = CacheEntry{version, now};
  return version;
}

void RubyGemBins::resetCache() {
  std::lock_guard lock(cache().mutex);
  cache().entries.clear();
}

std::optional<std::string> RubyGemBins::gemDirVersion(std::string_view path) {
  std::vector<std::string_view> pieces;
  for (auto piece : splitKeepingEmpty(path, '/'))
    if (!piece.empty()) pieces.push_back(piece);
  if (pieces.size() < 3) return std::nullopt;
  const auto n = pieces.size();
  if (pieces[n - 1] != "bin" || pieces[n - 3] != "gems") return std::nullopt;
  if (versionComponents(pieces[n - 2]).empty()) return std::nullopt;
  return std::string(pieces[n - 2]);
}

std::vector<std::string> RubyGemBins::candidates(const std::vector<std::string>& folders,
                                                 const std::optional<std::string>& rubyVersion) {
  if (!rubyVersion) return folders;
  auto wanted = versionComponents(*rubyVersion);
  if (wanted.size() < 2) return folders;
  wanted.resize(2);
  std::vector<std::string> matching, others;
  for (const auto& folder : folders) {
    auto version = gemDirVersion(folder);
    auto components = version ? versionComponents(*version) : std::vector<std::int64_t>{};
    if (components.size() >= 2 && components[0] == wanted[0] && components[1] == wanted[1]) matching.push_back(folder);
    else others.push_back(folder);
  }
  if (matching.empty()) return folders;
  matching.insert(matching.end(), others.begin(), others.end());
  return matching;
}

bool RubyGemBins::compareVersions(std::string_view a, std::string_view b) {
  auto x = versionComponents(a);
  auto y = versionComponents(b);
  if (x.size() > 2) x.resize(2);
  if (y.size() > 2) y.resize(2);
  return x == y;
}

}  // namespace tw
