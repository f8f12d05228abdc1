// The privacy-policy modal's model without a display: the three roads to a policy, the agent
// road's poll, session watch and ticker on timers, the debounced preview, publishing and close.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModalModel.hpp"

namespace tw::testing {
namespace {

using Phase = PrivacyPolicyModalModel::Phase;
using Agent = PrivacyPolicyModalModel::Agent;
using namespace std::chrono_literals;

const std::string policy = "# Privacy Policy\n\nWe collect nothing at all.";

class PrivacyPolicyModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<PrivacyPolicyModalModel> make(const std::string& locale) {
    PrivacyPolicyModalModel::Deps deps;
    deps.generate = [this](const std::filesystem::path&, const std::string&, const PrivacyGenerateRequest& request) {
      generated_.push_back(request);
      if (request.introParagraph.empty())
        throw PrivacyServiceError(PrivacyServiceError::Kind::introInvalid, "introParagraph must not be empty");
      PrivacyPolicyGenerateResult result;
      result.markdown = "# Policy\n\n" + request.introParagraph;
      return result;
    };
    deps.publish = [this](const std::filesystem::path&, const std::string&, const std::string& markdown, bool dryRun) {
      (dryRun ? dryRuns_ : publishes_).push_back(markdown);
      if (publishFailure_ && (!dryRun || failDryRuns_)) publishFailure_();
      PrivacyPublishOutcome outcome;
      outcome.url = "https://me.github.io/shop/privacy/";
      outcome.changed = changed_;
      outcome.dryRun = dryRun;
      outcome.renderedHtml = "<p>" + markdown + "</p>";
      return outcome;
    };
    deps.readMarker = [this](const std::filesystem::path&) { return marker_; };
    deps.clearMarker = [this](const std::filesystem::path&) { ++clears_; };
    deps.startHandoff = [this](const HandoffService::Request& request, const AppSummary&, const std::filesystem::path&) {
      requests_.push_back(request);
      if (startFailure_) throw std::runtime_error(*startFailure_);
      recorded_ = HandoffService::Clock::time_point(std::chrono::seconds(++starts_));
      return usedAgent_;
    };
    deps.recentStart = [this](const std::filesystem::path&) { return recorded_; };
    deps.sessionStatus = [this](Agent, const std::string&) { return session_; };
    deps.toast = [this](ToastTone, const std::string& title, const std::optional<std::string>& detail) {
      toasts_.push_back(title + " / " + detail.value_or(""));
    };
    deps.rescan = [this] { ++rescans_; };
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) { jobs_.push_back(std::move(work)); };
    deps.schedule = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      timers_.push_back({now_ + delay, std::move(task)});
    };
    deps.now = [this] { return now_; };
    deps.codingAgent = codingAgent_;
    AppSummary app;
    app.id = "shop";
    app.path = "/projects/shop";
    app.description = description_;
    return std::make_unique<PrivacyPolicyModalModel>(std::move(deps), app, locale);
  }

  bool runJob() {
    if (jobs_.empty()) return false;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    if (auto continuation = job(std::stop_token())) continuation();
    return true;
  }
  void runJobs() {
    while (runJob()) {
    }
  }
  // Moves time to the earliest timer, fires it and settles its jobs.
  bool fireNext() {
    if (timers_.empty()) return false;
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
    auto [at, task] = std::move(*next);
    timers_.erase(next);
    now_ = std::max(now_, at);
    task();
    runJobs();
    return true;
  }
  void advance(std::chrono::steady_clock::duration span) {
    const auto until = now_ + span;
    while (!timers_.empty()) {
      auto next = std::min_element(timers_.begin(), timers_.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next->first > until) break;
      fireNext();
    }
    now_ = until;
  }

  std::optional<std::string> description_ = "Shop keeps a list of what you want to buy.";
  std::optional<std::string> codingAgent_;
  Agent usedAgent_ = Agent::claude;
  std::optional<std::string> startFailure_;
  std::optional<std::string> marker_;
  std::optional<PrivacyPolicyModalModel::SessionStatus> session_ = PrivacyPolicyModalModel::SessionStatus{true, 0};
  std::function<void()> publishFailure_;
  bool failDryRuns_ = false;
  bool changed_ = true;
  std::optional<HandoffService::Clock::time_point> recorded_;
  int starts_ = 0, clears_ = 0, rescans_ = 0;
  std::vector<PrivacyGenerateRequest> generated_;
  std::vector<HandoffService::Request> requests_;
  std::vector<std::string> dryRuns_, publishes_, toasts_;
  std::deque<std::function<std::function<void()>(std::stop_token)>> jobs_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> timers_;
  std::chrono::steady_clock::time_point now_{};
};

TEST(PrivacyPolicyHelpersTest, LocaleNamesAndPagesHostLabels) {
  EXPECT_EQ(localeDisplayName(std::nullopt), "the active locale");
  EXPECT_EQ(localeDisplayName(std::string()), "the active locale");
  EXPECT_EQ(localeDisplayName(std::string("en-GB")), "English (UK)");
  EXPECT_EQ(localeDisplayName(std::string("zh-Hant")), "Traditional Chinese");
  EXPECT_EQ(localeDisplayName(std::string("pt")), "pt");  // no bare pt
  EXPECT_EQ(localeDisplayName(std::string("nl-NL")), "nl-NL");

  EXPECT_EQ(pagesHostLabel(std::nullopt), "GitHub Pages");
  EXPECT_EQ(pagesHostLabel(std::string(" \n/ ")), "GitHub Pages");
  EXPECT_EQ(pagesHostLabel(std::string(" https://me.github.io/apps/ \n")), "me.github.io");
  EXPECT_EQ(pagesHostLabel(std::string("my pages")), "my pages");
}

TEST_F(PrivacyPolicyModelTest, TheTemplateRoadRendersAPreviewAndPublishes) {
  auto model = make("en-GB");
  EXPECT_EQ(model->phase(), Phase::deterministicIntro);
  EXPECT_EQ(model->intro(), *description_);
  EXPECT_EQ(model->agent(), Agent::claude);
  EXPECT_TRUE(jobs_.empty() && timers_.empty());  // no agent road for a template locale

  model->generateDeterministic();
  model->generateDeterministic();  // ignored while generating
  EXPECT_TRUE(model->generating());
  runJobs();
  ASSERT_EQ(generated_.size(), 1u);
  EXPECT_EQ(generated_[0].locale, "en-GB");
  EXPECT_FALSE(generated_[0].developerName || generated_[0].contactEmail || generated_[0].effectiveDate);
  EXPECT_EQ(model->phase(), Phase::ready);
  EXPECT_FALSE(model->generating());
  const std::string made = "# Policy\n\n" + *description_;
  EXPECT_EQ(model->capturedMarkdown(), made);
  EXPECT_EQ(model->editedMarkdown(), made);
  EXPECT_EQ(model->previewHtml(), "<p>" + made + "</p>");
  EXPECT_EQ(dryRuns_, std::vector<std::string>{made});

  // Three quick edits render once, the last text; clearing renders nothing and keeps the preview.
  for (const char* text : {"one edit", "two edits", "# Policy\n\nthree edits of the text"}) {
    model->setEditedMarkdown(text);
    model->scheduleRerender();
    advance(200ms);
  }
  EXPECT_TRUE(model->previewDirty());
  advance(600ms);
  EXPECT_FALSE(model->previewDirty());
  EXPECT_EQ(dryRuns_.size(), 2u);
  EXPECT_EQ(dryRuns_.back(), "# Policy\n\nthree edits of the text");
  model->setEditedMarkdown("");
  model->scheduleRerender();
  advance(600ms);
  EXPECT_EQ(dryRuns_.size(), 2u);
  EXPECT_FALSE(model->previewDirty());
  EXPECT_EQ(model->previewHtml(), "<p># Policy\n\nthree edits of the text</p>");
  model->publish();  // nothing to publish
  EXPECT_EQ(model->phase(), Phase::ready);

  model->setEditedMarkdown(policy);
  changed_ = false;
  model->publish();
  EXPECT_EQ(model->phase(), Phase::publishing);
  EXPECT_TRUE(model->publishing());
  runJobs();
  EXPECT_EQ(publishes_, std::vector<std::string>{policy});
  EXPECT_EQ(model->phase(), Phase::done);
  EXPECT_EQ(model->publishedUrl(), "https://me.github.io/shop/privacy/");
  EXPECT_EQ(toasts_, std::vector<std::string>{"Privacy URL unchanged / https://me.github.io/shop/privacy/"});
  EXPECT_EQ(rescans_, 1);
  EXPECT_FALSE(model->publishing());
}

TEST_F(PrivacyPolicyModelTest, FailuresShowTheirTextsAndBackLeadsToTheRoadOfTheLocale) {
  description_.reset();
  auto model = make("en-US");
  model->generateDeterministic();
  runJobs();
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_FALSE(model->errorText()->empty());
  model->backToStart();
  EXPECT_EQ(model->phase(), Phase::deterministicIntro);
  EXPECT_FALSE(model->errorText());

  model->setManualText("  \n\t ");
  model->previewManual();  // only blanks: nothing
  EXPECT_TRUE(jobs_.empty());
  model->setManualText("\n  " + policy + "  \n");
  model->previewManual();
  runJobs();
  EXPECT_EQ(model->phase(), Phase::ready);
  EXPECT_EQ(model->editedMarkdown(), policy);

  struct Case {
    const char* code;
    std::string expected;
  };
  const Case cases[] = {
      {"dirty_tree", "GitHub Pages repo has uncommitted changes — please clean it up first."},
      {"push_failed", "git push was rejected. Pull and try again, or push manually once."},
      {"slug_collision", "Another Tidewell project already publishes a policy at this slug."},
      {"teapot", "the service's own words"},
  };
  for (const auto& c : cases) {
    publishFailure_ = [code = std::string(c.code)] {
      throw PrivacyServiceError::fromPublish(PublishError(code, "the service's own words"));
    };
    model->publish();
    runJobs();
    EXPECT_EQ(model->phase(), Phase::error);
    EXPECT_EQ(model->errorText(), c.expected) << c.code;
    EXPECT_FALSE(model->publishing());
    EXPECT_EQ(model->currentMarkdown(), policy);  // a retry publishes the same text
  }

  // A dry run without a Pages repository still gives a policy to edit, without a preview.
  publishFailure_ = [] { throw PrivacyServiceError(PrivacyServiceError::Kind::noPagesRepo, ""); };
  failDryRuns_ = true;
  model->setManualText(policy + " again");
  model->previewManual();
  runJobs();
  EXPECT_EQ(model->phase(), Phase::ready);
  EXPECT_TRUE(model->pagesUnavailable());
  EXPECT_FALSE(model->previewHtml());
  const auto renders = dryRuns_.size();
  model->setEditedMarkdown("edited");
  model->scheduleRerender();
  EXPECT_FALSE(model->previewDirty());
  advance(1s);
  EXPECT_EQ(dryRuns_.size(), renders);

  auto other = make("fr-FR");
  other->backToStart();
  EXPECT_EQ(other->phase(), Phase::manual);
}

TEST_F(PrivacyPolicyModelTest, TheAgentRoadPollsTheMarkerAndCountsTheSeconds) {
  codingAgent_ = "codex";
  usedAgent_ = Agent::claude;
  auto model = make("fr-FR");
  EXPECT_EQ(model->phase(), Phase::injecting);
  EXPECT_EQ(model->agent(), Agent::codex);
  runJobs();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].feature, "privacy_policy_auto");
  EXPECT_EQ(requests_[0].params.at("locale"), JSONValue(std::string("fr-FR")));
  EXPECT_TRUE(requests_[0].inject && requests_[0].openPanel && requests_[0].evict);
  EXPECT_EQ(model->phase(), Phase::waiting);
  EXPECT_EQ(model->agent(), Agent::claude);  // the agent the service used

  marker_ = std::string();  // an empty policy does not end the wait
  advance(5s);
  EXPECT_EQ(model->phase(), Phase::waiting);
  EXPECT_EQ(model->elapsedSec(), 5);
  session_->pendingRequests = 2;
  advance(1s);
  EXPECT_TRUE(model->agentNeedsAnswer());
  session_->pendingRequests = 0;
  advance(3s);
  EXPECT_FALSE(model->agentNeedsAnswer());

  marker_ = policy;
  advance(1500ms);
  EXPECT_EQ(model->phase(), Phase::ready);
  EXPECT_EQ(model->editedMarkdown(), policy);
  const int counted = model->elapsedSec();
  advance(10s);
  EXPECT_EQ(model->elapsedSec(), counted);  // the ticker stopped with the agent road
  EXPECT_TRUE(timers_.empty());
}

TEST_F(PrivacyPolicyModelTest, TheWaitEndsOnTimeOutOnAStoppedSessionAndIgnoresLateResultsAfterPaste) {
  {
    auto model = make("ja");
    runJobs();
    advance(900s);
    EXPECT_EQ(model->phase(), Phase::error);
    EXPECT_EQ(model->errorText(), "Timed out waiting for the privacy-policy skill — paste the markdown below instead.");
  }
  timers_.clear();
  {
    auto model = make("ja");
    runJobs();
    session_.reset();
    advance(3s);
    EXPECT_EQ(model->phase(), Phase::waiting);  // one miss changes nothing
    session_ = PrivacyPolicyModalModel::SessionStatus{true, 0};
    advance(3s);  // a running session in between resets the count
    session_.reset();
    advance(3s);
    EXPECT_EQ(model->phase(), Phase::waiting);
    advance(3s);
    EXPECT_EQ(model->phase(), Phase::error);
    EXPECT_EQ(model->errorText(),
              "The Claude session stopped before writing the policy — open the Claude panel to see why (for example, "
              "Claude Code isn't signed in), then try again or paste the policy yourself.");
    marker_ = policy;
    advance(5s);
    EXPECT_EQ(model->phase(), Phase::error);  // the poll was cancelled with it
  }
  timers_.clear();
  marker_.reset();
  session_ = PrivacyPolicyModalModel::SessionStatus{true, 0};
  {
    auto model = make("ja");
    runJobs();
    model->useManualPaste();
    marker_ = policy;
    advance(10s);
    EXPECT_EQ(model->phase(), Phase::manual);
    model->publish();  // nothing in manual
    EXPECT_TRUE(publishes_.empty());
  }
}

TEST_F(PrivacyPolicyModelTest, CloseClearsTheMarkersOfItsOwnStartOnly) {
  {
    auto model = make("ko");
    runJobs();
    model->close();
    runJobs();
    EXPECT_EQ(clears_, 1);
    advance(10s);
    EXPECT_TRUE(timers_.empty());  // every watcher ended
  }
  {
    auto model = make("ko");
    runJobs();
    recorded_ = HandoffService::Clock::time_point(std::chrono::hours(1));  // another start since
    model->close();
    runJobs();
    EXPECT_EQ(clears_, 1);
  }
  {
    // Closed before the start returned: no error, no watcher, no clearing.
    startFailure_ = "the agent could not be reached";
    auto model = make("ko");
    model->close();
    runJobs();
    EXPECT_EQ(model->phase(), Phase::injecting);
    EXPECT_FALSE(model->errorText());
    startFailure_.reset();
    auto late = make("ko");
    late->close();
    runJobs();
    EXPECT_EQ(late->phase(), Phase::injecting);
    EXPECT_EQ(late->agent(), Agent::claude);
    advance(10s);
    EXPECT_EQ(clears_, 1);
  }
}

}  // namespace
}  // namespace tw::testing
