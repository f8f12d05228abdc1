// The release wait, the submission flow and the gate, with an injected clock and sleep.
#include <gtest/gtest.h>

#include "TWDomain/DeployChecks/ReleaseWait.hpp"

namespace tw {
namespace {

ReleaseReadiness readiness(std::string phase) {
  ReleaseReadiness r;
  r.platform = "ios";
  r.phase = std::move(phase);
  return r;
}

TEST(ReleaseWait, SleepsAreCappedAndNeverPassTheDeadline) {
  Instant now = std::chrono::system_clock::now();
  std::vector<double> sleeps;
  const ReleaseReadiness last = ReleaseWait::poll(
      150, {"processing"}, [&] { return now; },
      [&](double seconds) {
        sleeps.push_back(seconds);
        now += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
      },
      [] { return readiness("processing"); });
  EXPECT_EQ(sleeps, (std::vector<double>{60, 60, 30}));
  EXPECT_EQ(last.phase, "processing");
}

TEST(ReleaseSubmission, SubmitsAValidBuildAndMarksItUnverified) {
  std::vector<std::string> phases{"upload_required", "upload_required", "valid", "valid"};
  std::size_t fetches = 0;
  bool uploaded = false, submitted = false;
  const ReleaseReadiness final = ReleaseSubmission::run(
      600, [](double) {}, [&] { return readiness(phases[std::min(fetches++, phases.size() - 1)]); },
      ReleaseSubmission::Upload([&](const ReleaseReadiness&) { uploaded = true; }),
      [&](const ReleaseReadiness& r) { submitted = r.phase == "valid"; });
  EXPECT_TRUE(uploaded);
  EXPECT_TRUE(submitted);
  EXPECT_EQ(final.phase, "submission_sent_unverified");
}

TEST(ReleaseSubmissionGate, HoldReleasesTheKeyOnEveryPath) {
  ReleaseSubmissionGate gate;
  try {
    auto hold = gate.tryHold("tides:ios");
    ASSERT_TRUE(hold.has_value());
    EXPECT_FALSE(gate.tryHold("tides:ios").has_value());
    EXPECT_TRUE(gate.tryHold("other:ios").has_value());
    throw std::runtime_error("submit failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(gate.active().empty());
  EXPECT_TRUE(gate.begin("tides:ios"));
}

}  // namespace
}  // namespace tw
