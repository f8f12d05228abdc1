#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTile.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/Motion.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

PortfolioTile::PortfolioTile(const char* icon, QColor tint, const std::string& title,
                             std::shared_ptr<NavigationModel> navigation, QWidget* parent)
    : QFrame(parent), navigation_(std::move(navigation)) {
  setAttribute(Qt::WA_Hover);
  setAccessibleName(TileLook::qs(title));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 12, 12, 12);
  column_->setSpacing(10);
  header_ = new QHBoxLayout();
  header_->setSpacing(8);
  header_->addWidget(new IconBadge(icon, tint, 24, this));
  title_ = TileLook::elidedLabel(title, Theme::cardTitleFont(), TileTone::primary, this);
  title_->setObjectName(QStringLiteral("tile-title"));
  header_->addWidget(title_, 1);
  header_->addSpacing(4);
  column_->addLayout(header_);
  content_ = new QWidget(this);
  column_->addWidget(content_, 1);
  if (navigation_) {
    routeObserver_ = navigation_->addObserver([this](NavigationModel::Field field) {
      if (field == NavigationModel::Field::route) followRoute();
    });
  }
  followRoute();
}

PortfolioTile::~PortfolioTile() {
  if (navigation_ && routeObserver_) navigation_->removeObserver(routeObserver_);
}

bool PortfolioTile::onPortfolio() const {
  return !navigation_ || navigation_->route().kind == NavigationModel::Route::Kind::portfolio;
}

void PortfolioTile::followRoute() {
  setFocusPolicy(interactive_ && onPortfolio() ? Qt::StrongFocus : Qt::NoFocus);
}

void PortfolioTile::setInteractive(bool interactive) {
  if (interactive_ == interactive) return;
  interactive_ = interactive;
  setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleDescription(interactive ? QStringLiteral("button") : QString());
  followRoute();
  update();
}

void PortfolioTile::setTrailing(QWidget* trailing) {
  if (trailing_) trailing_->deleteLater();
  trailing_ = trailing;
  if (trailing) header_->addWidget(trailing, 0, Qt::AlignVCenter);
}

void PortfolioTile::setContent(QWidget* content) {
  if (content_ == content) return;
  delete column_->replaceWidget(content_, content);
  // Out of the tree at once, so that nothing finds the old body before it is deleted.
  content_->hide();
  content_->setParent(nullptr);
  content_->deleteLater();
  content_ = content;
  content_->show();
}

void PortfolioTile::activate() {
  if (interactive_ && onActivate_) onActivate_();
}

void PortfolioTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, 12, 12);
  painter.fillPath(path, Theme::cardFill());
  if (interactive_ && hovered_) {
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(Motion::hoverFillOpacity);
    painter.fillPath(path, fill);
  }
  painter.setPen(QPen(Theme::hairline(), 1));
  painter.drawPath(path);
}

void PortfolioTile::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PortfolioTile::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) activate();
}

void PortfolioTile::keyPressEvent(QKeyEvent* event) {
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (returnKey && interactive_ && onPortfolio()) {
    activate();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

void PortfolioTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QFrame::enterEvent(event);
}

void PortfolioTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QFrame::leaveEvent(event);
}

}  // namespace tw
