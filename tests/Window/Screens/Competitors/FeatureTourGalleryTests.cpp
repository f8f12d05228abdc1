// The feature-tour gallery offscreen: the empty list, counts and thumbnail strips, and "Use as
// base", which hands over the run it shows and only once while that send runs.
#include <QLabel>
#include <QPushButton>

#include <set>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Screens/Competitors/FeatureTourGalleryView.hpp"

namespace tw::testing {
namespace {

// Widgets added to a shown parent appear on the next turn of the event loop.
void gallerySnap(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  saveScreenshot(widget, name);
}

FeatureTourRun tourRun(std::string timestamp, std::size_t screens) {
  FeatureTourRun run;
  run.timestamp = std::move(timestamp);
  run.pngCount = static_cast<std::int64_t>(screens);
  for (std::size_t index = 1; index <= screens; ++index)
    run.pngPaths.push_back(".tidewell/feature-tours/" + run.timestamp + "/" + std::to_string(index) + ".png");
  return run;
}

class FeatureTourGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }

  std::unique_ptr<FeatureTourGalleryView> make(std::vector<FeatureTourRun> runs) {
    FeatureTourGalleryView::Env env;
    env.inFlight = [this](const std::string& key) { return inFlight_.count(key) > 0; };
    env.send = [this](const std::string& key, const FeatureTourRun& run) {
      inFlight_.insert(key);
      sent_.push_back(run.timestamp);
    };
    auto gallery = std::make_unique<FeatureTourGalleryView>(env, app_, std::move(runs), [this] { ++closes_; });
    gallery->resize(640, 420);
    gallery->show();
    return gallery;
  }

  AppSummary app_ = [] {
    AppSummary app;
    app.id = "shop";
    app.path = "/projects/shop";
    return app;
  }();
  std::set<std::string> inFlight_;
  std::vector<std::string> sent_;
  int closes_ = 0;
};

TEST_F(FeatureTourGalleryTest, AnEmptyListSaysSoAndOffersOnlyClose) {
  auto gallery = make({});
  EXPECT_EQ(gallery->findChild<QLabel*>("feature-tour-empty")->text(),
            "No feature-tour runs found. Run the \"Capture features\" skill first.");
  EXPECT_EQ(gallery->findChild<QWidget*>("feature-tour-runs"), nullptr);
  gallery->findChild<QPushButton*>("feature-tour-close")->click();
  EXPECT_EQ(closes_, 1);
}

TEST_F(FeatureTourGalleryTest, RunsShowCountsAndAtMostThreeThumbnails) {
  EXPECT_EQ(FeatureTourGalleryView::countText(1), "1 screen");
  EXPECT_EQ(FeatureTourGalleryView::countText(0), "0 screens");
  EXPECT_EQ(FeatureTourGalleryView::countText(12), "12 screens");

  auto gallery = make({tourRun("2024-05-01T10:20:30Z", 100), tourRun("2024-04-01T09:00:00Z", 3),
                       tourRun("2024-03-01T09:00:00Z", 0)});
  const struct {
    const char* entry;
    int thumbnails;
    const char* more;
  } expected[] = {{"feature-tour-run-2024-05-01t10-20-30z", 3, "+97"},
                  {"feature-tour-run-2024-04-01t09-00-00z", 3, nullptr},
                  {"feature-tour-run-2024-03-01t09-00-00z", 0, nullptr}};
  for (const auto& e : expected) {
    auto* entry = gallery->findChild<QWidget*>(e.entry);
    ASSERT_NE(entry, nullptr) << e.entry;
    EXPECT_EQ(entry->findChildren<QLabel*>("feature-tour-thumbnail").size(), e.thumbnails) << e.entry;
    auto* more = entry->findChild<QLabel*>("feature-tour-more");
    EXPECT_EQ(more ? more->text().toStdString() : std::string(), e.more ? e.more : "") << e.entry;
  }
  ASSERT_NE(gallery->findChild<QPushButton*>("feature-tour-use-as-base-2024-05-01t10-20-30z"), nullptr);
  gallerySnap(gallery.get(), "competitors-gallery");
}

TEST_F(FeatureTourGalleryTest, UseAsBaseHandsOverThatRunOnceWhileItsSendRuns) {
  const FeatureTourRun empty = tourRun("2024-03-01T09:00:00Z", 0);
  auto gallery = make({tourRun("2024-05-01T10:20:30Z", 4), empty});
  auto* use = gallery->findChild<QPushButton*>("feature-tour-use-as-base-2024-05-01t10-20-30z");
  use->click();
  EXPECT_FALSE(use->isEnabled());
  gallery->useAsBase(tourRun("2024-05-01T10:20:30Z", 4));  // a second press while it runs
  EXPECT_EQ(sent_, std::vector<std::string>{"2024-05-01T10:20:30Z"});
  EXPECT_TRUE(inFlight_.count("shop/feature_tour_to_assets/2024-05-01T10:20:30Z"));

  // The request names the run itself, even without screenshots: no fallback to the newest run.
  const auto request = FeatureTourGalleryView::request(app_, empty);
  EXPECT_EQ(request.feature, "feature_tour_to_assets");
  EXPECT_EQ(request.params.at("pngPaths"), JSONValue(JSONValue::Array{}));
  EXPECT_EQ(request.params.at("run"), JSONValue(std::string("2024-03-01T09:00:00Z")));
  EXPECT_TRUE(request.inject && request.openPanel && request.evict);
  EXPECT_FALSE(request.restart || request.portfolio || request.agent);
  const auto full = FeatureTourGalleryView::request(app_, tourRun("2024-05-01T10:20:30Z", 2));
  EXPECT_EQ(full.params.at("pngPaths"),
            JSONValue(JSONValue::Array{JSONValue(std::string(".tidewell/feature-tours/2024-05-01T10:20:30Z/1.png")),
                                       JSONValue(std::string(".tidewell/feature-tours/2024-05-01T10:20:30Z/2.png"))}));

  inFlight_.clear();  // the send ended
  gallery->refresh();
  EXPECT_TRUE(use->isEnabled());
}

}  // namespace
}  // namespace tw::testing
