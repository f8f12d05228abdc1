#include "Platform/DesktopNotifications.hpp"

#include <gio/gio.h>

#include "TWCore/Brand.hpp"
#include "TWCore/TWLog.hpp"

namespace tw::DesktopNotifications {

bool post(const std::string& title, const std::string& body, const std::map<std::string, std::string>& userInfo) {
  auto log = TWLog::logger("notifications");
  GError* error = nullptr;
  // A bus address must be known: GIO would otherwise try to autolaunch a bus of its own.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    log->info("no session bus; notification not shown: {} — {}", title, body);
    return false;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    log->info("no session bus ({}); notification not shown: {} — {}", error ? error->message : "unknown", title, body);
    if (error) g_error_free(error);
    return false;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The user info rides along as hints, where a click handler can read it back.
  for (const auto& [key, value] : userInfo)
    g_variant_builder_add(&hints, "{sv}", ("x-tidewell-" + key).c_str(), g_variant_new_string(value.c_str()));
  const std::string appName(Brand::displayName);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "", title.c_str(), body.c_str(), nullptr, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    log->info("notification service did not answer ({}); notification not shown: {} — {}",
              error ? error->message : "unknown", title, body);
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace tw::DesktopNotifications
