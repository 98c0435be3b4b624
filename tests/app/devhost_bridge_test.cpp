// The page-side bridge outside the launcher: served by the development host, the same module
// calls commands over HTTP, receives events from its stream, and the window operations do nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fakes/temp_dir.hpp"
#include "shell_harness.hpp"

// posix_spawn takes the environment explicitly; passing environ lets the host inherit this
// process's variables.
extern char** environ;

namespace {

using namespace vexo;
using namespace vexo::shelltest;

// Binding port 0 on loopback lets the kernel choose an unused port, which getsockname reads back
// before the socket is closed.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

// True once something listens on the port, which is how SetUp waits for the spawned host to start
// serving.
bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

class DevHostBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every outside service at a closed port on loopback.
    auto endpoints = dir_ / "endpoints.json";
    // A port nobody listens on stands for every outside service, so each network call ends in a
    // refused connection.
    std::string dead = "http://127.0.0.1:" + std::to_string(free_port());
    std::ofstream(endpoints) << dump_compact(json{{"mojangMeta", dead}, {"fabricMeta", dead}, {"adoptium", dead},
                                                  {"makerWeb", dead}, {"modrinthApi", dead + "/v2"},
                                                  {"mojangResources", dead + "/r/"}, {"fabricMaven", dead + "/m/"},
                                                  {"downloadMirrorBases", {dead + "/dl", dead + "/dl", dead + "/dl"}},
                                                  {"accountServiceBases", {dead, dead, dead}}});
    // A second free port, for the development host itself.
    port_ = free_port();
    std::vector<std::string> args = {VEXO_DEVHOST_PATH, "--port", std::to_string(port_), "--dist", VEXO_TEST_PAGE_DIR,
                                     "--endpoints", endpoints.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its output goes to a file, so that a crashed test leaves no writer on the runner's pipe.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    std::string log = (dir_ / "devhost.log").string();
    // Descriptor 1 opens the log file and descriptor 2 is duplicated from it, so both outputs land
    // in devhost.log.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    // argv[0] must be a full path, because posix_spawn does not search PATH.
    int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);
    // pump_until keeps the GTK loop turning while it polls; the test stops here if the host never
    // accepts.
    ASSERT_TRUE(pump_until([&] { return accepts(port_); })) << "the development host did not start";

    // GTK starts only once the host is serving; without a display the fixture fails here instead
    // of crashing later.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/index.html";
    webkit_web_view_load_uri(view_, url.c_str());
    // window.ready becoming true marks the test page as loaded from the host, before any test
    // talks to it.
    ASSERT_TRUE(page_becomes(view_, "window.ready === true", true))
        << "the test page did not load from the development host";
  }
  // The window goes first and the loop runs for 20 ms. Only then does the host get SIGTERM, and
  // waitpid reaps it so no child is left behind.
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    pump_until([] { return false; }, 20ms);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Calls a command through the page's own bridge, which here goes over HTTP to the host. The name
  // and arguments are embedded in the script as JSON text.
  json invoke(const std::string& name, const json& args = json::object()) {
    return page_call(view_, "window.bridge.invoke(" + dump_compact(json(name)) + ", " + dump_compact(args) + ")");
  }

  fakes::TempDataHome home_;
  fakes::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(DevHostBridge, CommandsGoOverHttpWithTheSameAnswers) {
  json builds = invoke("get_builds");
  ASSERT_TRUE(builds.contains("ok")) << builds.dump();
  EXPECT_TRUE(builds["ok"].is_array());
  EXPECT_FALSE(builds["ok"].empty());
  // Argument checking answers over HTTP with the same error text the launcher gives.
  EXPECT_EQ(invoke("modrinth_search", {{"buildId", "x"}, {"query", ""}, {"offset", 1.5}}),
            (json{{"error", "command modrinth_search: argument `offset` must be a whole number from 0 to 4294967295, "
                            "not 1.5"}}));
  // Command names match with letter case, so a differently cased name is not found.
  EXPECT_EQ(invoke("Get_Builds"), (json{{"error", "command Get_Builds not found"}}));
}

// Each operation resolves with ok set to null instead of an error.
TEST_F(DevHostBridge, WindowAndShellOperationsDoNothing) {
  for (const char* call : {"window.bridge.appWindow.minimize()", "window.bridge.appWindow.close()",
                           "window.bridge.appWindow.startDragging()", "window.bridge.appWindow.toggleMaximize()",
                           "window.bridge.checkUpdate()", "window.bridge.openFileDialog({multiple: false})"})
    EXPECT_EQ(page_call(view_, call), (json{{"ok", nullptr}})) << call;
}

// listen resolves once subscribed, and the callback appends every payload to window.progress for
// polling.
TEST_F(DevHostBridge, EventsArriveFromTheStream) {
  ASSERT_EQ(page_call(view_, "window.bridge.listen('launch-progress', (p) => (window.progress = window.progress || "
                             "[]).push(p)).then(() => true)"),
            (json{{"ok", true}}));
  // A launch against services that do not answer reports its first step, then fails.
  json launch = invoke("launch_minecraft");
  // The launch fails because every service sits at the closed port, but only after it has sent
  // progress.
  EXPECT_TRUE(launch.contains("error")) << launch.dump();
  ASSERT_TRUE(page_becomes(view_, "(window.progress || []).length > 0", true))
      << "no launch-progress event reached the page";
  // page_call wraps the value in an ok field, from which the first event's payload is read.
  json first = page_call(view_, "window.progress[0]")["ok"];
  ASSERT_TRUE(first.is_object()) << first.dump();
  EXPECT_TRUE(first["percent"].is_number()) << first.dump();
  EXPECT_TRUE(first["step"].is_string()) << first.dump();
}

}  // namespace
