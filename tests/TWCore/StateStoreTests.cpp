#include "TWCore/StateStore.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

struct RunState {
  static constexpr int currentSchemaVersion = 1;
  int schemaVersion = currentSchemaVersion;
  std::map<std::string, Instant> lastRuns;
  std::string deviceName;
  long long counter = 0;

  bool operator==(const RunState&) const = default;

  JSONValue toJSON() const {
    JSONValue runs = JSONValue::object();
    for (const auto& [app, when] : lastRuns) runs.set(app, ISODate::encodePlainJSON(when));
    return JSONValue::object({{"schema_version", schemaVersion},
                              {"last_runs", runs},
                              {"device_name", deviceName},
                              {"counter", counter}});
  }
  static RunState fromJSON(const JSONValue& json) {
    auto field = [&](const char* key) -> const JSONValue& {
      const JSONValue* value = json[key];
      if (!value) throw JSONDecodeError(std::string("missing ") + key);
      return *value;
    };
    RunState state;
    state.schemaVersion = static_cast<int>(field("schema_version").intValue().value());
    const auto* runs = field("last_runs").objectValue();
    if (!runs) throw JSONDecodeError("last_runs is not an object");
    for (const auto& [app, when] : *runs) state.lastRuns[app] = ISODate::decodePlainJSON(when);
    state.deviceName = field("device_name").stringValue().value();
    state.counter = field("counter").intValue().value();
    return state;
  }
};

class StateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ / "run-state.json";
    copy_ = dir_ / "run-state.json.corrupt";
    log_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(logText_);
    TWLog::sinks()->add_sink(log_);
  }
  void TearDown() override {
    TWLog::sinks()->remove_sink(log_);
    fs::remove_all(dir_);
  }

  static void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string logged() {
    TWLog::logger("state")->flush();
    return logText_.str();
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_, file_, copy_;
  std::ostringstream logText_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> log_;
};

TEST_F(StateStoreTest, MissingFileReadsAsNothingAndLeavesNoTrace) {
  StateStore<RunState> store(file_);
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(logged(), "");
  store.remove();  // nothing to delete, nothing reported
  EXPECT_TRUE(entries().empty());
}

TEST_F(StateStoreTest, UpdateStartsFromDefaultAndWritesTheFileForm) {
  StateStore<RunState> store(file_);
  RunState fallback;
  fallback.deviceName = "Pixel/7";
  const Instant when = sys_days{year{2024} / 5 / 1} + 12h + 30min + 45s + 250ms;
  const RunState written = store.update(fallback, [&](RunState& state) { state.lastRuns["com.example.app"] = when; });

  RunState expected = fallback;
  expected.lastRuns["com.example.app"] = when;
  EXPECT_EQ(written, expected);
  EXPECT_EQ(readFile(file_),
            "{\n"
            "  \"counter\" : 0,\n"
            "  \"device_name\" : \"Pixel/7\",\n"
            "  \"last_runs\" : {\n"
            "    \"com.example.app\" : \"2024-05-01T12:30:45Z\"\n"
            "  },\n"
            "  \"schema_version\" : 1\n"
            "}");
  // Dates keep whole seconds only.
  RunState reloaded = store.load().value();
  EXPECT_EQ(reloaded.lastRuns.at("com.example.app"), floor<seconds>(when));
}

TEST_F(StateStoreTest, UndecodableFileIsCopiedAsideEachTime) {
  StateStore<RunState> store(file_);
  writeFile(file_, "{\"schema_version\": 1");
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(readFile(copy_), "{\"schema_version\": 1");
  EXPECT_EQ(readFile(file_), "{\"schema_version\": 1");  // left in place until the next write
  EXPECT_NE(logged().find("run-state.json is undecodable — resetting to defaults; original preserved as "
                          "run-state.json.corrupt"),
            std::string::npos)
      << logged();
  EXPECT_EQ(logged().find(dir_.string()), std::string::npos);  // names only

  writeFile(file_, "not json at all");
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(readFile(copy_), "not json at all");
  EXPECT_EQ(entries(), (std::vector<std::string>{"run-state.json", "run-state.json.corrupt"}));

  // The next write replaces the file; the copy stays, also after a removal.
  store.update(RunState{}, [](RunState& state) { state.counter = 3; });
  EXPECT_EQ(store.load().value().counter, 3);
  store.remove();
  EXPECT_EQ(entries(), (std::vector<std::string>{"run-state.json.corrupt"}));
}

TEST_F(StateStoreTest, RecordsThatDoNotDecodeAreQuarantined) {
  const char* documents[] = {
      // A fraction of a second is not the state files' date form.
      R"({"counter":0,"device_name":"","last_runs":{"a":"2024-05-01T12:30:45.123Z"},"schema_version":1})",
      R"({"counter":"many","device_name":"","last_runs":{},"schema_version":1})",
      R"({"counter":0,"last_runs":{},"schema_version":1})",
      R"([1,2,3])",
  };
  StateStore<RunState> store(file_);
  for (const char* document : documents) {
    fs::remove(copy_);
    writeFile(file_, document);
    EXPECT_EQ(store.load(), std::nullopt) << document;
    EXPECT_EQ(readFile(copy_), document);
  }
}

TEST_F(StateStoreTest, OtherSchemaVersionReadsAsNothingSilently) {
  const std::string newer = R"({"counter":9,"device_name":"x","last_runs":{},"schema_version":2})";
  writeFile(file_, newer);
  StateStore<RunState> store(file_);
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(readFile(file_), newer);
  EXPECT_FALSE(fs::exists(copy_));
  EXPECT_EQ(logged(), "");

  const RunState written = store.update(RunState{}, [](RunState& state) { state.counter += 1; });
  EXPECT_EQ(written.counter, 1);
  EXPECT_EQ(store.load().value().schemaVersion, 1);
}

TEST_F(StateStoreTest, FailedCopyIsLoggedAndStillReadsAsNothing) {
  // A non-empty folder where the copy should go cannot be deleted or overwritten.
  fs::create_directories(copy_ / "occupied");
  writeFile(file_, "{");
  StateStore<RunState> store(file_);
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_NE(logged().find("run-state.json is undecodable — resetting to defaults (could not preserve a copy: "),
            std::string::npos)
      << logged();
}

TEST_F(StateStoreTest, SaveKeepsPermissionsAndReportsWriteFailures) {
  StateStore<RunState> store(file_);
  store.save(RunState{});
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  RunState changed;
  changed.counter = 5;
  store.save(changed);
  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(store.load(), changed);

  // A plain file where the folder should be: the write fails and says so.
  writeFile(dir_ / "blocker", "x");
  StateStore<RunState> nowhere(dir_ / "blocker" / "prefs.json");
  EXPECT_ANY_THROW(nowhere.save(RunState{}));
  EXPECT_ANY_THROW(nowhere.update(RunState{}, [](RunState&) {}));
  EXPECT_EQ(readFile(dir_ / "blocker"), "x");
}

TEST_F(StateStoreTest, ConcurrentUpdatesNeverLoseAChange) {
  StateStore<RunState> store(file_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) store.update(RunState{}, [](RunState& state) { state.counter += 1; });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store.load().value().counter, 200);
}

}  // namespace
}  // namespace tw
