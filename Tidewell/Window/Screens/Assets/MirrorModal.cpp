#include "Tidewell/Window/Screens/Assets/MirrorModal.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds mirrorLaneTimeout{20};

Platform otherPlatform(Platform platform) { return platform == Platform::ios ? Platform::android : Platform::ios; }

const std::map<std::string, std::vector<std::string>>& mirrorMap(Platform platform) {
  return platform == Platform::ios ? AssetSlots::iosToAndroidMirror() : AssetSlots::androidToIosMirror();
}

std::string sizeOf(Platform platform, const std::string& slot) {
  const auto spec = AssetSlots::spec(platform, slot);
  if (!spec || !spec->exactWidth || !spec->exactHeight) return {};
  return std::to_string(*spec->exactWidth) + "\u00D7" + std::to_string(*spec->exactHeight);
}

QLabel* mirrorText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  label->setMinimumHeight(label->fontMetrics().height());  // the list's lines never squeeze into each other
  return label;
}

}  // namespace

std::vector<MirrorModal::Row> MirrorModal::rows(Platform platform,
                                                const std::map<std::string, std::vector<AssetFile>>& source) {
  std::vector<Row> list;
  const auto& map = mirrorMap(platform);
  const std::string label = platform == Platform::ios ? "iOS" : "Android";
  for (const auto& slot : AssetSlots::order(platform)) {
    const auto entry = map.find(slot);
    if (entry == map.end()) continue;
    Row row;
    row.slot = slot;
    row.sourceLine = "store-assets/" + slot + "/ \u00B7 " + sizeOf(platform, slot);
    row.targets = entry->second;
    for (const auto& target : entry->second) {
      row.targetLines.push_back("store-assets/" + target + "/ \u00B7 exact " + sizeOf(otherPlatform(platform), target));
    }
    const auto files = source.find(slot);
    row.count = files == source.end() ? 0 : static_cast<std::int64_t>(files->second.size());
    row.countText = row.count < 1 ? localized("(no ") + label + localized(" source files yet — nothing to mirror)")
                                  : fileCountLabel(row.count) + localized(" ready");
    list.push_back(std::move(row));
  }
  return list;
}

std::string MirrorModal::summaryText(std::int64_t totalSource, std::int64_t totalOutput) {
  if (totalSource <= 0) return localized("no source files to mirror");
  return localizedFormat(totalOutput == 1 ? "%lld source → %lld output file" : "%lld source → %lld output files",
                         {totalSource, totalOutput});
}

std::int64_t MirrorModal::totalSourceFiles() const {
  std::int64_t total = 0;
  for (const auto& [slot, targets] : mirrorMap(from_)) {
    const auto files = model_.source().find(slot);
    if (files != model_.source().end()) total += static_cast<std::int64_t>(files->second.size());
  }
  return total;
}

std::int64_t MirrorModal::totalOutputFiles() const {
  std::int64_t total = 0;
  for (const auto& [slot, targets] : mirrorMap(from_)) {
    const auto files = model_.source().find(slot);
    if (files != model_.source().end()) total += static_cast<std::int64_t>(files->second.size() * targets.size());
  }
  return total;
}

std::string MirrorModal::sourceLabel() const { return from_ == Platform::ios ? "iOS" : "Android"; }
std::string MirrorModal::targetLabel() const { return from_ == Platform::ios ? "Android" : "iOS"; }

bool MirrorModal::runEnabled() const {
  return totalSourceFiles() > 0 && !running_ && probed_ && !(existingTargetFiles_ > 0 && !acknowledge_->isChecked());
}

QString MirrorModal::runToolTip() const {
  if (existingTargetFiles_ > 0 && !acknowledge_->isChecked()) {
    return QString::fromStdString(localized("Confirm the overwrite above first"));
  }
  return QString::fromStdString(localized("Resize every ") + sourceLabel() + localized(" source into the matching ") +
                                targetLabel() + localized(" slot"));
}

MirrorModal::MirrorModal(AssetsTabModel& model, QWidget* parent)
    : QDialog(parent), model_(model), from_(model.platform()) {
  setObjectName(QStringLiteral("mirror-sheet"));
  setFixedWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  column->addWidget(new SheetTitleBar(localized("Mirror ") + sourceLabel() + localized(" Source → ") + targetLabel() +
                                          localized(" Source · ") + model_.app().name,
                                      localized("Resizes this platform's source images into the other platform's slots."),
                                      "arrow.left.arrow.right.square.fill", QColor(48, 176, 199), nullptr, this));

  auto* list = new TintedPanel(std::nullopt, 12, this);
  list->setObjectName(QStringLiteral("mirror-slots"));
  list->content()->setSpacing(8);
  const QFont mono = monospacedLike(Theme::captionFont());
  for (const auto& row : rows(from_, model_.source())) {
    auto* line = new QHBoxLayout;
    auto* sourceColumn = new QVBoxLayout;
    sourceColumn->setSpacing(1);
    sourceColumn->addWidget(mirrorText(row.slot + "/", mono, palette().color(QPalette::WindowText), list));
    sourceColumn->addWidget(mirrorText(row.sourceLine, mono, Theme::tertiaryText(), list));
    line->addLayout(sourceColumn);
    auto* arrow = new QLabel(list);
    arrow->setPixmap(Theme::tintedSymbol("arrow.right", Theme::secondaryText(), 10));
    line->addWidget(arrow);
    auto* targetColumn = new QVBoxLayout;
    targetColumn->setSpacing(1);
    for (std::size_t i = 0; i < row.targets.size(); ++i) {
      targetColumn->addWidget(mirrorText(row.targets[i] + "/", mono, palette().color(QPalette::WindowText), list));
      targetColumn->addWidget(mirrorText(row.targetLines[i], mono, Theme::tertiaryText(), list));
    }
    line->addLayout(targetColumn);
    line->addStretch();
    auto* count = mirrorText(row.countText, Theme::captionFont(), row.count < 1 ? Theme::tertiaryText() : Theme::secondaryText(), list);
    count->setObjectName(QString::fromStdString("mirror-count-" + row.slot));
    line->addWidget(count);
    list->content()->addLayout(line);
  }
  column->addWidget(list);

  auto* explain = mirrorText(localized("Pixel-level resize of every ") + sourceLabel() +
                             localized(" source file to the matching ") + targetLabel() +
                             localized(" device resolution. Aspect-mismatched slots are letterboxed with padding sampled "
                                       "from the image's edge colors — no re-rendering, no stretched text. The ") +
                             sourceLabel() + localized(" source files are not modified."),
                         Theme::calloutFont(), Theme::secondaryText(), this);
  explain->setWordWrap(true);
  column->addWidget(explain);
  auto* after = mirrorText(localized("Once finished, switch the platform pill to ") + targetLabel() +
                           localized(" and click Publish all to push the new sources out."),
                       Theme::calloutFont(), Theme::secondaryText(), this);
  after->setWordWrap(true);
  column->addWidget(after);

  probePlaceholder_ = new TintedPanel(std::nullopt, 12, this);
  probePlaceholder_->setObjectName(QStringLiteral("mirror-probe-skeleton"));
  auto* bars = new QHBoxLayout;
  bars->addWidget(makeSkeletonBadge(12, 3, probePlaceholder_));
  bars->addWidget(makeSkeletonBar(300, 8, probePlaceholder_));
  bars->addStretch();
  static_cast<TintedPanel*>(probePlaceholder_)->content()->addLayout(bars);
  applySkeletonLook(probePlaceholder_, QString::fromStdString(localized("Checking the ") + targetLabel() + localized(" source")));
  column->addWidget(probePlaceholder_);

  auto* warningPanel = new TintedPanel(QColor(255, 149, 0), 12, this);
  warning_ = warningPanel;
  auto* warningRow = new QHBoxLayout;
  auto* symbol = new QLabel(warning_);
  symbol->setPixmap(Theme::tintedSymbol("exclamationmark.triangle.fill", QColor(255, 149, 0), 14));
  warningRow->addWidget(symbol, 0, Qt::AlignTop);
  acknowledge_ = new QCheckBox(warning_);
  acknowledge_->setObjectName(QStringLiteral("mirror-overwrite"));
  warningRow->addWidget(acknowledge_, 0, Qt::AlignTop);
  acknowledgeText_ = mirrorText({}, Theme::calloutFont(), palette().color(QPalette::WindowText), warning_);
  acknowledgeText_->setObjectName(QStringLiteral("mirror-overwrite-text"));
  acknowledgeText_->setWordWrap(true);
  warningRow->addWidget(acknowledgeText_, 1);
  warningPanel->content()->addLayout(warningRow);
  connect(acknowledge_, &QCheckBox::toggled, this, [this] { refresh(); });
  warning_->hide();
  column->addWidget(warning_);

  auto* actions = new QHBoxLayout;
  summary_ = mirrorText({}, Theme::calloutFont(), Theme::secondaryText(), this);
  summary_->setObjectName(QStringLiteral("mirror-summary"));
  actions->addWidget(summary_);
  actions->addStretch();
  auto* cancel = new QPushButton(QString::fromStdString(localized("Cancel")), this);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  apply_ = new QPushButton(this);
  apply_->setObjectName(QStringLiteral("mirror-apply"));
  apply_->setDefault(true);
  Theme::styleButton(apply_, Theme::ButtonKind::primary);
  connect(apply_, &QPushButton::clicked, this, [this] { runMirror(); });
  actions->addWidget(apply_);
  column->addLayout(actions);
  refresh();
  setMinimumHeight(sizeHint().height());
  probeTargets();
}

void MirrorModal::refresh() {
  summary_->setText(QString::fromStdString(summaryText(totalSourceFiles(), totalOutputFiles())));
  probePlaceholder_->setVisible(!probed_);
  warning_->setVisible(probed_ && existingTargetFiles_ > 0);
  acknowledgeText_->setText(QString::fromStdString(localized("Overwrite the ") + fileCountLabel(existingTargetFiles_) +
                                               localized(" already in ") + targetLabel() +
                                               localized(" source. Files with matching names are replaced in place — "
                                                         "not moved to the Trash, and not undoable.")));
  apply_->setText(QString::fromStdString(running_ ? localized("Mirroring…") : localized("Mirror to ") + targetLabel()));
  apply_->setEnabled(runEnabled());
  apply_->setToolTip(plainToolTip(runToolTip()));
}

void MirrorModal::probeTargets() {
  std::set<std::string> targets;
  for (const auto& [slot, list] : mirrorMap(from_)) targets.insert(list.begin(), list.end());
  OffGuiRunner::shared().run<std::int64_t>(
      this, "probe",
      [store = AssetStore(fs::path(model_.app().path)), to = otherPlatform(from_), targets](std::stop_token) {
        std::int64_t count = 0;
        const auto listed = store.listSources(to);
        for (const auto& slot : targets) {
          if (const auto it = listed.find(slot); it != listed.end()) count += static_cast<std::int64_t>(it->second.size());
        }
        return count;
      },
      [this](std::int64_t count) {
        existingTargetFiles_ = count;
        probed_ = true;
        refresh();
        setMinimumHeight(sizeHint().height());
        adjustSize();
      });
}

void MirrorModal::runMirror() {
  if (!probed_ || (existingTargetFiles_ != 0 && !acknowledge_->isChecked())) return;
  running_ = true;
  refresh();
  struct Result {
    std::int64_t written = 0;
    std::optional<std::string> failure;
  };
  const AppSummary app = model_.app();
  auto work = [services = model_.sharedServices(), appId = app.id, store = AssetStore(fs::path(app.path)),
               from = from_](std::stop_token) {
    Result result;
    try {
      result.written = services->projectLanes->run(appId, ProjectLanes::Lane::content(), mirrorLaneTimeout, [&] {
        AssetsTabModel::refuseUnderDeployLock(*services, appId);
        std::int64_t total = 0;
        for (const auto& [slot, count] : store.mirror(from, otherPlatform(from), std::nullopt, std::nullopt)) total += count;
        return total;
      });
    } catch (const std::exception& error) {
      result.failure = error.what();
    }
    return result;
  };
  // The run outlives the sheet: its toast and the tab's reload follow a Cancel as well.
  QPointer<MirrorModal> self(this);
  QPointer<AssetsTabModel> model(&model_);
  OffGuiRunner::shared().run<Result>(
      QCoreApplication::instance(), "mirror-sheet-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)),
      std::move(work), [self, model, services = model_.sharedServices(), target = targetLabel()](Result result) {
        if (result.failure) {
          if (services->toasts) services->toasts->show(ToastTone::err, localized("Mirror failed"), *result.failure);
          if (self) {
            self->running_ = false;
            self->refresh();
          }
          return;
        }
        if (services->toasts) {
          services->toasts->show(ToastTone::ok, localized("Mirrored to ") + target,
                                 result.written < 1 ? localized("no files to mirror")
                                                    : fileCountLabel(result.written) +
                                                          localized(" written — resize + pad, no skill run"));
        }
        if (model) model->reload();
        if (self) {
          self->running_ = false;
          self->accept();
        }
      });
}

}  // namespace tw
