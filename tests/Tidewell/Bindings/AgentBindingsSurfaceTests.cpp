// The core tools that read the gateway's own record, the job engine and the event log, and the
// prompts and resources.
#include "BindingsFixture.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "Tidewell/Bindings/EventLog.hpp"
#include "agent-protocol/catalogue/PromptCatalog.hpp"
#include "agent-protocol/catalogue/ResourceCatalog.hpp"

namespace tw::testing {
namespace {

class SurfaceToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    activity_ = ToolActivityLog::create(
        ToolActivityLog::Config(), [](std::string_view name) { return CommandCatalog::descriptor(name) != nullptr; });
    events_ = EventLog::create();
    surface_.activity = activity_;
    surface_.eventsWait = [events = events_](std::int64_t after, const std::optional<std::set<std::string>>& kinds,
                                             std::int64_t timeout, const std::optional<std::string>& launch,
                                             std::stop_token stop) {
      return events->wait(after, kinds, 500, std::chrono::seconds(timeout), launch, stop).json();
    };
    addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
    writeConfig();
  }

  void record(const std::string& tool, const std::string& origin, ToolActivityLog::Completion completion) {
    AgentContext context;
    context.origin = origin;
    const Instant now = std::chrono::system_clock::now();
    const std::uint64_t seq = activity_->callStarted(1, std::to_string(++requests_), context, tool, std::nullopt,
                                                     CommandCatalog::descriptor(tool), {}, std::nullopt, now);
    activity_->finishCall(seq, completion, std::chrono::milliseconds(5), now);
  }

  std::shared_ptr<ToolActivityLog> activity_;
  std::shared_ptr<EventLog> events_;
  AgentBindings::Surface surface_;
  int requests_ = 0;
};

TEST_F(SurfaceToolsTest, ActivityFiltersHistoryButNeverTheTotals) {
  boot(surface_);
  record("system_get", "agent:claude", ToolActivityLog::Completion::ok(10, false));
  record("portfolio_list", "cli", ToolActivityLog::Completion::error("bad_input"));
  record("system_get", "cli", ToolActivityLog::Completion::ok(10, false));

  const JSONValue all = call("agent_activity_get");
  EXPECT_EQ(all["history"]->arrayValue()->size(), 3u);
  EXPECT_EQ(*(*all["totals"])["lifetimeCalls"], JSONValue(3));
  for (const char* key : {"launch", "connections", "active", "tools", "bursts"}) EXPECT_NE(all[key], nullptr) << key;

  const JSONValue filtered =
      call("agent_activity_get",
           JSONValue::object({{"tool", "system_get"}, {"origin", "cli"}, {"include", JSONValue::array({"history"})}}));
  EXPECT_EQ(filtered["history"]->arrayValue()->size(), 1u);
  EXPECT_EQ(filtered["tools"], nullptr);
  EXPECT_EQ(*(*filtered["totals"])["lifetimeCalls"], JSONValue(3));
  EXPECT_EQ(call("agent_activity_get", JSONValue::object({{"outcome", "error"}}))["history"]->arrayValue()->size(), 1u);
  EXPECT_EQ(call("agent_activity_get", JSONValue::object({{"outcome", "weird"}}))["history"]->arrayValue()->size(), 3u);
  EXPECT_EQ(call("agent_activity_get", JSONValue::object({{"limit", 1}}))["history"]->arrayValue()->size(), 1u);
  EXPECT_TRUE(call("agent_activity_get", JSONValue::object({{"tool", "   "}}))["history"]->arrayValue()->empty());
}

TEST_F(SurfaceToolsTest, ActivityNeverShowsNamesThatLookLikeSecrets) {
  boot(surface_);
  AgentContext context;
  context.origin = "agent:claude";
  const Instant now = std::chrono::system_clock::now();
  const std::uint64_t seq =
      activity_->callStarted(1, "1", context, "ghp_ToolName0123456789abcdefghijKLMN", std::nullopt, nullptr,
                             {"AKIAARGUMENTNAME1234"}, std::string("glpat-AppIdentifier0123456789"), now);
  activity_->finishCall(seq, ToolActivityLog::Completion::error("not_found"), std::chrono::milliseconds(5), now);

  const std::string encoded = call("agent_activity_get").encoded();
  for (const char* secret : {"ToolName0123", "ARGUMENTNAME", "AppIdentifier"})
    EXPECT_EQ(encoded.find(secret), std::string::npos) << secret << " in " << encoded;
  EXPECT_NE(encoded.find("ghp_[REDACTED]"), std::string::npos) << encoded;
}

TEST_F(SurfaceToolsTest, JobAndEventToolsReadTheEngineAndTheLog) {
  boot(surface_);
  const std::string id = services_->jobs->create("sweep", {{"kind", "reviews"}}).id;
  services_->jobs->append(id, JobEvent::status("running"));

  const JSONValue jobs = call("job_list");
  EXPECT_EQ(*jobs["active"], JSONValue(1));
  const JSONValue waited = call("job_wait", JSONValue::object({{"jobId", id}, {"timeoutSec", 0}}));
  EXPECT_EQ(waited["events"]->arrayValue()->size(), 1u);
  EXPECT_EQ(callError("job_wait", JSONValue::object({{"jobId", "  "}})).message, "jobId is required");
  EXPECT_EQ(*call("job_logs", JSONValue::object({{"jobId", id}}))["source"], JSONValue("ring"));
  // An empty kinds list shows the terminal events only.
  services_->jobs->append(id, JobEvent::log(JobEvent::Stream::stdOut, "line"));
  services_->jobs->append(id, JobEvent::done(0));
  const JSONValue terminal =
      call("job_wait", JSONValue::object({{"jobId", id}, {"kinds", JSONValue::array()}, {"timeoutSec", 0}}));
  ASSERT_EQ(terminal["events"]->arrayValue()->size(), 1u);
  EXPECT_EQ(*(*terminal["events"]->arrayValue())[0]["type"], JSONValue("done"));
  const JSONValue cancelled = call("job_cancel", JSONValue::object({{"jobId", id}}));
  EXPECT_EQ(*cancelled["cancelled"], JSONValue(false));
  EXPECT_EQ(*cancelled["done"], JSONValue(true));
  EXPECT_EQ(callError("job_cancel", JSONValue::object({{"jobId", "nope"}})).code, AgentError::Code::notFound);

  events_->append("config", JSONValue::object({{"what", "roots"}}));
  events_->append("run_state", JSONValue::object());
  // An empty kinds list takes no entry but still moves the cursor.
  const JSONValue none = call("events_wait", JSONValue::object({{"kinds", JSONValue::array()}, {"timeoutSec", -5}}));
  EXPECT_EQ(none["events"]->arrayValue()->size(), 0u);
  EXPECT_EQ(*none["nextSeq"], JSONValue(2));
  const JSONValue window = call("events_wait", JSONValue::object({{"timeoutSec", -5}}));
  EXPECT_EQ(window["events"]->arrayValue()->size(), 2u);
  EXPECT_EQ(*window["launch"], JSONValue(events_->launch()));
  const JSONValue config =
      call("events_wait", JSONValue::object({{"kinds", JSONValue::array({"config"})}, {"timeoutSec", "10"}}));
  EXPECT_EQ(config["events"]->arrayValue()->size(), 1u);
}

TEST_F(SurfaceToolsTest, JobLogsReadAPersistedLogFileByByteWindow) {
  boot(surface_);
  const std::string id = "0123456789ab";
  writeFile(root_ / "jobs" / (id + ".log"), std::string(500000, 'x'));
  const JSONValue first = call("job_logs", JSONValue::object({{"jobId", id}}));
  EXPECT_EQ(*first["source"], JSONValue("file"));
  EXPECT_EQ(*first["from"], JSONValue(0));
  EXPECT_EQ(*first["to"], JSONValue(120000));
  EXPECT_EQ(*first["size"], JSONValue(500000));
  EXPECT_EQ(*first["truncated"], JSONValue(true));
  const JSONValue last = call("job_logs", JSONValue::object({{"jobId", id}, {"fromByte", 499990}, {"maxBytes", 50}}));
  EXPECT_EQ(text(last["data"]), std::string(10, 'x'));
  EXPECT_EQ(*last["truncated"], JSONValue(false));

  // A linked log file is not the runner's: the job is looked for in the ring and is unknown.
  const std::string linked = "ba9876543210";
  writeFile(home_ / "elsewhere.txt", "secret");
  fs::create_symlink(home_ / "elsewhere.txt", root_ / "jobs" / (linked + ".log"));
  EXPECT_EQ(callError("job_logs", JSONValue::object({{"jobId", linked}})).code, AgentError::Code::notFound);
  const JSONValue empty = call("job_logs", JSONValue::object({{"jobId", linked}, {"fromByte", 0}}));
  EXPECT_EQ(*empty["size"], JSONValue(0));
  EXPECT_EQ(*empty["data"], JSONValue(""));
}

TEST_F(SurfaceToolsTest, WithoutTheGatewaysRecordsTheToolsAreNotWired) {
  boot();
  EXPECT_EQ(callError("agent_activity_get").detail.at("reason"), JSONValue("not_implemented"));
  EXPECT_EQ(callError("events_wait").detail.at("reason"), JSONValue("not_implemented"));
}

TEST_F(SurfaceToolsTest, PromptsListTheCatalogueAndBuildTheCheckOnAppsText) {
  boot();
  EXPECT_EQ(AgentBindings::listPrompts(), PromptCatalog::all());
  const AgentBindings::PromptGetter get = AgentBindings::makePromptGetter(*services_);

  const AgentBindings::PromptResult check = get("check_on_my_apps", JSONValue::object({{"appId", "  weather_now \n"}}));
  EXPECT_EQ(check.text.rfind("Check on my app weather_now in Tidewell and tell me, in plain words,", 0), 0u);
  EXPECT_NE(check.text.find("1. portfolio_get(include: [\"attention\""), std::string::npos);
  EXPECT_EQ(get("check_on_my_apps", JSONValue::object({{"appId", 7}})).text.rfind("Check on my apps in Tidewell", 0),
            0u);

  try {
    get("no_such_prompt", JSONValue::object());
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.detail.at("what"), JSONValue("prompt"));
  }
  // A hand-off prompt resolves its app first: an unknown app is the resolver's error.
  const std::string feature = PromptCatalog::features().front().name;
  try {
    get(feature, JSONValue::object({{"appId", "unknown_app"}}));
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.detail.at("what"), JSONValue("app"));
  }
}

TEST_F(SurfaceToolsTest, ResourcesServeTheShippedSkillsAndRefuseUnknownOnes) {
  boot();
  const AgentBindings::ResourceReader read = AgentBindings::registerPromptsAndResources(*services_);
  const AgentBindings::ResourceContent index = read("tw://skills/");
  EXPECT_EQ(index.mimeType, "application/json");
  const JSONValue skills = JSONValue::parse(index.text);
  ASSERT_FALSE(skills.arrayValue()->empty());
  const std::string name = text((*skills.arrayValue())[0]["name"]);
  EXPECT_EQ(*(*skills.arrayValue())[0]["uri"], JSONValue("tw://skills/" + name));

  const AgentBindings::ResourceContent skill = read("tw://skills/" + name);
  EXPECT_EQ(skill.mimeType, "text/markdown");
  EXPECT_EQ(skill.text.rfind("---", 0), 0u);

  try {
    read("tw://skills/no-such-skill");
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::notFound);
    EXPECT_EQ(error.detail.at("what"), JSONValue("skill"));
  }
  EXPECT_THROW(read("tw://nothing"), AgentError);
}

TEST_F(SurfaceToolsTest, GuidedPromptsAndGuidesCarryTheShippedPlaybooks) {
  boot();
  const AgentBindings::PromptGetter get = AgentBindings::makePromptGetter(*services_);
  const AgentBindings::ResourceReader read = AgentBindings::registerPromptsAndResources(*services_);
  struct Case {
    const char* prompt;
    const char* uri;
    const char* firstLine;
    const char* playbookHeading;
  };
  const Case cases[] = {
      {"get_started", "tw://guide/get-started", "I want to make an app and publish it on Google Play and the App Store.",
       "# From an empty Mac to apps on both stores"},
      {"set_up_extras", "tw://guide/extras", "What else can Tidewell do for my apps?",
       "# Tidewell's optional features"},
      {"make_an_app", "tw://guide/first-app", "I want to make an app but I'm not sure what yet.",
       "## No idea yet? Offer three of these"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    const AgentBindings::PromptResult prompt = get(c.prompt, JSONValue::object());
    EXPECT_EQ(prompt.text.rfind(c.firstLine, 0), 0u);
    // The playbook's body follows the fixed paragraph; its front matter stays out.
    EXPECT_NE(prompt.text.find(std::string("`tw`")), std::string::npos);
    EXPECT_NE(prompt.text.find(c.playbookHeading), std::string::npos);
    EXPECT_EQ(prompt.text.find("\n---\n"), std::string::npos);

    const AgentBindings::ResourceContent guide = read(c.uri);
    EXPECT_EQ(guide.mimeType, "text/markdown");
    EXPECT_EQ(guide.text, prompt.text);
  }

  EXPECT_EQ(get("make_an_app", JSONValue::object({{"idea", "  a plant diary "}})).text.rfind(
                "I want to make an app: a plant diary\n\n", 0),
            0u);
  const JSONValue status = JSONValue::parse(read("tw://setup/status").text);
  EXPECT_EQ(text((*status["next"])["scope"]), "account");
  EXPECT_EQ(JSONValue::parse(read("tw://setup/extras").text)["features"]->arrayValue()->size(), 7u);

  // Every playbook the prompt catalogue and the onboarding name is listed in the skills index.
  const JSONValue index = JSONValue::parse(read("tw://skills").text);
  std::set<std::string> names;
  for (const JSONValue& entry : *index.arrayValue()) names.insert(text(entry["name"]));
  for (const std::string& name : {std::string(ResourceCatalog::getStartedSkill), std::string(ResourceCatalog::extrasSkill)})
    EXPECT_TRUE(names.count(name)) << name;
}

TEST(SkillsIndexTest, BrowserSkillsAreMarked) {
  const JSONValue index = AgentBindings::skillsIndexJSON(
      {{"tidy-browser", "x"}, {"shop", "Works with CLAUDE IN CHROME."}, {"notes", "plain"}});
  EXPECT_EQ(*(*index.arrayValue())[0]["browser"], JSONValue(true));
  EXPECT_EQ(*(*index.arrayValue())[1]["browser"], JSONValue(true));
  EXPECT_EQ(*(*index.arrayValue())[2]["browser"], JSONValue(false));
  EXPECT_EQ(AgentBindings::skillsIndexJSON({}).encoded(), "[]");
  EXPECT_EQ(AgentBindings::skillBody("---\nname: x\n---\n\n# Body\n\n"), "# Body");
  EXPECT_EQ(AgentBindings::skillBody("no front matter"), "no front matter");
}

}  // namespace
}  // namespace tw::testing
