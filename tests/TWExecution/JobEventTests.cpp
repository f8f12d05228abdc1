#include "TWExecution/JobEvent.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWExecution/JobOrigin.hpp"

namespace tw {
namespace {

TEST(JobEventTests, RawTextsConvertExactly) {
  EXPECT_EQ(slowFramePhaseFromString("ui+raster"), SlowFrame::Phase::uiAndRaster);
  EXPECT_EQ(toString(SlowFrame::Phase::uiAndRaster), "ui+raster");
  EXPECT_EQ(slowFramePhaseFromString("UI"), std::nullopt);
  EXPECT_EQ(slowFramePhaseFromString("raster"), SlowFrame::Phase::raster);
  for (auto stream : {JobEvent::Stream::stdOut, JobEvent::Stream::stdErr, JobEvent::Stream::meta})
    EXPECT_EQ(jobEventStreamFromString(toString(stream)), stream);
  EXPECT_EQ(toString(JobEvent::Stream::stdOut), "stdout");
  EXPECT_EQ(jobEventStreamFromString("Stdout"), std::nullopt);
}

TEST(JobEventTests, OnlyDoneAndErrorAreTerminal) {
  EXPECT_TRUE(JobEvent::done(0).isTerminal());
  EXPECT_TRUE(JobEvent::done(1).isTerminal());
  EXPECT_TRUE(JobEvent::error("x").isTerminal());
  EXPECT_FALSE(JobEvent::status("starting", 12).isTerminal());
  EXPECT_FALSE(JobEvent::progress(50, "upload").isTerminal());
  EXPECT_FALSE(JobEvent::frame(SlowFrame{}).isTerminal());
  EXPECT_FALSE(JobEvent::token("abc").isTerminal());
  EXPECT_FALSE(JobEvent::log(JobEvent::Stream::stdOut, "x").isTerminal());
}

TEST(JobEventTests, EqualityComparesEveryField) {
  Instant t1 = std::chrono::system_clock::now();
  Instant t2 = t1 + std::chrono::seconds(1);
  EXPECT_NE(JobEvent::log(JobEvent::Stream::stdOut, "a", t1), JobEvent::log(JobEvent::Stream::stdOut, "a", t2));
  EXPECT_EQ(JobEvent::log(JobEvent::Stream::stdOut, "a", t1), JobEvent::log(JobEvent::Stream::stdOut, "a", t1));
  EXPECT_NE(JobEvent::done(0), JobEvent::error("0"));

  JobSummary a{"abcdef012345", "deploy", t1, {{"appId", "x"}}};
  JobSummary b = a;
  b.meta["origin"] = "cli";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id, b.id);

  SlowFrame nan;
  nan.buildMs = std::nan("");
  EXPECT_NE(JobEvent::frame(nan), JobEvent::frame(nan));
}

TEST(JobEventTests, OriginIsScopedAndFollowsBlockingWork) {
  EXPECT_EQ(JobOrigin::current(), "gui");
  JobOrigin::withOrigin("cli", [] {
    EXPECT_EQ(JobOrigin::current(), "cli");
    EXPECT_EQ(BlockingIO::run([] { return JobOrigin::current(); }), "cli");
    {
      JobOrigin::Scope inner("agent:claude");
      EXPECT_EQ(JobOrigin::current(), "agent:claude");
    }
    EXPECT_EQ(JobOrigin::current(), "cli");
  });
  EXPECT_EQ(JobOrigin::current(), "gui");
  EXPECT_EQ(BlockingIO::run([] { return JobOrigin::current(); }), "gui");
}

}  // namespace
}  // namespace tw
