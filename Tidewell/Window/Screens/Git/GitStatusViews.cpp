#include "Tidewell/Window/Screens/Git/GitStatusViews.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusTexts.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"

namespace tw {

namespace {

QString toQ(const std::string& value) { return QString::fromStdString(value); }

// Reads the folder's status off the GUI thread; of overlapping reads the newest one lands.
void readStatus(QObject* receiver, const WindowContext& context, const std::string& path, bool force,
                std::function<void(GitStatus)> deliver) {
  OffGuiRunner::shared().run<GitStatus>(
      receiver, force ? "git-status-forced" : "git-status",
      [services = context.services, path, force](std::stop_token) { return services->gitStatus(path, force); },
      std::move(deliver));
}

}  // namespace

// ---- Card ----

GitStatusCard::GitStatusCard(const WindowContext& context, std::string path, std::function<void()> onOpenGit,
                             QWidget* parent)
    : QWidget(parent), context_(context), path_(std::move(path)) {
  setObjectName(QStringLiteral("overview-git-card"));
  Theme::applyCardLook(this, 16);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* heading = new QHBoxLayout;
  auto* title = new PlainLabel(QStringLiteral("Version control"));
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  heading->addWidget(title);
  heading->addStretch();
  reread_ = new QPushButton(QStringLiteral("↻"));
  reread_->setObjectName(QStringLiteral("overview-git-refresh"));
  reread_->setToolTip(QStringLiteral("Re-read git status"));
  reread_->setAccessibleName(QStringLiteral("Re-read git status"));
  connect(reread_, &QPushButton::clicked, this, &GitStatusCard::refresh);
  heading->addWidget(reread_);
  if (onOpenGit) {
    auto* open = new QPushButton(QStringLiteral("Open Git Tab"));
    open->setObjectName(QStringLiteral("overview-git-open"));
    open->setToolTip(QStringLiteral("Commit, push, pull, and branches"));
    connect(open, &QPushButton::clicked, this, [onOpenGit] { onOpenGit(); });
    heading->addWidget(open);
  }
  column->addLayout(heading);
  body_ = new QWidget;
  new QGridLayout(body_);
  column->addWidget(body_);
  if (context_.notices) {
    connect(context_.notices, &ServiceNotices::gitStatusChanged, this, [this](const QString& root) {
      if (GitStatusTexts::concernsGitPath(root.toStdString(), path_)) read(false);
    });
  }
  render();
  read(false);
}

void GitStatusCard::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  render();
  readStatus(this, context_, path_, true, [this](GitStatus status) {
    status_ = std::move(status);
    refreshing_ = false;
    render();
  });
}

void GitStatusCard::read(bool force) {
  readStatus(this, context_, path_, force, [this](GitStatus status) {
    status_ = std::move(status);
    render();
  });
}

void GitStatusCard::render() {
  reread_->setEnabled(!refreshing_);
  auto* grid = static_cast<QGridLayout*>(body_->layout());
  while (QLayoutItem* item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  int row = 0;
  const auto fact = [&](const char* label, QWidget* value) {
    grid->addWidget(new PlainLabel(QString::fromUtf8(label)), row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, row, 1, Qt::AlignLeft);
    ++row;
  };
  if (!status_) {
    auto* placeholder = new QWidget;
    auto* bars = new QGridLayout(placeholder);
    const std::pair<const char*, int> rows[] = {{"Branch", 96}, {"Working tree", 58}, {"Upstream", 84}, {"Last commit", 150}};
    for (int index = 0; index < 4; ++index) {
      bars->addWidget(new PlainLabel(QString::fromUtf8(rows[index].first)), index, 0);
      bars->addWidget(makeSkeletonBar(rows[index].second, 9, placeholder), index, 1, Qt::AlignLeft);
    }
    applySkeletonLook(placeholder, QStringLiteral("Reading git status"));
    grid->addWidget(placeholder, 0, 0, 1, 2);
    return;
  }
  const GitStatus& status = *status_;
  if (status.state == GitStatus::State::notARepo) {
    grid->addWidget(new InlineNotice("folder.badge.questionmark", Theme::Tone::neutral, "Not a git repository",
                                     std::string("The Git tab can create one for this project.")),
                    0, 0, 1, 2);
    return;
  }
  if (status.state == GitStatus::State::unavailable) {
    grid->addWidget(new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution, "git unavailable",
                                     status.unavailableReason),
                    0, 0, 1, 2);
    return;
  }
  auto* branch = new QWidget;
  auto* branchRow = new QHBoxLayout(branch);
  branchRow->setContentsMargins(0, 0, 0, 0);
  auto* name = new PlainLabel(status.detached ? QStringLiteral("detached HEAD") : toQ(status.branch.value_or("—")));
  name->setTextInteractionFlags(Qt::TextSelectableByMouse);
  branchRow->addWidget(name);
  branchRow->addWidget(status.dirtyCount != 0
                           ? new StatusBadge(toQ(std::to_string(status.dirtyCount) + " changed"), Theme::Tone::caution)
                           : new StatusBadge(QStringLiteral("Clean"), Theme::Tone::positive));
  fact("Branch", branch);
  if (status.dirtyCount != 0) {
    const std::string breakdown = GitStatusTexts::changeBreakdown(status);
    fact("Working tree", new PlainLabel(toQ(breakdown.empty() ? std::to_string(status.dirtyCount) + " changed" : breakdown)));
  }
  if (!status.hasUpstream) {
    fact("Upstream", new PlainLabel(QStringLiteral("no upstream set")));
  } else if (status.ahead == 0 && status.behind == 0) {
    fact("Upstream", new PlainLabel(QStringLiteral("up to date")));
  } else {
    auto* badges = new QWidget;
    auto* badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    if (status.ahead >= 1) badgeRow->addWidget(new StatusBadge(toQ("↑" + std::to_string(status.ahead) + " ahead"), Theme::Tone::info));
    if (status.behind >= 1) badgeRow->addWidget(new StatusBadge(toQ("↓" + std::to_string(status.behind) + " behind"), Theme::Tone::caution));
    fact("Upstream", badges);
  }
  if (status.lastCommit) {
    const auto now = std::chrono::system_clock::now();
    const GitCommit& commit = *status.lastCommit;
    fact("Last commit", new PlainLabel(toQ(commit.subject + "\n" + commit.shortSha + " · " + commit.author + " · " +
                                         TWFormatters::compactAgo(commit.date.value_or(now), now))));
  }
  if (status.repoRoot && *status.repoRoot != path_) fact("Repo root", new PlainLabel(toQ(*status.repoRoot)));
}

// ---- Glance ----

GitStatusGlance::GitStatusGlance(const WindowContext& context, std::string path, bool showBranch, QWidget* parent)
    : QWidget(parent), context_(context), path_(std::move(path)), showBranch_(showBranch) {
  setObjectName(QStringLiteral("git-glance"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  dot_ = new QLabel;
  dot_->setFixedSize(6, 6);
  line_ = new PlainLabel;
  row->addWidget(dot_);
  row->addWidget(line_);
  row->addStretch();
  if (context_.notices) {
    connect(context_.notices, &ServiceNotices::gitStatusChanged, this, [this](const QString& root) {
      if (GitStatusTexts::concernsGitPath(root.toStdString(), path_)) read();
    });
  }
  render();
  read();
}

QString GitStatusGlance::text() const { return line_->text(); }

void GitStatusGlance::read() {
  readStatus(this, context_, path_, false, [this](GitStatus status) {
    status_ = std::move(status);
    render();
  });
}

void GitStatusGlance::render() {
  if (!status_) {
    dot_->setVisible(false);
    line_->setText(QString());
    line_->setToolTip(QString());
    applySkeletonLook(this, QStringLiteral("Reading git status"));
    return;
  }
  const GitStatus& status = *status_;
  const auto now = std::chrono::system_clock::now();
  setToolTip(plainToolTip(GitStatusTexts::glanceHelp(status, now)));
  if (status.state != GitStatus::State::ok) {
    dot_->setVisible(false);
    line_->setText(QStringLiteral("—"));
    return;
  }
  dot_->setVisible(true);
  dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(Theme::cssColor(*dotColour(status))));
  QStringList parts;
  for (const auto& piece : pieces(status, showBranch_, now)) parts << piece.text;
  line_->setText(parts.join(QStringLiteral("  ")));
}

std::optional<QColor> GitStatusGlance::dotColour(const GitStatus& status) {
  if (status.state != GitStatus::State::ok) return std::nullopt;
  return status.dirtyCount != 0 ? QColor(0xff, 0x95, 0x00) : QColor(0x34, 0xc7, 0x59);
}

std::vector<GitStatusGlance::Piece> GitStatusGlance::pieces(const GitStatus& status, bool showBranch,
                                                            std::chrono::system_clock::time_point now) {
  if (status.state != GitStatus::State::ok) return {{QStringLiteral("—"), Theme::tertiaryText(), false}};
  std::vector<Piece> made;
  if (showBranch && status.branch) made.push_back({toQ(*status.branch), Theme::secondaryText(), false});
  made.push_back(status.dirtyCount != 0 ? Piece{QString::number(status.dirtyCount), QColor(), false}
                                        : Piece{toQ(localized("clean")), Theme::secondaryText(), false});
  if (const std::string moves = GitStatusTexts::aheadBehindText(status); !moves.empty()) {
    made.push_back({toQ(moves), status.behind >= 1 ? QColor(0xff, 0x95, 0x00) : QColor(0x00, 0x7a, 0xff), true});
  }
  if (status.lastCommit) {
    made.push_back({QStringLiteral("· ") + toQ(TWFormatters::compactAgo(status.lastCommit->date.value_or(now), now)),
                    Theme::tertiaryText(), true});
  }
  return made;
}

void GitStatusGlance::paint(QPainter& painter, const QRect& rect, const std::optional<GitStatus>& status,
                            bool showBranch) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const int middle = rect.center().y();
  if (!status) {
    // Not read yet: a dot and a bar in the placeholder tint.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::controlFill());
    painter.drawEllipse(QRectF(rect.left(), middle - 3, 6, 6));
    painter.drawRoundedRect(QRectF(rect.left() + 11, middle - 4, showBranch ? 110 : 64, 8), 4, 4);
    painter.restore();
    return;
  }
  int x = rect.left();
  if (const auto dot = dotColour(*status)) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(*dot);
    painter.drawEllipse(QRectF(x, middle - 3, 6, 6));
    x += 6 + 6;
  }
  QFont font = Theme::fixedPitchFont();
  for (const auto& piece : pieces(*status, showBranch, std::chrono::system_clock::now())) {
    QFont pieceFont = font;
    pieceFont.setPointSizeF(font.pointSizeF() * (piece.small ? 0.8 : 0.9));
    painter.setFont(pieceFont);
    painter.setPen(piece.colour.isValid() ? piece.colour : painter.pen().color());
    if (!piece.colour.isValid()) painter.setPen(QPalette().color(QPalette::Text));
    const int width = QFontMetrics(pieceFont).horizontalAdvance(piece.text);
    if (x >= rect.right()) break;
    painter.drawText(QRect(x, rect.top(), std::min(width, rect.right() - x), rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, piece.text);
    x += width + 6;
  }
  painter.restore();
}

}  // namespace tw
