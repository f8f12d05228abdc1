#include "Tidewell/Window/Screens/Deploy/DeployLaneRow.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

Theme::Tone severityTone(DeployLane::Severity severity) {
  switch (severity) {
    case DeployLane::Severity::warn: return Theme::Tone::caution;
    case DeployLane::Severity::err: return Theme::Tone::critical;
    case DeployLane::Severity::info: break;
  }
  return Theme::Tone::info;
}

bool inFastfile(const DeployTabModel& model, const std::string& id) {
  const auto& lanes = model.platformLanes();
  return std::find(lanes.begin(), lanes.end(), id) != lanes.end();
}

}  // namespace

const char* DeployLaneRow::laneSymbol(const std::string& laneId) {
  if (laneId == "metadata_only" || laneId == "ios_metadata_only") return "doc.text.fill";
  if (laneId == "internal") return "person.2.fill";
  if (laneId == "beta") return "testtube.2";
  if (laneId == "production") return "globe";
  if (laneId == "ios_testflight") return "airplane";
  if (laneId == "ios_app_store") return "shippingbox.fill";
  if (laneId == "ios_promote_to_production") return "checkmark.seal.fill";
  return "paperplane.fill";
}

std::string DeployLaneRow::tooltip(const DeployTabModel& model, const DeployLane& lane) {
  if (!inFastfile(model, lane.id)) {
    return localized("This lane is not defined in the ") + DeployTabModel::platformWord(model.platform()) +
           localized(" Fastfile");
  }
  if (model.activeJobId()) return localized("A deploy is running — wait for it to finish or cancel it");
  if (model.lock()) {
    return localized("Another deploy holds this app's ") + DeployTabModel::platformName(model.platform()) +
           localized(" lock");
  }
  return localized("Deploy with the ") + lane.id + localized(" lane");
}

DeployLaneRow::DeployLaneRow(DeployTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("deploy-lane-row"));
  auto* columns = new AdaptiveColumns(160, 4, 12, this);
  columns->setCellsFillHeight(true);
  columns->setContentsMargins(0, 0, 0, 0);
  render();
}

void DeployLaneRow::rebuild() {
  auto* grid = layout();
  while (auto* item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  cards_.clear();
  const bool anyLanes = !model_.platformLanes().empty();
  for (const auto& id : DeployLane::lanes(model_.platform())) {
    const auto lane = DeployLane::lane(id);
    if (!lane) continue;
    auto* card = new HoverPressButton(12, true, this);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setObjectName(deployText("deploy-lane-" + AXID::slug(lane->id)));
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(deployText(lane->label + " — " + lane->blurb));
    card->setAccessibleDescription(inFastfile(model_, id) ? deployText("lane " + id) : deployText(localized("not in Fastfile")));
    auto* frame = new QVBoxLayout(card);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TintedPanel(std::nullopt, 12, card);
    panel->setCornerRadius(12);
    frame->addWidget(panel);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    panel->content()->addLayout(column);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(panel);
    icon->setPixmap(symbolIcon(laneSymbol(id)).pixmap(24, 24));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(severityTone(lane->severity)))));
    icon->setObjectName(deployText("deploy-lane-icon-" + id));
    icon->setProperty("tone", static_cast<int>(severityTone(lane->severity)));
    titleRow->addWidget(icon);
    auto* label = new PlainLabel(deployText(lane->label), panel);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    titleRow->addWidget(label, 1);
    column->addLayout(titleRow);
    auto* blurb = new PlainLabel(deployText(lane->blurb), panel);
    blurb->setWordWrap(true);
    blurb->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(blurb);
    column->addStretch(1);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(8);
    if (lane->destructive) {
      auto* pill = new StatusBadge(deployText(localized("Destructive")), Theme::Tone::critical, std::nullopt, panel);
      pill->setObjectName(deployText("deploy-lane-destructive-" + id));
      foot->addWidget(pill);
    }
    if (anyLanes) {
      auto* caption = new PlainLabel(inFastfile(model_, id) ? deployText(id) : deployText(localized("lane not in Fastfile")), panel);
      caption->setObjectName(deployText("deploy-lane-caption-" + id));
      caption->setForegroundRole(QPalette::PlaceholderText);
      foot->addWidget(caption);
    }
    foot->addStretch(1);
    column->addLayout(foot);
    connect(card, &QAbstractButton::clicked, this, [this, id] { model_.openLane(id); });
    card->setGraphicsEffect(new QGraphicsOpacityEffect(card));
    grid->addWidget(card);
    card->show();
    cards_[id] = card;
  }
}

void DeployLaneRow::render() {
  std::string key = DeployTabModel::platformWord(model_.platform());
  for (const auto& lane : model_.platformLanes()) key += "|" + lane;
  if (key != shownKey_) {
    shownKey_ = key;
    rebuild();
  }
  const bool busy = model_.isLocked() || model_.activeJobId().has_value();
  for (const auto& [id, card] : cards_) {
    const auto lane = DeployLane::lane(id);
    const bool enabled = !busy && inFastfile(model_, id);
    card->setEnabled(enabled);
    static_cast<QGraphicsOpacityEffect*>(card->graphicsEffect())->setOpacity(enabled ? 1.0 : 0.5);
    card->setToolTip(plainToolTip(tooltip(model_, *lane)));
  }
}

NoFastlaneCallout::NoFastlaneCallout(DeployTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("deploy-no-fastlane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  render();
}

void NoFastlaneCallout::render() {
  const bool shown = model_.lanesLoaded() && model_.platformLanes().empty();
  setVisible(shown);
  const std::string key = DeployTabModel::platformWord(model_.platform());
  if (!shown || key == shownKey_) return;
  shownKey_ = key;
  while (auto* item = layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::string name = DeployTabModel::platformName(model_.platform());
  auto* button = new QPushButton(deployText(localized("Wire ") + name + localized(" Signing + Fastlane…")));
  button->setObjectName(deployText("deploy-wire-" + key));
  Theme::styleButton(button, Theme::ButtonKind::primary);
  connect(button, &QPushButton::clicked, this, [this, name] {
    // The signing-and-fastlane wiring sheet is its own screen; until it is in the window the
    // button says where the work is done.
    QMessageBox box(QMessageBox::Information, deployText(localized("Wire ") + name + localized(" Signing + Fastlane")),
                    deployText(localized("The wiring sheet is not in the window yet. Ask your coding agent to wire ") + name +
                      localized(" signing and fastlane, then come back to this tab.")),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("deploy-wire-placeholder"));
    box.exec();
  });
  auto* notice = new InlineNotice(
      "shippingbox.fill", Theme::Tone::caution, localized("No ") + name + localized(" deploy setup yet"),
      localized("Tidewell uploads to the store through fastlane. Wire ") + name +
          localized(" Signing + Fastlane creates the signing setup and the Fastfile these lanes come from — nothing is "
                    "uploaded until you pick a lane."),
      button, this);
  layout()->addWidget(notice);
  notice->show();
}

}  // namespace tw
