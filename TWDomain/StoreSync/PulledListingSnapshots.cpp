#include "TWDomain/StoreSync/PulledListingSnapshots.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWDomain/StoreSync/PulledListing.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

bool existsNoFollow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool isImage(const fs::path& path) {
  const std::string extension = DomainText::asciiLowercased(path.extension().string());
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

std::string withSlash(std::string text) {
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// Removes a file (or a link) at `path`, never what a link points at.
void removeEntry(const fs::path& path) {
  if (fs::is_directory(fs::symlink_status(path))) fs::remove_all(path);
  else fs::remove(path);
}

void copyFile(const fs::path& source, const fs::path& target) {
  fs::create_directories(target.parent_path());
  if (existsNoFollow(target)) removeEntry(target);
  fs::copy_file(source, target);
}

std::string reasonOf(const std::exception& error) { return error.what(); }

}  // namespace

std::string PullSnapshots::Manifest::encoded() const {
  nlohmann::ordered_json json;
  json["overwrites"] = overwrites;
  json["created"] = created;
  json["snapshot_id"] = snapshotID;
  if (projectRoot) json["project_root"] = *projectRoot;
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

PullSnapshots::Manifest PullSnapshots::Manifest::decode(std::string_view bytes) {
  const JSONValue value = JSONValue::parse(bytes);
  if (!value.objectValue()) throw JSONDecodeError("manifest: expected an object");
  auto texts = [&](const char* key) {
    const JSONValue* member = value[key];
    const auto* array = member ? member->arrayValue() : nullptr;
    if (!array) throw JSONDecodeError(std::string("manifest: missing array \"") + key + "\"");
    std::vector<std::string> out;
    for (const auto& element : *array) {
      auto text = element.stringValue();
      if (!text) throw JSONDecodeError(std::string("manifest: expected texts in \"") + key + "\"");
      out.push_back(*text);
    }
    return out;
  };
  Manifest manifest;
  manifest.overwrites = texts("overwrites");
  manifest.created = texts("created");
  const JSONValue* id = value["snapshot_id"];
  auto idText = id ? id->stringValue() : std::nullopt;
  if (!idText) throw JSONDecodeError("manifest: missing text \"snapshot_id\"");
  manifest.snapshotID = *idText;
  if (const JSONValue* root = value["project_root"]; root && !root->isNull()) {
    auto rootText = root->stringValue();
    if (!rootText) throw JSONDecodeError("manifest: \"project_root\" is not a text");
    manifest.projectRoot = *rootText;
  }
  return manifest;
}

std::vector<fs::path> PullSnapshots::staleImages(const std::vector<fs::path>& destinations) {
  std::set<std::string> written;
  std::set<fs::path> parents;
  for (const auto& destination : destinations) {
    written.insert(destination.lexically_normal().string());
    parents.insert(destination.parent_path().lexically_normal());
  }
  std::vector<fs::path> stale;
  for (const auto& parent : parents) {
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path entry = it->path().lexically_normal();
      if (isImage(entry) && !written.count(entry.string())) stale.push_back(entry);
    }
  }
  std::sort(stale.begin(), stale.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  return stale;
}

PullPromoteOutcome PullSnapshots::promote(const std::vector<Move>& moves, const std::vector<fs::path>& deletions,
                                          const fs::path& projectRoot, const fs::path& dataRoot,
                                          const std::string& backupsFolder, const std::optional<fs::path>& logPath) {
  std::vector<fs::path> overwrites;
  std::vector<fs::path> created;
  for (const auto& [source, destination] : moves)
    (existsNoFollow(destination) ? overwrites : created).push_back(destination);
  overwrites.insert(overwrites.end(), deletions.begin(), deletions.end());
  auto snapshot = take(projectRoot, dataRoot, backupsFolder, overwrites, created, std::chrono::system_clock::now());
  PullPromoteOutcome outcome;
  outcome.written = copyIntoProject(moves, deletions, projectRoot, snapshot, logPath);
  if (snapshot) outcome.snapshotID = snapshot->snapshotID;
  return outcome;
}

std::optional<PullSnapshots::Snapshot> PullSnapshots::take(const fs::path& projectRoot, const fs::path& dataRoot,
                                                           const std::string& backupsFolder,
                                                           const std::vector<fs::path>& overwrites,
                                                           const std::vector<fs::path>& created, Instant now) {
  if (overwrites.empty() && created.empty()) return std::nullopt;
  Snapshot snapshot;
  snapshot.snapshotID = makeSnapshotID(now);
  snapshot.snapshotDir = dataRoot / backupsFolder / snapshot.snapshotID;

  Manifest manifest;
  manifest.snapshotID = snapshot.snapshotID;
  manifest.projectRoot = PathContainment::canonicalize(projectRoot).string();
  for (const auto& file : overwrites) manifest.overwrites.push_back(relativePath(projectRoot, file));
  for (const auto& file : created) manifest.created.push_back(relativePath(projectRoot, file));

  try {
    fs::create_directories(snapshot.snapshotDir);
    for (std::size_t i = 0; i < overwrites.size(); ++i) {
      if (!existsNoFollow(overwrites[i])) continue;
      const fs::path target = snapshot.snapshotDir / manifest.overwrites[i];
      if (existsNoFollow(target)) continue;
      fs::create_directories(target.parent_path());
      fs::copy_file(overwrites[i], target);
    }
    AtomicFile::write(manifest.encoded(), snapshot.snapshotDir / manifestName);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(snapshot.snapshotDir, ignored);
    throw;
  }
  return snapshot;
}

std::vector<std::string> PullSnapshots::copyIntoProject(const std::vector<Move>& moves,
                                                        const std::vector<fs::path>& deletions,
                                                        const fs::path& projectRoot,
                                                        const std::optional<Snapshot>& snapshot,
                                                        const std::optional<fs::path>& logPath) {
  std::vector<std::string> written;
  std::optional<std::string> reason;
  bool deleting = false;
  try {
    for (const auto& [source, destination] : moves) {
      const std::string relative = relativePath(projectRoot, destination);
      copyFile(source, destination);
      written.push_back(relative);
    }
    deleting = true;
    for (const auto& file : deletions) {
      relativePath(projectRoot, file);
      if (existsNoFollow(file)) removeEntry(file);
    }
    return written;
  } catch (const std::exception& error) {
    reason = reasonOf(error);
  }

  const long long total = static_cast<long long>(moves.size());
  const long long done = deleting ? total : static_cast<long long>(written.size());
  const std::string head = localizedFormat("pull promote failed after %lld of %lld files: ", {done, total}) + *reason;
  if (!snapshot) {
    throw PullFailedError(head + TW_L(". No snapshot was taken.", "Pull promote failure"), logPath, std::nullopt);
  }
  try {
    restore(projectRoot, snapshot->snapshotDir);
  } catch (const std::exception& second) {
    throw PullFailedError(
        head +
            DomainText::fill(TW_L(". Restoring snapshot %@ also failed (%@) — the project may hold a mix of store and "
                                  "local content; restore %@ from the pull history.",
                                  "Pull promote failure"),
                             {snapshot->snapshotID, second.what(), snapshot->snapshotID}),
        logPath, snapshot->snapshotID);
  }
  throw PullFailedError(
      head + DomainText::fill(TW_L(". Local files were restored from snapshot %@.", "Pull promote failure"),
                              {snapshot->snapshotID}),
      logPath, snapshot->snapshotID);
}

PullRestoreResult PullSnapshots::restore(const fs::path& projectRoot, const fs::path& snapshotDir) {
  const fs::path manifestFile = snapshotDir / manifestName;
  if (!existsNoFollow(manifestFile)) {
    throw PullFailedError(
        DomainText::fill(TW_L("no _manifest.json in %@", "Snapshot restore failure"), {snapshotDir.string()}));
  }
  std::ifstream in(manifestFile, std::ios::binary);
  if (!in) throw std::filesystem::filesystem_error("cannot read manifest", manifestFile,
                                                   std::make_error_code(std::errc::permission_denied));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Manifest manifest = Manifest::decode(bytes);

  const std::string root = PathContainment::canonicalize(projectRoot).string();
  if (manifest.projectRoot && PathContainment::canonicalize(*manifest.projectRoot).string() != root) {
    throw PullFailedError(DomainText::fill(
        TW_L("snapshot %@ was taken from %@, not this project — refusing to restore it here", "Snapshot restore failure"),
        {manifest.snapshotID, *manifest.projectRoot}));
  }
  for (const auto* list : {&manifest.overwrites, &manifest.created}) {
    for (const auto& path : *list) {
      if (!path.empty() && path.front() == '/') throw PullSpecError("manifest path must be relative: " + path);
      checkInside(projectRoot, path);
    }
  }

  PullRestoreResult result;
  for (const auto& path : manifest.overwrites) {
    const fs::path source = snapshotDir / path;
    const fs::path destination = projectRoot / path;
    if (existsNoFollow(source)) {
      copyFile(source, destination);
      result.restoredFiles.push_back(path);
    } else if (existsNoFollow(destination)) {
      removeEntry(destination);
      result.deletedFiles.push_back(path);
    }
  }
  for (const auto& path : manifest.created) {
    const fs::path destination = projectRoot / path;
    if (existsNoFollow(destination)) {
      removeEntry(destination);
      result.deletedFiles.push_back(path);
    }
  }
  return result;
}

std::string PullSnapshots::makeSnapshotID(Instant at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
  std::string random = newUUIDLowercase();
  random.erase(std::remove(random.begin(), random.end(), '-'), random.end());
  return std::string(text) + "-" + random.substr(0, 8);
}

std::string PullSnapshots::relativePath(const fs::path& projectRoot, const fs::path& file) {
  const std::string root = withSlash(PathContainment::canonicalize(projectRoot).string());
  const std::string resolved = PathContainment::canonicalize(file).string();
  if (resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0) return resolved.substr(root.size());
  throw PullSpecError("path not under project root: " + file.string());
}

void PullSnapshots::checkInside(const fs::path& projectRoot, const std::string& relative) {
  try {
    PathContainment::resolve(projectRoot, projectRoot / relative, relative);
  } catch (const std::exception&) {
    throw PullSpecError("path escapes project root: " + relative);
  }
}

}  // namespace tw
