// The privacy-policy sheet offscreen over a model with scripted services: what each phase shows
// and offers, the counters and enabling rules, the preview tabs, and closing.
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <deque>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PolicyPreview.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModal.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModalModel.hpp"

namespace tw::testing {
namespace {

// Widgets added to a shown parent appear on the next turn of the event loop.
void snap(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  saveScreenshot(widget, name);
}

using Phase = PrivacyPolicyModalModel::Phase;
using namespace std::chrono_literals;

const std::string pastedPolicy = "# Privacy Policy\n\nShop keeps no data <script>alert(1)</script>.";

class PrivacyPolicyModalTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
  void TearDown() override { delete sheet_.data(); }

  PrivacyPolicyModal* open(const std::string& locale) {
    PrivacyPolicyModalModel::Deps deps;
    deps.generate = [](const std::filesystem::path&, const std::string&, const PrivacyGenerateRequest& request) {
      PrivacyPolicyGenerateResult result;
      result.markdown = "# Policy\n\n" + request.introParagraph;
      return result;
    };
    deps.publish = [this](const std::filesystem::path&, const std::string&, const std::string& markdown, bool dryRun) {
      if (noPages_) throw PrivacyServiceError(PrivacyServiceError::Kind::noPagesRepo, "");
      if (!dryRun && publishCode_) throw PrivacyServiceError::fromPublish(PublishError(*publishCode_, "refused"));
      PrivacyPublishOutcome outcome;
      outcome.url = "https://me.github.io/apps/shop/privacy-policy/";
      outcome.changed = true;
      outcome.renderedHtml = "<h1>Policy</h1><p>" + markdown.substr(0, 20) + "</p>";
      return outcome;
    };
    deps.readMarker = [this](const std::filesystem::path&) { return marker_; };
    deps.clearMarker = [](const std::filesystem::path&) {};
    deps.startHandoff = [](const HandoffService::Request&, const AppSummary&, const std::filesystem::path&) {
      return HandoffService::Agent::claude;
    };
    deps.recentStart = [](const std::filesystem::path&) { return std::optional<HandoffService::Clock::time_point>(); };
    deps.sessionStatus = [this](HandoffService::Agent, const std::string&) {
      return std::optional(PrivacyPolicyModalModel::SessionStatus{true, pending_});
    };
    deps.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    deps.rescan = [] {};
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) { jobs_.push_back(std::move(work)); };
    deps.schedule = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      timers_.push_back({now_ + delay, std::move(task)});
    };
    deps.now = [this] { return now_; };
    AppSummary app;
    app.id = "shop";
    app.name = "Shop";
    app.path = "/projects/shop";
    app.description = "Shop keeps a list of what you want to buy.";
    model_ = std::make_shared<PrivacyPolicyModalModel>(std::move(deps), app, locale);
    PrivacyPolicyModal::Env env;
    env.pagesBaseUrl = [this] { return pagesBaseUrl_; };
    env.openAgentPanel = [this] { ++panelsOpened_; };
    sheet_ = new PrivacyPolicyModal(model_, env, [this] { ++closes_; });
    sheet_->show();
    return sheet_.data();
  }

  void runJobs() {
    while (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      if (auto continuation = job(std::stop_token())) continuation();
    }
  }
  void advance(std::chrono::steady_clock::duration span) {
    const auto until = now_ + span;
    while (true) {
      auto next = std::min_element(timers_.begin(), timers_.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next == timers_.end() || next->first > until) break;
      auto task = std::move(next->second);
      now_ = next->first;
      timers_.erase(next);
      task();
      runJobs();
    }
    now_ = until;
  }

  template <class Widget = QWidget>
  Widget* find(const char* name) const {
    return sheet_->findChild<Widget*>(QString::fromLatin1(name));
  }
  // The one shown control of a name (two may share one, as the spec of the sheet asks).
  QPushButton* shownButton(const char* name) const {
    for (auto* button : sheet_->findChildren<QPushButton*>(QString::fromLatin1(name)))
      if (button->isVisibleTo(sheet_)) return button;
    return nullptr;
  }
  bool shown(const char* name) const {
    auto* widget = find(name);
    return widget && widget->isVisibleTo(sheet_);
  }

  std::optional<std::string> marker_;
  std::optional<std::string> pagesBaseUrl_;
  std::optional<std::string> publishCode_;
  bool noPages_ = false;
  std::int64_t pending_ = 0;
  int panelsOpened_ = 0, closes_ = 0;
  std::deque<std::function<std::function<void()>(std::stop_token)>> jobs_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> timers_;
  std::chrono::steady_clock::time_point now_{};
  std::shared_ptr<PrivacyPolicyModalModel> model_;
  QPointer<PrivacyPolicyModal> sheet_;
};

TEST_F(PrivacyPolicyModalTest, TheTemplateRoadCountsTheIntroAndPublishesFromThePreview) {
  pagesBaseUrl_ = " https://me.github.io/ ";
  auto* sheet = open("en-US");
  EXPECT_TRUE(shown("privacy-intro"));
  EXPECT_EQ(find<QPlainTextEdit>("privacy-intro")->toPlainText(), "Shop keeps a list of what you want to buy.");
  EXPECT_EQ(shownButton("privacy-use-agent")->text(), "Use Claude instead");
  EXPECT_EQ(shownButton("sheet-done")->text(), "Close");
  snap(sheet, "privacy-intro");

  auto* intro = find<QPlainTextEdit>("privacy-intro");
  auto* generate = shownButton("privacy-generate");
  const struct {
    QString text;
    bool enabled;
    const char* count;
  } intros[] = {
      {QString(2000, QLatin1Char('a')), true, "2000/2000"},
      {QString(2001, QLatin1Char('a')), false, "2001/2000"},
      {QStringLiteral("   "), false, "3/2000"},
      {QStringLiteral("\n\n"), true, "2/2000"},
  };
  for (const auto& c : intros) {
    intro->setPlainText(c.text);
    EXPECT_EQ(generate->isEnabled(), c.enabled) << c.count;
    EXPECT_EQ(find<QLabel>("privacy-intro-count")->text(), c.count);
  }
  intro->setPlainText("Shop keeps a list of what you want to buy.");
  generate->click();
  EXPECT_EQ(generate->text(), "Generating…");
  runJobs();
  ASSERT_EQ(model_->phase(), Phase::ready);
  EXPECT_TRUE(shown("privacy-html-preview"));
  EXPECT_EQ(find<QLabel>("privacy-footer-hint")->text(), "Review the preview. Publish writes to me.github.io and pushes.");
  EXPECT_EQ(shownButton("privacy-publish")->text(), "Publish to me.github.io");
  snap(sheet, "privacy-ready");

  // Editing: "re-rendering…" at once, one render after the pause; reset only on the edit tab.
  sheet->preview()->setTab(PolicyPreview::Tab::edit);
  auto* editor = find<QPlainTextEdit>("privacy-edit-markdown");
  QTest::keyClicks(editor, "x");
  EXPECT_TRUE(shown("privacy-rerendering"));
  EXPECT_FALSE(shown("privacy-reset-edits"));
  advance(600ms);
  EXPECT_FALSE(shown("privacy-rerendering"));
  ASSERT_TRUE(shown("privacy-reset-edits"));
  find<QPushButton>("privacy-reset-edits")->click();
  EXPECT_EQ(model_->editedMarkdown(), model_->capturedMarkdown());
  EXPECT_FALSE(shown("privacy-reset-edits"));
  advance(600ms);
  sheet->preview()->setTab(PolicyPreview::Tab::source);
  EXPECT_EQ(find<QPlainTextEdit>("privacy-source")->toPlainText().toStdString(), model_->currentMarkdown());

  shownButton("privacy-publish")->click();
  EXPECT_FALSE(shownButton("sheet-done")->isEnabled());
  sheet->reject();  // Escape is refused while publishing
  EXPECT_EQ(closes_, 0);
  runJobs();
  EXPECT_EQ(model_->phase(), Phase::done);
  EXPECT_EQ(find<QPushButton>("privacy-open-live-url")->text(), "https://me.github.io/apps/shop/privacy-policy/");
  EXPECT_EQ(shownButton("sheet-done")->text(), "Done");
  EXPECT_TRUE(shown("privacy-copy-live-url"));
  snap(sheet, "privacy-done");
  shownButton("sheet-done")->click();
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(model_->closed());
}

TEST_F(PrivacyPolicyModalTest, TheAgentRoadShowsItsWaitTheQuestionAndThePastePanel) {
  auto* sheet = open("fr-FR");
  EXPECT_TRUE(shown("privacy-status-banner"));
  runJobs();
  ASSERT_EQ(model_->phase(), Phase::waiting);
  pending_ = 2;
  advance(3s);
  EXPECT_TRUE(shown("privacy-agent-question"));
  int openButtons = 0;
  for (auto* button : sheet->findChildren<QPushButton*>("privacy-open-agent-panel")) {
    if (!button->isVisibleTo(sheet)) continue;
    ++openButtons;
    EXPECT_EQ(button->text(), "Open Claude panel");
    button->click();
  }
  EXPECT_EQ(openButtons, 2);
  EXPECT_EQ(panelsOpened_, 2);
  bool sawSeconds = false;
  for (auto* label : sheet->findChildren<QLabel*>())
    if (label->isVisibleTo(sheet) && label->text() == "Claude is writing the French policy… (3s)") sawSeconds = true;
  EXPECT_TRUE(sawSeconds);
  snap(sheet, "privacy-waiting");

  auto* paste = find<QPlainTextEdit>("privacy-manual-text");
  auto* previewPaste = find<QPushButton>("privacy-preview-manual");
  paste->setPlainText(" \n ");
  EXPECT_FALSE(previewPaste->isEnabled());
  EXPECT_EQ(find<QLabel>("privacy-manual-count")->text(), "3 chars");
  paste->setPlainText(QString::fromStdString(pastedPolicy));
  ASSERT_TRUE(previewPaste->isEnabled());
  previewPaste->click();
  runJobs();
  ASSERT_EQ(model_->phase(), Phase::ready);
  // The page is our own rendering, shown by a browser that runs no script.
  EXPECT_FALSE(find<QTextBrowser>("privacy-html-preview")->openLinks());

  publishCode_ = "dirty_tree";
  shownButton("privacy-publish")->click();
  runJobs();
  ASSERT_EQ(model_->phase(), Phase::error);
  EXPECT_TRUE(shownButton("privacy-retry"));
  EXPECT_TRUE(shown("privacy-preview-section"));
  bool sawCode = false;
  for (auto* label : sheet->findChildren<QLabel*>())
    if (label->isVisibleTo(sheet) && label->text() == "GitHub Pages repo has uncommitted changes — please clean it up first.")
      sawCode = true;
  EXPECT_TRUE(sawCode);
  snap(sheet, "privacy-error");
}

TEST_F(PrivacyPolicyModalTest, WithoutAPagesRepositoryTheReadyPolicyCanBeCopiedOrSetUp) {
  noPages_ = true;
  auto* sheet = open("en-GB");
  shownButton("privacy-generate")->click();
  runJobs();
  ASSERT_EQ(model_->phase(), Phase::ready);
  EXPECT_TRUE(shown("privacy-pages-notice"));
  EXPECT_TRUE(shown("privacy-no-preview"));
  EXPECT_FALSE(shown("privacy-preview-skeleton"));
  EXPECT_EQ(shownButton("privacy-publish"), nullptr);
  shownButton("privacy-copy-markdown")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), model_->currentMarkdown());
  EXPECT_TRUE(shownButton("privacy-set-up-pages"));
  snap(sheet, "privacy-pages-missing");
}

TEST(PolicyPageViewTest, LoadsOnlyInlineImagesAndOpensNoLinkInPlace) {
  offscreenApplication();
  PolicyPageView page;
  EXPECT_FALSE(page.openLinks());
  EXPECT_FALSE(page.openExternalLinks());
  QImage dot(2, 2, QImage::Format_ARGB32);
  dot.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  dot.save(&buffer, "PNG");
  const QUrl inlineImage(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
  EXPECT_TRUE(page.loadResource(QTextDocument::ImageResource, inlineImage).value<QImage>().size() == QSize(2, 2));
  for (const char* address : {"file:///etc/hostname", "https://example.com/x.png", "qrc:/x.png"}) {
    EXPECT_FALSE(page.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(address))).isValid()) << address;
  }
  EXPECT_FALSE(page.loadResource(QTextDocument::StyleSheetResource, inlineImage).isValid());
  page.showPage("<p>x</p>");
  EXPECT_TRUE(page.toHtml().contains(QStringLiteral("x")));
}

}  // namespace
}  // namespace tw::testing
