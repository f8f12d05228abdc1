// Mono and diff blocks: as high as their lines up to a cap, then scrolling; diff lines tinted by
// kind; outside text shown literally.
#include <QPlainTextEdit>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/DiffBlock.hpp"
#include "Tidewell/Window/Kit/MonoBlock.hpp"

namespace tw::testing {
namespace {

QString lines(int count) {
  QStringList list;
  for (int index = 0; index < count; ++index) list << QStringLiteral("line %1").arg(index);
  return list.join(QLatin1Char('\n'));
}

TEST(TextBlocksTest, AMonoBlockIsAsHighAsItsLinesUpToItsCap) {
  offscreenApplication();
  MonoBlock shortBlock(lines(3), 140);
  MonoBlock longBlock(lines(200), 140);
  EXPECT_LT(shortBlock.boxHeight(), 140);
  EXPECT_EQ(longBlock.boxHeight(), 140);
  EXPECT_EQ(shortBlock.lineWrapMode(), QPlainTextEdit::NoWrap);
  MonoBlock hostile(QStringLiteral("<b>x</b>"), 140);
  EXPECT_EQ(hostile.toPlainText(), QStringLiteral("<b>x</b>"));
  longBlock.resize(300, longBlock.boxHeight());
  longBlock.show();
  saveScreenshot(&longBlock, "kit-mono-block-capped");
}

TEST(TextBlocksTest, DiffLinesAreTintedByKindAndTheBodyIsCapped) {
  offscreenApplication();
  struct Case {
    const char* line;
    DiffBlock::LineKind kind;
  };
  const Case cases[] = {{"+added", DiffBlock::LineKind::added},     {"-removed", DiffBlock::LineKind::removed},
                        {"@@ -1,2 +1,2 @@", DiffBlock::LineKind::hunk}, {" context", DiffBlock::LineKind::plain},
                        {"", DiffBlock::LineKind::plain},             {"+++ b/lib/main.dart", DiffBlock::LineKind::added},
                        {"--- a/lib/main.dart", DiffBlock::LineKind::removed}};
  for (const Case& c : cases) EXPECT_EQ(DiffBlock::kindOf(QString::fromUtf8(c.line)), c.kind) << c.line;

  DiffBlock diff("lib/main.dart", "@@ -1,3 +1,3 @@\n-old\n+new\n\n context", nullptr);
  EXPECT_EQ(diff.body()->document()->blockCount(), 5) << "the empty line keeps its row";
  EXPECT_EQ(diff.body()->extraSelections().size(), 3);
  EXPECT_LT(diff.body()->height(), DiffBlock::maxBodyHeight);
  diff.resize(360, diff.sizeHint().height());
  diff.show();
  saveScreenshot(&diff, "kit-diff-block");

  std::string tall;
  for (int index = 0; index < 100; ++index) tall += "+line " + std::to_string(index) + "\n";
  DiffBlock capped("a.txt", tall, nullptr);
  EXPECT_EQ(capped.body()->height(), DiffBlock::maxBodyHeight);
}

}  // namespace
}  // namespace tw::testing
