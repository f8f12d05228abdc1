#include "Tidewell/Window/Screens/Guide/GuideScreen.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentCard.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

QString guideQText(const std::string& value) { return QString::fromStdString(value); }

QString guideColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

QFrame* guideDivider(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setStyleSheet(guideColourStyle(Theme::hairline()));
  return line;
}

}  // namespace

GuideScreen::GuideScreen(UserDefaults* defaults, GuideRunCommand run, GuideRunFailure failure, QWidget* parent)
    : QWidget(parent), run_(std::move(run)), failure_(std::move(failure)) {
  setObjectName(QStringLiteral("guide-screen"));
  setWindowTitle(guideQText(localized("Guide")));
  model_ = std::make_unique<GuideReaderModel>(defaults, [this] {
    // Another screen may store the page; the reader follows once that change has settled.
    QMetaObject::invokeMethod(this, [this] { render(true); }, Qt::QueuedConnection);
  });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* listScroll = new QScrollArea(this);
  listScroll->setFixedWidth(200);
  listScroll->setWidgetResizable(true);
  listScroll->setFrameShape(QFrame::NoFrame);
  listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget(listScroll);
  list_->setObjectName(QStringLiteral("guide-page-list"));
  list_->setAutoFillBackground(true);
  auto* listColumn = new QVBoxLayout(list_);
  listColumn->setContentsMargins(8, 16, 8, 16);
  listColumn->setSpacing(2);
  auto* header = new PlainLabel(guideQText(localized("Guide")), list_);
  QFont headerFont = Theme::calloutFont();
  headerFont.setWeight(QFont::DemiBold);
  header->setFont(headerFont);
  header->setStyleSheet(guideColourStyle(Theme::secondaryText()));
  header->setContentsMargins(12, 0, 12, 8);
  header->setAccessibleDescription(QStringLiteral("heading"));
  listColumn->addWidget(header);
  QColor selected = palette().color(QPalette::Highlight);
  selected.setAlphaF(0.14f);
  list_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 6px; padding: 6px 8px;"
                                      " background: transparent; color: %1; }"
                                      "QPushButton:hover { background: rgba(128,128,128,0.10); }"
                                      "QPushButton:checked { background: %2; color: palette(window-text); }")
                           .arg(Theme::cssColor(Theme::secondaryText()), Theme::cssColor(selected)));
  const auto& pages = GuideContent::pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto* button = new QPushButton(list_);
    button->setObjectName(guideQText("guide-page-" + AXID::slug(pages[i].id)));
    button->setText(guideQText(std::to_string(i + 1) + "   " + pages[i].label));
    button->setCheckable(true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, id = pages[i].id] {
      model_->setPageID(id);
      render(true);
    });
    listColumn->addWidget(button);
  }
  listColumn->addStretch(1);
  listScroll->setWidget(list_);
  row->addWidget(listScroll);
  row->addWidget(guideDivider(Qt::Vertical, this));

  reader_ = new QScrollArea(this);
  reader_->setObjectName(QStringLiteral("guide-reader"));
  reader_->setMinimumWidth(400);
  reader_->setWidgetResizable(true);
  reader_->setFrameShape(QFrame::NoFrame);
  reader_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  row->addWidget(reader_, 1);

  // Invisible buttons carry the paging shortcuts so that their enabled state stops them at the ends.
  previousShortcut_ = new QPushButton(guideQText(localized("Previous page")), this);
  previousShortcut_->setObjectName(QStringLiteral("guide-shortcut-previous"));
  previousShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  previousShortcut_->setFixedSize(0, 0);
  connect(previousShortcut_, &QPushButton::clicked, this, [this] { model_->go(-1); render(true); });
  nextShortcut_ = new QPushButton(guideQText(localized("Next page")), this);
  nextShortcut_->setObjectName(QStringLiteral("guide-shortcut-next"));
  nextShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  nextShortcut_->setFixedSize(0, 0);
  connect(nextShortcut_, &QPushButton::clicked, this, [this] { model_->go(1); render(true); });

  render(false);
}

GuideScreen::~GuideScreen() = default;

void GuideScreen::render(bool scrollToTop) {
  const GuidePage& page = model_->currentPage();
  const std::size_t index = model_->currentIndex();
  const std::size_t count = model_->pageCount();
  previousShortcut_->setEnabled(index > 0);
  nextShortcut_->setEnabled(index + 1 < count);
  for (auto* button : list_->findChildren<QPushButton*>()) {
    const bool current = button->objectName() == guideQText("guide-page-" + AXID::slug(page.id));
    button->setChecked(current);
    QFont font = button->font();
    font.setWeight(current ? QFont::DemiBold : QFont::Normal);
    button->setFont(font);
  }
  if (page.id == shownPageID_) return;  // the same page: nothing moves
  shownPageID_ = page.id;

  auto* content = new QWidget(reader_);
  content->setObjectName(QStringLiteral("guide-page"));
  content->setMaximumWidth(760);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(40, 28, 40, 28);
  column->setSpacing(0);
  auto* position = new PlainLabel(guideQText(localizedFormat("Guide · page %lld of %lld", {static_cast<long long>(index + 1),
                                                                                      static_cast<long long>(count)})),
                                  content);
  position->setObjectName(QStringLiteral("guide-top"));
  position->setFont(Theme::calloutFont());
  position->setStyleSheet(guideColourStyle(Theme::secondaryText()));
  column->addWidget(position);
  auto* title = new PlainLabel(guideQText(page.title), content);
  title->setObjectName(QStringLiteral("guide-title"));
  QFont titleFont = Theme::screenTitleFont();
  titleFont.setPixelSize(26);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setWordWrap(true);
  title->setContentsMargins(0, 4, 0, 0);
  column->addWidget(title);
  auto* summary = new PlainLabel(guideQText(page.summary), content);
  summary->setObjectName(QStringLiteral("guide-summary"));
  QFont summaryFont = Theme::sectionTitleFont();
  summaryFont.setWeight(QFont::Normal);
  summary->setFont(summaryFont);
  summary->setStyleSheet(guideColourStyle(Theme::secondaryText()));
  summary->setWordWrap(true);
  summary->setContentsMargins(0, 4, 0, 0);
  column->addWidget(summary);
  if (const auto task = GuideReaderModel::agentTask(page.id)) {
    column->addSpacing(16);
    auto* card = new AskAgentCard(*task, std::nullopt, "guide-" + page.id, localized("Let your AI agent do this for you"),
                                  localized("This page is the manual way. Your agent can do these steps for you and "
                                            "tells you exactly when it needs you."),
                                  [] {}, content);
    card->setObjectName(QStringLiteral("guide-agent-card"));
    column->addWidget(card);
  }
  for (const GuideBlock& block : GuideReaderModel::blocks(page))
    column->addWidget(makeGuideBlockView(block, run_, failure_, content));

  column->addSpacing(32);
  column->addWidget(guideDivider(Qt::Horizontal, content));
  column->addSpacing(24);
  auto* footer = new QHBoxLayout();
  const auto& pages = GuideContent::pages();
  if (index >= 1) {
    const GuidePage& previous = pages[index - 1];
    auto* button = new QPushButton(symbolIcon("chevron.left"), guideQText(previous.label), content);
    button->setObjectName(QStringLiteral("guide-previous"));
    button->setToolTip(plainToolTip(localized("Previous page (Ctrl+[)")));
    Theme::styleButton(button, Theme::ButtonKind::secondary);
    // The button belongs to the page it replaces: the new page is drawn once its click is over.
    connect(button, &QPushButton::clicked, this, [this, id = previous.id] { model_->setPageID(id); });
    footer->addWidget(button);
  }
  footer->addStretch(1);
  if (index + 1 < count) {
    const GuidePage& next = pages[index + 1];
    auto* button = new QPushButton(symbolIcon("chevron.right"), guideQText(next.label), content);
    button->setObjectName(QStringLiteral("guide-next"));
    button->setLayoutDirection(Qt::RightToLeft);  // the chevron after the label
    button->setToolTip(plainToolTip(localized("Next page (Ctrl+])")));
    Theme::styleButton(button, Theme::ButtonKind::secondary);
    connect(button, &QPushButton::clicked, this, [this, id = next.id] { model_->setPageID(id); });
    footer->addWidget(button);
  }
  column->addLayout(footer);
  column->addStretch(1);

  auto* holder = new QWidget(reader_);
  auto* holderRow = new QHBoxLayout(holder);
  holderRow->setContentsMargins(0, 0, 0, 0);
  holderRow->addWidget(content, 1);
  holderRow->addStretch(0);
  reader_->setWidget(holder);  // deletes the previous page
  page_ = content;
  if (scrollToTop) reader_->verticalScrollBar()->setValue(0);
}

}  // namespace tw
