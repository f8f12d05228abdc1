// Notifications over a private session bus: a real dbus-daemon, a small notification service of
// the test's own, and the application's poster and click listener against them.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/DesktopNotifications.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

GDBusConnection* connectTo(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

void emitActionInvoked(GDBusConnection* connection, std::uint32_t id, const char* action) {
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                "ActionInvoked", g_variant_new("(us)", id, action), nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

// Owns "org.freedesktop.Notifications" on the bus and answers on a thread of its own.
class FakeNotificationService {
 public:
  struct Shown {
    std::string title;
    std::string body;
    std::vector<std::string> actions;
    std::string kindHint;
  };

  FakeNotificationService(const std::string& address, bool bodyMarkup) : bodyMarkup_(bodyMarkup) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~FakeNotificationService() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool owned() const { return owned_; }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  void click(std::uint32_t id, const char* action) { emitActionInvoked(connection_, id, action); }

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationService*>(data);
    if (std::string_view(method) == "GetCapabilities") {
      GVariantBuilder capabilities;
      g_variant_builder_init(&capabilities, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&capabilities, "s", "body");
      g_variant_builder_add(&capabilities, "s", "actions");
      if (self->bodyMarkup_) g_variant_builder_add(&capabilities, "s", "body-markup");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &capabilities));
      return;
    }
    const gchar *title = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &title, &body, &actions, &hints,
                  nullptr);
    Shown shown{title, body, {}, {}};
    const gchar* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) shown.actions.emplace_back(action);
    g_variant_iter_free(actions);
    const gchar* kind = nullptr;
    if (g_variant_lookup(hints, "x-tidewell-kind", "&s", &kind)) shown.kindHint = kind;
    g_variant_unref(hints);
    std::uint32_t id = 0;
    {
      std::lock_guard lock(self->mutex_);
      self->shown_.push_back(shown);
      id = static_cast<std::uint32_t>(self->shown_.size()) + 40;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }

  void run(const std::string& address) {
    g_main_context_push_thread_default(context_);
    connection_ = connectTo(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeNotificationService::onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;
      g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  }

  const bool bodyMarkup_;
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<Shown> shown_;
};

// A dbus-daemon of the test's own, set as the session bus for this process while it lives.
struct PrivateSessionBus {
  testsupport::TempDir temp{"tw-bus"};
  std::string address;
  pid_t pid = -1;

  PrivateSessionBus() {
    const fs::path socket = temp.path / "bus";
    address = "unix:path=" + socket.string();
    pid = testsupport::spawnProgram("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address},
                                    {"PATH=/usr/bin:/bin"});
    for (int tries = 0; tries < 500 && !fs::exists(socket); ++tries) std::this_thread::sleep_for(10ms);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~PrivateSessionBus() {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    testsupport::UnwaitedChildren::shared().waited(pid);
  }
};

TEST(DesktopNotificationsTest, PostsWithAClickActionAndOnlyTheServiceClicksAreHeard) {
  if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  PrivateSessionBus bus;
  FakeNotificationService service(bus.address, true);
  ASSERT_TRUE(service.owned());

  std::mutex mutex;
  std::condition_variable heard;
  std::vector<std::pair<std::uint32_t, std::string>> clicks;
  {
    DesktopNotifications::ActionListener listener([&](std::uint32_t id, const std::string& action) {
      std::lock_guard lock(mutex);
      clicks.emplace_back(id, action);
      heard.notify_all();
    });
    ASSERT_TRUE(listener.listening());

    const auto id = DesktopNotifications::post("Deploy done", "<b>x</b> & <img src=file:///etc/hostname>",
                                               {{"kind", "deploy"}});
    ASSERT_TRUE(id);
    const auto shown = service.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Deploy done");
    // The service reads markup, so outside text arrives escaped and shows literally.
    EXPECT_EQ(shown[0].body, "&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=file:///etc/hostname&gt;");
    EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", "Open"}));
    EXPECT_EQ(shown[0].kindHint, "deploy");

    // Another client on the bus cannot fake a click: the listener keeps to the service's name.
    GDBusConnection* impostor = connectTo(bus.address);
    emitActionInvoked(impostor, *id, "impostor");
    g_object_unref(impostor);
    service.click(*id, "default");
    std::unique_lock lock(mutex);
    ASSERT_TRUE(heard.wait_for(lock, 10s, [&] { return !clicks.empty(); }));
  }
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].second, "default");
}

TEST(DesktopNotificationsTest, ABodyGoesAsItIsToAServiceThatShowsPlainText) {
  if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  PrivateSessionBus bus;
  EXPECT_FALSE(DesktopNotifications::serviceAnswers()) << "a bus without a notification service";
  FakeNotificationService service(bus.address, false);
  EXPECT_TRUE(DesktopNotifications::serviceAnswers());
  ASSERT_TRUE(DesktopNotifications::post("t", "a < b & c", {}));
  ASSERT_EQ(service.shown().size(), 1u);
  EXPECT_EQ(service.shown()[0].body, "a < b & c");
}

TEST(DesktopNotificationsTest, WithoutASessionBusNothingIsPostedOrHeard) {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(DesktopNotifications::post("title", "body", {}));
  EXPECT_FALSE(DesktopNotifications::serviceAnswers());
  DesktopNotifications::ActionListener listener([](std::uint32_t, const std::string&) {});
  EXPECT_FALSE(listener.listening());
  EXPECT_EQ(DesktopNotifications::escapedBody("<a&b>"), "&lt;a&amp;b&gt;");
}

}  // namespace
}  // namespace tw
