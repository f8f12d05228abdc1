#include "Tidewell/Window/Screens/Assets/GptImagePromptModel.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "TWDomain/Handoffs/CodexReferenceImages.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string promptPlatformWord(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

std::string joinedNames(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

struct Staged {
  std::vector<CodexReferenceGroup> groups;
  std::vector<std::string> unreadable;
  std::optional<std::string> failure;
};

// Reads the chosen references and copies them into the project, one staging folder per option.
Staged stageReferences(const std::vector<std::pair<PromptAssetOption, std::vector<std::string>>>& references,
                       const fs::path& root) {
  Staged staged;
  auto now = std::chrono::system_clock::now();
  try {
    for (const auto& [option, files] : references) {
      if (files.empty()) continue;
      std::vector<CodexReferenceImages::Upload> uploads;
      for (const auto& file : files) {
        // Checked before opening: opening a FIFO would wait for a writer.
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
          staged.unreadable.push_back(fs::path(file).filename().string());
          continue;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
          staged.unreadable.push_back(fs::path(file).filename().string());
          continue;
        }
        uploads.push_back({fs::path(file).filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
      }
      if (uploads.empty()) continue;
      const auto result = CodexReferenceImages::stage(uploads, root, now);
      now += std::chrono::milliseconds(1);
      if (result.files.empty()) continue;
      CodexReferenceGroup group;
      group.label = option.shortLabel;
      group.slot = option.slot;
      for (const auto& image : result.files) group.paths.push_back(image.path);
      staged.groups.push_back(std::move(group));
    }
  } catch (const std::exception& error) {
    staged.failure = error.what();
  }
  return staged;
}

}  // namespace

std::string GptImagePromptModel::contextKey(const std::string& appId, Platform platform) {
  return "gptImage2Context:" + appId + ":" + promptPlatformWord(platform);
}

std::string GptImagePromptModel::extraKey(const std::string& appId, Platform platform) {
  return "gptImage2CodexExtra:" + appId + ":" + promptPlatformWord(platform);
}

GptImagePromptModel::GptImagePromptModel(std::shared_ptr<AppServices> services, UserDefaults& defaults, AppSummary app,
                                         Platform platform, std::string activeLocale,
                                         const std::optional<std::vector<std::string>>& initialSlots, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      defaults_(defaults),
      app_(std::move(app)),
      platform_(platform),
      activeLocale_(std::move(activeLocale)) {
  options_ = GptImage2Prompt::options(AssetSlots::specs(platform_));
  std::optional<std::vector<std::string>> slots = initialSlots;
  if (slots && slots->empty()) slots.reset();
  selected_ = GptImage2Prompt::selectedIDs(platform_, options_, slots);
  if (const auto stored = defaults_.string(contextKey(app_.id, platform_))) {
    context_ = *stored;
    contextFromCache_ = true;
  } else {
    context_ = GptImage2Prompt::listingContext(app_, platform_, nullptr);
  }
  codexExtraPrompt_ = defaults_.string(extraKey(app_.id, platform_)).value_or("");
}

std::vector<PromptAssetOption> GptImagePromptModel::selectedOptions() const {
  std::vector<PromptAssetOption> chosen;
  for (const auto& option : options_) {
    if (selected_.contains(option.id)) chosen.push_back(option);
  }
  return chosen;
}

std::size_t GptImagePromptModel::referenceCount() const {
  std::size_t count = 0;
  for (const auto& [id, files] : referenceFiles_) count += files.size();
  return count;
}

std::vector<PromptBatch> GptImagePromptModel::batches() const {
  const auto chosen = selectedOptions();
  if (chosen.empty()) return {};
  return GptImage2Prompt::batches(app_, chosen, activeLocale_, context_);
}

std::string GptImagePromptModel::summary(const std::vector<PromptBatch>& batches) const {
  const auto chosen = selectedOptions();
  std::int64_t fixed = 0;
  bool screenshots = false;
  for (const auto& option : chosen) {
    fixed += option.fixedCount.value_or(0);
    screenshots = screenshots || option.kind == PromptAssetOption::Kind::screenshots;
  }
  const std::string categories = chosen.size() == 1
                                     ? localized("1 category")
                                     : localizedFormat("%lld categories", {static_cast<long long>(chosen.size())});
  const std::string batchText = batches.size() == 1
                                    ? localized("1 prompt batch")
                                    : localizedFormat("%lld prompt batches", {static_cast<long long>(batches.size())});
  return categories + " \u00B7 " + GptImage2Prompt::batchOutputLabel(fixed, screenshots) + " \u00B7 " + batchText;
}

void GptImagePromptModel::setSelected(const std::string& id, bool on) {
  const bool had = selected_.contains(id);
  if (had == on) return;
  if (on) {
    selected_.insert(id);
  } else {
    selected_.erase(id);
  }
  Q_EMIT changed();
}

void GptImagePromptModel::setContext(const std::string& text) {
  context_ = text;
  userEdited_ = true;
  defaults_.set(contextKey(app_.id, platform_), JSONValue(context_));
  Q_EMIT changed();
}

void GptImagePromptModel::setCodexExtraPrompt(const std::string& text) {
  codexExtraPrompt_ = text;
  defaults_.set(extraKey(app_.id, platform_), JSONValue(codexExtraPrompt_));
  Q_EMIT changed();
}

void GptImagePromptModel::addReferences(const std::string& optionId, const std::vector<std::string>& paths) {
  auto& list = referenceFiles_[optionId];
  list.insert(list.end(), paths.begin(), paths.end());
  Q_EMIT changed();
}

void GptImagePromptModel::clearReferences(const std::string& optionId) {
  referenceFiles_[optionId].clear();
  Q_EMIT changed();
}

void GptImagePromptModel::removeReference(const std::string& optionId, std::size_t position) {
  auto it = referenceFiles_.find(optionId);
  if (it == referenceFiles_.end() || position >= it->second.size()) return;
  it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(position));
  Q_EMIT changed();
}

void GptImagePromptModel::applyListing(std::optional<LocaleMetadata> listing) {
  metadata_ = std::move(listing);
  // A stored or typed description always wins over the listing.
  if (!contextFromCache_ && !userEdited_) {
    context_ = GptImage2Prompt::listingContext(app_, platform_, metadata_ ? &*metadata_ : nullptr);
  }
  Q_EMIT changed();
}

void GptImagePromptModel::copy(const std::string& text, const std::string& key) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  copiedKey_ = key;
  Q_EMIT changed();
  QPointer<GptImagePromptModel> self(this);
  QTimer::singleShot(copiedResetMs, QCoreApplication::instance(), [self, key] {
    if (self && self->copiedKey_ == key) {
      self->copiedKey_.reset();
      Q_EMIT self->changed();
    }
  });
}

void GptImagePromptModel::runInCodex(const std::vector<PromptAssetOption>& options, const std::string& prompt,
                                     const std::string& key) {
  if (codexBusyKey_) return;
  codexBusyKey_ = key;
  Q_EMIT changed();
  std::vector<std::pair<PromptAssetOption, std::vector<std::string>>> references;
  for (const auto& option : options) {
    const auto it = referenceFiles_.find(option.id);
    references.emplace_back(option, it == referenceFiles_.end() ? std::vector<std::string>{} : it->second);
  }
  struct Result {
    Staged staged;
    std::optional<std::string> injectFailure;
  };
  auto work = [services = services_, app = app_, options, locale = activeLocale_, context = context_, prompt,
               extra = codexExtraPrompt_, references](std::stop_token) {
    Result result;
    const fs::path root(app.path);
    result.staged = stageReferences(references, root);
    if (result.staged.failure) return result;
    CodexAssetPromptOptions extras;
    if (!extra.empty()) extras.extraPrompt = extra;
    extras.references = result.staged.groups;
    PromptDelivery::Inject request;
    request.kind = AgentKind::codex;
    request.appID = app.id;
    request.displayName = app.id;
    request.cwd = root;
    request.pkg = app.androidApplicationId;
    request.text = GptImage2Prompt::codexPrompt(app, options, locale, context, prompt, extras);
    request.openPanel = true;
    try {
      if (!services->promptDelivery) throw std::runtime_error("the agent sessions are not ready");
      services->promptDelivery->inject(request);
    } catch (const std::exception& error) {
      result.injectFailure = error.what();
    }
    return result;
  };
  // The run outlives the sheet: its toasts follow a close as well.
  QPointer<GptImagePromptModel> self(this);
  OffGuiRunner::shared().run<Result>(
      QCoreApplication::instance(), "gpt-image-run-" + app_.id, std::move(work),
      [self, services = services_](Result result) {
        auto toast = [&](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
          if (services->toasts) services->toasts->show(tone, title, detail);
        };
        if (result.staged.failure) {
          toast(ToastTone::err, localized("Reference upload failed"), *result.staged.failure);
        } else {
          if (!result.staged.unreadable.empty()) {
            toast(ToastTone::warn, localized("Reference image(s) skipped"),
                  localized("Could not read: ") + joinedNames(result.staged.unreadable, ", "));
          }
          if (result.injectFailure) {
            toast(ToastTone::err, localized("Codex inject failed"), *result.injectFailure);
          } else {
            toast(ToastTone::ok, localized("Sent to Codex --yolo"), std::nullopt);
          }
        }
        if (self) {
          self->codexBusyKey_.reset();
          Q_EMIT self->changed();
        }
      });
}

}  // namespace tw
