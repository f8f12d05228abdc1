// The image half of a Google Play pull: download into the work folder once per distinct image,
// map onto the project's images folders, and list the local images the pull makes obsolete.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "TWCore/Digest.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/StoreSync/PlayPull.hpp"
#include "TWDomain/StoreSync/PullQueue.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {


std::string positionPrefix(std::size_t position) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03zu-", position);
  return prefix;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) throw fs::filesystem_error("cannot write the image", file, std::make_error_code(std::errc::io_error));
}

std::string lowercasedExtension(const fs::path& file) {
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return DomainText::asciiLowercased(extension);
}

bool isImageExtension(const std::string& extension) {
  return extension == "png" || extension == "jpg" || extension == "jpeg";
}

}  // namespace

const std::map<std::string, PlayPull::SlotSpec>& PlayPull::slotSpecs() {
  static const std::map<std::string, SlotSpec> specs{
      {"icon", {"icon", true}},
      {"featureGraphic", {"featureGraphic", true}},
      {"phoneScreenshots", {"phoneScreenshots", false}},
      {"sevenInchScreenshots", {"sevenInchScreenshots", false}},
      {"tenInchScreenshots", {"tenInchScreenshots", false}},
  };
  return specs;
}

std::string PlayPull::safeNamePart(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (!safe) c = '_';
  }
  return out;
}

void PlayPull::pullImages(const fs::path& workDir, const std::string& packageName,
                          const std::vector<std::string>& locales, const std::vector<std::string>& slots,
                          std::stop_token stop) const {
  const ImageListing listing = deps_.fetchListingImages(packageName, locales, slots);
  std::map<std::string, fs::path> seen;
  for (const auto& locale : locales) {
    for (const auto& slot : slots) {
      std::vector<PlayImageRef> refs;
      if (auto byLocale = listing.find(locale); byLocale != listing.end())
        if (auto bySlot = byLocale->second.find(slot); bySlot != byLocale->second.end()) refs = bySlot->second;
      const fs::path folder = workDir / "images" / locale / slot;
      for (std::size_t index = 0; index < refs.size(); ++index) {
        if (stop.stop_requested()) throw PullCancelledError();
        const PlayImageRef& ref = refs[index];
        if (ref.url.empty()) continue;
        const std::string prefix = positionPrefix(index + 1);
        const bool listedHash = ref.sha256 && !ref.sha256->empty();
        if (listedHash) {
          if (auto earlier = seen.find(*ref.sha256); earlier != seen.end()) {
            const std::string stem = earlier->second.stem().string();
            const auto dash = stem.find('-');
            const fs::path copy = folder / (prefix + (dash == std::string::npos ? "" : stem.substr(dash + 1)) + ".png");
            fs::create_directories(folder);
            if (!fs::exists(copy)) fs::copy_file(earlier->second, copy);
            continue;
          }
        }
        std::string bytes;
        try {
          bytes = deps_.downloadImage(ref.url);
        } catch (const std::exception& error) {
          throw PullFailedError(DomainText::fill(TW_L("downloading image %@/%@/%@ failed: %@", "Pull failure"),
                                                 {slot, locale, ref.id, error.what()}));
        }
        const std::string hash = listedHash ? *ref.sha256 : sha256Hex(bytes);
        // Store ids become file names: only a plain name part is kept.
        const std::string namePart = safeNamePart(ref.id.empty() ? hash.substr(0, 12) : ref.id);
        fs::create_directories(folder);
        const fs::path file = folder / (prefix + namePart + ".png");
        writeBytes(file, bytes);
        seen[hash] = file;
      }
    }
  }
}

CopyPlan PlayPull::stageImages(const fs::path& workDir, const fs::path& projectRoot,
                               const std::vector<std::string>& locales, const std::vector<std::string>& slots) {
  const fs::path destinationRoot = projectRoot / "android" / "fastlane" / "metadata" / "android";
  CopyPlan plan;
  for (const auto& locale : locales) {
    for (const auto& slot : slots) {
      const std::string skipped = "images:" + slot + " (" + locale + ")";
      auto spec = slotSpecs().find(slot);
      if (spec == slotSpecs().end()) {
        plan.notes.push_back(skipped);
        continue;
      }
      std::vector<fs::path> files;
      std::error_code ec;
      for (fs::directory_iterator it(workDir / "images" / locale / slot, ec), end; !ec && it != end; it.increment(ec))
        if (isImageExtension(lowercasedExtension(it->path()))) files.push_back(it->path());
      if (files.empty()) {
        plan.notes.push_back(skipped);
        continue;
      }
      std::sort(files.begin(), files.end(),
                [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
      const fs::path images = destinationRoot / locale / "images";
      if (spec->second.singleFile) {
        plan.copies.push_back({files.front(), images / (spec->second.publishDir + "." + lowercasedExtension(files.front()))});
        continue;
      }
      for (std::size_t n = 0; n < files.size(); ++n) {
        plan.copies.push_back(
            {files[n], images / spec->second.publishDir / (std::to_string(n + 1) + "." + lowercasedExtension(files[n]))});
      }
    }
  }
  return plan;
}

std::vector<fs::path> PlayPull::imageDeletions(const std::vector<CopyPair>& imagePairs) {
  std::vector<fs::path> singles;
  std::vector<fs::path> sets;
  for (const auto& pair : imagePairs) {
    if (pair.target.parent_path().filename() == "images") {
      singles.push_back(pair.target);
    } else {
      sets.push_back(pair.target);
    }
  }
  std::vector<fs::path> deletions = sets.empty() ? std::vector<fs::path>{} : PullSnapshots::staleImages(sets);
  for (const auto& single : singles) {
    const std::string own = lowercasedExtension(single);
    for (const char* extension : {"jpeg", "jpg", "png"}) {
      if (own == extension) continue;
      fs::path sibling = single;
      sibling.replace_extension(extension);
      std::error_code ec;
      if (fs::exists(sibling, ec)) deletions.push_back(sibling);
    }
  }
  return deletions;
}

}  // namespace tw
