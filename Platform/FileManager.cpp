#include "Platform/FileManager.hpp"

#include <gio/gio.h>

#include <string>

#include "TWCore/TWLog.hpp"

namespace tw::FileManager {

namespace {

// One call of the interface with one file URI; false without a bus or an answer.
bool callFileManager(const char* method, const std::filesystem::path& target) {
  // A bus address must be known: GIO would otherwise try to autolaunch a bus of its own.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(target).c_str(), nullptr, nullptr);
  if (!uri) {
    g_object_unref(bus);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", method,
                                                g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    TWLog::logger("file-manager")->info("file manager did not answer: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

bool showItem(const std::filesystem::path& item) { return callFileManager("ShowItems", item); }

bool showFolder(const std::filesystem::path& folder) { return callFileManager("ShowFolders", folder); }

}  // namespace tw::FileManager
