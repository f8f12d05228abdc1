#include "TWDomain/Onboarding/SkillLibrary.hpp"

#include <algorithm>
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWConfig.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/NearMiss.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// SKILL.md files are small; the cap only keeps a stray file from being read whole.
constexpr std::size_t kSkillFileCap = 4 * 1024 * 1024;

std::string trimmedSpacesTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string trimmedLineBreaks(std::string_view text) {
  const auto first = text.find_first_not_of("\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of("\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string unquoted(std::string value) {
  if (value.size() > 1 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
    return value.substr(1, value.size() - 2);
  return value;
}

bool climbsOrIsAbsolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (component == "..") return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::string withSlash(const fs::path& folder) {
  std::string text = folder.lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace

bool SkillLibrary::Entry::needsBrowser() const {
  return name.ends_with("-browser") || unicodeLowercased(description).find("claude in chrome") != std::string::npos;
}

SkillLibrary::SkillLibrary(std::optional<fs::path> agentRoot, std::optional<fs::path> packRoot)
    : agentRoot_(std::move(agentRoot)), packRoot_(std::move(packRoot)) {}

SkillLibrary SkillLibrary::inResources(const fs::path& resourcesFolder) {
  std::optional<fs::path> pack;
  if (auto plugin = BundledSkills::bundledSkillsDirectory(resourcesFolder)) pack = *plugin / "skills";
  return SkillLibrary(resourcesFolder / "skills", pack);
}

std::vector<SkillLibrary::Entry> SkillLibrary::entries() const {
  std::vector<Entry> list;
  std::vector<std::string> seen;
  const std::pair<const std::optional<fs::path>*, Origin> roots[] = {{&agentRoot_, Origin::agent},
                                                                      {&packRoot_, Origin::pack}};
  for (const auto& [root, origin] : roots) {
    if (!*root) continue;
    for (const std::string& name : BundledSkills::skillNames(**root)) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      std::string text;
      try {
        text = BoundedFileRead::read(**root / name / "SKILL.md", kSkillFileCap);
      } catch (const std::exception&) {
        continue;
      }
      if (!Regex::isValidUTF8(text)) continue;
      seen.push_back(name);
      list.push_back(Entry{name, parseFrontMatter(text).description.value_or(""), origin, **root / name});
    }
  }
  return list;
}

std::optional<SkillLibrary::Entry> SkillLibrary::entry(const std::string& name) const {
  for (Entry& candidate : entries())
    if (candidate.name == name) return std::move(candidate);
  return std::nullopt;
}

std::vector<std::string> SkillLibrary::fileList(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  if (error) return files;
  const std::string prefix = withSlash(folder);
  for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
    if (error) break;
    const fs::path& item = walk->path();
    if (item.filename().string().starts_with(".")) {
      if (walk->is_directory(error)) walk.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(fs::symlink_status(item, error)) || error) continue;
    const std::string path = item.lexically_normal().string();
    if (!path.starts_with(prefix)) continue;
    const std::string relative = path.substr(prefix.size());
    if (relative == "SKILL.md") continue;
    files.push_back(relative);
    if (files.size() >= maxListedFiles) break;
  }
  std::sort(files.begin(), files.end());
  return files;
}

SkillLibrary::Skill SkillLibrary::read(const std::string& name, const std::optional<std::string>& file) const {
  const std::vector<Entry> all = entries();
  const auto found = std::find_if(all.begin(), all.end(), [&](const Entry& entry) { return entry.name == name; });
  if (found == all.end()) {
    std::vector<std::string> names;
    for (const Entry& entry : all) names.push_back(entry.name);
    throw NearMiss::notFound("skill", name, names, std::string("skill_get with no name lists every skill"));
  }
  const std::vector<std::string> files = fileList(found->folder);
  std::string path = file ? trimmedSpacesTabs(*file) : std::string();
  if (path.empty()) path = "SKILL.md";

  if (climbsOrIsAbsolute(path))
    throw AgentError::badInput("a path inside the skill folder, e.g. " + (files.empty() ? "references/…" : files.front()),
                               "file");
  const fs::path absolute = (found->folder / path).lexically_normal();
  if (!absolute.string().starts_with(withSlash(found->folder)))
    throw AgentError::badInput("a path inside the skill folder", "file");
  if (path != "SKILL.md" && std::find(files.begin(), files.end(), path) == files.end())
    throw NearMiss::notFound("file", path, files, std::string("files lists what the skill contains"));

  const std::uintmax_t size = fs::file_size(absolute);
  if (size > maxReadBytes)
    throw AgentError::preconditionFailed(
        path + " is " + std::to_string(size) + " bytes — read it from disk: " + absolute.string(), "too_large");
  std::string text = BoundedFileRead::read(absolute, maxReadBytes, path == "SKILL.md");
  if (!Regex::isValidUTF8(text))
    throw AgentError::preconditionFailed(path + " is not a text file — it is at " + absolute.string(), "not_text");
  return Skill{*found, path, std::move(text), files};
}

SkillLibrary::FrontMatter SkillLibrary::parseFrontMatter(const std::string& text) {
  FrontMatter whole{std::nullopt, std::nullopt, text};
  if (!text.starts_with("---\n")) return whole;
  const auto close = text.find("\n---", 4);
  if (close == std::string::npos) return whole;

  FrontMatter result;
  const std::string header = text.substr(4, close - 4);
  std::size_t start = 0;
  while (start <= header.size()) {
    auto end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    const std::string line = header.substr(start, end - start);
    start = end + 1;
    const auto colon = line.find(':');
    if (line.empty() || colon == std::string::npos) continue;
    const std::string key = trimmedSpacesTabs(std::string_view(line).substr(0, colon));
    std::string value = unquoted(trimmedSpacesTabs(std::string_view(line).substr(colon + 1)));
    if (key == "name") result.name = std::move(value);
    else if (key == "description") result.description = std::move(value);
  }
  const auto bodyStart = text.find('\n', close + 4);
  result.body = bodyStart == std::string::npos ? std::string() : trimmedLineBreaks(std::string_view(text).substr(bodyStart + 1));
  return result;
}

std::string SkillLibrary::environmentFileText(const std::map<std::string, std::string>& variables) {
  std::string text = "# Tidewell skill environment — the TW_* values its skills read. Regenerated by skill_get.\n";
  for (const auto& [name, value] : variables) {
    std::string quoted;
    for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += "export " + name + "='" + quoted + "'\n";
  }
  return text;
}

void SkillLibrary::writeEnvironment(const std::map<std::string, std::string>& variables, const fs::path& file) {
  fs::create_directories(file.parent_path());
  AtomicFile::writeString(environmentFileText(variables), file, 0600);
}

}  // namespace tw
