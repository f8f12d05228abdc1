#include "Tidewell/Window/Screens/StoreState/StoreTables.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace StoreColors {
QColor play() { return QColor(0x34, 0xc7, 0x59); }
QColor appStore() { return QColor(0x58, 0x56, 0xd6); }
QColor testFlight() { return QColor(0x00, 0x7a, 0xff); }
QColor reviews() { return QColor(0xff, 0xcc, 0x00); }
QColor screenshots() { return QColor(0xaf, 0x52, 0xde); }
QColor reconcile() { return QColor(0x30, 0xb0, 0xc7); }
}  // namespace StoreColors

namespace {

QString tableText(const std::string& text) { return QString::fromStdString(text); }

QColor lookColour(StoreTableCell::Look look) {
  switch (look) {
    case StoreTableCell::Look::secondary: return Theme::secondaryText();
    case StoreTableCell::Look::tertiary: return Theme::tertiaryText();
    case StoreTableCell::Look::primary: break;
  }
  return QPalette().color(QPalette::WindowText);
}

// Text cells as plain text in their look; badge cells as the kit's capsule, drawn in place.
class StoreTableDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const StoreTableModel*>(index.model());
    const StoreTableCell& cell = model->cell(index.row(), index.column());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect.adjusted(0, 0, -12, 0);
    if (cell.badge) {
      QFont font = option.font;
      font.setPixelSize(11);
      font.setWeight(QFont::DemiBold);
      const QFontMetrics metrics(font);
      const QString text = tableText(cell.text);
      const int width = std::min(area.width(), metrics.horizontalAdvance(text) + 16);
      const QRect capsule(area.left(), area.center().y() - 9, width, 18);
      QPainterPath path;
      path.addRoundedRect(capsule, 8, 8);
      painter->fillPath(path, Theme::badgeFill(*cell.badge));
      painter->setFont(font);
      painter->setPen(Theme::toneColor(*cell.badge));
      painter->drawText(capsule.adjusted(7, 0, -7, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        metrics.elidedText(text, Qt::ElideRight, capsule.width() - 14));
    } else {
      QFont font = cell.monospaced ? Theme::fixedPitchFont() : option.font;
      font.setPixelSize(13);
      painter->setFont(font);
      painter->setPen(lookColour(cell.look));
      painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(tableText(cell.text), Qt::ElideRight, area.width()));
    }
    painter->restore();
  }
};

QWidget* makeCard(QWidget* parent, const std::string& title, const char* icon, QColor tint,
                  const std::optional<std::string>& subtitle, const char* objectName) {
  auto* card = new QFrame(parent);
  card->setObjectName(QString::fromLatin1(objectName));
  auto* layout = new QVBoxLayout(card);
  layout->setSpacing(12);
  layout->addWidget(new CardTitle(title, icon, tint, subtitle, card));
  Theme::applyCardLook(card, 16);
  return card;
}

QWidget* makeSection(QWidget* parent, const char* objectName, const std::string& title, const char* icon, QColor tint,
                     const std::string& subtitle, const std::vector<StoreStateText::Column>& columns,
                     std::vector<std::vector<StoreTableCell>> rows) {
  QWidget* card = makeCard(parent, title, icon, tint, subtitle, objectName);
  auto* view = new StoreTableView(new StoreTableModel(columns, std::move(rows)), card);
  view->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("-table"));
  view->tableModel()->setParent(view);
  card->layout()->addWidget(view);
  return card;
}

StoreTableCell textCell(std::string value, bool monospaced = false, StoreTableCell::Look look = StoreTableCell::Look::primary) {
  StoreTableCell cell;
  cell.text = std::move(value);
  cell.monospaced = monospaced;
  cell.look = look;
  return cell;
}

StoreTableCell badgeCell(std::string value, Theme::Tone tone) {
  StoreTableCell cell;
  cell.text = std::move(value);
  cell.badge = tone;
  return cell;
}

}  // namespace

QFrame* makeStoreDivider(QWidget* parent) {
  auto* divider = new QFrame(parent);
  divider->setFrameShape(QFrame::NoFrame);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(Theme::hairline())));
  return divider;
}

// ---- Model and view ----

StoreTableModel::StoreTableModel(std::vector<StoreStateText::Column> columns,
                                 std::vector<std::vector<StoreTableCell>> rows, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), rows_(std::move(rows)) {}

int StoreTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StoreTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant StoreTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const StoreTableCell& shown = cell(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return tableText(shown.text);
    case badgeToneRole: return shown.badge ? QVariant(static_cast<int>(*shown.badge)) : QVariant();
    case lookRole: return static_cast<int>(shown.look);
    default: return {};
  }
}

QVariant StoreTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return tableText(StoreStateText::capitalizedFirst(columns_[section].title));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::ForegroundRole) return Theme::secondaryText();
  return {};
}

StoreTableView::StoreTableView(StoreTableModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  setModel(model);
  setItemDelegate(new StoreTableDelegate(this));
  setShowGrid(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QTableView { background: transparent; }"
                               " QTableView::item { border-top: 1px solid %1; }"
                               " QHeaderView::section { background: transparent; border: none; padding-left: 0; }")
                    .arg(Theme::cssColor(Theme::hairline())));
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(rowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(rowHeight);
  horizontalHeader()->setFixedHeight(28);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  const auto& columns = model->columns();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    if (columns[i].width) {
      horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
      setColumnWidth(i, *columns[i].width + 12);
    } else {
      horizontalHeader()->setSectionResizeMode(i, QHeaderView::Stretch);
    }
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StoreTableView::sizeHint() const {
  int width = 0;
  for (const auto& column : model_->columns()) width += column.width.value_or(120) + 12;
  return {width, horizontalHeader()->height() + verticalHeader()->length() + 2 * frameWidth() + 4};
}

// ---- Rows ----

std::vector<std::vector<StoreTableCell>> testFlightRows(const std::vector<TestFlightBuild>& builds) {
  using namespace StoreStateText;
  std::vector<std::vector<StoreTableCell>> rows;
  for (const auto& build : builds) {
    rows.push_back({textCell(build.buildNumber.value_or("—"), true),
                    badgeCell(storeStateLabel(build.processingState), processingTone(build.processingState)),
                    textCell(storeDateText(build.uploadedDate)),
                    textCell(storeDateText(build.expirationDate), false, StoreTableCell::Look::secondary)});
  }
  return rows;
}

std::vector<std::vector<StoreTableCell>> versionsRows(const std::vector<AppStoreVersion>& versions) {
  using namespace StoreStateText;
  std::vector<std::vector<StoreTableCell>> rows;
  for (const auto& version : versions) {
    rows.push_back({textCell(version.versionString.value_or("—"), true),
                    badgeCell(storeStateLabel(version.appStoreState), appStoreStateTone(version.appStoreState)),
                    textCell(version.releaseType.value_or("—"), true, StoreTableCell::Look::secondary),
                    textCell(storeDateText(version.createdDate), false, StoreTableCell::Look::secondary)});
  }
  return rows;
}

std::vector<std::vector<StoreTableCell>> tracksRows(const std::vector<TrackInfo>& tracks) {
  using namespace StoreStateText;
  std::vector<std::vector<StoreTableCell>> rows;
  for (const auto& track : orderedTracks(tracks)) {
    const ReleaseInfo* release = track.releases.empty() ? nullptr : &track.releases.front();
    rows.push_back({badgeCell(capitalizedFirst(trackDisplayName(track.track)), trackTone(track.track)),
                    release ? textCell(release->status.value_or("—"))
                            : textCell(localized("no release"), false, StoreTableCell::Look::tertiary),
                    textCell(release ? versionCodesText(release->versionCodes) : "—", true), textCell(rolloutText(release)),
                    textCell(releaseNotesText(release), false, StoreTableCell::Look::secondary)});
  }
  return rows;
}

// ---- Sections ----

QWidget* makeTestFlightSection(const std::vector<TestFlightBuild>& builds, QWidget* parent) {
  return makeSection(parent, "store-state-testflight",
                     localizedFormat("TestFlight · %lld recent", {static_cast<long long>(builds.size())}), "airplane",
                     StoreColors::testFlight(), localized("Uploaded builds, their processing state and when they expire."),
                     StoreStateText::testFlightColumns(), testFlightRows(builds));
}

QWidget* makeVersionsSection(const std::vector<AppStoreVersion>& versions, QWidget* parent) {
  return makeSection(parent, "store-state-versions",
                     localizedFormat("App Store versions · %lld recent", {static_cast<long long>(versions.size())}),
                     "app.badge.fill", StoreColors::appStore(),
                     localized("Each version's review or sale state on the App Store."),
                     StoreStateText::versionsColumns(), versionsRows(versions));
}

QWidget* makeTracksSection(const std::vector<TrackInfo>& tracks, QWidget* parent) {
  return makeSection(parent, "store-state-tracks", localized("Tracks"), "square.stack.3d.up.fill", StoreColors::play(),
                     localized("The newest release on each Play track."), StoreStateText::tracksColumns(),
                     tracksRows(tracks));
}

// ---- Placeholder ----

QWidget* makeStoreTableSkeleton(const char* icon, QColor tint, const std::string& title,
                                const std::vector<StoreStateText::Column>& columns, int rows, QWidget* parent) {
  using StoreStateText::skeletonWidthFractions;
  QWidget* card = makeCard(parent, title, icon, tint, std::nullopt, "store-state-table-skeleton");
  auto* header = new QWidget(card);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 8, 0, 8);
  headerRow->setSpacing(12);
  for (const auto& column : columns) {
    auto* label = new PlainLabel(tableText(StoreStateText::capitalizedFirst(column.title)), header);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (column.width) {
      label->setFixedWidth(*column.width);
      headerRow->addWidget(label);
    } else {
      headerRow->addWidget(label, 1);
    }
  }
  card->layout()->addWidget(header);
  auto* body = new QWidget(card);
  body->setObjectName(QStringLiteral("store-state-skeleton-rows"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  for (int r = 0; r < rows; ++r) {
    bodyLayout->addWidget(makeStoreDivider(body));
    auto* row = new QWidget(body);
    row->setFixedHeight(36);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
      const auto& width = columns[c].width;
      auto* box = new QWidget(row);
      auto* boxLayout = new QHBoxLayout(box);
      boxLayout->setContentsMargins(0, 0, 0, 0);
      QWidget* shape = nullptr;
      if (c == 1 && width) {
        shape = makeSkeletonPill(64 + 16 * (r % 2), 18, box);
      } else if (!width) {
        shape = makeSkeletonBar(static_cast<int>(260 * skeletonWidthFractions[(r + 2) % 7]), 9, box);
      } else {
        shape = makeSkeletonBar(static_cast<int>(*width * skeletonWidthFractions[(r + c) % 7]), 9, box);
      }
      shape->setObjectName(QStringLiteral("store-state-skeleton-shape"));
      boxLayout->addWidget(shape);
      boxLayout->addStretch(1);
      if (width) {
        box->setFixedWidth(*width);
        rowLayout->addWidget(box);
      } else {
        rowLayout->addWidget(box, 1);
      }
    }
    bodyLayout->addWidget(row);
  }
  applySkeletonLook(body, QString::fromStdString(localized("Loading ") + title));
  card->layout()->addWidget(body);
  return card;
}

}  // namespace tw
