// Readers of a bounded change sequence get every change after the one they saw.
#include <gtest/gtest.h>

#include <string>

#include "Tidewell/Container/SequencedChanges.hpp"

namespace tw::testing {
namespace {

using StringChanges = SequencedChanges<std::string>;

TEST(SequencedChangesTest, EachReaderTakesWhatCameAfterItsLastNumber) {
  StringChanges changes(3);
  EXPECT_EQ(changes.since(0), (StringChanges::Since{{}, false, 0}));
  EXPECT_EQ(changes.append("a"), 1);
  EXPECT_EQ(changes.append("b"), 2);
  EXPECT_EQ(changes.since(0), (StringChanges::Since{{"a", "b"}, false, 2}));
  EXPECT_EQ(changes.since(1), (StringChanges::Since{{"b"}, false, 2}));
  EXPECT_EQ(changes.since(2), (StringChanges::Since{{}, false, 2}));
  // A number from the future or below zero reads as nothing seen beyond it, or nothing seen.
  EXPECT_EQ(changes.since(9), (StringChanges::Since{{}, false, 2}));
  EXPECT_EQ(changes.since(-4), (StringChanges::Since{{"a", "b"}, false, 2}));
}

TEST(SequencedChangesTest, AReaderFarBehindIsToldItMissedSome) {
  StringChanges changes(2);
  for (const char* change : {"a", "b", "c", "d"}) changes.append(change);
  EXPECT_EQ(changes.since(0), (StringChanges::Since{{"c", "d"}, true, 4}));
  EXPECT_EQ(changes.since(1), (StringChanges::Since{{"c", "d"}, true, 4}));
  EXPECT_EQ(changes.since(2), (StringChanges::Since{{"c", "d"}, false, 4}));
  EXPECT_EQ(changes.since(3), (StringChanges::Since{{"d"}, false, 4}));
}

}  // namespace
}  // namespace tw::testing
