#include "Tidewell/Window/Screens/StoreSetup/SkillPromptFooter.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/StoreSetup/SkillPromptModel.hpp"

namespace tw {
namespace {

QString pfLoc(const char* english) { return QString::fromStdString(localized(english)); }

}  // namespace

SkillPromptFooter::SkillPromptFooter(std::shared_ptr<SkillPromptModel> model, std::function<std::string()> buildContext,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), buildContext_(std::move(buildContext)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("skill-form-footer"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  errorRow_ = new QWidget(this);
  auto* errorLayout = new QHBoxLayout(errorRow_);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel(errorRow_);
  icon->setPixmap(symbolIcon("xmark.octagon.fill").pixmap(14, 14));
  errorLayout->addWidget(icon);
  error_ = new PlainLabel(errorRow_);
  error_->setObjectName(QStringLiteral("skill-form-error"));
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  errorLayout->addWidget(error_, 1);
  row->addWidget(errorRow_, 1);
  row->addStretch();
  cancel_ = new QPushButton(pfLoc("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  row->addWidget(cancel_);
  bare_ = new QPushButton(pfLoc("Run without filling in"), this);
  bare_->setObjectName(QStringLiteral("skill-form-run-bare"));
  bare_->setToolTip(pfLoc("Send the bare skill prompt, without the values above."));
  bare_->setAutoDefault(false);
  connect(bare_, &QPushButton::clicked, this, [this] { model_->submit(std::nullopt, onClose_); });
  row->addWidget(bare_);
  run_ = new QPushButton(this);
  run_->setObjectName(QStringLiteral("skill-form-run"));
  run_->setToolTip(pfLoc("Send the skill prompt with these values prepended as authoritative answers."));
  run_->setDefault(true);
  Theme::styleButton(run_, Theme::ButtonKind::primary);
  connect(run_, &QPushButton::clicked, this, [this] {
    if (model_->submitting()) return;
    model_->submit(buildContext_ ? buildContext_() : std::string(), onClose_);
  });
  row->addWidget(run_);
  observer_ = model_->addObserver([this](SkillPromptModel::Field) { refresh(); });
  refresh();
}

SkillPromptFooter::~SkillPromptFooter() { model_->removeObserver(observer_); }

void SkillPromptFooter::refresh() {
  const bool sending = model_->submitting();
  errorRow_->setVisible(model_->error().has_value());
  error_->setText(QString::fromStdString(model_->error().value_or("")));
  for (auto* button : {cancel_, bare_, run_}) button->setEnabled(!sending);
  run_->setText(pfLoc(sending ? "Sending…" : "Run with these values"));
}

}  // namespace tw
