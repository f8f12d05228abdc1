#include "TWDomain/Deploy/DeployStaging.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "TWCore/PathContainment.hpp"
#include "TWDomain/ProjectReader.hpp"

namespace tw::DeployStaging {

namespace fs = std::filesystem;

namespace {

constexpr const char* textItems[][2] = {
    {"title", "title.txt"}, {"short", "short_description.txt"}, {"full", "full_description.txt"}, {"video", "video.txt"}};
constexpr const char* screenshotSets[] = {"phoneScreenshots", "sevenInchScreenshots", "tenInchScreenshots"};

std::string lowercasedText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isFolderNoFollow(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// A file entry as a listing sees it: anything there but a folder. Links are listed so that the
// copy refuses them with a clear error rather than leaving them out unseen.
bool isFileEntry(const fs::path& path) {
  std::error_code error;
  const fs::file_type type = fs::symlink_status(path, error).type();
  return type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::directory;
}

// No component between the project root and `source` may be a symbolic link.
bool staysInsideProject(const fs::path& projectRoot, const fs::path& source) {
  std::error_code error;
  const fs::path root = fs::weakly_canonical(projectRoot, error);
  if (error) return false;
  const fs::path relative = source.lexically_normal().lexically_relative(projectRoot.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return false;
  fs::path walked = root;
  for (const fs::path& part : relative) {
    walked /= part;
    if (fs::symlink_status(walked, error).type() == fs::file_type::symlink) return false;
  }
  return true;
}

void copyRegularFile(const fs::path& source, const fs::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) throw std::runtime_error(std::strerror(errno));
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    throw std::runtime_error("not a regular file");
  }
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    throw std::runtime_error(std::strerror(saved));
  }
  char buffer[65536];
  bool failed = false;
  while (true) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(out, buffer + written, static_cast<std::size_t>(got - written));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failed = true;
        break;
      }
      written += put;
    }
    if (failed) break;
  }
  const int saved = errno;
  ::close(in);
  if (::close(out) != 0) failed = true;
  if (failed) throw std::runtime_error(std::strerror(saved));
}

void removeMirror(const fs::path& root) {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

std::vector<std::string> listedNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  for (const auto& entry : it) names.push_back(entry.path().filename().string());
  return names;
}

JSONValue fileListJSON(const FileNameList& list) {
  if (!list) return JSONValue("all-present");
  JSONValue array = JSONValue::array();
  for (const std::string& name : *list) array.push(JSONValue(name));
  return array;
}

struct AndroidStage {
  fs::path projectRoot;
  fs::path source;
  fs::path mirror;  // <root>/android
  std::map<std::string, std::int64_t> counters{{"text", 0}, {"changelogs", 0}, {"icon", 0}, {"feature", 0},
                                               {"screenshots", 0}};
  std::vector<std::string> warnings;

  std::int64_t stageChangelogs(const fs::path& sourceLocale, const fs::path& mirrorLocale, const FileNameList& list,
                               bool skipExisting) {
    std::int64_t count = 0;
    const fs::path folder = sourceLocale / "changelogs";
    if (!isFolderNoFollow(folder)) return 0;
    for (const std::string& name : listedNames(folder)) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
      if (!isFileEntry(folder / name)) continue;
      const std::string code = name.substr(0, name.size() - 4);
      if (list && std::find(list->begin(), list->end(), code) == list->end()) continue;
      std::error_code error;
      if (skipExisting && fs::exists(mirrorLocale / "changelogs" / name, error)) continue;
      copyIntoMirror(projectRoot, folder / name, mirrorLocale / "changelogs", name);
      ++count;
    }
    return count;
  }

  bool stageImage(const fs::path& sourceLocale, const fs::path& mirrorLocale, const std::string& name) {
    const fs::path images = sourceLocale / "images";
    if (!isFolderNoFollow(images)) return false;
    std::optional<fs::path> found;
    for (const char* extension : {".png", ".jpg", ".jpeg"}) {
      if (isFileEntry(images / (name + extension))) {
        found = images / (name + extension);
        break;
      }
    }
    if (!found && isFolderNoFollow(images / name)) {
      std::vector<std::string> names = imageFiles(images / name);
      if (!names.empty()) found = images / name / names.front();
    }
    if (!found) return false;
    copyIntoMirror(projectRoot, *found, mirrorLocale / "images", name + lowercasedText(found->extension().string()));
    return true;
  }

  std::int64_t stageScreenshots(const fs::path& sourceLocale, const fs::path& mirrorLocale, const std::string& set,
                                const FileNameList& list) {
    std::int64_t count = 0;
    for (const std::string& name : imageFiles(sourceLocale / "images" / set)) {
      if (list && std::find(list->begin(), list->end(), name) == list->end()) continue;
      copyIntoMirror(projectRoot, sourceLocale / "images" / set / name, mirrorLocale / "images" / set, name);
      ++count;
    }
    return count;
  }

  JSONValue stageLocale(const fs::path& sourceLocale, const UploadSelection& selection) {
    const std::string locale = sourceLocale.filename().string();
    const fs::path mirrorLocale = mirror / locale;
    LocaleTextSelection text;
    if (selection.text) {
      auto found = selection.text->find(locale);
      if (found != selection.text->end()) {
        text = found->second;
      } else {
        text = LocaleTextSelection{false, false, false, false, true, std::vector<std::string>{}};
      }
    }
    const LocaleImagesSelection images = playImagesSelection(selection.images, locale);

    JSONValue textSummary = JSONValue::object();
    const bool ticked[] = {text.title, text.shortDescription, text.full, text.video};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!ticked[i] || !isFileEntry(sourceLocale / textItems[i][1])) continue;
      copyIntoMirror(projectRoot, sourceLocale / textItems[i][1], mirrorLocale, textItems[i][1]);
      ++counters["text"];
      textSummary.set(textItems[i][0], JSONValue(true));
    }
    if (text.privacyUrl) {
      std::optional<std::string> url = ProjectReader::privacyPolicyUrl(projectRoot);
      if (url && !url->empty()) {
        std::error_code error;
        fs::create_directories(mirrorLocale, error);
        std::ofstream out(mirrorLocale / "privacy_url.txt", std::ios::binary);
        out << *url << '\n';
        out.close();
        if (error || !out)
          throw StagingError("staging aborted: could not write privacy_url.txt into the upload mirror (" +
                             mirrorLocale.string() + "): " + (error ? error.message() : std::string("write failed")));
        ++counters["text"];
        textSummary.set("privacy_url", JSONValue(true));
      }
    }
    counters["changelogs"] += stageChangelogs(sourceLocale, mirrorLocale, text.changelogs, false);

    JSONValue imageSummary = JSONValue::object();
    const bool icon = images.icon && stageImage(sourceLocale, mirrorLocale, "icon");
    if (icon) ++counters["icon"];
    const bool feature = images.featureGraphic && stageImage(sourceLocale, mirrorLocale, "featureGraphic");
    if (feature) ++counters["feature"];
    imageSummary.set("icon", JSONValue(icon));
    imageSummary.set("featureGraphic", JSONValue(feature));
    for (const char* set : screenshotSets) {
      Widened widened = widen(imageFiles(sourceLocale / "images" / set), images.files(set));
      if (!widened.added.empty())
        warnings.push_back(wideningWarning(locale, set, widened.added,
                                           "supply replaces a device's entire screenshot set at once"));
      counters["screenshots"] += stageScreenshots(sourceLocale, mirrorLocale, set, widened.files);
      imageSummary.set(set, fileListJSON(widened.files));
    }
    JSONValue entry = JSONValue::object();
    entry.set("text", std::move(textSummary));
    entry.set("changelogs", fileListJSON(text.changelogs));
    entry.set("images", std::move(imageSummary));
    return entry;
  }

  void backfillChangelogs() {
    for (const fs::path& sourceLocale : localeFolders(source)) {
      const std::string locale = sourceLocale.filename().string();
      const fs::path mirrorLocale = mirror / locale;
      const bool hadFolder = isFolderNoFollow(mirrorLocale / "changelogs");
      const std::int64_t added = stageChangelogs(sourceLocale, mirrorLocale, std::nullopt, true);
      if (added > 0) {
        warnings.push_back("changelogs: backfilled " + locale + "\u00d7" + std::to_string(added) +
                           " from disk \u2014 supply replaces every locale's release notes at once; a locale left out "
                           "of a partial selection would have had its live \"What's new\" cleared");
      } else if (!hadFolder) {
        warnings.push_back("changelogs: " + locale +
                           " has no on-disk changelog \u2014 supply may clear its live \"What's new\" (the changelog "
                           "phase covers all locales at once)");
      }
    }
  }
};

}  // namespace

fs::path makeMirrorRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovrik-deploy-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw StagingError("staging aborted: could not create the upload mirror at " + pattern + ": " +
                       std::strerror(errno));
  return fs::path(pattern);
}

void copyIntoMirror(const fs::path& projectRoot, const fs::path& source, const fs::path& destinationFolder,
                    const std::string& name) {
  try {
    if (!staysInsideProject(projectRoot, source))
      throw std::runtime_error("a symbolic link or a file outside the project is never uploaded");
    fs::create_directories(destinationFolder);
    copyRegularFile(source, destinationFolder / name);
  } catch (const std::exception& error) {
    throw StagingError("staging aborted: could not copy " + source.string() + " into the upload mirror as '" + name +
                       "': " + error.what());
  }
}

std::vector<fs::path> localeFolders(const fs::path& parent) {
  std::vector<fs::path> folders;
  if (!isFolderNoFollow(parent)) return folders;
  std::vector<std::string> names = listedNames(parent);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "review_information" || name == "trade_representative_contact_information") continue;
    if (isFolderNoFollow(parent / name)) folders.push_back(parent / name);
  }
  return folders;
}

bool isImageFile(const std::string& name) {
  const std::string lower = lowercasedText(name);
  for (const char* suffix : {".png", ".jpg", ".jpeg"}) {
    const std::size_t length = std::strlen(suffix);
    if (lower.size() >= length && lower.compare(lower.size() - length, length, suffix) == 0) return true;
  }
  return false;
}

std::vector<std::string> imageFiles(const fs::path& folder) {
  std::vector<std::string> names;
  if (!isFolderNoFollow(folder)) return names;
  for (const std::string& name : listedNames(folder))
    if (isImageFile(name) && isFileEntry(folder / name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

Widened widen(const std::vector<std::string>& files, const FileNameList& selected) {
  if (!selected) return {std::nullopt, {}};
  if (selected->empty()) return {std::vector<std::string>{}, {}};
  std::vector<std::string> added;
  for (const std::string& name : files)
    if (std::find(selected->begin(), selected->end(), name) == selected->end()) added.push_back(name);
  if (added.empty()) return {selected, {}};
  return {std::nullopt, added};
}

std::string wideningWarning(const std::string& locale, const std::string& setName,
                            const std::vector<std::string>& unselected, const std::string& reason) {
  std::string names;
  for (std::size_t i = 0; i < unselected.size() && i < 3; ++i) names += (i ? ", " : "") + unselected[i];
  if (unselected.size() > 3) names += ", \u2026";
  return "screenshots: " + locale + "/" + setName + " \u2014 re-added " + std::to_string(unselected.size()) +
         " unselected file(s) to the upload (" + names + "); " + reason +
         ", so uploading only the ticked ones would have deleted the rest from the live listing";
}

LocaleImagesSelection playImagesSelection(const std::optional<std::map<std::string, LocaleImagesSelection>>& images,
                                          const std::string& locale) {
  if (!images) return LocaleImagesSelection{};
  auto found = images->find(locale);
  if (found == images->end())
    return LocaleImagesSelection{false, false, std::vector<std::string>{}, std::vector<std::string>{},
                                 std::vector<std::string>{}};
  return found->second;
}

StagingResult stageAndroid(const fs::path& projectRoot, const std::optional<UploadSelection>& selection) {
  if (!selection || (selection->aab && !selection->text && !selection->images)) {
    StagingResult full;
    full.summary = "full upload (no subset selected)";
    full.selectionSummary = JSONValue::object({{"full", JSONValue(true)}});
    return full;
  }
  const fs::path root = makeMirrorRoot();
  AndroidStage stage{projectRoot, projectRoot / "android/fastlane/metadata/android", root / "android", {}, {}};
  std::error_code error;
  fs::create_directories(stage.mirror, error);
  if (error)
    throw StagingError("staging aborted: could not create the upload mirror at " + stage.mirror.string() + ": " +
                       error.message());
  JSONValue locales = JSONValue::object();
  try {
    for (const fs::path& sourceLocale : localeFolders(stage.source))
      locales.set(sourceLocale.filename().string(), stage.stageLocale(sourceLocale, *selection));
    if (stage.counters["changelogs"] >= 1) stage.backfillChangelogs();
  } catch (...) {
    removeMirror(root);
    throw;
  }

  StagingResult result;
  auto& counters = stage.counters;
  if (!selection->aab) {
    result.envFlags["TOVRIK_SKIP_UPLOAD_AAB"] = "1";
    result.envFlags["TOVRIK_SKIP_BUILD_AAB"] = "1";
  }
  if (counters["text"] == 0) result.envFlags["TOVRIK_SKIP_UPLOAD_METADATA"] = "1";
  if (counters["changelogs"] == 0) result.envFlags["TOVRIK_SKIP_UPLOAD_CHANGELOGS"] = "1";
  if (counters["icon"] + counters["feature"] == 0) result.envFlags["TOVRIK_SKIP_UPLOAD_IMAGES"] = "1";
  if (counters["screenshots"] == 0) result.envFlags["TOVRIK_SKIP_UPLOAD_SCREENSHOTS"] = "1";
  std::int64_t total = 0;
  for (const auto& [name, count] : counters) total += count;
  if (total > 0) result.envFlags["TOVRIK_METADATA_PATH"] = stage.mirror.string();

  result.summary = std::string("subset: ") + (selection->aab ? "AAB" : "no AAB");
  const std::pair<const char*, const char*> parts[] = {{"text", "text"},
                                                       {"changelogs", "changelogs"},
                                                       {"icon", "icon"},
                                                       {"feature", "featureGraphic"},
                                                       {"screenshots", "screenshots"}};
  for (const auto& [counter, label] : parts)
    if (counters[counter] > 0) result.summary += std::string(", ") + label + "\u00d7" + std::to_string(counters[counter]);
  result.selectionSummary =
      JSONValue::object({{"aab", JSONValue(selection->aab)}, {"locales", std::move(locales)}});
  if (total == 0) {
    removeMirror(root);
    return result;
  }
  result.stageDir = stage.mirror;
  result.cleanup = [root] { removeMirror(root); };
  result.warnings = std::move(stage.warnings);
  return result;
}

}  // namespace tw::DeployStaging
