#include "TWExecution/LineAccumulator.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "TWExecution/StreamCompletion.hpp"

namespace tw {
namespace {

struct Collector {
  std::vector<std::string> lines;
  LineAccumulator accumulator;
  explicit Collector(bool redact = false)
      : accumulator(JobEvent::Stream::stdErr, redact, [this](const ProcessRunner::Line& line) {
          EXPECT_EQ(line.stream, JobEvent::Stream::stdErr);
          lines.push_back(line.text);
        }) {}
};

TEST(LineAccumulatorTests, SplitsLinesAndKeepsTheRest) {
  Collector c;
  c.accumulator.append(std::string("a\r\nb\n\nc"));
  EXPECT_EQ(c.lines, (std::vector<std::string>{"a", "b", ""}));
  c.accumulator.flush();
  EXPECT_EQ(c.lines.back(), "c");
  c.accumulator.flush();  // nothing left
  EXPECT_EQ(c.lines.size(), 4u);

  Collector cr;
  cr.accumulator.append("x\r");
  cr.accumulator.flush();
  EXPECT_EQ(cr.lines, (std::vector<std::string>{"x\r"}));

  // A line split over several reads, and a multi-byte character split between them.
  Collector split;
  split.accumulator.append("caf\xC3");
  split.accumulator.append("\xA9 ok\n");
  EXPECT_EQ(split.lines, (std::vector<std::string>{"caf\u00e9 ok"}));
}

TEST(LineAccumulatorTests, InvalidBytesBecomeReplacementCharacters) {
  Collector c;
  c.accumulator.append("a\xFF" "b\xC3\n");
  EXPECT_EQ(c.lines, (std::vector<std::string>{"a\uFFFDb\uFFFD"}));
}

TEST(LineAccumulatorTests, LongLinesArePassedOnInPiecesWithoutSplittingCharacters) {
  Collector c;
  // 600,000 bytes of two-byte characters, no line feed: an odd cut would land inside one.
  std::string chunk;
  for (int i = 0; i < 300000; ++i) chunk += "\xC3\xA9";
  std::string odd = "x" + chunk.substr(0, 599998) + "y";  // 262,144 falls mid-character
  c.accumulator.append(odd);
  ASSERT_EQ(c.lines.size(), 2u);
  std::size_t total = 0;
  for (const auto& piece : c.lines) {
    EXPECT_LE(piece.size(), LineAccumulator::maxPendingBytes);
    EXPECT_EQ(piece.find("\uFFFD"), std::string::npos);
    total += piece.size();
  }
  EXPECT_EQ(c.lines[0].size(), LineAccumulator::maxPendingBytes - 1);
  c.accumulator.flush();
  total += c.lines.back().size();
  EXPECT_EQ(total, odd.size());
  EXPECT_EQ(c.lines.back().find("\uFFFD"), std::string::npos);
}

TEST(LineAccumulatorTests, RedactsKeyBlocksAndSecrets) {
  Collector c(true);
  c.accumulator.append(
      "before\n-----BEGIN PRIVATE KEY-----\nMIIEvQ\nabc\n-----END PRIVATE KEY-----\nafter Bearer abc.def\n");
  EXPECT_EQ(c.lines, (std::vector<std::string>{"before", "[REDACTED_PRIVATE_KEY]", "after Bearer [REDACTED]"}));

  Collector plain(false);
  plain.accumulator.append("Bearer abc\n");
  EXPECT_EQ(plain.lines, (std::vector<std::string>{"Bearer abc"}));
}

TEST(StreamCompletionTests, FinishesExactlyOnce) {
  int finished = 0, detached = 0, flushed = 0;
  auto byReaders = StreamCompletion::make(2, [&] { ++detached; }, [&] { ++finished; });
  byReaders->addFlushHook([&] { ++flushed; });
  byReaders->readerFinished();
  EXPECT_EQ(finished, 0);
  byReaders->readerFinished();
  EXPECT_EQ(finished, 1);
  byReaders->forceClose();
  byReaders->readerFinished();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(detached, 0);
  EXPECT_EQ(flushed, 0);

  auto forced = StreamCompletion::make(2, [&] { ++detached; }, [&] { ++finished; });
  forced->addFlushHook([&] { ++flushed; });
  forced->addFlushHook([&] { ++flushed; });
  forced->readerFinished();
  forced->forceClose();
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(detached, 1);
  EXPECT_EQ(flushed, 2);
  forced->readerFinished();
  forced->forceClose();
  EXPECT_EQ(finished, 2);
}

TEST(StreamCompletionTests, DrainDeadlineForcesTheClose) {
  std::atomic<int> finished{0};
  auto completion = StreamCompletion::make(2, [] {}, [&] { ++finished; });
  completion->armDrainDeadline();
  EXPECT_EQ(finished.load(), 0);
  for (int i = 0; i < 100 && finished.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace tw
