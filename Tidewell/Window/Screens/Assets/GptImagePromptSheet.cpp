#include "Tidewell/Window/Screens/Assets/GptImagePromptSheet.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"
#include "Tidewell/Window/Screens/Assets/GptImagePromptModel.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

QLabel* promptText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

QWidget* promptCard(QWidget* parent) {
  auto* frame = new QFrame(parent);
  auto* column = new QVBoxLayout(frame);
  column->setSpacing(6);
  Theme::applyCardLook(frame, 12);
  return frame;
}

std::string agentName(const AppServices& services) {
  const auto config = services.config();
  return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude Code";
}

}  // namespace

std::string GptImagePromptSheet::allBatchesText(const std::vector<PromptBatch>& batches) {
  std::string text;
  for (const auto& batch : batches) text += (text.empty() ? "" : "\n\n---\n\n") + batch.text;
  return text;
}

GptImagePromptSheet::GptImagePromptSheet(std::shared_ptr<AppServices> services, const AppSummary& app,
                                         Platform platform, const std::string& activeLocale,
                                         const std::vector<std::string>& slots, QWidget* parent, UserDefaults* defaults)
    : QDialog(parent),
      model_(std::make_unique<GptImagePromptModel>(
          services, defaults ? *defaults : UserDefaults::standard(), app, platform, activeLocale,
          slots.empty() ? std::nullopt : std::optional<std::vector<std::string>>(slots))) {
  setObjectName(QStringLiteral("gpt-image-sheet"));
  resize(860, 580);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* close = new CloseButton([this] { reject(); }, std::nullopt, this);
  auto* title = new SheetTitleBar(localized("GPT Image 2 Prompt · ") + app.name,
                                  localized("Prompt batches for store images — copy them into ChatGPT, or run them in Codex."),
                                  "sparkles", QColor(255, 45, 85), close, this);
  title->setContentsMargins(16, 12, 16, 12);
  outer->addWidget(title);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* explain = promptText(localized("Copy batches for ChatGPT / GPT Image 2, or hand them to Codex --yolo so a local Codex "
                                   "terminal can create source assets directly under `store-assets/`. Screenshot "
                                   "categories stay split because image requests are capped at small batches."),
                         Theme::calloutFont(), Theme::secondaryText(), content);
  explain->setWordWrap(true);
  column->addWidget(explain);

  // Whether Codex is installed only decides the notice; the probe runs off the GUI thread.
  auto* notice = new InlineNotice(
      "photo.on.rectangle.angled", Theme::Tone::caution, localized("Codex isn't installed"),
      agentName(*services) == "Codex"
          ? localized("Image generation runs in Codex. Install it and sign in to run the batches here, or copy them into "
                      "ChatGPT.")
          : localized("Image generation runs only in Codex — Claude has no image model, so Claude Code can't make these "
                      "images. Install Codex and sign in to run the batches here, or copy them into ChatGPT."),
      nullptr, content);
  notice->setObjectName(QStringLiteral("gpt-image-codex-missing"));
  notice->hide();
  column->addWidget(notice);
  OffGuiRunner::shared().run<bool>(
      this, "codex-probe",
      [locator = services->toolLocator](std::stop_token) { return locator && locator->locate(Tool::codex).has_value(); },
      [notice](bool installed) { notice->setVisible(!installed); });

  auto* groups = new QHBoxLayout;
  groups->setSpacing(12);
  groups->addWidget(buildGroup("iOS", GptImage2Prompt::iosOptionIDs()), 1, Qt::AlignTop);
  groups->addWidget(buildGroup("Android", GptImage2Prompt::androidOptionIDs()), 1, Qt::AlignTop);
  column->addLayout(groups);

  auto* contextHeader = new QHBoxLayout;
  auto* contextTitles = new QVBoxLayout;
  contextTitles->setSpacing(1);
  contextTitles->addWidget(promptText(localized("About this app · features to show off"), Theme::rowTitleFont(),
                                  palette().color(QPalette::WindowText), content));
  contextTitles->addWidget(promptText(localized("spliced into every prompt batch below"), Theme::calloutFont(),
                                  Theme::secondaryText(), content));
  contextHeader->addLayout(contextTitles);
  contextHeader->addStretch();
  refine_ = new QPushButton(content);
  refine_->setObjectName(QStringLiteral("gpt-image-refine"));
  const std::string agent = agentName(*services);
  refine_->setToolTip(plainToolTip(localized("Copies a prompt that asks ") + agent +
                                   localized(" to write this context blob from the project")));
  connect(refine_, &QPushButton::clicked, this, [this] {
    model_->copy(GptImage2Prompt::contextPrompt(model_->app(), model_->platform(), model_->activeLocale()), "refine");
  });
  contextHeader->addWidget(refine_);
  column->addLayout(contextHeader);
  context_ = new QPlainTextEdit(content);
  context_->setObjectName(QStringLiteral("gpt-image-context"));
  context_->setFixedHeight(84);
  context_->setPlainText(QString::fromStdString(model_->context()));
  connect(context_, &QPlainTextEdit::textChanged, this, [this] { model_->setContext(context_->toPlainText().toStdString()); });
  column->addWidget(context_);

  auto* inputs = promptCard(content);
  auto* inputsColumn = static_cast<QVBoxLayout*>(inputs->layout());
  auto* inputsHeader = new QHBoxLayout;
  inputsHeader->addWidget(promptText(localized("Codex --yolo inputs"), Theme::rowTitleFont(),
                                 palette().color(QPalette::WindowText), inputs));
  referenceHeader_ = promptText({}, Theme::calloutFont(), Theme::secondaryText(), inputs);
  referenceHeader_->setObjectName(QStringLiteral("gpt-image-reference-count"));
  inputsHeader->addWidget(referenceHeader_);
  inputsHeader->addStretch();
  inputsColumn->addLayout(inputsHeader);
  referencesLayout_ = new QVBoxLayout;
  inputsColumn->addLayout(referencesLayout_);
  extra_ = new QPlainTextEdit(inputs);
  extra_->setObjectName(QStringLiteral("gpt-image-extra-prompt"));
  extra_->setFixedHeight(48);
  extra_->setPlaceholderText(QString::fromStdString(
      localized("Additional Codex-only instructions, e.g. use the first screenshot as the hero, keep the headline Korean, "
                "avoid dark backgrounds.")));
  extra_->setPlainText(QString::fromStdString(model_->codexExtraPrompt()));
  connect(extra_, &QPlainTextEdit::textChanged, this,
          [this] { model_->setCodexExtraPrompt(extra_->toPlainText().toStdString()); });
  inputsColumn->addWidget(extra_);
  column->addWidget(inputs);

  auto* bar = new QHBoxLayout;
  summary_ = promptText({}, Theme::calloutFont(), Theme::secondaryText(), content);
  summary_->setObjectName(QStringLiteral("gpt-image-summary"));
  bar->addWidget(summary_);
  bar->addStretch();
  copyAll_ = new QPushButton(content);
  copyAll_->setObjectName(QStringLiteral("gpt-image-copy-all"));
  connect(copyAll_, &QPushButton::clicked, this, [this] { model_->copy(allBatchesText(model_->batches()), "all"); });
  bar->addWidget(copyAll_);
  runAll_ = new QPushButton(content);
  runAll_->setObjectName(QStringLiteral("gpt-image-run-all"));
  connect(runAll_, &QPushButton::clicked, this, [this] {
    askRun(model_->selectedOptions(), allBatchesText(model_->batches()), localized("all selected store assets"), "all");
  });
  bar->addWidget(runAll_);
  column->addLayout(bar);
  batchesLayout_ = new QVBoxLayout;
  batchesLayout_->setSpacing(12);
  column->addLayout(batchesLayout_);
  column->addStretch();
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 12, 16, 12);
  footer->addWidget(promptText(localized("attach screenshots/source images or describe the app, then copy or run one prompt batch"),
                           Theme::captionFont(), Theme::secondaryText(), this));
  footer->addStretch();
  auto* done = new QPushButton(QString::fromStdString(localized("Close")), this);
  done->setObjectName(QStringLiteral("sheet-done"));
  connect(done, &QPushButton::clicked, this, &QDialog::reject);
  footer->addWidget(done);
  outer->addLayout(footer);

  connect(model_.get(), &GptImagePromptModel::changed, this, [this] { refresh(); });
  refresh();

  // The listing of the locale shown may fill the description; read off the GUI thread.
  const auto config = services->config();
  const TWConfig::Apple apple = config ? config->apple : TWConfig::Apple{};
  OffGuiRunner::shared().run<std::optional<LocaleMetadata>>(
      this, "listing",
      [store = MetadataStore(fs::path(app.path), [apple] { return IosMetadataDefaults::fromApple(apple); }),
       locale = activeLocale, platform](std::stop_token) -> std::optional<LocaleMetadata> {
        try {
          return store.readLocale(locale, platform);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      },
      [this](std::optional<LocaleMetadata> listing) {
        model_->applyListing(std::move(listing));
        const QString text = QString::fromStdString(model_->context());
        if (context_->toPlainText() != text) {
          const QSignalBlocker quiet(context_);  // the listing is not the user's typing
          context_->setPlainText(text);
        }
      });
}

GptImagePromptSheet::~GptImagePromptSheet() = default;

QWidget* GptImagePromptSheet::buildGroup(const std::string& name, const std::vector<std::string>& ids) {
  auto* box = promptCard(this);
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  auto* group = new QCheckBox(QString::fromStdString(name), box);
  group->setObjectName(QString::fromStdString("gpt-image-group-" + AXID::slug(name)));
  group->setFont(Theme::rowTitleFont());
  connect(group, &QCheckBox::clicked, this, [this, ids](bool on) {
    for (const auto& id : ids) model_->setSelected(id, on);
    refresh();
  });
  groupToggles_[name] = {group, ids};
  column->addWidget(group);
  for (const auto& id : ids) {
    const auto& options = model_->options();
    const auto option = std::find_if(options.begin(), options.end(), [&](const auto& each) { return each.id == id; });
    if (option == options.end()) continue;
    const std::string count = option->fixedCount ? fileCountLabel(*option->fixedCount) : localized("match attachments");
    auto* toggle = new QCheckBox(QString::fromStdString(option->label + "\n" + count + " \u00B7 " +
                                                        std::to_string(option->width) + "\u00D7" +
                                                        std::to_string(option->height)),
                                 box);
    toggle->setObjectName(QString::fromStdString("gpt-image-option-" + AXID::slug(id)));
    connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) { model_->setSelected(id, on); });
    optionToggles_[id] = toggle;
    column->addWidget(toggle);
  }
  column->addStretch();
  return box;
}

void GptImagePromptSheet::refresh() {
  const auto& selected = model_->selected();
  for (const auto& [id, toggle] : optionToggles_) toggle->setChecked(selected.contains(id));
  for (const auto& [name, entry] : groupToggles_) {
    bool all = true;
    for (const auto& id : entry.second) all = all && selected.contains(id);
    entry.first->setChecked(all);
  }
  const std::string agent = agentName(model_->services());
  refine_->setText(QString::fromStdString(model_->copiedKey() == "refine" ? localized("Copied ✓")
                                                                            : localized("Refine with ") + agent));
  const auto count = model_->referenceCount();
  referenceHeader_->setText(QString::fromStdString(
      count > 0 ? localizedFormat("%lld reference image(s) attached", {static_cast<long long>(count)})
                : localized("optional screenshots/source images")));
  const auto batches = model_->batches();
  summary_->setText(QString::fromStdString(model_->selectedOptions().empty()
                                               ? localized("Select at least one asset category.")
                                               : model_->summary(batches)));
  copyAll_->setText(QString::fromStdString(model_->copiedKey() == "all" ? localized("Copied ✓") : localized("Copy all")));
  copyAll_->setEnabled(!batches.empty());
  runAll_->setText(QString::fromStdString(model_->codexBusyKey() == "all" ? localized("Starting...")
                                                                            : localized("Run all in Codex --yolo")));
  runAll_->setEnabled(!batches.empty() && !model_->codexBusyKey());
  rebuildReferences();
  rebuildBatches();
}

void GptImagePromptSheet::rebuildReferences() {
  std::string key;
  for (const auto& option : model_->selectedOptions()) {
    key += option.id + ":";
    if (const auto it = model_->referenceFiles().find(option.id); it != model_->referenceFiles().end()) {
      for (const auto& file : it->second) key += file + ",";
    }
    key += ";";
  }
  if (key == referencesKey_ && references_) return;
  referencesKey_ = key;
  if (references_) references_->deleteLater();
  references_ = new QWidget(this);
  references_->setObjectName(QStringLiteral("gpt-image-references"));
  auto* column = new QVBoxLayout(references_);
  column->setContentsMargins(0, 0, 0, 0);
  const auto chosen = model_->selectedOptions();
  if (chosen.empty()) {
    column->addWidget(promptText(localized("Select asset categories to attach references."), Theme::calloutFont(),
                             Theme::secondaryText(), references_));
  }
  for (const auto& option : chosen) {
    auto* panel = new TintedPanel(std::nullopt, 8, references_);
    auto* header = new QHBoxLayout;
    QFont strong = Theme::calloutFont();
    strong.setWeight(QFont::DemiBold);
    header->addWidget(promptText(option.shortLabel, strong, palette().color(QPalette::WindowText), panel));
    header->addWidget(promptText(std::to_string(option.width) + "x" + std::to_string(option.height), Theme::captionFont(),
                             Theme::secondaryText(), panel));
    header->addStretch();
    const auto it = model_->referenceFiles().find(option.id);
    const std::vector<std::string> files = it == model_->referenceFiles().end() ? std::vector<std::string>{} : it->second;
    auto* add = new QPushButton(QString::fromStdString(files.empty() ? localized("Add screenshots") : localized("Add more")),
                                panel);
    add->setObjectName(QString::fromStdString("gpt-image-add-reference-" + AXID::slug(option.id)));
    connect(add, &QPushButton::clicked, this, [this, id = option.id] {
      auto* picker = new QFileDialog(this, QString::fromStdString(localized("Reference images")));
      picker->setObjectName(QStringLiteral("gpt-image-reference-picker"));
      picker->setAttribute(Qt::WA_DeleteOnClose);
      picker->setFileMode(QFileDialog::ExistingFiles);
      picker->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)"));
      connect(picker, &QFileDialog::filesSelected, this, [this, id](const QStringList& picked) {
        std::vector<std::string> paths;
        for (const auto& path : picked) paths.push_back(path.toStdString());
        model_->addReferences(id, paths);
      });
      picker->open();
    });
    header->addWidget(add);
    if (!files.empty()) {
      auto* clear = new QPushButton(QString::fromStdString(localized("clear slot")), panel);
      clear->setObjectName(QString::fromStdString("gpt-image-clear-reference-" + AXID::slug(option.id)));
      connect(clear, &QPushButton::clicked, this, [this, id = option.id] { model_->clearReferences(id); });
      header->addWidget(clear);
    }
    panel->content()->addLayout(header);
    const QFont mono = monospacedLike(Theme::captionFont());
    for (std::size_t position = 0; position < files.size(); ++position) {
      auto* row = new QHBoxLayout;
      const std::string name = fs::path(files[position]).filename().string();
      row->addWidget(promptText(name, mono, palette().color(QPalette::WindowText), panel));
      row->addStretch();
      auto* remove = new IconButton("xmark", 12, panel);
      remove->setObjectName(QString::fromStdString(AXID::gptImageRemoveReference(option.id, static_cast<std::int64_t>(position))));
      remove->setToolTip(plainToolTip(localized("Remove this reference image")));
      remove->setAccessibleName(QString::fromStdString(localized("Remove reference image ") + name));
      connect(remove, &QAbstractButton::clicked, this,
              [this, id = option.id, position] { model_->removeReference(id, position); });
      row->addWidget(remove);
      panel->content()->addLayout(row);
    }
    column->addWidget(panel);
  }
  referencesLayout_->addWidget(references_);
}

void GptImagePromptSheet::rebuildBatches() {
  const auto batches = model_->batches();
  std::string key = model_->copiedKey().value_or("") + "|" + model_->codexBusyKey().value_or("-") + "|";
  for (const auto& batch : batches) key += batch.text + "\x1f";
  if (key == batchesKey_ && batches_) return;
  batchesKey_ = key;
  if (batches_) batches_->deleteLater();
  batches_ = new QWidget(this);
  batches_->setObjectName(QStringLiteral("gpt-image-batches"));
  auto* column = new QVBoxLayout(batches_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (batches.empty()) {
    auto* empty = new InlineNotice("text.badge.plus", Theme::Tone::neutral, localized("No prompt yet."), std::nullopt,
                                   nullptr, batches_);
    empty->setObjectName(QStringLiteral("gpt-image-no-prompt"));
    column->addWidget(empty);
  }
  for (std::size_t index = 0; index < batches.size(); ++index) {
    const PromptBatch& batch = batches[index];
    const std::string batchKey = "batch-" + std::to_string(index);
    auto* box = promptCard(batches_);
    auto* boxColumn = static_cast<QVBoxLayout*>(box->layout());
    auto* header = new QHBoxLayout;
    header->addWidget(promptText(batch.label, Theme::rowTitleFont(), palette().color(QPalette::WindowText), box));
    header->addWidget(promptText(batch.outputLabel, Theme::calloutFont(), Theme::secondaryText(), box));
    header->addStretch();
    auto* copy = new QPushButton(
        QString::fromStdString(model_->copiedKey() == batchKey
                                   ? localized("Copied ✓")
                                   : localizedFormat("Copy batch %lld", {static_cast<long long>(index + 1)})),
        box);
    copy->setObjectName(QString::fromStdString("gpt-image-copy-batch-" + std::to_string(index)));
    connect(copy, &QPushButton::clicked, this, [this, text = batch.text, batchKey] { model_->copy(text, batchKey); });
    header->addWidget(copy);
    auto* run = new QPushButton(QString::fromStdString(model_->codexBusyKey() == batchKey ? localized("Starting...")
                                                                                          : localized("Run in Codex --yolo")),
                                box);
    run->setObjectName(QString::fromStdString("gpt-image-run-batch-" + std::to_string(index)));
    run->setEnabled(!model_->codexBusyKey());
    connect(run, &QPushButton::clicked, this,
            [this, batch, batchKey] { askRun(batch.options, batch.text, batch.label, batchKey); });
    header->addWidget(run);
    boxColumn->addLayout(header);
    auto* text = new QPlainTextEdit(box);
    text->setObjectName(QString::fromStdString("gpt-image-batch-text-" + std::to_string(index)));
    text->setReadOnly(true);
    text->setFixedHeight(150);
    const QFont mono = monospacedLike(Theme::captionFont());
    text->setFont(mono);
    text->setPlainText(QString::fromStdString(batch.text));
    boxColumn->addWidget(text);
    column->addWidget(box);
  }
  batchesLayout_->addWidget(batches_);
}

void GptImagePromptSheet::askRun(std::vector<PromptAssetOption> options, std::string text, std::string label,
                                 std::string key) {
  askToConfirm(this, localized("Run \"") + label + localized("\" in Codex --yolo?"),
               localized("Codex can edit files in this app project and will be asked to write generated assets "
                         "directly into store-assets/."),
               localized("Run in Codex"), false, QStringLiteral("gpt-image-run-confirm"),
               [this, options = std::move(options), text = std::move(text), key = std::move(key)] {
                 model_->runInCodex(options, text, key);
               });
}

}  // namespace tw
