#include "Tidewell/Window/Screens/RegenModal/RegenModal.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

namespace {

QString regenText(const std::string& text) { return QString::fromStdString(text); }
QString regenLoc(const char* english) { return regenText(localized(english)); }

bool regenHas(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

// ---- What the sheet offers and builds ----

std::vector<std::string> RegenModal::availableFullSlots(TargetStore store) {
  std::vector<std::string> slots = RegenPromptBuilder::playSlots();
  if (store == TargetStore::appStore) std::erase(slots, std::string("featureGraphic"));
  return slots;
}

bool RegenModal::canApplyAcrossSlots(const std::optional<Target>& target) {
  if (!target || target->slot.multi || target->slot.names.size() != 1 || !target->index) return false;
  std::string key = target->slot.names.front();
  const auto& map = RegenPromptBuilder::iosToPlaySlot();
  if (const auto found = map.find(key); found != map.end()) key = found->second;
  return regenHas(RegenPromptBuilder::androidDeviceSlots(), key);
}

std::string RegenModal::slotLabel(const std::string& key) {
  static const std::map<std::string, const char*> labels = {
      {"icon", "App icon"},
      {"featureGraphic", "Feature graphic"},
      {"phoneScreenshots", "Phone screenshots"},
      {"sevenInchScreenshots", "7″ tablet screenshots"},
      {"tenInchScreenshots", "10″ tablet screenshots"},
  };
  if (const auto found = labels.find(key); found != labels.end()) return localized(found->second);
  const auto& names = RegenPromptBuilder::slotDisplayNames();
  if (const auto found = names.find(key); found != names.end()) return found->second;
  return key;
}

bool RegenModal::nothingSelected() const {
  if (target_) return false;
  const auto offered = availableFullSlots(targetStore_);
  return std::none_of(offered.begin(), offered.end(), [&](const std::string& key) { return selectedFullSlots_.count(key); });
}

std::string RegenModal::prompt() const {
  if (!target_) {
    const auto offered = availableFullSlots(targetStore_);
    std::vector<std::string> kept;
    for (const auto& key : offered)
      if (selectedFullSlots_.count(key)) kept.push_back(key);
    const bool everything = kept.size() == offered.size();
    return RegenPromptBuilder::assetSetPrompt(app_, targetStore_,
                                              everything ? std::nullopt : std::optional<std::vector<std::string>>(kept));
  }
  Target target = *target_;
  if (canApplyAcrossSlots(target_) && applyAllDevices_)
    target.slot = Target::Slot::multiple(platform_ == Platform::ios ? RegenPromptBuilder::iosDeviceSlots()
                                                                    : RegenPromptBuilder::androidDeviceSlots());
  return RegenPromptBuilder::targetPrompt(app_, target, targetStore_);
}

std::string RegenModal::agentName() const {
  const auto agent = env_.codingAgent ? env_.codingAgent() : std::nullopt;
  return agent == std::optional<std::string>("codex") ? "Codex" : "Claude";
}

// ---- The live sheet ----

RegenModal* RegenModal::open(const WindowContext& context, QWidget* parent, const AppSummary& app, Platform platform,
                             std::optional<Target> target) {
  auto* sheet = new RegenModal(liveEnv(context.services, app), app, platform, std::move(target), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

RegenModal::Env RegenModal::liveEnv(const std::shared_ptr<AppServices>& services, const AppSummary& app) {
  std::weak_ptr<AppServices> weak = services;
  Env env;
  env.codingAgent = [weak]() -> std::optional<std::string> {
    const auto services = weak.lock();
    const auto config = services ? services->config() : std::nullopt;
    if (!config) return std::nullopt;
    return config->effectiveCodingAgent();
  };
  env.inFlight = [weak](const std::string& key) {
    const auto services = weak.lock();
    return services && services->agentSendsInFlight().count(key) > 0;
  };
  env.send = [weak, app](const std::string& key, bool codex, const std::string& agentName, const std::string& prompt) {
    const auto services = weak.lock();
    if (!services || !services->beginAgentSend(key)) return;
    const auto sending = services->toasts ? services->toasts->post(ToastTone::info, localized("Sending to ") + agentName + "…",
                                                                   std::string(skillDetail))
                                          : std::nullopt;
    OffGuiRunner::shared().post([services, key, codex, agentName, prompt, app, sending](std::stop_token) {
      services->runAgentSend(
          key, sending,
          [&] {
            PromptDelivery::Inject request;
            request.kind = codex ? pending::AgentKind::codex : pending::AgentKind::claude;
            request.appID = app.id;
            request.displayName = app.id;
            request.cwd = app.path;
            request.pkg = app.androidApplicationId;
            request.text = prompt;
            request.openPanel = true;
            services->promptDelivery->inject(request);
          },
          agentName, skillDetail, std::nullopt);
    });
  };
  env.schedule = [](std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(delay, qApp, std::move(task));
  };
  return env;
}

RegenModal::RegenModal(Env env, AppSummary app, Platform platform, std::optional<Target> target, QWidget* parent)
    : QDialog(parent),
      env_(std::move(env)),
      app_(std::move(app)),
      platform_(platform),
      target_(std::move(target)),
      targetStore_(platform == Platform::ios ? TargetStore::appStore : TargetStore::playStore) {
  setObjectName(QStringLiteral("regen-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(640);
  for (const auto& key : RegenPromptBuilder::playSlots()) selectedFullSlots_.insert(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  column->addWidget(new SheetTitleBar(
      localized(target_ ? "Regenerate one asset · " : "Regenerate assets · ") + app_.name,
      localized("Builds the store-assets prompt and runs it in the embedded ") + agentName() + localized(" session."),
      "wand.and.stars", QColor(0xaf, 0x52, 0xde), new CloseButton([this] { reject(); }), this));

  std::vector<PickerOption> stores;
  const std::pair<TargetStore, const char*> storeLabels[] = {
      {TargetStore::playStore, "Android → store-assets/ (Play Store)"},
      {TargetStore::appStore, "iOS → store-assets/ios/ (App Store)"},
      {TargetStore::both, "Both — render every store layout"},
  };
  for (const auto& [store, label] : storeLabels) stores.push_back({regenLoc(label), QVariant(static_cast<int>(store))});
  store_ = new RadioPicker(regenLoc("Target store"),
                           {[this] { return QVariant(static_cast<int>(targetStore_)); },
                            [this](const QVariant& value) {
                              targetStore_ = static_cast<TargetStore>(value.toInt());
                              render();
                            }},
                           8, std::move(stores), this);
  store_->setObjectName(QStringLiteral("regen-target-store"));
  column->addWidget(store_);

  if (!target_) {
    categories_ = new QWidget(this);
    auto* list = new QVBoxLayout(categories_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    auto* header = new QHBoxLayout();
    auto* what = new PlainLabel(regenLoc("What to regenerate"), categories_);
    what->setFont(Theme::rowTitleFont());
    header->addWidget(what);
    header->addStretch(1);
    auto* all = new QPushButton(regenLoc("select all"), categories_);
    all->setObjectName(QStringLiteral("regen-select-all"));
    connect(all, &QPushButton::clicked, this, [this] {
      const auto offered = availableFullSlots(targetStore_);
      selectedFullSlots_ = std::set<std::string>(offered.begin(), offered.end());
      render();
    });
    header->addWidget(all);
    auto* none = new QPushButton(regenLoc("clear all"), categories_);
    none->setObjectName(QStringLiteral("regen-clear-all"));
    connect(none, &QPushButton::clicked, this, [this] {
      selectedFullSlots_.clear();
      render();
    });
    header->addWidget(none);
    list->addLayout(header);
    for (const auto& key : RegenPromptBuilder::playSlots()) {
      auto* toggle = new QCheckBox(regenText(slotLabel(key)), categories_);
      toggle->setObjectName(regenText("regen-slot-" + AXID::slug(key)));
      connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) {
        if (on) selectedFullSlots_.insert(key);
        else selectedFullSlots_.erase(key);
        render();
      });
      list->addWidget(toggle);
      slotToggles_.emplace_back(key, toggle);
    }
    nothing_ = new PlainLabel(regenLoc("Pick at least one asset category to regenerate."), categories_);
    nothing_->setObjectName(QStringLiteral("regen-nothing-selected"));
    nothing_->setFont(Theme::calloutFont());
    nothing_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::caution))));
    list->addWidget(nothing_);
    column->addWidget(categories_);
  } else if (canApplyAcrossSlots(target_)) {
    across_ = new QCheckBox(regenLoc(platform_ == Platform::ios
                                         ? "Regenerate this index across iPhone 6.9″ + iPad 13″ in one pass"
                                         : "Regenerate this index across phone + 7″ + 10″ in one pass"),
                            this);
    across_->setObjectName(QStringLiteral("regen-across-slots"));
    connect(across_, &QCheckBox::toggled, this, [this](bool on) {
      applyAllDevices_ = on;
      render();
    });
    column->addWidget(across_);
  }

  prompt_ = new QPlainTextEdit(this);
  prompt_->setObjectName(QStringLiteral("regen-prompt"));
  prompt_->setReadOnly(true);
  prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  prompt_->setFixedHeight(220);
  prompt_->setFont(Theme::fixedPitchFont());
  prompt_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 8px; padding: 8px; }")
                             .arg(Theme::cssColor(Theme::panelFill())));
  column->addWidget(prompt_);

  auto* footer = new QHBoxLayout();
  auto* skill = new PlainLabel(QStringLiteral("skill: kel-app-store-assets"), this);
  skill->setFont(Theme::fixedPitchFont());
  skill->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  footer->addWidget(skill);
  footer->addStretch(1);
  copy_ = new QPushButton(this);
  copy_->setObjectName(QStringLiteral("regen-copy-prompt"));
  connect(copy_, &QPushButton::clicked, this, [this] {
    QApplication::clipboard()->setText(regenText(prompt()));
    copied_ = true;
    render();
    // The newest copy owns the reset; a closed sheet is left alone.
    auto generation = std::make_shared<int>(0);
    copyGeneration_ = generation;
    std::weak_ptr<int> mine = generation;
    if (env_.schedule)
      env_.schedule(std::chrono::milliseconds(1400), [this, mine, guard = QPointer<RegenModal>(this)] {
        if (!guard || mine.expired()) return;
        copied_ = false;
        render();
      });
  });
  footer->addWidget(copy_);
  run_ = new QPushButton(this);
  run_->setObjectName(QStringLiteral("regen-run"));
  run_->setDefault(true);
  Theme::styleButton(run_, Theme::ButtonKind::primary);
  connect(run_, &QPushButton::clicked, this, [this] { run(); });
  footer->addWidget(run_);
  column->addLayout(footer);
  render();
}

void RegenModal::render() {
  store_->refresh();
  if (categories_) {
    const auto offered = availableFullSlots(targetStore_);
    for (const auto& [key, toggle] : slotToggles_) {
      toggle->setVisible(regenHas(offered, key));
      toggle->setChecked(selectedFullSlots_.count(key) > 0);
    }
    nothing_->setVisible(nothingSelected());
  }
  const QString text = regenText(prompt());
  if (prompt_->toPlainText() != text) prompt_->setPlainText(text);
  copy_->setText(regenLoc(copied_ ? "Copied ✓" : "Copy"));
  run_->setText(regenText(localized("Run in ") + agentName() + localized(" panel")));
  run_->setEnabled(!nothingSelected() && !(env_.inFlight && env_.inFlight(app_.id + "/regen_assets")));
}

void RegenModal::run() {
  const std::string key = app_.id + "/regen_assets";
  const std::string name = agentName();
  if (!nothingSelected() && !(env_.inFlight && env_.inFlight(key)) && env_.send)
    env_.send(key, name == "Codex", name, prompt());
  reject();  // the sheet closes before the send has finished
}

}  // namespace tw
