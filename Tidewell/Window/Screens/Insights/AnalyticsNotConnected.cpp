#include "Tidewell/Window/Screens/Insights/AnalyticsNotConnected.hpp"

#include <QHBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"

namespace tw {

SetupTask notConnectedTask(const std::string& gate) {
  return gate == "analytics-crashes" ? SetupTask::crashReports : SetupTask::analytics;
}

bool meansNotConnected(const std::optional<std::string>& detail) {
  return detail && detail->find("No service account configured") != std::string::npos;
}

QWidget* makeAnalyticsNotConnected(const std::string& gate, const std::optional<AppSummary>& app,
                                   std::weak_ptr<NavigationModel> navigation, QWidget* parent) {
  auto* actions = new QWidget();
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(8);
  row->addWidget(new AskAgentButton(AskAgentTarget{notConnectedTask(gate), app, gate, false},
                                    localized("Ask Your Agent"), actions),
                 0, Qt::AlignVCenter);
  row->addWidget(new OpenCredentialsButton(gate, localized("Open Keys & credentials"), std::move(navigation), actions), 0,
                 Qt::AlignVCenter);
  row->addStretch(1);
  auto* notice = new InlineNotice(
      "link", Theme::Tone::neutral, localized("Not connected yet"),
      localized("Usage, retention and crash charts appear once your app is live and a Google service account is added. "
                "Optional — not needed to publish. Your AI agent can set it up for you."),
      actions, parent);
  notice->setObjectName(QStringLiteral("analytics-not-connected"));
  return notice;
}

}  // namespace tw
