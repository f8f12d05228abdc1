#include "Tidewell/Window/Screens/Settings/PortfolioRootsSection.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/PortfolioFolderPicker.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/Settings/PortfolioRootsText.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

// The root's current record and its project count from the last scan.
struct RootState {
  std::optional<TWConfig::PortfolioRoot> root;
  std::optional<long long> count;
  bool removable = false;
};

RootState rootState(AppServices& services, const std::string& rootId) {
  RootState state;
  const auto config = services.config();
  if (!config) return state;
  state.removable = config->portfolioRoots.size() > 1;
  for (const auto& root : config->portfolioRoots)
    if (root.rootId() == rootId) state.root = root;
  if (const auto scan = services.scan()) {
    long long count = 0;
    for (const auto& app : scan->apps)
      if (app.rootId && *app.rootId == rootId) ++count;
    state.count = count;
  }
  return state;
}

}  // namespace

PortfolioRootsSection::PortfolioRootsSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("settings-section-roots");
  choose_ = [this]() -> std::optional<std::string> {
    const auto folder = PortfolioFolderPicker::chooseWithWindow(
        this, localized("Choose a folder that contains your Flutter apps"));
    if (!folder) return std::nullopt;
    return folder->string();
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Portfolio Roots"),
      settingsText("Folders the dashboard scans for Flutter projects. Add or remove without a restart — the watcher "
                   "and scanner swap automatically."),
      this);
  layout->addWidget(card);
  auto* add = new QPushButton(symbolIcon("plus"), settingsText("Add folder…"), card);
  add->setObjectName("settings-add-root");
  card->addRow(add);

  rows_ = new QWidget;
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(12);
  card->addRow(rows_);

  connect(add, &QPushButton::clicked, this, [this] {
    const auto folder = choose_();
    if (!folder) return;
    QTimer::singleShot(0, this, [services = context_.services, path = *folder] { services->addPortfolioRoot(path); });
  });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::config) ||
          property == static_cast<int>(AppServices::Property::scan))
        refresh();
    });
  }
  refresh();
}

void PortfolioRootsSection::refresh() {
  const auto config = context_.services->config();
  std::vector<std::string> ids;
  if (config)
    for (const auto& root : config->portfolioRoots) ids.push_back(root.rootId());
  // Rows are kept by root id, so an edit in progress survives another root's change.
  for (auto it = rowById_.begin(); it != rowById_.end();) {
    if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
      delete it->second;
      it = rowById_.erase(it);
    } else {
      ++it;
    }
  }
  while (auto* item = rowsLayout_->takeAt(0)) {
    if (item->widget() && item->widget()->objectName() == "settings-roots-empty") delete item->widget();
    delete item;
  }
  if (ids.empty()) {
    auto* none = new PlainLabel(settingsText("No portfolio folder configured yet."), rows_);
    none->setObjectName("settings-roots-empty");
    none->setForegroundRole(QPalette::PlaceholderText);
    rowsLayout_->addWidget(none);
  }
  for (const auto& id : ids) {
    auto found = rowById_.find(id);
    if (found == rowById_.end()) found = rowById_.emplace(id, makeRow(id)).first;
    rowsLayout_->addWidget(found->second);
  }
}

QWidget* PortfolioRootsSection::makeRow(const std::string& rootId) {
  const std::string slug = AXID::slug(rootId);
  auto* row = new QWidget(rows_);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* icon = new QLabel(row);
  icon->setPixmap(symbolIcon("folder.fill").pixmap(28, 28));
  line->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* label = new QLineEdit(row);
  label->setObjectName(QString::fromStdString("settings-root-label-" + slug));
  label->setPlaceholderText(settingsText("Label"));
  label->setToolTip(plainToolTip(settingsText("Click to rename this folder's label")));
  label->setFrame(false);
  texts->addWidget(label);
  auto* path = new PlainLabel(row);
  path->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(path);
  line->addLayout(texts, 1);
  auto* counting = makeSkeletonPill(70, 18, row);
  applySkeletonLook(counting, settingsText("Counting projects"));
  line->addWidget(counting);
  auto* count = new StatusBadge({}, Theme::Tone::neutral, std::nullopt, row);
  count->setObjectName(QString::fromStdString("settings-root-count-" + slug));
  line->addWidget(count);
  auto* remove = new QPushButton(symbolIcon("xmark"), QString(), row);
  remove->setFlat(true);
  remove->setAccessibleName(settingsText("Remove"));
  remove->setObjectName(QString::fromStdString("settings-root-remove-" + slug));
  line->addWidget(remove);

  auto services = context_.services;
  auto storedLabel = std::make_shared<std::string>();
  auto update = [services, rootId, label, path, counting, count, remove, storedLabel] {
    const RootState state = rootState(*services, rootId);
    if (!state.root) return;
    if (state.root->label != *storedLabel) {
      *storedLabel = state.root->label;
      label->setText(QString::fromStdString(*storedLabel));
    }
    const QString canonical = QString::fromStdString(TWConfig::canonicalPath(state.root->path));
    path->setText(path->fontMetrics().elidedText(canonical, Qt::ElideMiddle, 420));
    path->setToolTip(plainToolTip(canonical));
    counting->setVisible(!state.count);
    count->setVisible(state.count.has_value());
    if (state.count) count->setContent(QString::fromStdString(PortfolioRootsText::projectCount(*state.count)),
                                       Theme::Tone::neutral);
    remove->setEnabled(state.removable);
    remove->setToolTip(plainToolTip(state.removable ? settingsText("Remove this folder")
                                                    : settingsText("Add another folder before removing this one")));
  };
  update();
  // The row re-reads its root and count whenever the configuration or the scan changes.
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, row, [update](int property) {
      if (property == static_cast<int>(AppServices::Property::config) ||
          property == static_cast<int>(AppServices::Property::scan))
        update();
    });
  }

  auto commit = [services, rootId, label, storedLabel] {
    const auto toSave = PortfolioRootsText::labelToSave(label->text().toStdString(), *storedLabel);
    if (!toSave) {
      label->setText(QString::fromStdString(*storedLabel));
      return;
    }
    QTimer::singleShot(0, label, [services, rootId, text = *toSave] { services->renamePortfolioRoot(rootId, text); });
  };
  connect(label, &QLineEdit::editingFinished, row, commit);
  connect(remove, &QPushButton::clicked, row, [this, services, rootId] {
    const RootState state = rootState(*services, rootId);
    if (!state.root) return;
    QMessageBox box(this);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(PortfolioRootsText::removalTitle(state.root->label, state.count)));
    auto* confirm = box.addButton(settingsText("Remove"), QMessageBox::DestructiveRole);
    confirm->setObjectName("settings-root-remove-confirm");
    box.addButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != confirm) return;
    QTimer::singleShot(0, this, [services, rootId] { services->removePortfolioRoot(rootId); });
  });
  return row;
}

}  // namespace tw
