// The Fastfile patchers on current and older shapes: each patch recognises its old shape, leaves
// what it does not know alone, and changes nothing the second time.
#include <gtest/gtest.h>

#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "TWDomain/Signing/IosFastfilePatcher.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

std::string without(std::string text, const std::string& piece) {
  const std::size_t at = text.find(piece);
  if (at != std::string::npos) text.erase(at, piece.size());
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The Android Fastfile as the oldest scaffolds wrote it.
std::string oldestAndroidFastfile() {
  std::string text = FastlaneTemplates::androidFastfile();
  text = replaced(text, FastlaneTemplates::buildAabBody(), "    sh(\"cd #{FLUTTER_PROJECT_ROOT} && flutter build appbundle --release\")\n");
  const std::size_t from = text.find("  track_override = ");
  const std::size_t to = text.find("  opts\nend\n");
  return text.erase(from, to - from);
}

TEST(AndroidFastfilePatcherTest, TheCurrentTemplateIsLeftAlone) {
  testsupport::TempFolder folder("tw-patch");
  writeText(folder / "Fastfile", FastlaneTemplates::androidFastfile());
  EXPECT_EQ(AndroidFastfilePatcher::patchAll(folder / "Fastfile"),
            (std::vector<FastfilePatchResult>{{false, "already-patched-or-customized"}, {false, "already wired"}, {false, "already wired"}}));
  EXPECT_EQ(readText(folder / "Fastfile"), FastlaneTemplates::androidFastfile());
  EXPECT_EQ(AndroidFastfilePatcher::patchBuildAab(folder / "none").reason, "no Fastfile");
}

TEST(AndroidFastfilePatcherTest, TheOldestShapeReachesTheCurrentLinesInOneRun) {
  testsupport::TempFolder folder("tw-patch");
  writeText(folder / "Fastfile", oldestAndroidFastfile());
  EXPECT_EQ(AndroidFastfilePatcher::patchAll(folder / "Fastfile"),
            (std::vector<FastfilePatchResult>{
                {true, "rewrote build_aab to use Dir.chdir"},
                {true, "wired TOVRIK_TRACK + TOVRIK_RELEASE_STATUS + rollout-vs-draft guard into tovrik_upload_opts"},
                {true, "wired TOVRIK_VERSION_CODE into tovrik_upload_opts"}}));
  const std::string patched = readText(folder / "Fastfile");
  EXPECT_NE(patched.find("  opts[:metadata_path] = mpath if mpath\n  track_override = tovrik_path(\"TOVRIK_TRACK\")\n"
                         "  opts[:track] = track_override if track_override\n"
                         "  status_override = tovrik_path(\"TOVRIK_RELEASE_STATUS\")\n"
                         "  opts[:release_status] = status_override if status_override\n"
                         "  opts.delete(:rollout) if opts[:release_status] == \"draft\"\n"
                         "  vc_override = tovrik_path(\"TOVRIK_VERSION_CODE\")\n"),
            std::string::npos);
  EXPECT_NE(patched.find("  lane :build_aab do\n" + FastlaneTemplates::buildAabBody() + "  end\n"), std::string::npos);
  for (const FastfilePatchResult& again : AndroidFastfilePatcher::patchAll(folder / "Fastfile")) EXPECT_FALSE(again.patched);
  EXPECT_EQ(readText(folder / "Fastfile"), patched);
}

TEST(AndroidFastfilePatcherTest, OnlyTheMissingGuardIsAddedAndOddShapesAreLeft) {
  testsupport::TempFolder folder("tw-patch");
  writeText(folder / "Fastfile", without(FastlaneTemplates::androidFastfile(), "  opts.delete(:rollout) if opts[:release_status] == \"draft\"\n"));
  // The template's comment lines stand between the status lines and the guard, so this shape is not the old one.
  EXPECT_EQ(AndroidFastfilePatcher::patchUploadOptsOverrides(folder / "Fastfile").reason, "tovrik_upload_opts shape unrecognized");

  std::string older = oldestAndroidFastfile();
  older = replaced(older, "  opts\nend\n",
                   "  track_override = tovrik_path(\"TOVRIK_TRACK\")\n  opts[:track] = track_override if track_override\n"
                   "  status_override = tovrik_path(\"TOVRIK_RELEASE_STATUS\")\n"
                   "  opts[:release_status] = status_override if status_override\n  opts\nend\n");
  writeText(folder / "Fastfile", older);
  EXPECT_EQ(AndroidFastfilePatcher::patchUploadOptsOverrides(folder / "Fastfile"),
            (FastfilePatchResult{true, "wired rollout-vs-draft guard into tovrik_upload_opts"}));

  writeText(folder / "Fastfile", "lane :build_aab do\n  sh(\"cd #{FLUTTER_PROJECT_ROOT} &&  flutter build appbundle --release\")\nend\n");
  EXPECT_EQ(AndroidFastfilePatcher::patchBuildAab(folder / "Fastfile").reason, "already-patched-or-customized");
}

// An iOS Fastfile from before the unbundled helper and the build overrides.
const std::string olderIosFastfile =
    "TOVRIK_IOS_FASTFILE_VERSION = 4\n"
    "\n"
    "def tovrik_deliver_selection\n  {}\nend\n"
    "\n"
    "platform :ios do\n"
    "  lane :ios_build_ipa do\n"
    "    Dir.chdir(\"..\") do\n"
    "      sh(\"flutter build ipa --release\")\n"
    "    end\n"
    "  end\n"
    "  lane :ios_app_store do\n"
    "    deliver({\n"
    "      force: true,\n"
    "    }.merge(tovrik_deliver_selection))\n"
    "  end\n"
    "end\n";

TEST(IosFastfilePatcherTest, AnOlderFileGainsTheHelpersAndOverridesOnce) {
  testsupport::TempFolder folder("tw-patch");
  const fs::path fastfile = folder / "Fastfile";
  writeText(fastfile, olderIosFastfile);
  EXPECT_TRUE(IosFastfilePatcher::ensureUnbundled(fastfile).patched);
  EXPECT_TRUE(IosFastfilePatcher::ensureBuildOverrides(fastfile).patched);
  const std::string patched = readText(fastfile);
  EXPECT_NE(patched.find("    # tovrik_ios_build_overrides v1\n"), std::string::npos);
  EXPECT_NE(patched.find("ENV[\"TOVRIK_IOS_BUILD_NUMBER\"].to_s.empty?\n    tovrik_unbundled do\n      Dir.chdir(\"..\") do\n"
                         "        sh(\"flutter build ipa --release#{build_flags}\")\n      end\n    end\n"),
            std::string::npos);
  EXPECT_NE(patched.find("end\n\n# tovrik_unbundled helper v1\n"), std::string::npos);
  EXPECT_NE(patched.find("  end\nend\n\nplatform :ios do\n"), std::string::npos);
  EXPECT_TRUE(IosFastfilePatcher::hasBuildOverridesBlock(fastfile));

  EXPECT_EQ(IosFastfilePatcher::ensurePrivacyUrlHelper(fastfile), (FastfilePatchResult{true, "patched 1 deliver call(s)"}));
  EXPECT_NE(readText(fastfile).find("    privacy = tovrik_privacy_url\n    base = {\n      force: true,\n    }\n"
                                    "    base[:privacy_url] = privacy if privacy\n"),
            std::string::npos);
  const std::string done = readText(fastfile);
  EXPECT_EQ(IosFastfilePatcher::ensureUnbundled(fastfile).reason, "already-patched");
  EXPECT_EQ(IosFastfilePatcher::ensureBuildOverrides(fastfile).reason, "already-patched");
  EXPECT_EQ(IosFastfilePatcher::ensurePrivacyUrlHelper(fastfile).reason, "already-patched");
  EXPECT_EQ(readText(fastfile), done);
}

TEST(IosFastfilePatcherTest, TheTemplatesPrivacyHelperIsUpgradedInPlace) {
  testsupport::TempFolder folder("tw-patch");
  const fs::path fastfile = folder / "Fastfile";
  writeText(fastfile, FastlaneTemplates::iosFastfile());
  EXPECT_EQ(IosFastfilePatcher::ensureUnbundled(fastfile).reason, "already-patched");
  EXPECT_EQ(IosFastfilePatcher::ensureBuildOverrides(fastfile).reason, "already-patched");
  EXPECT_EQ(IosFastfilePatcher::ensurePrivacyUrlHelper(fastfile), (FastfilePatchResult{true, "upgraded helper to v3"}));
  const std::string upgraded = readText(fastfile);
  EXPECT_EQ(upgraded.find("helper v2"), std::string::npos);
  EXPECT_NE(upgraded.find("  selection\nend\n\n# tovrik_privacy_url helper v3\n"), std::string::npos);
  EXPECT_NE(upgraded.find("  { \"default\" => url.to_s }\nend\nplatform :ios do\n"), std::string::npos);
  EXPECT_EQ(IosFastfilePatcher::ensurePrivacyUrlHelper(fastfile).reason, "already-patched");
}

TEST(IosFastfilePatcherTest, NothingIsWrittenWhenTheHelperHasNowhereToGo) {
  testsupport::TempFolder folder("tw-patch");
  const std::string noPlatform = "  Dir.chdir(\"..\") do\n    sh(\"flutter build ipa\")\n  end\n";
  writeText(folder / "Fastfile", noPlatform);
  EXPECT_EQ(IosFastfilePatcher::ensureUnbundled(folder / "Fastfile"),
            (FastfilePatchResult{false, "couldn't locate `platform :ios do` to insert the helper"}));
  EXPECT_EQ(readText(folder / "Fastfile"), noPlatform);
  EXPECT_EQ(IosFastfilePatcher::ensurePrivacyUrlHelper(folder / "Fastfile").reason,
            "Fastfile is too old / hand-rolled — re-run /kel-flutter-ios-signing");
}

}  // namespace
}  // namespace tw
