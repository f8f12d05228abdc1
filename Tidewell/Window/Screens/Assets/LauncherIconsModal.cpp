#include "Tidewell/Window/Screens/Assets/LauncherIconsModal.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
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

constexpr std::chrono::seconds installLaneTimeout{20};

QColor lookColour(LauncherIconsModal::SummaryLook look) {
  switch (look) {
    case LauncherIconsModal::SummaryLook::green: return QColor(52, 199, 89);
    case LauncherIconsModal::SummaryLook::orange: return QColor(255, 149, 0);
    case LauncherIconsModal::SummaryLook::secondary: break;
  }
  return Theme::secondaryText();
}

QLabel* launcherText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

QWidget* thumbnailView(const std::optional<std::string>& base64, int side, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(side, side);
  label->setAlignment(Qt::AlignCenter);
  if (!base64) {
    label->setText(QStringLiteral("—"));
    return label;
  }
  if (const auto image = LauncherIconsModal::thumbnail(*base64)) {
    label->setPixmap(QPixmap::fromImage(image->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  } else {
    label->setObjectName(QStringLiteral("launcher-icon-no-thumbnail"));
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(Theme::cssColor(Theme::panelFill())));
  }
  return label;
}

QColor statusColour(LauncherIcons::EntryStatus status) {
  switch (status) {
    case LauncherIcons::EntryStatus::inSync: return QColor(52, 199, 89);
    case LauncherIcons::EntryStatus::stale: return QColor(255, 149, 0);
    case LauncherIcons::EntryStatus::missing: return QColor(255, 59, 48);
    case LauncherIcons::EntryStatus::unknown: break;
  }
  return Theme::secondaryText();
}

QWidget* skeleton(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("launcher-icons-skeleton"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(makeSkeletonBar(230, 9, box));
  auto* source = new TintedPanel(std::nullopt, 8, box);
  auto* sourceRow = new QHBoxLayout;
  sourceRow->setSpacing(8);
  sourceRow->addWidget(makeSkeletonBadge(48, 4, source));
  auto* bars = new QVBoxLayout;
  bars->setSpacing(5);
  bars->addWidget(makeSkeletonBar(320, 9, source));
  bars->addWidget(makeSkeletonBar(120, 7, source));
  sourceRow->addLayout(bars);
  sourceRow->addStretch();
  source->content()->addLayout(sourceRow);
  applySkeletonLook(source, QString::fromStdString(localized("Reading the source icon")));
  column->addWidget(source);
  for (int cells : {6, 4}) {
    column->addWidget(makeSkeletonBar(90, 9, box));
    auto* gridBox = new QWidget(box);
    auto* grid = new AdaptiveColumns(128, 4, 6, gridBox);
    for (int i = 0; i < cells; ++i) {
      auto* cell = new QWidget(gridBox);
      auto* row = new QHBoxLayout(cell);
      row->setContentsMargins(4, 4, 4, 4);
      row->setSpacing(6);
      row->addWidget(makeSkeletonBadge(32, 4, cell));
      auto* lines = new QVBoxLayout;
      lines->setSpacing(4);
      lines->addWidget(makeSkeletonBar(60 + 10 * (i % 3), 7, cell));
      lines->addWidget(makeSkeletonBar(38, 6, cell));
      row->addLayout(lines);
      row->addStretch();
      row->addWidget(makeSkeletonBar(9, 9, cell));
      grid->addWidget(cell);
    }
    column->addWidget(gridBox);
  }
  column->addStretch();
  applySkeletonLook(box, QString::fromStdString(localized("Reading launcher icons")));
  return box;
}

}  // namespace

// ---- Rules ----

LauncherIconsModal::Summary LauncherIconsModal::summary(const LauncherIcons::State& state) {
  if (state.note) return {*state.note, SummaryLook::secondary};
  if (!state.inSync) return {localized("? sync state unknown — no source 1024 to compare against"), SummaryLook::secondary};
  if (*state.inSync) return {localized("✓ launcher icons in sync with source"), SummaryLook::green};
  return {localized("⚠ launcher icons stale (source has changed since last install)"), SummaryLook::orange};
}

std::string LauncherIconsModal::installHelp(const std::optional<LauncherIcons::State>& state) {
  if (!state) return localized("reading the installed launcher icons…");
  if (!state->source) return localized("no source 1024 to install from");
  if (state->inSync == true) return localized("already in sync — nothing to do");
  return localized("Resize current source 1024 into every launcher icon slot");
}

bool LauncherIconsModal::installEnabled(const std::optional<LauncherIcons::State>& state, bool installing) {
  return state && state->source && state->inSync == false && !installing;
}

std::string LauncherIconsModal::statusMark(LauncherIcons::EntryStatus status) {
  switch (status) {
    case LauncherIcons::EntryStatus::inSync: return "✓";
    case LauncherIcons::EntryStatus::stale: return localized("⚠ stale");
    case LauncherIcons::EntryStatus::missing: return "✗";
    case LauncherIcons::EntryStatus::unknown: break;
  }
  return "?";
}

std::string LauncherIconsModal::digestText(const std::string& sha256) { return sha256.substr(0, 16) + "…"; }

std::vector<std::pair<std::string, std::vector<LauncherIcons::Entry>>> LauncherIconsModal::groups(
    const std::vector<LauncherIcons::Entry>& entries) {
  std::vector<std::pair<std::string, std::vector<LauncherIcons::Entry>>> result;
  for (const auto& entry : entries) {
    auto it = std::find_if(result.begin(), result.end(), [&](const auto& group) { return group.first == entry.group; });
    if (it == result.end()) it = result.insert(result.end(), {entry.group, {}});
    it->second.push_back(entry);
  }
  return result;
}

std::optional<QImage> LauncherIconsModal::thumbnail(const std::string& base64) {
  if (base64.empty()) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QImage image;
  if (!image.loadFromData(*decoded) || image.isNull()) return std::nullopt;
  return image;
}

// ---- Sheet ----

LauncherIconsModal::LauncherIconsModal(std::shared_ptr<AppServices> services, AppSummary app, Platform platform,
                                       QWidget* parent)
    : QDialog(parent), services_(std::move(services)), app_(std::move(app)), platform_(platform) {
  setObjectName(QStringLiteral("launcher-icons-sheet"));
  setFixedSize(620, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  auto* close = new CloseButton([this] { reject(); }, std::nullopt, this);
  close->setObjectName(QStringLiteral("sheet-done"));
  column->addWidget(new SheetTitleBar(
      localized("Launcher icons · ") + std::string(platform_ == Platform::ios ? "ios" : "android") + " · " + app_.name,
      localized("The icons installed on devices, checked against your 1024 px source icon."), "app.badge.fill",
      QColor(88, 86, 214), close, this));
  bodyLayout_ = new QVBoxLayout;
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyLayout_, 1);
  body_ = skeleton(this);
  bodyLayout_->addWidget(body_);

  auto* actions = new QHBoxLayout;
  actions->addWidget(launcherText(localized("Re-install also updates web and macOS launcher icons if those scaffolds exist."),
                            Theme::captionFont(), Theme::secondaryText(), this));
  actions->addStretch();
  install_ = new QPushButton(this);
  install_->setObjectName(QStringLiteral("launcher-icons-install"));
  Theme::styleButton(install_, Theme::ButtonKind::primary);
  connect(install_, &QPushButton::clicked, this, [this] { reinstall(); });
  actions->addWidget(install_);
  column->addLayout(actions);
  showState();
  load();
}

void LauncherIconsModal::load() {
  OffGuiRunner::shared().run<LauncherIcons::State>(
      this, "state",
      [root = fs::path(app_.path), platform = platform_](std::stop_token) { return LauncherIcons::state(root, platform); },
      [this](LauncherIcons::State state) {
        state_ = std::move(state);
        showState();
      });
}

void LauncherIconsModal::reinstall() {
  if (!installEnabled(state_, installing_)) return;
  installing_ = true;
  showState();
  struct Result {
    std::optional<LauncherIcons::InstallResult> installed;
    std::string failure;
  };
  auto work = [services = services_, appId = app_.id, root = fs::path(app_.path), platform = platform_](std::stop_token) {
    Result result;
    try {
      AssetsTabModel::refuseUnderDeployLock(*services, appId);
      result.installed = services->projectLanes->run(appId, ProjectLanes::Lane::tree(), installLaneTimeout,
                                                     [&] { return LauncherIcons::install(root, platform); });
    } catch (const std::exception& error) {
      result.failure = error.what();
    }
    return result;
  };
  // The install outlives the sheet; its toast is shown either way.
  QPointer<LauncherIconsModal> self(this);
  OffGuiRunner::shared().run<Result>(
      QCoreApplication::instance(), "launcher-install-" + app_.id, std::move(work),
      [self, services = services_](Result result) {
        if (result.installed) {
          if (services->toasts) {
            services->toasts->show(ToastTone::ok, localized("Launcher icons re-installed"),
                                   fileCountLabel(result.installed->installed) + localized(" written from current source"));
          }
        } else if (services->toasts) {
          services->toasts->show(ToastTone::err, localized("Install failed"), result.failure);
        }
        if (!self) return;
        self->installing_ = false;
        self->showState();
        if (result.installed) self->load();
      });
}

void LauncherIconsModal::showState() {
  install_->setText(QString::fromStdString(installing_ ? localized("Installing…") : localized("Re-install from source")));
  install_->setEnabled(installEnabled(state_, installing_));
  install_->setToolTip(plainToolTip(installHelp(state_)));
  if (!state_) return;
  if (body_) body_->deleteLater();
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("launcher-icons-content"));
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const Summary line = summary(*state_);
  QFont summaryFont = Theme::calloutFont();
  if (line.look != SummaryLook::secondary) summaryFont.setWeight(QFont::Medium);
  auto* summaryLabel = launcherText(line.text, summaryFont, lookColour(line.look), body_);
  summaryLabel->setObjectName(QStringLiteral("launcher-icons-summary"));
  column->addWidget(summaryLabel);

  auto* sourcePanel = new TintedPanel(std::nullopt, 8, body_);
  sourcePanel->setObjectName(QStringLiteral("launcher-icons-source"));
  auto* sourceRow = new QHBoxLayout;
  sourceRow->setSpacing(12);
  if (!state_->source) {
    sourceRow->addWidget(launcherText(localized("(no source 1024 yet — upload one to enable this view)"), Theme::calloutFont(),
                                Theme::secondaryText(), sourcePanel));
  } else {
    sourceRow->addWidget(thumbnailView(state_->source->thumbB64, 48, sourcePanel));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont mono = Theme::fixedPitchFont();
    texts->addWidget(launcherText(state_->source->path, mono, palette().color(QPalette::WindowText), sourcePanel));
    mono = monospacedLike(Theme::captionFont());
    auto* digest = launcherText(digestText(state_->source->sha256), mono, Theme::tertiaryText(), sourcePanel);
    digest->setObjectName(QStringLiteral("launcher-icons-digest"));
    texts->addWidget(digest);
    sourceRow->addLayout(texts);
  }
  sourceRow->addStretch();
  sourcePanel->content()->addLayout(sourceRow);
  column->addWidget(sourcePanel);

  if (!state_->entries.empty()) {
    auto* scroll = new QScrollArea(body_);
    scroll->setObjectName(QStringLiteral("launcher-icons-entries"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* blocks = new QVBoxLayout(list);
    blocks->setSpacing(10);
    const QFont small = monospacedLike(Theme::captionFont(), 1);
    for (const auto& [group, entries] : groups(state_->entries)) {
      auto* heading = launcherText(group, Theme::rowTitleFont(), palette().color(QPalette::WindowText), list);
      heading->setObjectName(QString::fromStdString("launcher-icons-group-" + group));
      blocks->addWidget(heading);
      auto* gridBox = new QWidget(list);
      auto* grid = new AdaptiveColumns(128, 4, 6, gridBox);
      for (const auto& entry : entries) {
        auto* cell = new QWidget(gridBox);
        cell->setObjectName(QString::fromStdString("launcher-icon-" + entry.name));
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(6);
        row->addWidget(thumbnailView(entry.thumbB64, 32, cell));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(launcherText(entry.name, small, palette().color(QPalette::WindowText), cell));
        texts->addWidget(launcherText(std::to_string(entry.dim) + "\u00D7" + std::to_string(entry.dim), Theme::captionFont(),
                                Theme::tertiaryText(), cell));
        row->addLayout(texts);
        row->addStretch();
        QFont markFont = Theme::captionFont();
        markFont.setWeight(QFont::DemiBold);
        auto* mark = launcherText(statusMark(entry.status), markFont, statusColour(entry.status), cell);
        mark->setObjectName(QStringLiteral("launcher-icon-status"));
        row->addWidget(mark);
        grid->addWidget(cell);
      }
      blocks->addWidget(gridBox);
    }
    blocks->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
  } else {
    column->addStretch();
  }
  bodyLayout_->addWidget(body_);
}

}  // namespace tw
