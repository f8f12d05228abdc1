#include <gtest/gtest.h>

#include <cmath>

#include "TWDomain/AppSummary.hpp"

using namespace tw;

TEST(AppSummaryRecords, RawTextsRoundTripAndAreCaseSensitive) {
  for (Track t : allTracks) EXPECT_EQ(trackFromString(toString(t)), t);
  for (IosTrack t : allIosTracks) EXPECT_EQ(iosTrackFromString(toString(t)), t);
  for (Platform p : allPlatforms) EXPECT_EQ(platformFromString(toString(p)), p);
  EXPECT_EQ(toString(TrackSource::deployNotes), "deploy_notes");
  EXPECT_EQ(trackSourceFromString("deploy_notes"), TrackSource::deployNotes);
  EXPECT_EQ(trackSourceFromString("deployNotes"), std::nullopt);
  EXPECT_EQ(trackFromString("Production"), std::nullopt);
  EXPECT_EQ(codeSignStyleFromString("automatic"), std::nullopt);
  EXPECT_EQ(codeSignStyleFromString("Manual"), CodeSignStyle::manual);
  EXPECT_EQ(questionnaireStatusFromString("submitted"), QuestionnaireStatus::submitted);
  EXPECT_EQ(allTracks.front(), Track::internal);
}

TEST(AppSummaryRecords, EqualityLooksAtEveryField) {
  AppSummary a;
  a.id = "one";
  a.locales = {"de-DE", "en-US"};
  a.iconMtime = 10.0;
  EXPECT_FALSE(a.playRelease.has_value());
  EXPECT_FALSE(a.rootId.has_value());
  AppSummary b = a;
  EXPECT_EQ(a, b);

  b.iconMtime = 11.0;
  EXPECT_NE(a, b);
  b = a;
  b.health.ios.admob = true;
  EXPECT_NE(a, b);
  b = a;
  b.locales = {"en-US", "de-DE"};
  EXPECT_NE(a, b);
  b = a;
  b.playRelease = PlayReleaseSummary{};
  EXPECT_NE(a, b);

  a.iconMtime = std::nan("");
  b = a;
  EXPECT_NE(a, b);  // NaN is never equal
}

TEST(AppSummaryRecords, ScanResultsCompareInOrder) {
  AppSummary x, y;
  x.id = "x";
  y.id = "y";
  ScanResult first{{x, y}, {"w1", "w2"}, false};
  ScanResult swappedApps{{y, x}, {"w1", "w2"}, false};
  ScanResult swappedWarnings{{x, y}, {"w2", "w1"}, false};
  EXPECT_EQ(first, (ScanResult{{x, y}, {"w1", "w2"}, false}));
  EXPECT_NE(first, swappedApps);
  EXPECT_NE(first, swappedWarnings);
  EXPECT_NE(first, (ScanResult{{x, y}, {"w1", "w2"}, true}));
}
