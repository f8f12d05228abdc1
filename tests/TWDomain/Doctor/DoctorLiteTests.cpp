#include "TWDomain/Doctor/DoctorLite.hpp"

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempDir;
using testsupport::writeScript;

TEST(DoctorLiteTest, VersionsComeFromTheFirstPrintedLineAndHungToolsHaveNone) {
  TempDir dir;
  ToolLocator::Settings settings;
  settings.environment = std::map<std::string, std::string>{{"PATH", (dir.path / "empty").string()}};
  settings.home = (dir.path / "home").string();
  settings.captureLoginShell = [] { return std::optional<ToolLocator::LoginShellSnapshot>(); };
  settings.homebrewDirs = std::vector<std::string>{};
  settings.overrides = {
      {Tool::flutter, writeScript(dir.path / "flutter", "printf '\\n\\n   Flutter 3.22.0 • channel stable  \\nmore\\n'\n").string()},
      {Tool::dart, writeScript(dir.path / "dart", "echo 'Dart SDK version: 3.4.0' >&2\n").string()},
      {Tool::node, writeScript(dir.path / "node", "exit 3\n").string()},
      {Tool::gcloud, writeScript(dir.path / "gcloud", "trap '' TERM\necho 'Google Cloud SDK 470'\nsleep 30\n").string()},
  };
  ToolLocator locator(std::move(settings));

  const DoctorLiteReport report = DoctorLite::run(locator, 0.5);

  ASSERT_EQ(report.checks.size(), 12u);
  for (std::size_t i = 0; i < allTools.size(); ++i) EXPECT_EQ(report.checks[i].tool, allTools[i]);
  EXPECT_EQ(report.checks[0].version, "Flutter 3.22.0 • channel stable");
  EXPECT_EQ(report.checks[0].path, (dir.path / "flutter").string());
  EXPECT_EQ(report.checks[1].version, "Dart SDK version: 3.4.0");  // standard error when stdout is empty
  const ToolCheck& node = report.checks[6];
  EXPECT_TRUE(node.found);
  EXPECT_FALSE(node.version);  // printed nothing
  const ToolCheck& gcloud = report.checks[10];
  EXPECT_TRUE(gcloud.found);
  EXPECT_FALSE(gcloud.version);  // ignored the terminate request: killed, no version
}

}  // namespace
}  // namespace tw
