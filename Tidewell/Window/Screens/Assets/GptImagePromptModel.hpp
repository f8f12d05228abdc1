#pragma once
// The state behind the image-prompt sheet: the chosen store-art categories, the app description
// spliced into every prompt batch and the extra instructions for Codex (both remembered per app
// and platform), reference images per category, the copied and running markers, and the hand-off
// of a batch to the app's Codex session with its references staged into the project first.
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/GptImage2Prompt.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"

class QTimer;

namespace tw {

class AppServices;
class UserDefaults;

class GptImagePromptModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr int copiedResetMs = 1400;

  GptImagePromptModel(std::shared_ptr<AppServices> services, UserDefaults& defaults, AppSummary app, Platform platform,
                      std::string activeLocale, const std::optional<std::vector<std::string>>& initialSlots,
                      QObject* parent = nullptr);

  static std::string contextKey(const std::string& appId, Platform platform);
  static std::string extraKey(const std::string& appId, Platform platform);

  AppServices& services() const { return *services_; }
  const AppSummary& app() const { return app_; }
  Platform platform() const { return platform_; }
  const std::string& activeLocale() const { return activeLocale_; }
  const std::vector<PromptAssetOption>& options() const { return options_; }
  const std::set<std::string>& selected() const { return selected_; }
  const std::string& context() const { return context_; }
  const std::string& codexExtraPrompt() const { return codexExtraPrompt_; }
  const std::optional<std::string>& copiedKey() const { return copiedKey_; }
  const std::optional<std::string>& codexBusyKey() const { return codexBusyKey_; }
  const std::map<std::string, std::vector<std::string>>& referenceFiles() const { return referenceFiles_; }
  bool userEdited() const { return userEdited_; }
  bool contextFromCache() const { return contextFromCache_; }
  const std::optional<LocaleMetadata>& metadata() const { return metadata_; }

  std::vector<PromptAssetOption> selectedOptions() const;
  std::size_t referenceCount() const;
  std::vector<PromptBatch> batches() const;
  std::string summary(const std::vector<PromptBatch>& batches) const;

  // ---- What the sheet writes ----
  void setSelected(const std::string& id, bool on);
  // The user's text: marks the context edited and remembers it, also when unchanged.
  void setContext(const std::string& text);
  void setCodexExtraPrompt(const std::string& text);
  void addReferences(const std::string& optionId, const std::vector<std::string>& paths);
  void clearReferences(const std::string& optionId);
  void removeReference(const std::string& optionId, std::size_t position);
  void applyListing(std::optional<LocaleMetadata> listing);

  void copy(const std::string& text, const std::string& key);
  void runInCodex(const std::vector<PromptAssetOption>& options, const std::string& prompt, const std::string& key);

 Q_SIGNALS:
  void changed();

 private:
  std::shared_ptr<AppServices> services_;
  UserDefaults& defaults_;
  AppSummary app_;
  Platform platform_;
  std::string activeLocale_;
  std::optional<LocaleMetadata> metadata_;
  std::vector<PromptAssetOption> options_;
  std::set<std::string> selected_;
  std::string context_;
  std::string codexExtraPrompt_;
  std::optional<std::string> copiedKey_;
  std::optional<std::string> codexBusyKey_;
  std::map<std::string, std::vector<std::string>> referenceFiles_;
  bool userEdited_ = false;
  bool contextFromCache_ = false;
};

}  // namespace tw
