// The per-project state file: lenient and strict reads, sections, and the locked update.
#include <sys/stat.h>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace {

// The object in the file, or nothing when it cannot be read, is not JSON or not an object.
std::optional<ProjectReader::Dictionary> readObject(const std::filesystem::path& file) {
  auto bytes = ProjectText::readBytes(file);
  if (!bytes) return std::nullopt;
  try {
    JSONValue value = JSONValue::parse(*bytes);
    if (auto* object = value.mutableObject()) return std::move(*object);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

ProjectReader::StateSidecarCorrupt::StateSidecarCorrupt(std::string path)
    : path_(std::move(path)),
      message_(DomainText::fill(TW_L("%@ is not valid JSON — fix or remove it before the deploy state can be recorded",
                                     "Project state file error; the file's path comes first"),
                                {path_})) {}

std::mutex& ProjectReader::stateFileLock() {
  static std::mutex lock;
  return lock;
}

ProjectReader::Path ProjectReader::stateFilePath(const Path& project) {
  return project / std::string(LegacyMarker::stateFile);
}

ProjectReader::Dictionary ProjectReader::readProjectState(const Path& project) {
  Path stateFile = stateFilePath(project);
  if (ProjectText::exists(stateFile)) return readObject(stateFile).value_or(Dictionary{});
  Path earlier = project / std::string(LegacyMarker::playDeployStateFile);
  if (ProjectText::exists(earlier)) {
    if (auto object = readObject(earlier)) {
      Dictionary state;
      state.emplace("android", JSONValue(std::move(*object)));
      return state;
    }
  }
  return {};
}

ProjectReader::Dictionary ProjectReader::readProjectStateStrict(const Path& project) {
  Path stateFile = stateFilePath(project);
  if (!ProjectText::exists(stateFile)) return readProjectState(project);
  if (auto object = readObject(stateFile)) return std::move(*object);
  struct stat info {};
  if (::stat(stateFile.c_str(), &info) == 0 && info.st_size != 0) throw StateSidecarCorrupt(stateFile.string());
  return {};
}

ProjectReader::Dictionary ProjectReader::iosProjectState(const Path& project) {
  Dictionary state = readProjectState(project);
  auto found = state.find("ios");
  if (found != state.end())
    if (const auto* section = found->second.objectValue()) return *section;
  return {};
}

ProjectReader::Dictionary ProjectReader::androidProjectState(const Path& project) {
  Dictionary state = readProjectState(project);
  auto found = state.find("android");
  if (found != state.end())
    if (const auto* section = found->second.objectValue()) return *section;
  if (state.empty() || state.count("ios")) return {};
  return state;  // the flat form is the Android section
}

void ProjectReader::writeProjectState(const Path& project, const Dictionary& state) {
  std::string bytes = AtomicFile::encodeJSON(JSONValue(state));
  AtomicFile::write(bytes, stateFilePath(project));
}

void ProjectReader::updateProjectState(const Path& project, const std::function<void(Dictionary&)>& mutation) {
  std::lock_guard guard(stateFileLock());
  Dictionary state = readProjectStateStrict(project);
  mutation(state);
  writeProjectState(project, state);
}

}  // namespace tw
