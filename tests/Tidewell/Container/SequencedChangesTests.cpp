// Readers of a bounded change sequence get every change after the one they saw.
#include <gtest/gtest.h>

#include <string>

#include "Tidewell/Container/SequencedChanges.hpp"

namespace tw::testing {
namespace {

using Changes = SequencedChanges<std::string>;

TEST(SequencedChangesTest, EachReaderTakesWhatCameAfterItsLastNumber) {
  Changes changes(3);
  EXPECT_EQ(changes.since(0), (Changes::Since{{}, false, 0}));
  EXPECT_EQ(changes.append("a"), 1);
  EXPECT_EQ(changes.append("b"), 2);
  EXPECT_EQ(changes.since(0), (Changes::Since{{"a", "b"}, false, 2}));
  EXPECT_EQ(changes.since(1), (Changes::Since{{"b"}, false, 2}));
  EXPECT_EQ(changes.since(2), (Changes::Since{{}, false, 2}));
  // A number from the future or below zero reads as nothing seen beyond it, or nothing seen.
  EXPECT_EQ(changes.since(9), (Changes::Since{{}, false, 2}));
  EXPECT_EQ(changes.since(-4), (Changes::Since{{"a", "b"}, false, 2}));
}

TEST(SequencedChangesTest, AReaderFarBehindIsToldItMissedSome) {
  Changes changes(2);
  for (const char* change : {"a", "b", "c", "d"}) changes.append(change);
  EXPECT_EQ(changes.since(0), (Changes::Since{{"c", "d"}, true, 4}));
  EXPECT_EQ(changes.since(1), (Changes::Since{{"c", "d"}, true, 4}));
  EXPECT_EQ(changes.since(2), (Changes::Since{{"c", "d"}, false, 4}));
  EXPECT_EQ(changes.since(3), (Changes::Since{{"d"}, false, 4}));
}

}  // namespace
}  // namespace tw::testing
