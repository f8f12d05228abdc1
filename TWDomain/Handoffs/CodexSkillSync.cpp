#include "TWDomain/Handoffs/CodexSkillSync.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/Digest.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string trimmedMarker(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Swaps the two paths in one step, so a session reading the folder sees the old or the new copy.
void exchangeFolders(const fs::path& staging, const fs::path& installed) {
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) != 0)
    throw fs::filesystem_error("could not replace the installed skill", staging, installed,
                               std::error_code(errno, std::generic_category()));
}

}  // namespace

CodexSkillSync::CodexSkillSync(fs::path source, fs::path destination)
    : source_(std::move(source)), destination_(std::move(destination)) {}

fs::path CodexSkillSync::defaultDestination(const fs::path& home) { return home / ".codex" / "skills"; }

std::string CodexSkillSync::folderDigest(const fs::path& folder) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  if (error) throw fs::filesystem_error("could not read the skill folder", folder, error);
  const std::string base = folder.lexically_normal().string();
  std::vector<std::pair<std::string, fs::path>> files;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) throw fs::filesystem_error("could not read the skill folder", folder, error);
    // A linked file or folder could pull anything on the machine into the pack.
    std::error_code statusError;
    const fs::file_status status = walk->symlink_status(statusError);
    if (statusError || !fs::is_regular_file(status)) continue;
    const std::string path = walk->path().lexically_normal().string();
    std::string relative = path.rfind(base + "/", 0) == 0 ? path.substr(base.size() + 1)
                                                          : walk->path().filename().string();
    if (relative == markerFileName) continue;
    if (files.size() >= maxFilesPerSkill)
      throw std::runtime_error("more than " + std::to_string(maxFilesPerSkill) + " files in " + folder.string());
    files.emplace_back(std::move(relative), walk->path());
  }
  std::sort(files.begin(), files.end());
  std::string fed;
  for (const auto& [relative, path] : files) {
    const std::string content = BoundedFileRead::read(path, maxBytesPerSkill, false);
    if (fed.size() + content.size() + relative.size() + 2 > maxBytesPerSkill)
      throw std::runtime_error(folder.string() + " is larger than " + std::to_string(maxBytesPerSkill) + " bytes");
    fed += relative;
    fed.push_back('\0');
    fed += content;
    fed.push_back('\0');
  }
  return sha256Hex(fed);
}

std::optional<std::string> CodexSkillSync::readMarker(const fs::path& folder) {
  try {
    return trimmedMarker(BoundedFileRead::read(folder / markerFileName, maxMarkerBytes, false));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CodexSkillSync::install(const fs::path& shipped, const fs::path& installed, const std::string& digest) const {
  const fs::path staging = destination_ / ("." + installed.filename().string() + ".installing");
  if (somethingAt(staging)) fs::remove_all(staging);
  // Links in the shipped pack are not followed into the copy.
  fs::copy(shipped, staging, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  AtomicFile::writeString(digest, staging / markerFileName);
  if (somethingAt(installed)) {
    exchangeFolders(staging, installed);
    fs::remove_all(staging);
  } else {
    fs::rename(staging, installed);
  }
}

CodexSkillSync::Report CodexSkillSync::sync() const {
  Report report;
  const std::vector<std::string> shipped = BundledSkills::skillNames(source_);
  std::error_code createError;
  fs::create_directories(destination_, createError);
  if (createError) {
    for (const auto& name : shipped) report.failed[name] = createError.message();
    return report;
  }
  for (const auto& name : shipped) {
    const fs::path installed = destination_ / name;
    try {
      const std::string digest = folderDigest(source_ / name);
      if (!somethingAt(installed)) {
        install(source_ / name, installed, digest);
        report.installed.push_back(name);
        continue;
      }
      const auto marker = readMarker(installed);
      if (!marker) {
        report.skippedUserOwned.push_back(name);
      } else if (*marker == digest) {
        report.unchanged.push_back(name);
      } else {
        install(source_ / name, installed, digest);
        report.updated.push_back(name);
      }
    } catch (const std::exception& error) {
      report.failed[name] = error.what();
    }
  }

  std::vector<std::string> entries;
  std::error_code listError;
  for (fs::directory_iterator it(destination_, listError), end; !listError && it != end; it.increment(listError))
    entries.push_back(it->path().filename().string());
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (std::binary_search(shipped.begin(), shipped.end(), entry)) continue;
    const fs::path folder = destination_ / entry;
    // A link named like one of ours is the user's: its target is never deleted.
    std::error_code statusError;
    if (!fs::is_directory(fs::symlink_status(folder, statusError)) || !readMarker(folder)) continue;
    std::error_code removeError;
    fs::remove_all(folder, removeError);
    if (removeError) report.failed[entry] = removeError.message();
    else report.removed.push_back(entry);
  }
  return report;
}

}  // namespace tw
