#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw {

class AgentError;
class AssetStore;

// Asset operations over many files at once, collecting every outcome in a report.
struct AssetsFlow {
  AssetsFlow() = delete;

  struct UploadReport {
    std::vector<AssetFile> saved;
    std::vector<std::string> errors;
    std::vector<std::string> rejected;
    std::vector<std::string> unreadable;
    bool operator==(const UploadReport&) const = default;
  };

  struct DeleteReport {
    std::vector<std::string> deleted;
    std::vector<std::string> failures;
    bool operator==(const DeleteReport&) const = default;
  };

  struct PublishReport {
    std::map<std::string, std::int64_t> counts;
    std::map<std::string, std::int64_t> skipped;
    std::int64_t copiedTotal() const;
    std::int64_t skippedTotal() const;
    bool operator==(const PublishReport&) const = default;
  };

  // Picked files larger than this are reported unreadable.
  static constexpr std::int64_t maxUploadBytes = 64 * 1024 * 1024;

  static UploadReport upload(const AssetStore& store, Platform platform, const std::string& slot,
                             const std::vector<std::filesystem::path>& files, const std::optional<std::string>& locale,
                             std::optional<std::int64_t> index);
  static std::optional<std::string> uploadErrorSummary(const UploadReport& report);
  static std::string sizeRuleText(const SlotSpec& spec);
  static std::optional<std::string> sizeProblem(const std::optional<SlotSpec>& spec, std::string_view bytes,
                                                const std::string& name);
  // The locale's own images, or the shared ones when it has none.
  static std::vector<AssetFile> filesForLocale(const std::vector<AssetFile>& files, const std::string& locale);
  // Only the images whose locale suffix stands for the locale; never the shared series.
  static std::vector<AssetFile> localeOwnFiles(const std::vector<AssetFile>& files, const std::string& locale);
  // Source deletions take the locale's own images only, so a locale without images of its own
  // never takes the shared series with it.
  static DeleteReport deleteFiles(const AssetStore& store, Platform platform, const std::string& slot,
                                  const std::string& locale, bool published);
  static PublishReport publish(const AssetStore& store, Platform platform, const std::string& locale,
                               const std::vector<std::string>& slots);
  static AgentError agentError(const std::exception_ptr& error);
};

}  // namespace tw
