// The dSYM upload with a fake upload-symbols in the project: prerequisites, the job's events and
// record, the state notes, cancel, and the tool's clean environment.
#include <gtest/gtest.h>

#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Deploy/DsymUploader.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/JobManager.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeScript;
using testsupport::writeText;

struct DsymFixture : ::testing::Test {
  testsupport::TempDir temp{"tw-dsym"};
  fs::path project = temp.path / "tide";
  std::shared_ptr<JobManager> jobs = std::make_shared<JobManager>();
  DsymUploader uploader{jobs, temp.path / "jobs", 0.3,
                        {{"PATH", "/usr/bin:/bin"}, {"HOME", temp.path.string()}, {"GITHUB_TOKEN", "ghp_secret"}}};

  void wire(const std::string& tool) {
    fs::create_directories(project / "build/ios/archive/Runner.xcarchive/dSYMs/Runner.app.dSYM");
    writeText(project / "ios/Runner/GoogleService-Info.plist", "<plist/>");
    writeScript(project / "ios/Pods/FirebaseCrashlytics/upload-symbols", tool);
  }

  std::vector<std::string> lines(const std::string& jobId) {
    std::vector<std::string> out;
    const auto snapshot = jobs->snapshot(jobId, 0);
    for (const JobEnvelope& envelope : snapshot->events) {
      if (auto* log = envelope.event.as<JobEvent::Log>()) out.push_back(log->line);
      if (auto* error = envelope.event.as<JobEvent::Error>()) out.push_back("error:" + error->message);
      if (auto* done = envelope.event.as<JobEvent::Done>()) out.push_back("done:" + std::to_string(done->exitCode));
    }
    return out;
  }
};

TEST_F(DsymFixture, PrerequisitesAreCheckedInOrder) {
  DsymUploader::Prereqs none = DsymUploader::prereqs(project);
  ASSERT_EQ(none.missing.size(), 3u);
  EXPECT_EQ(none.missing[0].rfind("no dSYMs found", 0), 0u);
  EXPECT_EQ(none.missing[2].rfind("ios/Pods/FirebaseCrashlytics/upload-symbols not found", 0), 0u);

  fs::create_directories(project / "build/ios/archive/Runner.xcarchive/dSYMs/Runner.dsym");  // wrong case
  fs::create_directories(project / "build/ios/ipa/Runner.app.dSYM");
  fs::create_directories(project / "ios/Runner/GoogleService-Info.plist");  // a folder
  writeText(project / "ios/Pods/FirebaseCrashlytics/upload-symbols", "not executable");
  const DsymUploader::Prereqs some = DsymUploader::prereqs(project);
  EXPECT_EQ(some.dsymPath, project / "build/ios/ipa");
  EXPECT_EQ(some.missing.size(), 2u);
}

TEST_F(DsymFixture, AStandAloneUploadRecordsTheJobAndTheNotesWithAToolThatSeesNoSecrets) {
  wire("echo \"uploading $5 token=${GITHUB_TOKEN:-none}\"\necho\nexit 0\n");
  const std::string jobId = jobs->create("dsym-upload").id;
  uploader.upload(jobId, project, "tide");

  const std::vector<std::string> seen = lines(jobId);
  EXPECT_EQ(seen.back(), "done:0");
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      "uploading " + (project / "build/ios/archive/Runner.xcarchive/dSYMs").string() + " token=none"),
            seen.end());
  const JSONValue record = JSONValue::parse(readText(temp.path / "jobs" / (jobId + ".json")));
  EXPECT_EQ(record.objectValue()->size(), 9u);
  EXPECT_EQ(*record["lane"], JSONValue("dsym_upload"));
  EXPECT_EQ(*record["status"], JSONValue("succeeded"));
  EXPECT_EQ(*record["exitCode"], JSONValue(0));
  const auto state = ProjectReader::readProjectState(project);
  const JSONValue& ios = state.at("ios");
  EXPECT_EQ(*(*ios["notes"])["dsym_uploaded_path"],
            JSONValue((project / "build/ios/archive/Runner.xcarchive/dSYMs").string()));
}

TEST_F(DsymFixture, CancelKillsAToolThatIgnoresTerm) {
  wire("trap '' TERM\necho started\nwhile true; do sleep 0.1; done\n");
  const std::string jobId = jobs->create("dsym-upload").id;
  std::thread thread([&] { uploader.upload(jobId, project, "tide"); });
  // The trap is in place once the tool has said so.
  auto started = [&] {
    const auto seen = lines(jobId);
    return std::find(seen.begin(), seen.end(), "started") != seen.end();
  };
  while (!started()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(uploader.isRunning(jobId));
  EXPECT_TRUE(uploader.cancel(jobId));
  thread.join();
  EXPECT_EQ(lines(jobId).back(), "error:cancelled");
  const JSONValue record = JSONValue::parse(readText(temp.path / "jobs" / (jobId + ".json")));
  EXPECT_EQ(*record["status"], JSONValue("cancelled"));
  EXPECT_EQ(*record["exitCode"], JSONValue(-9));
  EXPECT_FALSE(uploader.cancel(jobId));
}

TEST_F(DsymFixture, AnInlineUploadReportsThroughItsCallback) {
  std::vector<std::string> reported;
  auto collect = [&](const std::string& text, const std::string& stream) { reported.push_back(stream + ":" + text); };
  EXPECT_FALSE(uploader.run("job1", project, collect));
  EXPECT_EQ(reported.size(), 4u);
  reported.clear();
  wire("echo nope >&2\nexit 3\n");
  EXPECT_FALSE(uploader.run("job1", project, collect));
  EXPECT_EQ(reported.back(), "stderr:\u2500\u2500 Crashlytics dSYM upload failed (exit 3) \u2500\u2500");
  EXPECT_NE(std::find(reported.begin(), reported.end(), "stderr:nope"), reported.end());
}

}  // namespace
}  // namespace tw
