#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleScrollWatcher.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleTextBuffer.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleTextView.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Motion.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

QString consoleText(const char* english) { return QString::fromStdString(localized(english)); }

}  // namespace

// The rounded edge over everything: the corners outside it in the surrounding colour, then a
// hairline of the primary colour at 15 % along its inside.
class JobConsoleView::Border final : public QWidget {
 public:
  explicit Border(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath rounded;
    rounded.addRoundedRect(bounds, cornerRadius, cornerRadius);
    QPainterPath outside;
    outside.addRect(bounds);
    painter.fillPath(outside.subtracted(rounded), parentWidget()->palette().color(QPalette::Window));
    QColor edge = parentWidget()->palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15f);
    QPen pen(edge, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
  }
};

JobConsoleView::JobConsoleView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("job-console"));
  text_ = new ConsoleTextView(this);
  watcher_ = new ConsoleScrollWatcher(text_, atBottomBinding());

  skeleton_ = new SkeletonCanvas(consoleText("Loading log"), [](double width) {
    return SkeletonShapes::codeLines(SkeletonShapes::CodeLines{12, false, 15}, width);
  }, true, this);
  QPalette dark = skeleton_->palette();
  dark.setColor(QPalette::Window, ConsoleTextView::background());
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  skeleton_->setPalette(dark);
  skeleton_->hide();

  hint_ = new PlainLabel(this);
  hint_->setObjectName(QStringLiteral("console-empty-hint"));
  hint_->setFont(Theme::calloutFont());
  QPalette grey = hint_->palette();
  grey.setColor(QPalette::WindowText, QColor::fromRgbF(0.45f, 0.45f, 0.45f));
  hint_->setPalette(grey);
  hint_->setWordWrap(true);
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint_->hide();

  jump_ = new QPushButton(consoleText("↓ jump to live"), this);
  jump_->setObjectName(QStringLiteral("run-jump-to-live"));
  jump_->setFlat(true);
  jump_->setCursor(Qt::PointingHandCursor);
  jump_->setFont(Theme::calloutFont());
  jump_->setStyleSheet(QStringLiteral(
      "QPushButton#run-jump-to-live { color: rgb(235,235,235); background: rgba(60,62,66,210);"
      " border: 1px solid rgba(255,255,255,30); border-radius: 11px; padding: 4px 12px; }"
      "QPushButton#run-jump-to-live:hover { background: rgba(78,80,86,225); }"));
  jump_->setGraphicsEffect(new QGraphicsOpacityEffect(jump_));
  jump_->hide();
  connect(jump_, &QPushButton::clicked, this, [this] { jumpToLive(); });

  border_ = new Border(this);
  updatePlaceholders();
}

JobConsoleView::~JobConsoleView() = default;

ConsoleScrollWatcher::Binding JobConsoleView::atBottomBinding() {
  return {[this] { return atBottom_; }, [this](bool value) { setAtBottom(value); }};
}

ConsoleTextBuffer* JobConsoleView::buffer() const { return watcher_->buffer(); }

void JobConsoleView::setLines(const std::vector<ConsoleLine>& lines) {
  syncText(lines);
  if (hasLines_ != !lines.empty()) {
    hasLines_ = !lines.empty();
    updatePlaceholders();
  }
}

void JobConsoleView::setEmptyHint(const QString& hint) {
  emptyHint_ = hint;
  updatePlaceholders();
}

void JobConsoleView::setLoading(bool loading) {
  loading_ = loading;
  updatePlaceholders();
}

void JobConsoleView::setHighlightWindow(const std::optional<ConsoleTimeWindow>& window) {
  highlightWindow_ = window;
  watcher_->update(nullptr, highlightWindow_, jumpToken_, atBottomBinding());
}

void JobConsoleView::jumpToLive() {
  ++jumpToken_;
  setAtBottom(true);
  watcher_->update(nullptr, highlightWindow_, jumpToken_, atBottomBinding());
}

void JobConsoleView::syncText(const std::vector<ConsoleLine>& lines) {
  watcher_->update(&lines, highlightWindow_, jumpToken_, atBottomBinding());
}

void JobConsoleView::setAtBottom(bool atBottom) {
  if (atBottom == atBottom_) return;
  atBottom_ = atBottom;
  showJumpButton(!atBottom_);
}

// Fades (0.12 s, ease-out) in and out; nothing moves, so Reduce Motion keeps the same fade.
void JobConsoleView::showJumpButton(bool shown) {
  auto* effect = static_cast<QGraphicsOpacityEffect*>(jump_->graphicsEffect());
  if (jumpFade_) jumpFade_->stop();
  const auto animation = Motion::effective(Motion::quick, ControlEnvironment::reduceMotion(this), false);
  if (!animation || !isVisible()) {
    effect->setOpacity(1);
    jump_->setVisible(shown);
    return;
  }
  if (shown && jump_->isHidden()) {
    effect->setOpacity(0);
    placeOverlays();
    jump_->show();
  }
  jumpFade_ = new QPropertyAnimation(effect, "opacity", jump_);
  jumpFade_->setDuration(static_cast<int>(animation->duration * 1000));
  jumpFade_->setEasingCurve(QEasingCurve::OutCubic);
  jumpFade_->setEndValue(shown ? 1.0 : 0.0);
  if (!shown) connect(jumpFade_, &QPropertyAnimation::finished, jump_, &QWidget::hide);
  jumpFade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void JobConsoleView::updatePlaceholders() {
  const bool skeleton = !hasLines_ && loading_;
  const bool hint = !hasLines_ && !loading_ && !emptyHint_.isEmpty();
  hint_->setText(emptyHint_);
  skeleton_->setVisible(skeleton);
  hint_->setVisible(hint);
  placeOverlays();
}

void JobConsoleView::placeOverlays() {
  const QRect inner = rect().adjusted(overlayInset, overlayInset, -overlayInset, -overlayInset);
  text_->setGeometry(rect());
  if (skeleton_->isVisibleTo(this)) {
    const int height = std::min(inner.height(), skeleton_->heightForWidth(inner.width()));
    skeleton_->setGeometry(inner.x(), inner.y(), inner.width(), std::max(0, height));
    skeleton_->raise();
  }
  if (hint_->isVisibleTo(this)) {
    hint_->setGeometry(inner.x(), inner.y(), inner.width(), std::min(inner.height(), hint_->heightForWidth(inner.width())));
    hint_->raise();
  }
  const QSize button = jump_->sizeHint();
  jump_->setGeometry(inner.right() + 1 - button.width(), inner.bottom() + 1 - button.height(), button.width(), button.height());
  jump_->raise();
  border_->setGeometry(rect());
  border_->raise();
}

void JobConsoleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

}  // namespace tw
