#include "TWCore/ConfigStore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <thread>

#include "TWCore/ConfigDecodingError.hpp"
#include "TWCore/EventBus.hpp"
#include "tests/TWCore/ConfigTestSupport.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using configtest::readText;
using configtest::ScratchHome;
using configtest::writeText;

class ConfigStoreTest : public ::testing::Test {
 protected:
  ConfigStoreTest()
      : dataRoot_(scratch_.root() / "data"), bus_(std::make_shared<EventBus>()), events_(bus_->subscribe()),
        store_(TWPaths(dataRoot_), bus_) {}

  fs::path configFile() const { return dataRoot_ / "config.json"; }

  std::vector<TWEvent> drainEvents() {
    std::vector<TWEvent> out;
    while (auto event = events_.tryReceive()) out.push_back(*event);
    return out;
  }

  template <class Error, class F>
  Error errorOf(F&& operation) {
    try {
      operation();
    } catch (const Error& error) {
      return error;
    }
    ADD_FAILURE() << "no error thrown";
    throw std::logic_error("no error");
  }

  ScratchHome scratch_;
  fs::path dataRoot_;
  std::shared_ptr<EventBus> bus_;
  EventBus::Stream events_;
  ConfigStore store_;
};

const TWEvent kRoots = TWEvent::ConfigRootsChanged{};
const TWEvent kSettings = TWEvent::ConfigSettingsChanged{};

TEST_F(ConfigStoreTest, FirstRunServesDefaultsUntilTheFirstSave) {
  EXPECT_FALSE(store_.isFirstRun());
  EXPECT_EQ(store_.ensureLoaded(), TWConfig::defaults().normalized());
  EXPECT_TRUE(store_.isFirstRun());
  EXPECT_FALSE(fs::exists(configFile()));
  EXPECT_EQ(store_.config(), TWConfig::defaults().normalized());
  EXPECT_FALSE(store_.hasChangedOnDisk());

  EXPECT_EQ(store_.normalizeAndSave(), TWConfig::defaults().normalized());
  EXPECT_FALSE(store_.isFirstRun());
  EXPECT_EQ(TWConfig::decode(readText(configFile())), TWConfig::defaults());
  EXPECT_FALSE(store_.hasChangedOnDisk()) << "the store's own save is not a change";
  EXPECT_TRUE(drainEvents().empty());

  // A file deleted while running means first run again.
  fs::remove(configFile());
  EXPECT_TRUE(store_.hasChangedOnDisk());
  EXPECT_EQ(store_.ensureLoaded(), TWConfig::defaults().normalized());
  EXPECT_TRUE(store_.isFirstRun());
}

TEST_F(ConfigStoreTest, HandsOutTheNormalizedFormButSavesTheStoredForm) {
  fs::create_directories(scratch_.home() / "Apps");
  writeText(configFile(), R"({"portfolioRoots": [{"path": "~/Apps", "label": "A"}], "flutter": {"org": "x"}})");
  TWConfig loaded = store_.ensureLoaded();
  EXPECT_FALSE(store_.isFirstRun());
  EXPECT_EQ(loaded.portfolioRoots[0].path, (scratch_.home() / "Apps").string());

  GeneralPatch patch;
  patch.flutter = GeneralPatch::Flutter{"com.example"};
  TWConfig saved = store_.applyGeneral(patch);
  EXPECT_EQ(saved.flutter.org, "com.example");
  EXPECT_EQ(saved.portfolioRoots[0].path, (scratch_.home() / "Apps").string());
  TWConfig onDisk = TWConfig::decode(readText(configFile()));
  EXPECT_EQ(onDisk.portfolioRoots[0].path, "~/Apps");
  EXPECT_EQ(onDisk.flutter.org, "com.example");
  EXPECT_EQ(drainEvents(), std::vector<TWEvent>{kSettings});
}

TEST_F(ConfigStoreTest, ChangeProbeComparesModificationTimeAndSize) {
  writeText(configFile(), R"({"flutter": {"org": "a"}})");
  EXPECT_FALSE(store_.hasChangedOnDisk()) << "nothing loaded yet";
  store_.ensureLoaded();
  EXPECT_FALSE(store_.hasChangedOnDisk());

  // Same size, same modification time: unnoticed.
  const auto stamp = fs::last_write_time(configFile());
  writeText(configFile(), R"({"flutter": {"org": "b"}})");
  fs::last_write_time(configFile(), stamp);
  EXPECT_FALSE(store_.hasChangedOnDisk());
  EXPECT_EQ(store_.ensureLoaded().flutter.org, "a");
  EXPECT_EQ(store_.reload().flutter.org, "b") << "reload reads whatever the stamp says";

  // Only the modification time moves.
  fs::last_write_time(configFile(), stamp + std::chrono::seconds(5));
  EXPECT_TRUE(store_.hasChangedOnDisk());
  EXPECT_TRUE(store_.hasChangedOnDisk()) << "the probe loads nothing";
  store_.ensureLoaded();
  EXPECT_FALSE(store_.hasChangedOnDisk());

  // Only the size moves.
  writeText(configFile(), R"({"flutter": {"org": "ccc"}})");
  fs::last_write_time(configFile(), stamp + std::chrono::seconds(5));
  EXPECT_TRUE(store_.hasChangedOnDisk());
  EXPECT_EQ(store_.ensureLoaded().flutter.org, "ccc");

  // A fresh store reports nothing even though a file exists.
  ConfigStore fresh{TWPaths(dataRoot_)};
  EXPECT_FALSE(fresh.hasChangedOnDisk());
}

TEST_F(ConfigStoreTest, CurrentSharesTheKeptConfigurationUntilTheFileChanges) {
  writeText(configFile(), R"({"flutter": {"org": "a"}})");
  const auto first = store_.current();
  EXPECT_EQ(first->flutter.org, "a");
  EXPECT_EQ(store_.current(), first) << "nothing copied while the file is unchanged";

  writeText(configFile(), R"({"flutter": {"org": "bb"}})");
  const auto edited = store_.current();
  EXPECT_EQ(edited->flutter.org, "bb") << "an edit by hand shows at the next call";
  EXPECT_EQ(first->flutter.org, "a") << "a configuration handed out never changes under its reader";

  TWConfig::Agent agent(false, "core", false, true, {"deploy"}, std::nullopt);
  store_.updateAgent(agent);
  EXPECT_EQ(store_.current()->agent, agent);
  EXPECT_EQ(store_.current(), store_.current());

  writeText(configFile(), R"({"notifications": {"enabled": "yes"}})");
  EXPECT_THROW(store_.current(), ConfigDecodingError);
  EXPECT_THROW(store_.reload(), ConfigDecodingError);
  EXPECT_THROW(store_.current(), ConfigDecodingError);
}

TEST_F(ConfigStoreTest, UndecodableFileIsRefusedUntilReplacedAndItsBytesAreKept) {
  TWConfig::Agent agent(false, "core", false, true, {"deploy"}, std::nullopt);
  store_.updateAgent(agent);
  drainEvents();

  const std::string broken = R"({"notifications": {"enabled": "yes"}})";
  writeText(configFile(), broken);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(errorOf<ConfigDecodingError>([&] { store_.ensureLoaded(); }).kind(),
              ConfigDecodingError::Kind::typeMismatch);
    EXPECT_THROW(store_.config(), ConfigDecodingError);
    EXPECT_TRUE(store_.hasChangedOnDisk());
  }
  EXPECT_THROW(store_.applyGeneral(GeneralPatch{}), ConfigDecodingError);
  EXPECT_THROW(store_.updateCredentials(CredentialsPatch{}), ConfigDecodingError);
  EXPECT_THROW(store_.normalizeAndSave(), ConfigDecodingError);
  EXPECT_THROW(store_.reload(), ConfigDecodingError);
  EXPECT_EQ(readText(configFile()), broken);
  EXPECT_TRUE(drainEvents().empty());

  TWConfig incoming;
  incoming.flutter.org = "imported";
  TWConfig replaced = store_.replace(incoming);
  EXPECT_EQ(replaced.flutter.org, "imported");
  EXPECT_EQ(replaced.agent, agent) << "the agent section held in memory survives";
  EXPECT_EQ(readText(dataRoot_ / "config.json.corrupt"), broken);
  EXPECT_EQ(TWConfig::decode(readText(configFile())).flutter.org, "imported");
  EXPECT_FALSE(store_.hasChangedOnDisk());
  EXPECT_EQ(drainEvents(), (std::vector<TWEvent>{kRoots, kSettings}));
}

TEST_F(ConfigStoreTest, HandWrittenTopLevelKeysSurviveEverySave) {
  writeText(configFile(), R"({"flutter": {"org": "a"}, "myNotes": {"todo": [1, "two"]}, "zz": null,
      "apple": {"handKey": true}})");
  store_.applyGeneral(GeneralPatch{});
  const JSONValue saved = JSONValue::parse(readText(configFile()));
  EXPECT_EQ(*saved["myNotes"], JSONValue::object({{"todo", JSONValue::array({1, "two"})}}));
  EXPECT_TRUE(saved["zz"] && saved["zz"]->isNull());
  EXPECT_EQ((*saved["flutter"])["org"]->stringValue(), "a");
  EXPECT_FALSE((*saved["apple"])["handKey"]) << "only the top level is kept";

  // A known key the model leaves out stays out, and a key removed by hand is gone after a reload.
  writeText(configFile(), R"({"codingAgent": "codex", "other": 1})");
  TWConfig withoutAgent = store_.reload();
  withoutAgent.codingAgent.reset();
  store_.save(withoutAgent);
  const JSONValue rewritten = JSONValue::parse(readText(configFile()));
  EXPECT_FALSE(rewritten["codingAgent"]);
  EXPECT_FALSE(rewritten["myNotes"]);
  EXPECT_EQ(*rewritten["other"], JSONValue(1));
}

TEST_F(ConfigStoreTest, DuplicateRootsInTheFileFailTheLoad) {
  writeText(configFile(), R"({"portfolioRoots": [{"path": "/tw-no-such/a"}, {"path": "/tw-no-such/a/"}]})");
  EXPECT_EQ(errorOf<TWConfigError>([&] { store_.ensureLoaded(); }),
            TWConfigError::duplicateRootPath("/tw-no-such/a"));
  EXPECT_FALSE(store_.isFirstRun());
}

TEST_F(ConfigStoreTest, ReplaceKeepsAgentAndFillsMissingSectionsFromTheStoredForm) {
  store_.updateAgent(TWConfig::Agent(true, "core", true, false, {}, std::nullopt));
  GeneralPatch patch;
  patch.storeState = GeneralPatch::StoreState{false, 15};
  patch.codingAgent = "codex";
  store_.applyGeneral(patch);
  drainEvents();

  TWConfig incoming;
  incoming.schemaVersion = 7;
  incoming.agent = TWConfig::Agent(false, "full", false, false, {"x"}, std::nullopt);
  TWConfig saved = store_.replace(incoming);
  EXPECT_EQ(saved.schemaVersion, 1);
  EXPECT_EQ(saved.agent, TWConfig::Agent(true, "core", true, false, {}, std::nullopt));
  EXPECT_EQ(saved.storeState, TWConfig::StoreState(false, 15));
  EXPECT_EQ(saved.codingAgent, "codex");
  EXPECT_TRUE(saved.portfolioRoots.empty()) << "replace accepts an empty list";
  EXPECT_EQ(TWConfig::decode(readText(configFile())).schemaVersion, 1);

  incoming.storeState = TWConfig::StoreState(true, 600);
  incoming.codingAgent = "claude";
  saved = store_.replace(incoming);
  EXPECT_EQ(saved.storeState, TWConfig::StoreState(true, 600));
  EXPECT_EQ(saved.codingAgent, "claude");
  EXPECT_EQ(drainEvents(), (std::vector<TWEvent>{kRoots, kSettings, kRoots, kSettings}));

  // Duplicate roots are refused before anything is touched.
  const std::string before = readText(configFile());
  incoming.portfolioRoots = {TWConfig::PortfolioRoot("/tw-no-such/r"), TWConfig::PortfolioRoot("/tw-no-such/r/")};
  EXPECT_EQ(errorOf<TWConfigError>([&] { store_.replace(incoming); }).kind(),
            TWConfigError::Kind::duplicateRootPath);
  EXPECT_EQ(readText(configFile()), before);
  EXPECT_TRUE(drainEvents().empty());
}

TEST_F(ConfigStoreTest, PortfolioRootsAreCheckedCanonicalisedAndAnnounced) {
  fs::create_directories(scratch_.home() / "Apps");
  fs::create_directories(scratch_.home() / "Work");
  const std::string apps = (scratch_.home() / "Apps").string();

  using Root = TWConfig::PortfolioRoot;
  auto rootWith = [](std::string path, std::string label) {
    Root root;
    root.path = std::move(path);
    root.label = std::move(label);
    return root;
  };
  // Checks come before any file access: an unreadable file does not hide them.
  writeText(configFile(), "{broken");
  EXPECT_EQ(errorOf<TWConfigError>([&] { store_.setPortfolioRoots({}); }), TWConfigError::emptyRoots());
  EXPECT_EQ(errorOf<TWConfigError>([&] { store_.setPortfolioRoots({rootWith(apps, ""), rootWith("  ", "x")}); }),
            TWConfigError::missingRootPath());
  EXPECT_EQ(errorOf<TWConfigError>([&] { store_.setPortfolioRoots({rootWith("~/Apps", ""), rootWith(apps + "/", "")}); }),
            TWConfigError::duplicateRootPath(apps));
  EXPECT_EQ(errorOf<ConfigDecodingError>([&] { store_.setPortfolioRoots({rootWith(apps, "")}); }).kind(),
            ConfigDecodingError::Kind::dataCorrupted);
  EXPECT_EQ(readText(configFile()), "{broken");
  fs::remove(configFile());

  // Paths are stored as given, trimmed; what the rest of the application sees is expanded.
  auto saved = store_.setPortfolioRoots({rootWith(" ~/Apps/\n", ""), rootWith("~/Work/../Work", " Work ")});
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].path, "~/Apps/");
  EXPECT_EQ(saved[0].label, "Apps");
  EXPECT_EQ(saved[1].path, "~/Work/../Work");
  EXPECT_EQ(saved[1].label, " Work ");
  EXPECT_EQ(TWConfig::decode(readText(configFile())).portfolioRoots, saved);
  EXPECT_EQ(store_.config().portfolioRoots[0].path, apps + "/");
  EXPECT_EQ(store_.config().portfolioRoots[0].rootId(), TWConfig::PortfolioRoot(apps).rootId());
  EXPECT_EQ(drainEvents(), std::vector<TWEvent>{kRoots});
}

TEST_F(ConfigStoreTest, RootsPassedBackAsReadKeepTheirStoredText) {
  fs::create_directories(scratch_.home() / "pf");
  fs::create_directories(scratch_.home() / "Apps");
  writeText(configFile(), R"({"schemaVersion": 1, "portfolioRoots": [{"path": "~/pf", "label": ""}]})");

  // Callers read the expanded roots, add one and hand the whole list back.
  std::vector<TWConfig::PortfolioRoot> roots = store_.ensureLoaded().portfolioRoots;
  ASSERT_EQ(roots[0].path, (scratch_.home() / "pf").string());
  roots[0].label = "Portfolio";
  roots.emplace_back("~/Apps");
  store_.setPortfolioRoots(roots);

  const std::vector<TWConfig::PortfolioRoot> stored = TWConfig::decode(readText(configFile())).portfolioRoots;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].path, "~/pf");
  EXPECT_EQ(stored[0].label, "Portfolio");
  EXPECT_EQ(stored[1].path, "~/Apps");
  EXPECT_EQ(stored[1].label, "Apps");
}

TEST_F(ConfigStoreTest, EveryChangingOperationSavesAndAnnouncesEvenWithoutAChange) {
  store_.applyGeneral(GeneralPatch{});
  EXPECT_TRUE(fs::exists(configFile()));
  EXPECT_FALSE(store_.isFirstRun());
  store_.updateCredentials(CredentialsPatch{});
  store_.updateAgent(TWConfig::Agent{});
  EXPECT_EQ(drainEvents(), (std::vector<TWEvent>{kSettings, kSettings, kSettings}));

  CredentialsPatch credentials;
  credentials.googleServiceAccountJson = "~/g.json";
  EXPECT_EQ(store_.updateCredentials(credentials).google.serviceAccountJson,
            (scratch_.home() / "g.json").string());
  EXPECT_EQ(TWConfig::decode(readText(configFile())).google.serviceAccountJson, "~/g.json");
}

TEST_F(ConfigStoreTest, StoreWithoutABusWorksTheSame) {
  ConfigStore quiet{TWPaths(dataRoot_)};
  fs::create_directories(scratch_.home() / "Apps");
  quiet.setPortfolioRoots({TWConfig::PortfolioRoot("~/Apps")});
  quiet.applyGeneral(GeneralPatch{});
  quiet.updateAgent(TWConfig::Agent{});
  quiet.updateCredentials(CredentialsPatch{});
  quiet.replace(quiet.config());
  EXPECT_EQ(quiet.config().portfolioRoots.size(), 1u);
  EXPECT_TRUE(drainEvents().empty());
}

TEST_F(ConfigStoreTest, SymbolicLinksToTheFileAreKept) {
  const fs::path target = scratch_.root() / "elsewhere" / "deeper" / "tw.json";
  fs::create_directories(dataRoot_);
  fs::create_symlink("../elsewhere/deeper/tw.json", configFile());
  EXPECT_EQ(store_.configFileURL(), target);

  // A link to nothing is a first run; the first save creates the target and its folders.
  store_.ensureLoaded();
  EXPECT_TRUE(store_.isFirstRun());
  store_.normalizeAndSave();
  EXPECT_TRUE(fs::is_symlink(configFile()));
  EXPECT_TRUE(fs::is_regular_file(target));

  GeneralPatch patch;
  patch.flutter = GeneralPatch::Flutter{"linked"};
  store_.applyGeneral(patch);
  EXPECT_TRUE(fs::is_symlink(configFile()));
  EXPECT_EQ(TWConfig::decode(readText(target)).flutter.org, "linked");
  EXPECT_FALSE(store_.hasChangedOnDisk());
}

TEST_F(ConfigStoreTest, LinkCycleEndsAfterSixteenSteps) {
  fs::create_directories(dataRoot_);
  fs::create_symlink("loop.json", configFile());
  fs::create_symlink("config.json", dataRoot_ / "loop.json");
  const fs::path location = store_.configFileURL();
  EXPECT_TRUE(location == configFile() || location == dataRoot_ / "loop.json");
  EXPECT_EQ(store_.ensureLoaded(), TWConfig::defaults().normalized());
  EXPECT_TRUE(store_.isFirstRun());
}

TEST_F(ConfigStoreTest, ExistingPermissionsAreKept) {
  writeText(configFile(), "{}");
  fs::permissions(configFile(), fs::perms::owner_read | fs::perms::owner_write);
  store_.applyGeneral(GeneralPatch{});
  struct stat info {};
  ASSERT_EQ(stat(configFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ConfigStoreTest, NumbersAreWrittenTheSameUnderAGermanLocale) {
  const std::string previous = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  GeneralPatch patch;
  patch.playApi = GeneralPatch::PlayApi{std::nullopt, 1500};
  patch.storeState = GeneralPatch::StoreState{std::nullopt, 1200};
  store_.applyGeneral(patch);
  const std::string text = readText(configFile());
  setlocale(LC_ALL, previous.c_str());
  EXPECT_NE(text.find("1500"), std::string::npos) << text;
  EXPECT_EQ(text.find("1.500"), std::string::npos) << text;
  TWConfig onDisk = TWConfig::decode(text);
  EXPECT_EQ(onDisk.playApi.cacheTtlSeconds, 1500);
  EXPECT_EQ(onDisk.storeState->staleAfterMinutes, 1200);
}

TEST_F(ConfigStoreTest, ConcurrentChangesAreNotLost) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this, i] {
      GeneralPatch patch;
      patch.excludeDirs = std::vector<std::string>{"dir" + std::to_string(i)};
      if (i % 2 == 0) {
        store_.applyGeneral(patch);
      } else {
        CredentialsPatch credentials;
        credentials.ascApiKeyJson = "~/asc" + std::to_string(i);
        store_.updateCredentials(credentials);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  TWConfig onDisk = TWConfig::decode(readText(configFile()));
  EXPECT_EQ(onDisk.excludeDirs.size(), 1u);
  EXPECT_EQ(onDisk.apple.ascApiKeyJsonGlob.rfind("~/asc", 0), 0u);
  EXPECT_EQ(store_.config(), onDisk.normalized());
  EXPECT_EQ(drainEvents().size(), 8u);
}

}  // namespace
}  // namespace tw
