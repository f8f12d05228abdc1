#include "Tidewell/Window/Screens/Portfolio/AppTableDelegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QToolTip>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusTexts.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusViews.hpp"
#include "Tidewell/Window/Screens/Portfolio/AppCardText.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioAppsModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioPaint.hpp"

namespace tw {

namespace {

using Column = PortfolioAppsModel::Column;

bool rowHasPlatform(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

enum class RowCellKind { notShipped, strip, notSetUp };

RowCellKind rowPlatformCell(const AppSummary& app, StoreTargets targets, Platform platform) {
  if (!storeTargetsInclude(targets, platform)) return RowCellKind::notShipped;
  return rowHasPlatform(app, platform) ? RowCellKind::strip : RowCellKind::notSetUp;
}

QModelIndex rowSourceIndex(const QModelIndex& index) {
  if (const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model())) return proxy->mapToSource(index);
  return index;
}

QFont rowVersionFont() {
  QFont font = Theme::captionFont();
  font.setFamily(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  return font;
}

QColor rowPrimary() { return Theme::isDarkAppearance() ? QColor(235, 235, 235) : QColor(28, 28, 30); }

// The check labels of a strip with their left edges, after the pill.
std::vector<std::pair<int, AppCardText::Check>> rowStripLayout(const PlatformHealth& health, const std::string& platform,
                                                            const std::string& track) {
  std::vector<std::pair<int, AppCardText::Check>> placed;
  int x = 6 + PortfolioPaint::trackPillWidth(track) + 8;
  const QFontMetrics metrics(Theme::captionFont());
  for (const auto& item : AppCardText::tableStripChecks(health, platform)) {
    placed.emplace_back(x, item);
    x += 16 + metrics.horizontalAdvance(QString::fromStdString(item.label)) + 1 + 8;
  }
  return placed;
}

std::string rowTrackOf(const AppSummary& app, Platform platform) {
  return std::string(platform == Platform::android ? toString(app.track) : toString(app.iosTrack));
}

}  // namespace

AppTableDelegate::AppTableDelegate(const PortfolioAppsModel* model, PortfolioGlances* glances, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), glances_(glances) {}

QSize AppTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

void AppTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& proxied) const {
  QStyleOptionViewItem base = option;
  initStyleOption(&base, proxied);
  QStyle* style = base.widget ? base.widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, base.widget);  // selection and hover

  const QModelIndex index = rowSourceIndex(proxied);
  const AppSummary& app = model_->app(index.row());
  const StoreTargets targets = model_->targets(index.row());
  const QRect cell = option.rect;
  painter->save();
  painter->setClipRect(cell);
  switch (index.column()) {
    case Column::appColumn: {
      const QRect iconRect(cell.left() + 6, cell.center().y() - 6, 14, 14);
      PortfolioPaint::icon(*painter, iconRect, 2, app, glances_->icon(app, 28));
      int x = iconRect.right() + 9;
      const QFontMetrics metrics(option.font);
      const int versionWidth =
          app.versionLocal.empty() ? 0 : QFontMetrics(rowVersionFont()).horizontalAdvance(QString::fromStdString(app.versionLocal)) + 1;
      const int nameWidth = std::max(20, std::min(metrics.horizontalAdvance(QString::fromStdString(app.name)) + 1,
                                                  cell.right() - x - (versionWidth ? versionWidth + 8 : 0)));
      painter->setFont(option.font);
      painter->setPen(rowPrimary());
      painter->drawText(QRect(x, cell.top(), nameWidth, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        metrics.elidedText(QString::fromStdString(app.name), Qt::ElideRight, nameWidth));
      if (versionWidth) {
        x += nameWidth + 8;
        painter->setFont(rowVersionFont());
        painter->setPen(Theme::secondaryText());
        painter->drawText(QRect(x, cell.top(), cell.right() - x, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          QString::fromStdString(app.versionLocal));
      }
      break;
    }
    case Column::privacyColumn:
      PortfolioPaint::check(*painter, QPoint(cell.left() + 6, cell.top()), cell.height(), QStringLiteral("pp"),
                            app.health.privacy, Theme::captionFont());
      break;
    case Column::androidColumn:
    case Column::iosColumn: {
      const Platform platform = index.column() == Column::androidColumn ? Platform::android : Platform::ios;
      const RowCellKind kind = rowPlatformCell(app, targets, platform);
      if (kind == RowCellKind::strip) {
        const std::string track = rowTrackOf(app, platform);
        const auto tone = platform == Platform::android ? AppCardText::playTrackTone(track) : AppCardText::appStoreTrackTone(track);
        const int pillHeight = QFontMetrics(Theme::captionFont()).height() + 4;
        PortfolioPaint::trackPill(*painter, QPoint(cell.left() + 6, cell.center().y() - pillHeight / 2), track, tone);
        const PlatformHealth& health = platform == Platform::android ? app.health.android : app.health.ios;
        for (const auto& [x, item] : rowStripLayout(health, platform == Platform::android ? "Android" : "iOS", track)) {
          PortfolioPaint::check(*painter, QPoint(cell.left() + x, cell.top()), cell.height(),
                                QString::fromStdString(item.label), item.ok, Theme::captionFont());
        }
      } else {
        QFont font = Theme::captionFont();
        font.setItalic(kind == RowCellKind::notSetUp);
        painter->setFont(font);
        painter->setPen(Theme::tertiaryText());
        painter->drawText(cell.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          kind == RowCellKind::notSetUp ? QString::fromStdString(localized("not set up")) : QStringLiteral("—"));
      }
      break;
    }
    case Column::localesColumn:
      painter->setFont(option.font);
      painter->setPen(Theme::secondaryText());
      painter->drawText(cell.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
      break;
    case Column::gitColumn: GitStatusGlance::paint(*painter, cell.adjusted(6, 0, -6, 0), glances_->git(app), false); break;
    default: break;
  }
  painter->restore();
}

std::string AppTableDelegate::toolTipAt(const QModelIndex& proxied, int x) const {
  const QModelIndex index = rowSourceIndex(proxied);
  const AppSummary& app = model_->app(index.row());
  switch (index.column()) {
    case Column::appColumn: {
      const int nameRight = 29 + QFontMetrics(QFont()).horizontalAdvance(QString::fromStdString(app.name));
      if (!app.versionLocal.empty() && x > nameRight + 4) return localized("pubspec version");
      return AppCardText::nameToolTip(app);
    }
    case Column::privacyColumn: return localized("Privacy policy URL (shared by both stores)");
    case Column::gitColumn: {
      const auto status = glances_->git(app);
      return status ? GitStatusTexts::glanceHelp(*status, std::chrono::system_clock::now()) : std::string();
    }
    case Column::androidColumn:
    case Column::iosColumn: {
      const Platform platform = index.column() == Column::androidColumn ? Platform::android : Platform::ios;
      const std::string store = platform == Platform::android ? "Android" : "iOS";
      const RowCellKind kind = rowPlatformCell(app, model_->targets(index.row()), platform);
      if (kind == RowCellKind::notShipped) {
        return localized("Doesn't ship to ") + store + localized(" — change it in Overview → Project → ships to");
      }
      if (kind == RowCellKind::notSetUp) return {};
      const PlatformHealth& health = platform == Platform::android ? app.health.android : app.health.ios;
      std::string tip;
      for (const auto& [left, item] : rowStripLayout(health, store, rowTrackOf(app, platform))) {
        if (x >= left) tip = item.help;
      }
      return tip;
    }
    default: return {};
  }
}

bool AppTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  if (!index.isValid()) return false;
  const std::string tip = toolTipAt(index, event->pos().x() - option.rect.left());
  if (tip.empty()) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
  return true;
}

}  // namespace tw
