#include "Platform/DesktopNotifications.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "TWCore/Brand.hpp"
#include "TWCore/TWLog.hpp"

namespace tw::DesktopNotifications {

namespace {

constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";
constexpr int callTimeoutMs = 5000;

// A bus address must be known: GIO would otherwise try to autolaunch a bus of its own.
GDBusConnection* sessionBus(std::string& failure) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    failure = "no session bus";
    return nullptr;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    failure = std::string("no session bus (") + (error ? error->message : "unknown") + ")";
    if (error) g_error_free(error);
  }
  return bus;
}

// Whether the service reads markup in bodies. When it cannot be asked the body is escaped: a
// stray "&lt;" is better than markup from outside text being interpreted.
bool readsBodyMarkup(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, serviceName, servicePath, serviceName, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
                                                nullptr);
  if (!reply) return true;
  bool markup = false;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  const gchar* capability = nullptr;
  while (g_variant_iter_loop(capabilities, "&s", &capability))
    if (std::string_view(capability) == "body-markup") markup = true;
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  return markup;
}

}  // namespace

std::string escapedBody(const std::string& body) {
  std::string escaped;
  escaped.reserve(body.size());
  for (const char c : body) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool serviceAnswers() {
  std::string failure;
  GDBusConnection* bus = sessionBus(failure);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, serviceName, servicePath, serviceName, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
                                                nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

std::optional<std::uint32_t> post(const std::string& title, const std::string& body,
                                  const std::map<std::string, std::string>& userInfo) {
  auto log = TWLog::logger("notifications");
  std::string failure;
  GDBusConnection* bus = sessionBus(failure);
  if (!bus) {
    log->info("{}; notification not shown: {}", failure, title);
    return std::nullopt;
  }
  const std::string shownBody = readsBodyMarkup(bus) ? escapedBody(body) : body;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // A plain click invokes the default action; the label is for services that show it as a button.
  g_variant_builder_add(&actions, "s", defaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [key, value] : userInfo)
    g_variant_builder_add(&hints, "{sv}", ("x-tidewell-" + key).c_str(), g_variant_new_string(value.c_str()));
  const std::string appName(Brand::displayName);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, serviceName, servicePath, serviceName, "Notify",
      g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "", title.c_str(), shownBody.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    log->info("notification service did not answer ({}); notification not shown: {}", error ? error->message : "unknown",
              title);
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

// ---- Listening for clicks ----

struct ActionListener::Loop {
  Callback callback;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;
  std::mutex mutex;
  std::condition_variable readyChanged;
  bool ready = false;
  bool listening = false;

  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    static_cast<Loop*>(data)->callback(id, action ? action : "");
  }

  void announce(bool nowListening) {
    std::lock_guard lock(mutex);
    ready = true;
    listening = nowListening;
    readyChanged.notify_all();
  }

  void run() {
    g_main_context_push_thread_default(context);
    std::string failure;
    GDBusConnection* bus = sessionBus(failure);
    if (!bus) {
      g_main_context_pop_thread_default(context);
      announce(false);
      return;
    }
    // The signal is matched on the service's bus name, so another client cannot fake a click.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, serviceName, serviceName, "ActionInvoked", servicePath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Loop::onSignal,
        this, nullptr);
    // The subscription's match rule reaches the bus before anything after this round trip.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    GVariant* ping = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr);
    if (ping) g_variant_unref(ping);
    announce(true);
    g_main_loop_run(loop);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    // Let the unsubscription's clean-up run in this context before it goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
  }
};

ActionListener::ActionListener(Callback callback) : loop_(std::make_unique<Loop>()) {
  loop_->callback = std::move(callback);
  loop_->thread = std::thread([loop = loop_.get()] { loop->run(); });
  std::unique_lock lock(loop_->mutex);
  loop_->readyChanged.wait(lock, [&] { return loop_->ready; });
}

ActionListener::~ActionListener() {
  // An idle source in the loop's own context: the quit lands even before the loop starts running.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_->loop, nullptr);
  g_source_attach(quit, loop_->context);
  g_source_unref(quit);
  loop_->thread.join();
  g_main_loop_unref(loop_->loop);
  g_main_context_unref(loop_->context);
}

bool ActionListener::listening() const {
  std::lock_guard lock(loop_->mutex);
  return loop_->listening;
}

}  // namespace tw::DesktopNotifications
