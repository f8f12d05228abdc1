#include "Tidewell/Window/Screens/Portfolio/AppCardDelegate.hpp"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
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

constexpr int cardPadding = 14;
constexpr int cardIconSide = 42;

QFont cardTitleFontOf() {
  QFont font = Theme::sectionTitleFont();
  font.setWeight(QFont::DemiBold);
  return font;
}

bool cardHasPlatform(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

struct CardRects {
  QRect card;
  QRect icon;
  QRect name;
  QRect version;
  QRect facts;
  QRect health;
  QRect git;
};

CardRects layoutCardRects(const QRect& cell, const AppSummary& app, const std::optional<std::string>& version) {
  CardRects rects;
  rects.card = cell;
  const QRect inner = cell.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
  rects.icon = QRect(inner.topLeft(), QSize(cardIconSide, cardIconSide));
  const int textLeft = rects.icon.right() + 13;
  const QFontMetrics titleMetrics(cardTitleFontOf());
  const QFontMetrics versionMetrics(Theme::calloutFont());
  const int versionWidth = version ? versionMetrics.horizontalAdvance(QString::fromStdString(*version)) + 1 : 0;
  const int available = inner.right() - textLeft;
  const int nameWidth = std::min(titleMetrics.horizontalAdvance(QString::fromStdString(app.name)) + 1,
                                 std::max(40, available - (version ? versionWidth + 8 : 0)));
  rects.name = QRect(textLeft, inner.top() + 1, nameWidth, titleMetrics.height());
  if (version) {
    rects.version = QRect(rects.name.right() + 9, rects.name.top(), std::min(versionWidth, inner.right() - rects.name.right() - 9),
                          titleMetrics.height());
  }
  rects.facts = QRect(textLeft, rects.name.bottom() + 5, available, 18);
  rects.health = QRect(inner.left(), rects.icon.bottom() + 13, inner.width(), 102);
  rects.git = QRect(inner.left(), rects.health.bottom() + 13, inner.width(), 16);
  return rects;
}

void paintCardHealthBox(QPainter& painter, const QRect& box, const std::string& label, bool present,
                    const PlatformHealth& health, const std::string& track, AppCardText::Tone tone) {
  painter.save();
  painter.setOpacity(present ? 1.0 : 0.7);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Theme::isDarkAppearance() ? QColor(Qt::white) : QColor(Qt::black);
  fill.setAlphaF(present ? 0.045f : 0.02f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 8, 8);
  const QRect inner = box.adjusted(10, 9, -10, -9);
  const bool ios = label == "iOS";
  const QColor accent = !present ? Theme::secondaryText() : ios ? QColor(0x5a, 0x8d, 0xee) : QColor(0x3d, 0xb8, 0x6f);
  const QPixmap glyph = Theme::tintedSymbol(ios ? "apple.logo" : "play.fill", accent, 12);
  painter.drawPixmap(inner.left(), inner.top() + 3, glyph);
  QFont labelFont = Theme::calloutFont();
  labelFont.setWeight(QFont::DemiBold);
  painter.setFont(labelFont);
  painter.setPen(present ? QColor(Theme::isDarkAppearance() ? QColor(235, 235, 235) : QColor(28, 28, 30))
                         : Theme::secondaryText());
  painter.drawText(QRect(inner.left() + 18, inner.top(), inner.width() / 2, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(label));
  if (present) {
    const int pillWidth = PortfolioPaint::trackPillWidth(track);
    PortfolioPaint::trackPill(painter, QPoint(inner.right() - pillWidth, inner.top()), track, tone);
    const auto checks = AppCardText::healthBoxChecks(health, label);
    const int columnWidth = (inner.width() - 8) / 2;
    for (std::size_t item = 0; item < checks.size(); ++item) {
      const int column = static_cast<int>(item % 2);
      const int row = static_cast<int>(item / 2);
      PortfolioPaint::check(painter, QPoint(inner.left() + column * (columnWidth + 8), inner.top() + 26 + row * 21), 16,
                            QString::fromStdString(checks[item].label), checks[item].ok, Theme::calloutFont());
    }
  } else {
    QFont italic = Theme::captionFont();
    italic.setItalic(true);
    painter.setFont(italic);
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), 18), Qt::AlignVCenter | Qt::AlignRight,
                     QString::fromStdString(localized("not set up")));
  }
  painter.restore();
}

}  // namespace

AppCardDelegate::AppCardDelegate(const PortfolioAppsModel* model, PortfolioGlances* glances, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), glances_(glances) {}

int AppCardDelegate::cardWidthFor(int viewportWidth, int insets) {
  const int available = std::max(minimumWidth, viewportWidth - insets);
  const int columns = std::max(1, available / (minimumWidth + spacing));
  // Each grid cell holds a card and the spacing after it; the list keeps one spacing spare.
  return (available - spacing * (columns + 1)) / columns;
}

QSize AppCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {cardWidth_, cardHeight};
}

void AppCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const AppSummary& app = model_->app(index.row());
  const StoreTargets targets = model_->targets(index.row());
  const auto version = AppCardText::versionText(app, targets);
  const QRect cell(option.rect.topLeft(), QSize(std::min(option.rect.width(), cardWidth_), cardHeight));
  const CardRects rects = layoutCardRects(cell, app, version);
  const QColor primary = Theme::isDarkAppearance() ? QColor(235, 235, 235) : QColor(28, 28, 30);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const bool hovered = option.state & QStyle::State_MouseOver;
  painter->setBrush(Theme::cardFill());
  painter->setPen(QPen(hovered ? Theme::controlBorder() : Theme::hairline(), 1));
  painter->drawRoundedRect(QRectF(rects.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

  PortfolioPaint::icon(*painter, rects.icon, 10, app, glances_->icon(app, cardIconSide * 2));

  painter->setFont(cardTitleFontOf());
  painter->setPen(primary);
  const QFontMetrics titleMetrics(cardTitleFontOf());
  painter->drawText(rects.name, Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(QString::fromStdString(app.name), Qt::ElideRight, rects.name.width()));
  if (version) {
    painter->setFont(Theme::calloutFont());
    painter->setPen(Theme::secondaryText());
    painter->drawText(rects.version, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(Theme::calloutFont())
                          .elidedText(QString::fromStdString(*version), Qt::ElideRight, rects.version.width()));
  }
  PortfolioPaint::check(*painter, rects.facts.topLeft(), rects.facts.height(),
                        QString::fromStdString(localized("Privacy policy")), app.health.privacy, Theme::calloutFont());
  PortfolioPaint::platformBadges(*painter, rects.facts.right(), rects.facts.top(),
                                 AppCardText::allowedPlatforms(app, targets));

  const bool android = storeTargetsInclude(targets, Platform::android);
  const bool ios = storeTargetsInclude(targets, Platform::ios);
  const int boxes = (android ? 1 : 0) + (ios ? 1 : 0);
  const int boxWidth = boxes == 2 ? (rects.health.width() - 8) / 2 : rects.health.width();
  QRect box(rects.health.topLeft(), QSize(boxWidth, rects.health.height()));
  if (android) {
    paintCardHealthBox(*painter, box, "Android", cardHasPlatform(app, Platform::android), app.health.android,
                   std::string(toString(app.track)), AppCardText::playTrackTone(std::string(toString(app.track))));
    box.translate(boxWidth + 8, 0);
  }
  if (ios) {
    paintCardHealthBox(*painter, box, "iOS", cardHasPlatform(app, Platform::ios), app.health.ios, std::string(toString(app.iosTrack)),
                   AppCardText::appStoreTrackTone(std::string(toString(app.iosTrack))));
  }

  painter->drawPixmap(rects.git.left(), rects.git.top() + 2, Theme::tintedSymbol("arrow.triangle.branch", Theme::secondaryText(), 12));
  GitStatusGlance::paint(*painter, rects.git.adjusted(18, 0, 0, 0), glances_->git(app), true);
  painter->restore();
}

bool AppCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  if (!index.isValid()) return false;
  const AppSummary& app = model_->app(index.row());
  const auto version = AppCardText::versionText(app, model_->targets(index.row()));
  const CardRects rects = layoutCardRects(QRect(option.rect.topLeft(), QSize(cardWidth_, cardHeight)), app, version);
  QString tip;
  if (rects.name.contains(event->pos())) tip = plainToolTip(AppCardText::nameToolTip(app));
  if (version && rects.version.contains(event->pos())) tip = plainToolTip(localized("version (build)"));
  if (rects.git.contains(event->pos())) {
    if (const auto status = glances_->git(app)) {
      tip = plainToolTip(GitStatusTexts::glanceHelp(*status, std::chrono::system_clock::now()));
    }
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), tip, view);
  return true;
}

}  // namespace tw
