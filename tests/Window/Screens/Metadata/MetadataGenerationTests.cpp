#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataGeneration.hpp"
#include "tests/Window/Screens/Metadata/PullBackendFakes.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using Status = MetadataGeneration::GenStatus;

// The hand-off and the marker folder, as the skill would leave them.
struct FakeHandoff {
  std::function<void()> startAnswer = [] {};
  std::mutex mutex;
  std::map<std::string, MetadataGenMarker> markers;  // "<platform>:<locale>:<scope>"
  std::vector<HandoffService::Request> requests;
  std::vector<std::string> cleared;
  std::shared_ptr<testing::PullRecordedToasts> toasts = std::make_shared<testing::PullRecordedToasts>();

  void write(const std::string& key, MetadataGenMarker marker) {
    std::lock_guard lock(mutex);
    markers[key] = std::move(marker);
  }
  MetadataGeneration::Backend backend(std::chrono::milliseconds timeout = std::chrono::minutes(15)) {
    MetadataGeneration::Backend b;
    b.startHandoff = [this](const HandoffService::Request& request, const AppSummary&, const std::filesystem::path&) {
      {
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      startAnswer();
    };
    b.readMarker = [this](const std::filesystem::path&, const std::string& platform, const std::string& locale,
                          const std::string& scope) -> std::optional<MetadataGenMarker> {
      std::lock_guard lock(mutex);
      const auto it = markers.find(platform + ":" + locale + ":" + scope);
      if (it == markers.end()) return std::nullopt;
      return it->second;
    };
    b.clearMarker = [this](const std::filesystem::path&, const std::string& platform, const std::string& locale,
                           const std::string& scope) {
      std::lock_guard lock(mutex);
      cleared.push_back(platform + ":" + locale + ":" + scope);
      markers.erase(platform + ":" + locale + ":" + scope);
    };
    b.toasts = toasts;
    b.pollInterval = std::chrono::milliseconds(10);
    b.timeout = timeout;
    b.doneHold = std::chrono::milliseconds(20);
    return b;
  }
};

class MetadataGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::offscreenApplication(); }

  std::unique_ptr<MetadataGeneration> make(MetadataGeneration::Backend backend) {
    return std::make_unique<MetadataGeneration>(
        std::move(backend), [this] { return target; },
        [this](std::function<void()> done) {
          events.push_back("reload");
          done();
        });
  }

  MetadataGeneration::Target target{Platform::android, "en-US", [] {
                                      AppSummary app;
                                      app.id = "alpha";
                                      app.path = "/projects/alpha";
                                      return app;
                                    }()};
  std::vector<std::string> events;
  FakeHandoff handoff;
};

TEST_F(MetadataGenerationTest, FieldGenerationWaitsForTheMarkerReloadsThenToastsAndSettles) {
  auto generation = make(handoff.backend());
  generation->generate("title");
  EXPECT_EQ(generation->status("title"), Status::starting);
  generation->generate("title");  // ignored while starting
  ASSERT_TRUE(testing::pumpUntil([&] { return generation->status("title") == Status::running; }));
  ASSERT_EQ(handoff.requests.size(), 1u);
  const auto& request = handoff.requests[0];
  EXPECT_EQ(request.feature, "metadata_writeback");
  EXPECT_EQ(request.appId, "alpha");
  EXPECT_TRUE(request.inject && request.openPanel && request.evict && !request.restart);
  EXPECT_EQ(request.params.at("scope").stringPointer() ? *request.params.at("scope").stringPointer() : "", "title");

  handoff.write("android:en-US:title", MetadataGenMarker{std::nullopt, std::nullopt, {"title.txt"}, 12});
  ASSERT_TRUE(testing::pumpUntil([&] { return generation->status("title") == Status::done; }));
  ASSERT_TRUE(testing::pumpUntil([&] { return !handoff.toasts->shown.empty(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"reload"}));
  EXPECT_EQ(handoff.toasts->shown[0].tone, ToastTone::ok);
  EXPECT_EQ(handoff.toasts->shown[0].title, "title updated");
  EXPECT_EQ(handoff.toasts->shown[0].detail, "wrote 1 file");
  EXPECT_EQ(handoff.cleared, (std::vector<std::string>{"android:en-US:title"}));
  generation->generate("title");  // done: no new hand-off
  EXPECT_EQ(handoff.requests.size(), 1u);
  ASSERT_TRUE(testing::pumpUntil([&] { return generation->status("title") == Status::idle; }));
}

TEST_F(MetadataGenerationTest, AFieldAndTheWholeListingOfOneLocaleNeverRunTogether) {
  auto generation = make(handoff.backend());
  generation->generate("all");
  ASSERT_TRUE(testing::pumpUntil([&] { return generation->status("all") == Status::running; }));
  generation->generate("title");
  ASSERT_EQ(handoff.toasts->shown.size(), 1u);
  EXPECT_EQ(handoff.toasts->shown[0].title, "Generation already running");
  EXPECT_EQ(handoff.toasts->shown[0].detail, "Generate all is running for en-US; it covers this field.");
  EXPECT_EQ(generation->status("title"), Status::idle);

  target.locale = "de-DE";  // another locale runs beside it
  generation->generate("title");
  ASSERT_TRUE(testing::pumpUntil([&] { return generation->status("title") == Status::running; }));
  generation->generate("all");
  ASSERT_EQ(handoff.toasts->shown.size(), 2u);
  EXPECT_EQ(handoff.toasts->shown[1].detail, "A field is still generating for de-DE — wait for it, then generate all.");
  EXPECT_EQ(handoff.requests.size(), 2u);
}

TEST_F(MetadataGenerationTest, StartFailuresAndTimeouts) {
  handoff.startAnswer = [] { throw AppServices::HandoffTakeoverDeclined("metadata_writeback"); };
  auto declined = make(handoff.backend());
  declined->generate("title");
  ASSERT_TRUE(testing::pumpUntil([&] { return declined->status("title") == Status::idle; }));
  EXPECT_TRUE(handoff.toasts->shown.empty());

  handoff.startAnswer = [] { throw std::runtime_error("no agent session"); };
  auto failed = make(handoff.backend());
  failed->generate("title");
  ASSERT_TRUE(testing::pumpUntil([&] { return failed->status("title") == Status::error; }));
  ASSERT_EQ(handoff.toasts->shown.size(), 1u);
  EXPECT_EQ(handoff.toasts->shown[0].title, "Generate failed");
  EXPECT_EQ(handoff.toasts->shown[0].detail, "no agent session");

  handoff.startAnswer = [] {};
  auto slow = make(handoff.backend(std::chrono::milliseconds(60)));
  slow->generate("all");
  ASSERT_TRUE(testing::pumpUntil([&] { return slow->status("all") == Status::error; }));
  EXPECT_EQ(handoff.toasts->shown.back().title, "Generate timed out");
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace tw
