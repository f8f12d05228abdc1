#include "Tidewell/Window/Kit/Headings.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

namespace {

QLabel* secondaryHeadingText(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(Theme::calloutFont());
  label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  return label;
}

// Title and controls side by side when they fit in the width, else the controls below.
class PanelHeaderLayout final : public QLayout {
 public:
  PanelHeaderLayout(QWidget* parent, QWidget* title, QWidget* controls) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    addWidget(title);
    addWidget(controls);
  }
  ~PanelHeaderLayout() override {
    while (auto* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  QLayoutItem* itemAt(int index) const override { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
  QLayoutItem* takeAt(int index) override { return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr; }
  int count() const override { return static_cast<int>(items_.size()); }
  bool hasHeightForWidth() const override { return true; }

  bool stacked(int width) const { return oneLineWidth() > width; }

  int heightForWidth(int width) const override {
    const QSize title = items_[0]->sizeHint();
    const QSize controls = items_[1]->sizeHint();
    if (stacked(width)) return title.height() + gap + controls.height();
    return std::max(title.height(), controls.height());
  }
  QSize sizeHint() const override { return {oneLineWidth(), heightForWidth(oneLineWidth())}; }
  QSize minimumSize() const override {
    const int width = std::max(items_[0]->minimumSize().width(), items_[1]->sizeHint().width());
    return {width, heightForWidth(width)};
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const QSize title = items_[0]->sizeHint();
    const QSize controls = items_[1]->sizeHint();
    if (stacked(rect.width())) {
      items_[0]->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), title.height())));
      items_[1]->setGeometry(QRect(QPoint(rect.x(), rect.y() + title.height() + gap), controls));
      return;
    }
    const int line = std::max(title.height(), controls.height());
    items_[0]->setGeometry(QRect(rect.x(), rect.y() + (line - title.height()) / 2,
                                 rect.width() - controls.width() - gap, title.height()));
    items_[1]->setGeometry(QRect(QPoint(rect.right() + 1 - controls.width(), rect.y() + (line - controls.height()) / 2),
                                 controls));
  }

 private:
  static constexpr int gap = 8;
  int oneLineWidth() const { return items_[0]->sizeHint().width() + gap + items_[1]->sizeHint().width(); }
  QList<QLayoutItem*> items_;
};

}  // namespace

CardTitle::CardTitle(const std::string& title, const char* systemImage, std::optional<QColor> tint,
                     const std::optional<std::string>& subtitle, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("card-title"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new IconBadge(systemImage, tint.value_or(QApplication::palette().color(QPalette::Highlight)), 28, this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  title_ = new PlainLabel(QString::fromStdString(title), this);
  title_->setObjectName(QStringLiteral("card-title-text"));
  title_->setFont(Theme::cardTitleFont());
  texts->addWidget(title_);
  QString accessible = title_->text();
  if (subtitle) {
    subtitle_ = secondaryHeadingText(*subtitle, this);
    subtitle_->setObjectName(QStringLiteral("card-title-subtitle"));
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines at most; the rest is cut.
    subtitle_->setMaximumHeight(QFontMetrics(subtitle_->font()).lineSpacing() * 2);
    texts->addWidget(subtitle_);
    accessible += QStringLiteral(", ") + subtitle_->text();
  }
  row->addLayout(texts, 1);
  setAccessibleName(accessible);
  setAccessibleDescription(QStringLiteral("heading"));
}

SectionHeading::SectionHeading(const std::string& title, const std::optional<std::string>& subtitle,
                               QWidget* accessory, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("section-heading"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* heading = new PlainLabel(QString::fromStdString(title), this);
  heading->setObjectName(QStringLiteral("section-heading-title"));
  heading->setFont(Theme::sectionTitleFont());
  heading->setAccessibleDescription(QStringLiteral("heading"));
  texts->addWidget(heading);
  if (subtitle) {
    auto* second = secondaryHeadingText(*subtitle, this);
    second->setObjectName(QStringLiteral("section-heading-subtitle"));
    texts->addWidget(wrapsVertically(second, this));
  }
  row->addLayout(texts, 1);
  if (accessory) row->addWidget(accessory, 0, Qt::AlignBottom);
}

PanelHeader::PanelHeader(QWidget* title, QWidget* controls, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panel-header"));
  title->setParent(this);
  controls->setParent(this);
  new PanelHeaderLayout(this, title, controls);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

bool PanelHeader::controlsBelowTitle() const { return static_cast<PanelHeaderLayout*>(layout())->stacked(width()); }

}  // namespace tw
