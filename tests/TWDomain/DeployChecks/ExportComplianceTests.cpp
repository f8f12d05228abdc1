// Export compliance over real project folders: pubspec and Podfile.lock signals, the audit, the
// submit state and the Info.plist edit.
#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "TWDomain/DeployChecks/PlistText.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

const std::string plistWithoutKey =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "    <key>CFBundleName</key>\n    <string>tides</string>\n</dict>\n</plist>\n";

std::string plistDeclaring(const std::string& element) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "    <key>ITSAppUsesNonExemptEncryption</key>\n    " + element + "\n</dict>\n</plist>\n";
}

const std::string grpcLock =
    "PODS:\n"
    "  - BoringSSL-GRPC (0.0.24):\n"
    "    - BoringSSL-GRPC/Implementation (= 0.0.24)\n"
    "  - gRPC-Core (1.44.0):\n"
    "    - \"BoringSSL-GRPC/Implementation\" (= 0.0.24)\n"
    "\n"
    "DEPENDENCIES:\n"
    "  - OpenSSL-Universal\n";

class ExportComplianceTest : public ::testing::Test {
 protected:
  fs::path project() const { return folder_ / "tides"; }
  void write(const std::string& relative, const std::string& text) { writeText(project() / relative, text); }
  std::vector<std::string> names(const std::vector<ExportCompliance::CryptoSignal>& signals) {
    std::vector<std::string> result;
    for (const auto& signal : signals) result.push_back(signal.name);
    return result;
  }

  TempFolder folder_{"tw-export"};
};

TEST_F(ExportComplianceTest, PubspecNeedlesMatchExactlyInSectionThenNameOrder) {
  write("pubspec.yaml",
        "name: tides\n"
        "dependencies:\n  pointycastle: ^3.0.0\n  encryption: ^1.0.0\n  crypto: ^3.0.0\n  asn1lib: ^1.0.0\n"
        "dev_dependencies:\n  cryptography: ^2.0.0\n");
  const auto signals = ExportCompliance::pubspecSignals(project());
  EXPECT_EQ(names(signals), (std::vector<std::string>{"asn1lib", "pointycastle", "cryptography"}));
  ASSERT_EQ(signals.size(), 3u);
  EXPECT_EQ(signals[2], (ExportCompliance::CryptoSignal{"pubspec", "cryptography", "pubspec.yaml",
                                                        "dev_dependencies.cryptography implies non-exempt cryptography"}));
}

TEST_F(ExportComplianceTest, PodsListIsScannedOnceAndEndsAtTheNextSection) {
  write("ios/Podfile.lock",
        "PODS:\n  - OpenSSL-Universal (1.1.1):\n  - Other (1.0):\n    - OpenSSL-Universal\n\n"
        "DEPENDENCIES:\n  - libsodium\n");
  const auto signals = ExportCompliance::podfileLockSignals(project());
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0], (ExportCompliance::CryptoSignal{"podfile_lock", "OpenSSL-Universal", "ios/Podfile.lock",
                                                        "pod 'OpenSSL-Universal' matches non-exempt needle 'OpenSSL'"}));
}

TEST_F(ExportComplianceTest, GrpcBoringSSLBlocksTheAuditButNotTheSubmitState) {
  write("pubspec.yaml", "name: tides\n");
  write("ios/Runner/Info.plist", plistWithoutKey);
  write("ios/Podfile.lock", grpcLock);

  const ExportCompliance::Audit audit = ExportCompliance::audit("tides", project());
  EXPECT_TRUE(audit.canRun);
  EXPECT_EQ(names(audit.blockingSignals),
            (std::vector<std::string>{"BoringSSL-GRPC", "BoringSSL-GRPC/Implementation"}));
  EXPECT_FALSE(audit.canAutoApply);
  EXPECT_FALSE(audit.suggestedValue);
  EXPECT_EQ(ExportCompliance::submitState(project()),
            ExportCompliance::SubmitComplianceState(ExportCompliance::AutoDeclarable{}));
}

TEST_F(ExportComplianceTest, UnparsablePubspecNeedsReviewOnlyAtSubmission) {
  write("pubspec.yaml", "name: [unclosed\n");
  write("ios/Runner/Info.plist", plistWithoutKey);

  const ExportCompliance::Audit audit = ExportCompliance::audit("tides", project());
  EXPECT_TRUE(audit.blockingSignals.empty());
  EXPECT_TRUE(audit.canAutoApply);
  EXPECT_EQ(audit.suggestedValue, false);

  const auto state = ExportCompliance::submitState(project());
  const auto* review = std::get_if<ExportCompliance::NeedsHumanReview>(&state);
  ASSERT_NE(review, nullptr);
  ASSERT_EQ(review->signals.size(), 1u);
  EXPECT_EQ(review->signals[0].name, "pubspec.yaml");

  fs::remove(project() / "pubspec.yaml");
  EXPECT_FALSE(ExportCompliance::pubspecParseFailure(project()));
}

TEST_F(ExportComplianceTest, DeclaredKeyWinsOverSignals) {
  write("pubspec.yaml", "name: tides\ndependencies:\n  encrypt: ^5.0.0\n");
  write("ios/Runner/Info.plist", plistDeclaring("<true/>"));

  const ExportCompliance::Audit audit = ExportCompliance::audit("tides", project());
  EXPECT_EQ(audit.currentPlistValue, true);
  EXPECT_FALSE(audit.canAutoApply);
  EXPECT_FALSE(audit.suggestedValue);
  EXPECT_EQ(ExportCompliance::submitState(project()),
            ExportCompliance::SubmitComplianceState(ExportCompliance::AlreadyDeclared{true}));
}

TEST_F(ExportComplianceTest, ProjectWithoutIosSideBailsAndApplyRefuses) {
  write("pubspec.yaml", "name: tides\n");
  const ExportCompliance::Audit audit = ExportCompliance::audit("tides", project());
  EXPECT_FALSE(audit.canRun);
  EXPECT_EQ(audit.bailReason, "no ios/ directory in this project");
  EXPECT_EQ(ExportCompliance::submitState(project()),
            ExportCompliance::SubmitComplianceState(ExportCompliance::NotApplicable{}));

  fs::create_directories(project() / "ios");
  EXPECT_EQ(ExportCompliance::audit("tides", project()).bailReason, "ios/Runner/Info.plist not found");
  try {
    ExportCompliance::apply(project());
    FAIL() << "apply without an Info.plist";
  } catch (const TWError& error) {
    EXPECT_EQ(std::string(error.what()), (project() / "ios/Runner/Info.plist").string() + " not found");
  }
}

TEST_F(ExportComplianceTest, ApplyDeclaresFalseAndLeavesAnAnsweredFileAlone) {
  write("ios/Runner/Info.plist", plistWithoutKey);
  const ExportCompliance::ApplyResponse inserted = ExportCompliance::apply(project());
  EXPECT_FALSE(inserted.previousValue);
  EXPECT_FALSE(inserted.noChange);
  EXPECT_EQ(inserted.appId, "tides");
  const std::string written = readText(project() / "ios/Runner/Info.plist");
  EXPECT_EQ(PlistText::boolValue(written, "ITSAppUsesNonExemptEncryption"), false);
  EXPECT_NE(written.find("    <key>ITSAppUsesNonExemptEncryption</key>\n    <false/>\n</dict>"), std::string::npos);

  const auto before = fs::last_write_time(project() / "ios/Runner/Info.plist");
  const ExportCompliance::ApplyResponse again = ExportCompliance::apply(project());
  EXPECT_TRUE(again.noChange);
  EXPECT_EQ(again.previousValue, false);
  EXPECT_EQ(fs::last_write_time(project() / "ios/Runner/Info.plist"), before);
}

TEST_F(ExportComplianceTest, RefusedEditLeavesThePlistUnchanged) {
  const std::string complex = plistDeclaring("<array><string>x</string></array>");
  write("ios/Runner/Info.plist", complex);
  EXPECT_THROW(ExportCompliance::apply(project()), PlistText::EditError);
  EXPECT_EQ(readText(project() / "ios/Runner/Info.plist"), complex);
}

}  // namespace
}  // namespace tw
