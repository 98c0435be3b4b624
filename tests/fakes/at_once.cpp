/*
 * Runs registered body functions in separate processes and lets a test step them in lockstep. On
 * Linux, `OtherProcess` forks, and the child runs the body. On Windows, it starts this test
 * program again, limited to the current test, with three environment variables. The `BodyDispatch`
 * environment then runs the body before that test and exits. Either way, the child signals "ready"
 * through one channel, blocks on a second channel until `release`, and may later signal again
 * through `tell_parent`. The parent always reaps the child, from `wait` or the destructor.
 * `run_at_once` builds on this: it waits for every child to be ready, then releases them all
 * together.
 */
#include "fakes/at_once.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "util/utf8_path.hpp"

namespace vexo::fakes {
namespace {

// The function-local static makes the table exist on first use, so `ProcessBodyName` objects in
// other files can register during static initialisation in any order. It is never deleted, so it
// stays valid through static destruction as well.
std::map<std::string, ProcessBody>& bodies() {
  static auto* table = new std::map<std::string, ProcessBody>;
  return *table;
}

int run_body(const std::string& name, const std::vector<std::string>& args) {
  auto found = bodies().find(name);
  if (found == bodies().end()) {
    std::fprintf(stderr, "no process body named %s\n", name.c_str());
    // 127 is the answer for a name that no `ProcessBodyName` registered; `wait` sees it as an
    // ordinary exit code.
    return 127;
  }
  return found->second(args);
}

// The channel of a body to its parent, in the body's process.
#ifdef _WIN32
HANDLE word_to_parent = nullptr;
// Stays null or -1 in the parent process; only a child started for a body sets it.
HANDLE go_from_parent = nullptr;
#else
int word_to_parent = -1;
int go_from_parent = -1;
#endif

#ifdef _WIN32
std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).native(); }
std::string utf8(const std::wstring& text) { return path_to_utf8(std::filesystem::path(text)); }

// The first call, with no buffer, answers the size needed including the terminator, and 0 when the
// variable is unset or empty. The second call answers the length without the terminator, so the
// resize drops the trailing L'\0'.
std::wstring variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

constexpr const wchar_t* kBodyVariable = L"VEXO_TEST_BODY";
constexpr const wchar_t* kArgsVariable = L"VEXO_TEST_BODY_ARGS";
constexpr const wchar_t* kChannelVariable = L"VEXO_TEST_BODY_CHANNEL";

// In a copy started for a body: runs it before any test and ends the process with its answer.
class BodyDispatch : public testing::Environment {
 public:
  // With no body variable this is an ordinary test run and nothing happens. Otherwise it opens the
  // two events the parent created under the channel name, does the ready/go handshake, runs the
  // body, and exits. If either event cannot be opened, it exits with 126 without running the body.
  void SetUp() override {
    const std::wstring name = variable(kBodyVariable);
    if (name.empty()) return;
    const std::wstring channel = variable(kChannelVariable);
    word_to_parent = OpenEventW(EVENT_MODIFY_STATE, FALSE, (channel + L"-word").c_str());
    go_from_parent = OpenEventW(SYNCHRONIZE, FALSE, (channel + L"-go").c_str());
    int code = 126;
    if (word_to_parent && go_from_parent) {
      std::vector<std::string> args;
      for (const auto& arg : nlohmann::json::parse(utf8(variable(kArgsVariable)))) args.push_back(arg);
      tell_parent();  // ready
      wait_for_parent();
      code = run_body(utf8(name), args);
    }
    // `_exit` skips stdio flushing, so the body's buffered output would otherwise be lost.
    std::fflush(nullptr);
    ::_exit(code);
  }
};
#endif

}  // namespace

ProcessBodyName::ProcessBodyName(const char* name, ProcessBody body) {
  bodies()[name] = body;
#ifdef _WIN32
  // The comma expression runs once, on the first registration, so the dispatch environment is
  // added exactly once however many bodies register.
  static const bool dispatching = (testing::AddGlobalTestEnvironment(new BodyDispatch), true);
  (void)dispatching;
#endif
}

#ifdef _WIN32

void tell_parent() { SetEvent(word_to_parent); }
void wait_for_parent() { WaitForSingleObject(go_from_parent, INFINITE); }

struct OtherProcess::Impl {
  HANDLE process = nullptr;
  HANDLE word = nullptr;  // auto-reset: one per tell_parent
  HANDLE go = nullptr;    // auto-reset: one per release
  bool ready = false, killed = false, reaped = false;
  int code = -1;

  ~Impl() {
    for (HANDLE h : {process, word, go})
      if (h) CloseHandle(h);
  }
};

OtherProcess::OtherProcess(const std::string& name, const std::vector<std::string>& args)
    : impl_(std::make_unique<Impl>()) {
  // The process id together with a per-process count keeps event names apart between parallel test
  // programs and between several children of one test. For example, process 4312 names its third
  // child's channel "Local\vexo-test-4312-2".
  static std::atomic<unsigned> counter{0};
  const std::wstring channel = L"Local\\vexo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(counter++);
  impl_->word = CreateEventW(nullptr, FALSE, FALSE, (channel + L"-word").c_str());
  impl_->go = CreateEventW(nullptr, FALSE, FALSE, (channel + L"-go").c_str());
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  if (!impl_->word || !impl_->go || !test) {
    ADD_FAILURE() << "cannot start the body " << name << " here";
    return;
  }
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  // Only the test that asks: a copy runs the body before that test would begin.
  std::wstring line = L"\"" + std::wstring(self, length) + L"\" --gtest_filter=" +
                      wide(std::string(test->test_suite_name()) + "." + test->name());
  // The child inherits these variables from this process's environment at `CreateProcessW`. They
  // are removed right after, so this process and any later child started without them do not carry
  // them.
  SetEnvironmentVariableW(kBodyVariable, wide(name).c_str());
  SetEnvironmentVariableW(kArgsVariable, wide(nlohmann::json(args).dump()).c_str());
  SetEnvironmentVariableW(kChannelVariable, channel.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Under wine a start right after a killed process's end now and then fails inside wine
  // (ERROR_INTERNAL_ERROR); a second try starts it.
  BOOL started = FALSE;
  DWORD error = 0;
  // Up to 5 attempts, 100 ms apart. Only ERROR_INTERNAL_ERROR leads to another try; success or any
  // other error ends the loop at once.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    error = started ? 0 : GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
  }
  for (const wchar_t* v : {kBodyVariable, kArgsVariable, kChannelVariable}) SetEnvironmentVariableW(v, nullptr);
  if (!started) {
    ADD_FAILURE() << "CreateProcessW for the body " << name << ": error " << error;
    return;
  }
  // Only the process handle is kept, for waiting, exit codes and termination.
  CloseHandle(info.hThread);
  impl_->process = info.hProcess;
}

bool OtherProcess::wait_for_word() {
  if (!impl_ || !impl_->process) return false;
  HANDLE both[] = {impl_->word, impl_->process};
  // The word comes first where both are there: the body may end right after it spoke.
  return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void OtherProcess::release() {
  if (wait_until_ready()) SetEvent(impl_->go);
}

int OtherProcess::wait() {
  if (!impl_ || !impl_->process) return -1;
  if (!impl_->reaped) {
    WaitForSingleObject(impl_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(impl_->process, &code);
    impl_->reaped = true;
    // A killed process answers -1 even though it ended with 255. Exit codes above 255, such as a
    // crash status, also map to -1, keeping the 0 to 255 range that bodies answer.
    impl_->code = impl_->killed || code > 255 ? -1 : static_cast<int>(code);
  }
  return impl_->code;
}

void OtherProcess::kill() {
  if (!impl_ || !impl_->process || impl_->reaped) return;
  // `killed` is set only when termination succeeds; a process that already ended keeps its own
  // exit code.
  if (TerminateProcess(impl_->process, 255)) impl_->killed = true;
}

#else

void tell_parent() {
  const char byte = 'w';
  (void)!::write(word_to_parent, &byte, 1);
}

void wait_for_parent() {
  char byte;
  (void)!::read(go_from_parent, &byte, 1);
}

struct OtherProcess::Impl {
  pid_t pid = -1;
  int word = -1;  // read end: a byte per tell_parent
  int go = -1;    // write end: a byte per release
  bool ready = false, killed = false, reaped = false;
  int code = -1;

  ~Impl() {
    for (int fd : {word, go})
      if (fd >= 0) ::close(fd);
  }
};

OtherProcess::OtherProcess(const std::string& name, const std::vector<std::string>& args)
    : impl_(std::make_unique<Impl>()) {
  int word[2], go[2];
  if (::pipe(word) != 0) return;
  if (::pipe(go) != 0) {
    ::close(word[0]);
    ::close(word[1]);
    return;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  // In the child, it closes the parent's ends and does the same ready/go handshake as on Windows.
  // `_exit` skips gtest teardown and static destructors, which belong to the parent.
  if (pid == 0) {
    ::close(word[0]);
    ::close(go[1]);
    word_to_parent = word[1];
    go_from_parent = go[0];
    tell_parent();  // ready
    wait_for_parent();
    const int code = run_body(name, args);
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(word[1]);
  ::close(go[0]);
  // The parent closed its copy of the child's write end. Once the child exits, `read` on `word`
  // therefore sees end of file instead of blocking forever.
  impl_->word = word[0];
  impl_->go = go[1];
  impl_->pid = pid;
  // After a failed fork, `pid` stays negative, so `wait_for_word`, `wait` and `kill` all answer at
  // once.
  if (pid < 0) ADD_FAILURE() << "fork for the body " << name;
}

bool OtherProcess::wait_for_word() {
  if (!impl_ || impl_->pid <= 0) return false;
  char byte;
  // One byte consumes exactly one `tell_parent`, so the ready byte and each later word are seen
  // separately.
  return ::read(impl_->word, &byte, 1) == 1;  // 0 once the body's process has ended
}

void OtherProcess::release() {
  if (!wait_until_ready()) return;
  const char byte = 'g';
  (void)!::write(impl_->go, &byte, 1);
}

int OtherProcess::wait() {
  if (!impl_ || impl_->pid <= 0) return -1;
  if (!impl_->reaped) {
    int status = 0;
    const bool waited = ::waitpid(impl_->pid, &status, 0) == impl_->pid;
    impl_->reaped = true;
    // A child ended by a signal, including `kill`'s SIGKILL, is not WIFEXITED and answers -1, as
    // is a failed `waitpid`.
    impl_->code = waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return impl_->code;
}

void OtherProcess::kill() {
  if (!impl_ || impl_->pid <= 0 || impl_->reaped) return;
  if (::kill(impl_->pid, SIGKILL) == 0) impl_->killed = true;
}

#endif

bool OtherProcess::wait_until_ready() {
  // `ready` is cached because the ready signal is consumed once. A second `wait_for_word` here
  // would swallow the body's first `tell_parent` instead.
  if (impl_ && !impl_->ready) impl_->ready = wait_for_word();
  return impl_ && impl_->ready;
}

OtherProcess::~OtherProcess() {
  if (!impl_) return;
  // `kill` does nothing for an already reaped process, and `wait` answers the stored code, so
  // destroying after `wait` is harmless.
  kill();
  wait();
}

OtherProcess::OtherProcess(OtherProcess&&) noexcept = default;

OtherProcess& OtherProcess::operator=(OtherProcess&& other) noexcept {
  if (this != &other) {
    // The process this object held is killed and reaped before it takes the other one, just as the
    // destructor would do.
    if (impl_) {
      kill();
      wait();
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}

std::vector<int> run_at_once(const std::string& name, int count, std::vector<std::string> args) {
  std::vector<OtherProcess> processes;
  // One extra slot carries each child's index. For example, count 3 with args {"x"} hands out
  // {"x","0"}, {"x","1"} and {"x","2"}.
  args.emplace_back();
  for (int i = 0; i < count; ++i) {
    args.back() = std::to_string(i);
    processes.emplace_back(name, args);
  }
  // Every child is made ready before any is released, so bodies start as close together as the two
  // loops allow.
  for (auto& p : processes) p.wait_until_ready();
  for (auto& p : processes) p.release();
  std::vector<int> codes;
  for (auto& p : processes) codes.push_back(p.wait());
  return codes;
}

}  // namespace vexo::fakes
