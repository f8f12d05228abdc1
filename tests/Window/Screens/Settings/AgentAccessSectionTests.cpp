// The agent-access section: its save loop, the denied-tools field, the installs and the check
// rows, over a real container and a real home folder.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Agents/ConnectAgentPanel.hpp"
#include "Tidewell/Window/Screens/Settings/AgentAccessSection.hpp"
#include "Tidewell/Window/Screens/Settings/AgentProbeRow.hpp"
#include "Tidewell/Window/Screens/Settings/AgentSetupHelp.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Agent = TWConfig::Agent;

TEST(AgentAccessModel, DenyListParsingAndCatalogueLookup) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"deploy_start,app_delete", {"deploy_start", "app_delete"}},
      {" a ,, b\tc\nd ", {"a", "b", "c", "d"}},
      {"x, x", {"x", "x"}},
      {"  ,\n", {}},
  };
  for (const auto& [text, names] : cases) EXPECT_EQ(AgentAccessModel::parseDenyList(text), names) << text;
  EXPECT_EQ(AgentAccessModel::joined({"deploy_start", "app_delete"}), "deploy_start, app_delete");
  EXPECT_EQ(AgentAccessModel::unknownNames({"deploy_start", "nope", "Deploy_Start", "nope"}),
            (std::vector<std::string>{"nope", "Deploy_Start", "nope"}));
}

TEST(AgentAccessModel, ChangesDuringASaveAreCoalescedIntoTheNewest) {
  AgentAccessModel model;
  EXPECT_EQ(model.current(std::nullopt), Agent(true, "full", true, true, {}, std::nullopt));
  Agent first = model.current(std::nullopt);
  first.enabled = false;
  EXPECT_TRUE(model.change(first)) << "the first change starts the loop";
  ASSERT_EQ(model.nextSave(), first);
  Agent second = first;
  second.autoLaunch = false;
  Agent third = second;
  third.defaultProfile = "core";
  EXPECT_FALSE(model.change(second)) << "the running loop picks it up";
  EXPECT_FALSE(model.change(third));
  EXPECT_EQ(model.current(std::nullopt), third);
  model.saved(first);
  ASSERT_EQ(model.nextSave(), third) << "only the newest value is saved after the running save";
  model.saved(third);
  EXPECT_FALSE(model.nextSave());
  EXPECT_FALSE(model.saving());
  EXPECT_FALSE(model.pending());
}

TEST(AgentProbeRow, StatusVocabularyAndSkeletonWidths) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"ok", "checkmark.circle.fill", "OK"},
      {"warn", "exclamationmark.circle.fill", "warning"},
      {"fail", "xmark.octagon.fill", "failed"},
      {"skipped", "circle.dashed", "skipped"},
      {"OK", "circle.dashed", "OK"},
  };
  for (const auto& [status, symbol, word] : cases) {
    EXPECT_STREQ(AgentProbeRow::symbolFor(status), symbol) << status;
    EXPECT_EQ(AgentProbeRow::spokenWord(status), word) << status;
  }
  const int widths[] = {100, 166, 122, 188, 144};
  const double fractions[] = {0.62, 0.46, 0.74, 0.55, 0.68};
  for (int index = 0; index < 5; ++index) {
    EXPECT_EQ(AgentProbeRowSkeleton::firstBarWidth(index), widths[index]);
    EXPECT_DOUBLE_EQ(AgentProbeRowSkeleton::secondBarFraction(index), fractions[index]);
  }
}

TEST(AgentSetupHelp, FailureTextsChooseTheButtons) {
  offscreenApplication();
  struct Case {
    const char* message;
    bool install;
    bool signIn;
  };
  const Case cases[] = {
      {"Error: Not Logged In. Run claude /LOGIN", false, true},
      {"claude: binary not found", true, false},
      {"Claude Code Isn't installed", false, false},  // the install test is case-sensitive
      {"Codex isn't installed; also invalid API key", true, true},
      {"network unreachable", false, false},
  };
  for (const auto& c : cases) {
    QWidget holder;
    auto* help = new AgentSetupHelp(AgentKind::claude, c.message, "/nonexistent", &holder);
    EXPECT_EQ(help->findChild<QPushButton*>("conversation-install-agent") != nullptr, c.install) << c.message;
    EXPECT_EQ(help->findChild<QPushButton*>("conversation-sign-in-agent") != nullptr, c.signIn) << c.message;
    EXPECT_EQ(help->isVisibleTo(&holder), c.install || c.signIn) << c.message;
  }
  EXPECT_TRUE(AgentSetupHelp::signInCommand(AgentKind::codex).ends_with("; codex login"));
  EXPECT_TRUE(AgentSetupHelp::signInCommand(AgentKind::claude).ends_with("; claude auth login"));
  EXPECT_TRUE(AgentSetupHelp::signInCommand(AgentKind::claude).starts_with("export PATH=\"$HOME/.local/bin:"));

  std::optional<std::pair<std::string, std::string>> signedIn;
  AgentSetupHelp help(AgentKind::codex, "please log in", "/nonexistent", nullptr,
                      [&](const std::string& command, const std::string& title) { signedIn = {command, title}; });
  help.findChild<QPushButton*>("conversation-sign-in-agent")->click();
  ASSERT_TRUE(pumpUntil([&] { return signedIn.has_value(); }));
  EXPECT_EQ(signedIn->second, "Sign in to Codex");
  EXPECT_EQ(signedIn->first, AgentSetupHelp::signInCommand(AgentKind::codex));
}

class AgentAccessSectionTest : public WindowTest {
 protected:
  std::unique_ptr<AgentAccessSection> openSection(const std::string& config) {
    writeFile(root_ / "config.json", config);
    open();
    auto section = std::make_unique<AgentAccessSection>(
        WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), nullptr});
    section->resize(900, 700);
    return section;
  }
  std::string configText() {
    std::ifstream in(root_ / "config.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::optional<std::string> toastDetail(const std::string& title) const {
    for (const auto& toast : toasts_->toasts())
      if (toast.title == title) return toast.detail;
    return std::nullopt;
  }
};

TEST_F(AgentAccessSectionTest, SwitchesSaveAtOnceAndTheDenyListIsCheckedAgainstTheCatalogue) {
  auto section = openSection("{}");
  auto named = [&](const QString& prefix) {
    int count = 0;
    for (auto* widget : section->findChildren<QWidget*>())
      count += widget->objectName().startsWith(prefix) && widget->objectName() != QStringLiteral("agent-access-probe-icon") &&
               widget->objectName() != QStringLiteral("agent-access-probe-text") &&
               widget->objectName() != QStringLiteral("agent-access-probe-detail");
    return count;
  };
  EXPECT_EQ(named("agent-access-probe-skeleton"), 5) << "placeholders until the first check";
  auto* enabled = section->findChild<QCheckBox*>("agent-access-enabled");
  EXPECT_TRUE(enabled->isChecked());
  EXPECT_TRUE(section->findChild<QCheckBox*>("agent-access-allow-destructive")->isChecked());
  EXPECT_EQ(section->findChild<QComboBox*>("agent-access-profile")->currentData().toString(), "full");

  section->findChild<QCheckBox*>("agent-access-allow-destructive")->click();
  ASSERT_TRUE(pumpUntil([&] { return !services_->config()->effectiveAgent().allowDestructive; }));
  EXPECT_TRUE(services_->config()->effectiveAgent().enabled) << "a complete record with the other defaults";
  EXPECT_NE(configText().find("\"allowDestructive\""), std::string::npos) << configText();

  auto* deny = section->findChild<QLineEdit*>("agent-access-deny-tools");
  auto* saveDeny = section->findChild<QPushButton*>("agent-access-save-deny");
  EXPECT_FALSE(saveDeny->isEnabled()) << "the text equals the stored list";
  QTest::keyClicks(deny, "deploy_start,nope,Deploy_Start");
  QTest::keyClick(deny, Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return toastDetail("Unknown tool name").has_value(); }));
  EXPECT_EQ(toastDetail("Unknown tool name"), "nope, Deploy_Start");
  EXPECT_TRUE(services_->config()->effectiveAgent().denyTools.empty());

  deny->setText("deploy_start,app_delete");
  EXPECT_TRUE(saveDeny->isEnabled());
  QTest::keyClick(deny, Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return deny->text() == "deploy_start, app_delete"; }));
  EXPECT_EQ(services_->config()->effectiveAgent().denyTools, (std::vector<std::string>{"deploy_start", "app_delete"}));
  EXPECT_FALSE(saveDeny->isEnabled());
  EXPECT_FALSE(services_->config()->effectiveAgent().allowDestructive) << "the earlier change is kept";

  ASSERT_TRUE(pumpUntil([&] { return section->probes().has_value() && !section->checking(); }));
  EXPECT_EQ(named("agent-access-probe-skeleton"), 0);
  EXPECT_EQ(named("agent-access-probe-"), static_cast<int>(section->probes()->size()));
  saveScreenshot(section.get(), "settings-agent");
}

TEST_F(AgentAccessSectionTest, TheHelperLinkIsMadeOnlyToAnExecutableAndNeverOverAFile) {
  auto section = openSection("{}");
  const fs::path helper = home_ / "bin" / "tw";
  writeFile(helper, "#!/bin/sh\n");
  ::chmod(helper.c_str(), 0755);
  const fs::path link = home_ / ".local" / "bin" / "tw";
  ASSERT_FALSE(fs::exists(link.parent_path()));
  section->findChild<QPushButton*>("agent-access-install-helper")->click();
  ASSERT_TRUE(pumpUntil([&] { return toastDetail("Helper installed").has_value(); }));
  EXPECT_EQ(toastDetail("Helper installed"), link.string() + " → " + helper.string());
  EXPECT_EQ(fs::read_symlink(link), helper);

  fs::remove(link);
  writeFile(link, "mine");
  section->findChild<QPushButton*>("agent-access-install-helper")->click();
  ASSERT_TRUE(pumpUntil([&] { return toastDetail("Could not install the helper").has_value(); }));
  EXPECT_EQ(toastDetail("Could not install the helper"),
            link.string() + " is an existing file, not a link — move it aside, then retry.");
  EXPECT_FALSE(fs::is_symlink(link));

  section->findChild<QPushButton*>("agent-access-install-skills")->click();
  ASSERT_TRUE(pumpUntil([&] { return toastDetail("Skill file missing from the app bundle").has_value(); }));
  EXPECT_EQ(toastDetail("Skill file missing from the app bundle"), "reinstall Tidewell — the skill ships inside the app");
}

TEST_F(AgentAccessSectionTest, TheEmbeddedConnectPanelRegistersCodexAndTheCheckRunsAgainByItself) {
  // Codex's desktop application is installed, its command-line tool is not; the helper exists.
  writeFile(home_ / "data" / "applications" / "codex.desktop", "[Desktop Entry]\nName=Codex\nExec=codex\n");
  const fs::path helper = home_ / "bin" / "tw";
  writeFile(helper, "#!/bin/sh\n");
  ::chmod(helper.c_str(), 0755);
  auto section = openSection("{}");
  auto* panel = dynamic_cast<ConnectAgentPanel*>(section->findChild<QWidget*>("connect-agent-panel-settings"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->place(), "settings");
  auto codexStatus = [&]() -> std::optional<std::string> {
    if (!section->probes()) return std::nullopt;
    for (const auto& probe : *section->probes())
      if (probe.id == "agent.codex") return probe.status;
    return std::nullopt;
  };
  ASSERT_TRUE(pumpUntil([&] { return !panel->refreshing() && codexStatus() && !section->checking(); }));
  EXPECT_NE(codexStatus(), "ok");
  auto shown = [&](const char* name) {
    auto* widget = section->findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(section.get());
  };
  auto* connect = section->findChild<QPushButton*>("connect-agent-connect-settings");

  // Claude Desktop has no application here: the panel offers to install it and nothing else.
  panel->model().setHost(AgentHost::claudeDesktop);
  panel->render();
  EXPECT_TRUE(shown("connect-agent-install-settings"));
  EXPECT_EQ(section->findChild<QPushButton*>("connect-agent-install-settings")->text(), "Install Claude Desktop…");
  EXPECT_TRUE(shown("connect-agent-recheck-settings"));
  EXPECT_FALSE(shown("connect-agent-connect-settings"));
  EXPECT_FALSE(shown("connect-agent-manual-caption-settings"));
  EXPECT_EQ(section->findChild<QLabel*>("connect-agent-description-settings")->text(),
            "The Claude app's chat. It can't edit code or run commands, so Tidewell hands commands to you in "
            "Terminal.");
  saveScreenshot(section.get(), "settings-connect-not-installed");

  panel->model().setHost(AgentHost::codex);
  panel->render();
  EXPECT_TRUE(shown("connect-agent-connect-settings"));
  EXPECT_TRUE(connect->isEnabled());
  EXPECT_EQ(connect->text(), "Connect");
  EXPECT_EQ(section->findChild<QLabel*>("connect-agent-manual-caption-settings")->text(),
            "Or add this to ~/.codex/config.toml:");
  EXPECT_TRUE(shown("connect-agent-reveal-config-settings"));
  EXPECT_FALSE(shown("connect-agent-start-terminal-settings")) << "no command-line tool";
  EXPECT_FALSE(section->findChild<QPushButton*>("connect-agent-open-app-settings")->isEnabled());
  saveScreenshot(section.get(), "settings-connect-not-connected");

  connect->click();
  ASSERT_TRUE(pumpUntil([&] { return panel->model().isConnected(); }))
      << panel->model().failure().value_or("no failure");
  EXPECT_EQ(connect->text(), "Reconnect");
  EXPECT_FALSE(shown("connect-agent-manual-caption-settings"));
  auto* openApp = section->findChild<QPushButton*>("connect-agent-open-app-settings");
  EXPECT_TRUE(openApp->isEnabled());
  EXPECT_EQ(openApp->text(), "Open Codex");
  // Nobody pressed Re-check: the new registration alone runs the check again.
  ASSERT_TRUE(pumpUntil([&] { return codexStatus() == "ok" && !section->checking(); }));
  saveScreenshot(section.get(), "settings-connect-connected");
}

TEST(AgentProbeRow, AFixCommandIsCopiedExactly) {
  offscreenApplication();
  DoctorProbe probe{"agent.helper", "Command-line helper", "fail", "The link is missing.",
                    std::string("ln -sfn '/opt/tw' ~/.local/bin/tw"), std::nullopt, std::nullopt};
  AgentProbeRow row(probe);
  auto* copy = row.findChild<QToolButton*>("agent-access-fix-agent.helper");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->accessibleName(), "Copy Fix command");
  EXPECT_EQ(row.findChild<QWidget*>("agent-access-probe-text")->accessibleName(), "Command-line helper: failed");
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ln -sfn '/opt/tw' ~/.local/bin/tw");
  DoctorProbe quiet{"agent.socket", "Socket", "ok", "", std::nullopt, std::nullopt, std::nullopt};
  AgentProbeRow plain(quiet);
  EXPECT_EQ(plain.findChild<QWidget*>("agent-access-probe-detail"), nullptr);
  EXPECT_EQ(plain.findChildren<QToolButton*>().size(), 0u);
}

}  // namespace
}  // namespace tw::testing
