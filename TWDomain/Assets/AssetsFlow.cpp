#include "TWDomain/Assets/AssetsFlow.hpp"

#include <locale>
#include <numeric>
#include <sstream>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWExecution/UUIDText.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string joinedWith(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// The ratio in the user's number format, without trailing zeros (2.0 reads 2).
std::string ratioText(double value) {
  std::ostringstream out;
  try {
    out.imbue(std::locale(""));
  } catch (const std::exception&) {
  }
  out << value;
  return out.str();
}

}  // namespace

std::int64_t AssetsFlow::PublishReport::copiedTotal() const {
  std::int64_t total = 0;
  for (const auto& [slot, count] : counts) total += count;
  return total;
}

std::int64_t AssetsFlow::PublishReport::skippedTotal() const {
  std::int64_t total = 0;
  for (const auto& [slot, count] : skipped) total += count;
  return total;
}

AssetsFlow::UploadReport AssetsFlow::upload(const AssetStore& store, Platform platform, const std::string& slot,
                                            const std::vector<fs::path>& files, const std::optional<std::string>& locale,
                                            std::optional<std::int64_t> index) {
  const std::optional<SlotSpec> spec = AssetSlots::spec(platform, slot);
  UploadReport report;
  for (std::size_t position = 0; position < files.size(); ++position) {
    const fs::path& file = files[position];
    const std::string name = file.filename().string();
    if (!AssetStore::hasImageExtension(file)) {
      report.rejected.push_back(name);
      continue;
    }
    const auto bytes = assetfs::readRegularFile(file, maxUploadBytes);
    if (!bytes) {
      report.unreadable.push_back(name);
      continue;
    }
    if (auto problem = sizeProblem(spec, *bytes, name)) {
      report.errors.push_back(*problem);
      continue;
    }
    std::optional<std::int64_t> seat = index;
    if (index && files.size() != 1) seat = *index + static_cast<std::int64_t>(position);
    try {
      report.saved.push_back(store.upload(slot, *bytes, name, platform, seat, locale));
    } catch (const std::exception& error) {
      report.errors.push_back(name + ": " + error.what());
    }
  }
  return report;
}

std::optional<std::string> AssetsFlow::uploadErrorSummary(const UploadReport& report) {
  std::vector<std::string> lines = report.errors;
  if (!report.rejected.empty())
    lines.push_back(TW_L("rejected: ", "Asset upload: files refused for their type") + joinedWith(report.rejected, ", "));
  if (!report.unreadable.empty())
    lines.push_back(TW_L("could not read: ", "Asset upload: files that could not be read") +
                    joinedWith(report.unreadable, ", "));
  if (lines.empty()) return std::nullopt;
  return joinedWith(lines, "; ");
}

std::string AssetsFlow::sizeRuleText(const SlotSpec& spec) {
  if (spec.exactWidth && spec.exactHeight)
    return std::to_string(*spec.exactWidth) + "\u00D7" + std::to_string(*spec.exactHeight);
  std::vector<std::string> parts;
  if (spec.minDim && spec.maxDim) {
    parts.push_back(std::to_string(*spec.minDim) + "\u2013" + std::to_string(*spec.maxDim) + "px/side");
  } else if (spec.minDim) {
    parts.push_back("\u2265 " + std::to_string(*spec.minDim) + "px/side");
  } else if (spec.maxDim) {
    parts.push_back("\u2264 " + std::to_string(*spec.maxDim) + "px/side");
  }
  if (spec.maxAspect) parts.push_back("\u2264 " + ratioText(*spec.maxAspect) + ":1 aspect");
  return joinedWith(parts, " \u00B7 ");
}

std::optional<std::string> AssetsFlow::sizeProblem(const std::optional<SlotSpec>& spec, std::string_view bytes,
                                                   const std::string& name) {
  if (!spec) return std::nullopt;
  PixelImage::Probe probe;
  try {
    probe = PixelImage::probe(bytes);
  } catch (const PixelImageError&) {
    return std::nullopt;
  }
  try {
    AssetStore::validateDimensions(*spec, probe.width, probe.height);
    return std::nullopt;
  } catch (const AssetError&) {
    return name + ": " + std::to_string(probe.width) + "\u00D7" + std::to_string(probe.height) + " \u2014 " +
           sizeRuleText(*spec);
  }
}

std::vector<AssetFile> AssetsFlow::localeOwnFiles(const std::vector<AssetFile>& files, const std::string& locale) {
  std::vector<AssetFile> matched;
  for (const AssetFile& file : files) {
    const auto suffix = AssetStore::localeSuffix(file.filename);
    if (suffix && (*suffix == locale || (!locale.empty() && LocaleMap::ascLocale(*suffix) == LocaleMap::ascLocale(locale))))
      matched.push_back(file);
  }
  return matched;
}

std::vector<AssetFile> AssetsFlow::filesForLocale(const std::vector<AssetFile>& files, const std::string& locale) {
  std::vector<AssetFile> matched = localeOwnFiles(files, locale);
  if (!matched.empty()) return matched;
  std::vector<AssetFile> shared;
  for (const AssetFile& file : files)
    if (!AssetStore::localeSuffix(file.filename)) shared.push_back(file);
  return shared;
}

AssetsFlow::DeleteReport AssetsFlow::deleteFiles(const AssetStore& store, Platform platform, const std::string& slot,
                                                 const std::string& locale, bool published) {
  std::vector<AssetFile> files;
  if (published) {
    auto listing = store.listPublishedLocale(locale, platform);
    files = listing[slot];
  } else {
    auto listing = store.listSources(platform);
    files = localeOwnFiles(listing[slot], locale);
  }
  DeleteReport report;
  for (const AssetFile& file : files) {
    try {
      if (published) {
        store.deletePublished(locale, slot, file.filename, platform);
      } else {
        store.deleteSource(slot, file.filename, platform);
      }
      report.deleted.push_back(file.filename);
    } catch (const std::exception&) {
      report.failures.push_back(file.filename);
    }
  }
  return report;
}

AssetsFlow::PublishReport AssetsFlow::publish(const AssetStore& store, Platform platform, const std::string& locale,
                                              const std::vector<std::string>& slots) {
  PublishReport report;
  report.counts = store.publish(locale, slots, platform, report.skipped);
  return report;
}

AgentError AssetsFlow::agentError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AgentError& agent) {
    return agent;
  } catch (const AssetError& asset) {
    switch (asset.kind()) {
      case AssetError::Kind::badRequest:
        return AgentError::badInput(asset.message(), "assets");
      case AssetError::Kind::notFound:
        return AgentError::notFound("asset", asset.message());
      case AssetError::Kind::unprocessable:
        return AgentError::validationFailed({{"file", asset.message(), "blocker"}});
    }
  } catch (const std::exception& other) {
    return AgentError::internalError(other.what(), newUUIDUppercase());
  } catch (...) {
  }
  return AgentError::internalError("unknown error", newUUIDUppercase());
}

}  // namespace tw
