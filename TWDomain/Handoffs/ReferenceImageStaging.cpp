#include "TWDomain/Handoffs/ReferenceImageStaging.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "TWCore/BoundedFileRead.hpp"
#include "TWDomain/Handoffs/CodexReferenceImages.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReferenceField = "params.referenceImages";

struct ReferenceGroup {
  const JSONValue* entry = nullptr;
  std::vector<std::string> paths;
};

fs::path referencePath(const std::string& path, const fs::path& projectRoot) {
  const fs::path given(path);
  return given.is_absolute() ? given : projectRoot / given;
}

bool isReadableRegularFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

JSONValue entryValue(const JSONValue* entry, const char* key) {
  const JSONValue* value = (*entry)[key];
  return value ? *value : JSONValue();
}

// The file's bytes for the copier; a file past the limit is refused before it is read whole.
CodexReferenceImages::Upload referenceUpload(const fs::path& file) {
  const std::string name = file.filename().string();
  try {
    return {name, BoundedFileRead::read(file, CodexReferenceImages::maxBytes)};
  } catch (const BoundedFileRead::Failure& failure) {
    if (std::string(failure.what()).rfind("larger than", 0) == 0)
      throw CodexReferenceImages::StagingError::fileTooLarge(name);
    throw AgentError::badInput("unreadable reference image(s): " + file.string(), kReferenceField);
  }
}

}  // namespace

JSONValue ReferenceImageStaging::stage(const JSONValue* referenceImages, const fs::path& projectRoot,
                                       std::chrono::system_clock::time_point now) {
  std::vector<ReferenceGroup> groups;
  std::vector<std::string> unreadable;
  std::size_t pathCount = 0;
  if (referenceImages && referenceImages->arrayValue()) {
    for (const JSONValue& entry : *referenceImages->arrayValue()) {
      const JSONValue* paths = entry.objectValue() ? entry["paths"] : nullptr;
      if (!paths || !paths->arrayValue()) continue;
      ReferenceGroup group{&entry, {}};
      for (const JSONValue& path : *paths->arrayValue()) {
        const std::string* text = path.stringPointer();
        if (!text) continue;
        group.paths.push_back(*text);
        ++pathCount;
        if (!isReadableRegularFile(referencePath(*text, projectRoot))) unreadable.push_back(*text);
      }
      groups.push_back(std::move(group));
    }
  }
  if (!unreadable.empty()) {
    std::string joined;
    for (const std::string& path : unreadable) joined += (joined.empty() ? "" : ", ") + path;
    throw AgentError::badInput("unreadable reference image(s): " + joined, kReferenceField);
  }
  JSONValue summary = JSONValue::object({{"kind", "gpt-image2"}});
  if (pathCount == 0) return summary;

  std::vector<fs::path> made;
  JSONValue references = JSONValue::array();
  try {
    for (const ReferenceGroup& group : groups) {
      JSONValue files = JSONValue::array();
      if (!group.paths.empty()) {
        if (group.paths.size() > CodexReferenceImages::maxFiles)
          throw CodexReferenceImages::StagingError::tooManyFiles(CodexReferenceImages::maxFiles);
        std::vector<CodexReferenceImages::Upload> uploads;
        for (const std::string& path : group.paths) uploads.push_back(referenceUpload(referencePath(path, projectRoot)));
        const fs::path folder =
            CodexReferenceImages::root(projectRoot) /
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
        std::error_code probe;
        if (!fs::exists(fs::symlink_status(folder, probe))) made.push_back(folder);
        const CodexReferenceImages::StagingResult result = CodexReferenceImages::stage(uploads, projectRoot, now);
        for (const auto& image : result.files) files.push(image.path);
        now += std::chrono::milliseconds(1);
      }
      references.push(JSONValue::object(
          {{"slot", entryValue(group.entry, "slot")}, {"label", entryValue(group.entry, "label")}, {"files", std::move(files)}}));
    }
  } catch (...) {
    // Nothing of a refused call stays behind; folders of other calls are left alone.
    for (const fs::path& folder : made) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
    try {
      throw;
    } catch (const CodexReferenceImages::StagingError& error) {
      throw AgentError::badInput(error.what(), kReferenceField);
    }
  }
  summary.set("references", std::move(references));
  return summary;
}

}  // namespace tw
