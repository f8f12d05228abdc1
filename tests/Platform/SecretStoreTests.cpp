// Without a session bus neither the keyring nor the notification service is reachable: saving a
// password fails with a clear error (it is never kept anywhere else), a notification is only logged.
#include <gtest/gtest.h>

#include "Platform/DesktopNotifications.hpp"
#include "Platform/SecretStore.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

TEST(SecretServiceStoreTest, NoSessionBusMeansAClearRefusal) {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const auto store = makeSecretServiceStore("Tidewell test");
  try {
    store->save("account", "hunter22");
    FAIL() << "saved without a session bus";
  } catch (const SecretStoreError& error) {
    EXPECT_NE(std::string(error.what()).find("keyring"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("hunter22"), std::string::npos);
  }
  EXPECT_EQ(store->load("account"), std::nullopt);
  EXPECT_NO_THROW(store->remove("account"));
  EXPECT_FALSE(DesktopNotifications::post("title", "body", {{"kind", "deploy"}}));
}

}  // namespace
}  // namespace tw
