// The certificate watchdog over real profile folders and key files: days and severities, the
// payload cut out of signed bytes, duplicates across folders, sorting, and the saved state.
#include <gtest/gtest.h>

#include "TWDomain/DeployChecks/CertWatchdog.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::writeText;

// 2026-06-01T00:00:00Z
const Instant scanTime = Instant(std::chrono::seconds(1'780'272'000));

std::string plistDateText(Instant at) {
  const std::string iso = ISODate::plain(at);  // yyyy-MM-ddTHH:mm:ssZ
  return iso;
}

// A profile as the signed envelope around its XML property list.
std::string profileBytes(const std::optional<std::string>& uuid, const std::optional<std::string>& name,
                         Instant expiry) {
  std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  if (name) plist += "<key>Name</key><string>" + *name + "</string>\n";
  if (uuid) plist += "<key>UUID</key><string>" + *uuid + "</string>\n";
  plist += "<key>ExpirationDate</key><date>" + plistDateText(expiry) + "</date>\n</dict>\n</plist>";
  return std::string("0\x82\x0b\x01\x06\t*", 7) + plist + std::string("\x00\xa0\x82", 3);
}

Instant scanTimePlus(std::chrono::hours hours) { return scanTime + hours; }

class CertWatchdogTest : public ::testing::Test {
 protected:
  fs::path mobileDevice() const { return folder_ / "MobileDevice"; }
  fs::path xcode() const { return folder_ / "Xcode"; }
  std::vector<CertWatchdog::CertItem> scanProfiles() const {
    return CertWatchdog::scan(std::nullopt, std::vector<fs::path>{mobileDevice(), xcode()}, scanTime);
  }

  TempFolder folder_{"tw-certs"};
};

TEST(CertWatchdogDays, DaysRoundDownAndSeveritiesFollowThem) {
  struct Case {
    std::chrono::hours ahead;
    std::int64_t days;
    std::string severity;
  };
  const Case cases[] = {{std::chrono::hours(36), 1, "critical"},
                        {std::chrono::hours(-1), -1, "critical"},
                        {std::chrono::hours(-12), -1, "critical"},
                        {std::chrono::hours(14 * 24 + 5), 14, "critical"},
                        {std::chrono::hours(15 * 24), 15, "warning"},
                        {std::chrono::hours(30 * 24 + 5), 30, "warning"},
                        {std::chrono::hours(31 * 24), 31, "ok"}};
  for (const Case& c : cases) {
    const std::int64_t days = CertWatchdog::daysRemaining(scanTimePlus(c.ahead), scanTime);
    EXPECT_EQ(days, c.days) << c.ahead.count() << " h";
    EXPECT_EQ(CertWatchdog::severity(days), c.severity) << c.ahead.count() << " h";
  }
  EXPECT_EQ(CertWatchdog::severity(std::nullopt), "ok");
}

TEST_F(CertWatchdogTest, ProfilesAreReadOnceAcrossFoldersAndSkippedWhenUnreadable) {
  writeText(mobileDevice() / "a.mobileprovision", profileBytes("U1", "Tides Distribution", scanTimePlus(std::chrono::hours(24 * 20))));
  writeText(xcode() / "b.mobileprovision", profileBytes("U1", "Tides Distribution", scanTimePlus(std::chrono::hours(24 * 20))));
  writeText(xcode() / "Unnamed.mobileprovision", profileBytes(std::nullopt, std::nullopt, scanTimePlus(std::chrono::hours(24 * 90))));
  writeText(xcode() / "Upper.MOBILEPROVISION", profileBytes("U3", "Upper", scanTime));
  writeText(xcode() / "binary.mobileprovision", "bplist00\x01\x02 no xml here </plist>");
  writeText(xcode() / "reversed.mobileprovision", "</plist> then <?xml version=\"1.0\"?>");

  const auto items = scanProfiles();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, "Tides Distribution");
  EXPECT_EQ(items[0].path, (mobileDevice() / "a.mobileprovision").string());
  EXPECT_EQ(items[0].daysRemaining, 20);
  EXPECT_EQ(items[0].severity, "warning");
  EXPECT_EQ(items[0].expiresAt, ISODate::string(scanTimePlus(std::chrono::hours(24 * 20))));
  EXPECT_EQ(items[1].label, "Unnamed");
  EXPECT_EQ(items[1].kind, "provisioning_profile");
}

TEST_F(CertWatchdogTest, KeysNeedAKeyIdAndSortAfterDatedProfiles) {
  writeText(folder_ / "keys/AuthKey_A.json", "{\"key_id\": \"ABC123\", \"issuer_id\": \"x\"}");
  writeText(folder_ / "keys/AuthKey_B.json", "{\"key_id\": 1234}");
  writeText(folder_ / "keys/AuthKey_C.json", "{\"key_id\": null}");
  writeText(folder_ / "keys/AuthKey_D.json", "{\"key_id\": \"\"}");
  writeText(folder_ / "keys/AuthKey_E.json", "not json");
  writeText(mobileDevice() / "expired.mobileprovision", profileBytes("E", "Expired", scanTimePlus(std::chrono::hours(-48))));
  writeText(mobileDevice() / "soon.mobileprovision", profileBytes("S", "Soon", scanTimePlus(std::chrono::hours(24 * 3))));
  writeText(mobileDevice() / "later.mobileprovision", profileBytes("L", "Later", scanTimePlus(std::chrono::hours(24 * 20))));
  writeText(mobileDevice() / "far.mobileprovision", profileBytes("F", "Far", scanTimePlus(std::chrono::hours(24 * 400))));

  const auto items = CertWatchdog::scan((folder_ / "keys/AuthKey_*.json").string(),
                                        std::vector<fs::path>{mobileDevice()}, scanTime);
  std::vector<std::string> labels;
  for (const auto& item : items) labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Expired", "Soon", "Later", "Far", "ABC123", "1234"}));
  EXPECT_EQ(items[0].daysRemaining, -2);
  EXPECT_EQ(items[4].kind, "asc_api_key");
  EXPECT_FALSE(items[4].daysRemaining);

  // An explicitly empty list of folders reads no profiles at all.
  EXPECT_EQ(CertWatchdog::scan((folder_ / "keys/AuthKey_*.json").string(), std::vector<fs::path>{}, scanTime).size(), 2u);
}

TEST_F(CertWatchdogTest, SavedStateLoadsBackAndBadFilesLoadAsNothing) {
  const std::vector<CertWatchdog::CertItem> items{
      {"provisioning_profile", "Tides", "/p/a.mobileprovision", ISODate::string(scanTime), 3, "critical"},
      {"asc_api_key", "ABC123", "/k/AuthKey.json", std::nullopt, std::nullopt, "ok"}};
  const CertWatchdog::CertState state = CertWatchdog::run(folder_.path(), std::nullopt, std::vector<fs::path>{}, scanTime);
  EXPECT_EQ(state.checkedAt, ISODate::string(scanTime));
  CertWatchdog::save(folder_.path(), items, scanTime);
  const std::string text = testsupport::readText(folder_ / "cert-state.json");
  EXPECT_NE(text.find("\\/p\\/a.mobileprovision"), std::string::npos) << text;
  EXPECT_NE(text.find("\"expiresAt\" : null"), std::string::npos) << text;

  const auto loaded = CertWatchdog::load(folder_.path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->items, items);
  EXPECT_EQ(loaded->checkedAt, ISODate::string(scanTime));

  const std::pair<const char*, bool> files[] = {
      {"{\"schema_version\": 2, \"items\": []}", false},
      {"{\"schema_version\": \"1\", \"items\": []}", false},
      {"[1]", false},
      {"{\"schema_version\": 1, \"items\": [{\"kind\": \"asc_api_key\", \"label\": \"K\"}]}", true},
  };
  for (const auto& [file, loads] : files) {
    writeText(folder_ / "cert-state.json", file);
    const auto state = CertWatchdog::load(folder_.path());
    EXPECT_EQ(state.has_value(), loads) << file;
    if (state) {
      EXPECT_TRUE(state->items.empty()) << "an item without severity is dropped";
      EXPECT_EQ(state->checkedAt, "");
    }
  }
}

}  // namespace
}  // namespace tw
