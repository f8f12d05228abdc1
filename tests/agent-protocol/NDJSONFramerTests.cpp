#include "agent-protocol/NDJSONFramer.hpp"

#include <gtest/gtest.h>

using tw::NDJSONFramer;
using Frames = std::vector<std::string>;

TEST(NDJSONFramer, CutsLinesAcrossChunksInOrder) {
  NDJSONFramer framer;
  EXPECT_EQ(framer.push("{\"a\":1}\n{\"b\":2}\n{\"c\""), (Frames{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_EQ(framer.push(":3"), Frames{});
  EXPECT_EQ(framer.push(""), Frames{});
  EXPECT_EQ(framer.buffer(), "{\"c\":3");
  EXPECT_EQ(framer.scanned(), 6);
  EXPECT_EQ(framer.push("}\n"), Frames{"{\"c\":3}"});
  EXPECT_TRUE(framer.buffer().empty());
}

TEST(NDJSONFramer, CarriageReturnsAndBlankLines) {
  NDJSONFramer framer;
  EXPECT_EQ(framer.push("x\r\ny\n\n\r\nz\r\r\n"), (Frames{"x", "y", "z\r"}));
}

TEST(NDJSONFramer, LimitIsInclusiveForFinishedAndUnfinishedLines) {
  NDJSONFramer framer(4);
  EXPECT_EQ(framer.push("abcd\r\n"), Frames{"abcd"});
  EXPECT_EQ(framer.push("wxyz"), Frames{});  // unfinished, exactly at the limit
  try {
    framer.push("q\n");
    FAIL();
  } catch (const NDJSONFramer::FrameError& error) {
    EXPECT_EQ(error, NDJSONFramer::FrameError(5, 4));
    // The chunk stays appended; scanned is as before the call.
    EXPECT_EQ(framer.buffer(), "wxyzq\n");
    EXPECT_EQ(framer.scanned(), 4);
  }
}

TEST(NDJSONFramer, UnfinishedLineOverLimitThrowsEvenWithTrailingCarriageReturn) {
  NDJSONFramer framer(4);
  EXPECT_THROW(framer.push("abcd\r"), NDJSONFramer::FrameError);
}

TEST(NDJSONFramer, ShortLineBeforeOverlongTailIsNotReturned) {
  NDJSONFramer framer(4);
  try {
    framer.push("ok\nabcdef");
    FAIL();
  } catch (const NDJSONFramer::FrameError& error) {
    EXPECT_EQ(error.bytes, 6);
    EXPECT_EQ(framer.buffer(), "abcdef");
    EXPECT_EQ(framer.scanned(), 6);
  }
}

TEST(NDJSONFramer, EncodeAppendsOneLineFeed) {
  EXPECT_EQ(NDJSONFramer::encode(""), "\n");
  EXPECT_EQ(NDJSONFramer::encode("{}"), "{}\n");
}
