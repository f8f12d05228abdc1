// The window keeps one signing-asset monitor: its pill sits in the status bar and opens the details.
#include <QDialog>

#include "../../WindowFixture.hpp"
#include "TWDomain/DeployChecks/CertWatchdog.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogPill.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogSheet.hpp"

namespace tw::testing {
namespace {

class CertWatchdogStatusBarTest : public WindowTest {};

TEST_F(CertWatchdogStatusBarTest, AStoredExpiryShowsInTheStatusBarAndOpensTheDetails) {
  const CertWatchdog::CertItem expiring{"asc_api_key", "AuthKey_<b>ABC</b>.p8", std::nullopt, std::nullopt, 3,
                                        "critical"};
  CertWatchdog::save(root_, {expiring}, std::chrono::system_clock::now());
  open();
  auto* pill = find<CertWatchdogPill>("cert-watchdog-pill");
  ASSERT_NE(pill, nullptr);
  ASSERT_EQ(window_->findChildren<QWidget*>("cert-watchdog-pill").size(), 1);
  ASSERT_TRUE(pumpUntil([&] { return pill->isVisible(); }));
  EXPECT_EQ(pill->text(), "cert 3d");
  EXPECT_TRUE(pill->critical());

  pill->click();
  QDialog* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = find<QDialog>("cert-watchdog-dialog")) != nullptr && dialog->isVisible(); }));
  EXPECT_TRUE(pill->modalOpen());
  ASSERT_NE(dialog->findChild<CertWatchdogSheet*>(), nullptr);
  saveScreenshot(dialog, "doctor-certificates-from-status-bar");
  dialog->reject();
  EXPECT_TRUE(pumpUntil([&] { return !pill->modalOpen(); }));
}

}  // namespace
}  // namespace tw::testing
