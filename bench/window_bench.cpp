// Start-up of the launcher window on a fresh Xvfb server per run:
//   mapped      the window's MapNotify, from the launcher process's start;
//   first paint the first frame on screen in which the page itself is drawn (its dark
//               background and the accent of its controls), seen through XDamage on the root and
//               copied through MIT-SHM;
//   settled     the last change of the window's pixels before the memory sample;
//   memory      resident and proportional (Pss) memory of the launcher and every process under it
//               (the WebKit web and network processes), from /proc/<pid>/smaps_rollup, 10 s after
//               start. Pss shares a library's pages among every process that maps them, so other
//               WebKit programs running at the same time lower it; "private" (pages mapped by no
//               other process) does not move with them.
// The launcher runs as a child of this program with the launcher's own start-up, its outside
// addresses pointed at a closed port on 127.0.0.1 and its folders in a fresh temporary folder.
//
//   window_bench [--runs N] [--sample-ms MS] [--frames DIR] [--variant NAME=VALUE[,NAME=VALUE...]]...
//
// Each --variant is an environment for the launcher ("default" for none); the variants take
// turns run by run, so a change in the machine's load falls on all of them alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run.hpp"
#include "fakes/endpoints_override.hpp"

// After our headers: Xlib defines Status and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kFirstPaintTargetMs = 1000;
constexpr double kPssTargetMb = 250;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// --- the launcher as a child ----------------------------------------------------------------

[[noreturn]] void launcher_child() {
  // Every outside address on a closed loopback port: the start-up reads fail at once, as they
  // do offline, and nothing leaves the machine.
  vexo::fakes::EndpointsOverride endpoints;
  endpoints.all_to("http://127.0.0.1:9");
  vexo::app::run();
}

// --- Xvfb -------------------------------------------------------------------------------------

struct Server {
  pid_t pid = -1;
  std::string display;
};

std::optional<Server> start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return Server{pid, ":" + number};
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// --- processes and memory ---------------------------------------------------------------------

struct ProcMemory {
  std::string name;
  long rss_kb = 0;
  long pss_kb = 0;
  long private_kb = 0;  // pages no other process maps: unlike Pss, the same however many run
};

// The fields of /proc/<pid>/stat after the command name: state is field 3, ppid 4, utime 14, stime 15.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close_paren = text.rfind(')');
  std::vector<std::string> fields;
  if (close_paren == std::string::npos) return fields;
  std::istringstream rest(text.substr(close_paren + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

pid_t parent_of(pid_t pid) {
  auto fields = stat_fields(pid);
  return fields.size() > 1 ? std::stoi(fields[1]) : -1;
}

// User and system time spent so far, in milliseconds.
double cpu_ms_of(pid_t pid) {
  auto fields = stat_fields(pid);
  if (fields.size() < 13) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> tree_of(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    pid_t pid = std::stoi(name);
    parents[pid] = parent_of(pid);
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (auto [pid, ppid] : parents)
      if (ppid == tree[i]) tree.push_back(pid);
  return tree;
}

std::optional<ProcMemory> memory_of(pid_t pid) {
  ProcMemory m;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, m.name);
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  if (!rollup) return std::nullopt;
  std::string key;
  long value;
  std::string unit;
  while (rollup >> key) {
    if (key == "Rss:" && rollup >> value >> unit) m.rss_kb = value;
    else if (key == "Pss:" && rollup >> value >> unit) m.pss_kb = value;
    else if ((key == "Private_Clean:" || key == "Private_Dirty:") && rollup >> value >> unit) m.private_kb += value;
    else rollup.ignore(1 << 12, '\n');
  }
  return m;
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// --- the screen -------------------------------------------------------------------------------

// A pixel as 0xRRGGBB; Xvfb's 24-bit screen keeps one in 32 bits.
unsigned long pixel_at(XImage* image, int x, int y) {
  if (image->bits_per_pixel == 32)
    return reinterpret_cast<const std::uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line)[x];
  return XGetPixel(image, x, y);
}

// The page is drawn once most of the window shows its dark background and its accent (#7cf5a8,
// the Play button and the active rail button) appears; neither is on screen before.
bool page_drawn(XImage* image) {
  long dark = 0, accent = 0;
  const long total = static_cast<long>(image->width) * image->height;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      unsigned long px = pixel_at(image, x, y);
      int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      if (std::max({r, g, b}) < 0x28) ++dark;
      if (std::abs(r - 0x7c) <= 10 && std::abs(g - 0xf5) <= 10 && std::abs(b - 0xa8) <= 10) ++accent;
    }
  return dark * 10 >= total * 4 && accent >= 100;
}

// Copies a screen area through shared memory. A plain GetImage of the window takes tens of
// milliseconds on Xvfb, during which the server draws nothing for the launcher.
class Grabber {
 public:
  explicit Grabber(Display* dpy) : dpy_(dpy) {}
  ~Grabber() { release(); }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  XImage* grab(Window root, int x, int y, int w, int h) {
    if (!image_ || image_->width != w || image_->height != h) {
      release();
      if (!create(w, h)) return nullptr;
    }
    return XShmGetImage(dpy_, root, image_, x, y, AllPlanes) ? image_ : nullptr;
  }

 private:
  bool create(int w, int h) {
    image_ = XShmCreateImage(dpy_, DefaultVisual(dpy_, 0), DefaultDepth(dpy_, 0), ZPixmap, nullptr, &shm_, w, h);
    if (!image_) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * h, IPC_CREAT | 0600);
    void* memory = shm_.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(shm_.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    shm_.shmaddr = image_->data = static_cast<char*>(memory);
    shm_.readOnly = False;
    XShmAttach(dpy_, &shm_);
    XSync(dpy_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    return true;
  }
  void release() {
    if (!image_) return;
    XShmDetach(dpy_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
    image_ = nullptr;
  }

  Display* dpy_;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
};

std::uint64_t fingerprint(XImage* image) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the rows
  const int row = image->bytes_per_line;
  for (int y = 0; y < image->height; ++y) {
    const unsigned char* line = reinterpret_cast<unsigned char*>(image->data) + static_cast<long>(y) * row;
    for (int i = 0; i < row; ++i) hash = (hash ^ line[i]) * 1099511628211ull;
  }
  return hash;
}

// Writes a frame as a binary PPM, for checking what the detection saw.
void save_frame(XImage* image, const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << image->width << " " << image->height << "\n255\n";
  std::string row(static_cast<std::size_t>(image->width) * 3, '\0');
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      unsigned long px = pixel_at(image, x, y);
      row[x * 3] = static_cast<char>((px >> 16) & 0xff);
      row[x * 3 + 1] = static_cast<char>((px >> 8) & 0xff);
      row[x * 3 + 2] = static_cast<char>(px & 0xff);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

struct Run {
  std::optional<double> mapped_ms, painted_ms, settled_ms;
  bool still_changing = false;
  long rss_kb = 0, pss_kb = 0, private_kb = 0, web_rss_kb = 0, web_pss_kb = 0, launcher_pss_kb = 0;
  double cpu_ms = 0;  // user and system time of the launcher and its processes at the sample
  int processes = 0;
  double load_before = 0, load_after = 0;
  std::string failure;
};

Run one_run(const std::vector<std::string>& variant, int sample_ms, const std::string& frames) {
  Run run;
  run.load_before = load_average();
  auto server = start_xvfb();
  if (!server) return run.failure = "Xvfb did not start", run;
  Display* dpy = XOpenDisplay(server->display.c_str());
  if (!dpy) {
    stop(server->pid);
    return run.failure = "cannot open " + server->display, run;
  }
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    XCloseDisplay(dpy);
    stop(server->pid);
    return run.failure = "the X server has no DAMAGE extension", run;
  }
  if (!XShmQueryExtension(dpy)) {
    XCloseDisplay(dpy);
    stop(server->pid);
    return run.failure = "the X server has no MIT-SHM extension", run;
  }
  Damage damage = XDamageCreate(dpy, root, XDamageReportNonEmpty);
  XSync(dpy, False);

  fs::path home = fs::temp_directory_path() / ("window_bench." + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("XDG_CACHE_HOME=") ||
        entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("WAYLAND_DISPLAY="))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("DISPLAY=" + server->display);
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  for (const auto& e : variant) env.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    char self[] = "/proc/self/exe", flag[] = "--launcher";
    char* argv[] = {self, flag, nullptr};
    execve(self, argv, envp.data());
    _exit(127);
  }

  Window window = 0;
  XWindowAttributes geometry{};
  std::optional<Grabber> grabber(std::in_place, dpy);
  std::uint64_t last_print = 0;
  Clock::time_point last_change = start;
  const Clock::time_point sample_at = start + std::chrono::milliseconds(sample_ms);
  const int fd = ConnectionNumber(dpy);
  while (Clock::now() < sample_at) {
    bool damaged = false;
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == MapNotify && !window && !event.xmap.override_redirect) {
        run.mapped_ms = ms_between(start, Clock::now());
        window = event.xmap.window;
        XGetWindowAttributes(dpy, window, &geometry);
      } else if (event.type == ConfigureNotify && event.xconfigure.window == window) {
        XGetWindowAttributes(dpy, window, &geometry);
      } else if (event.type == damage_event + XDamageNotify) {
        damaged = true;
      }
    }
    if (damaged) {
      XDamageSubtract(dpy, damage, None, None);
      if (window) {
        int x = std::max(0, geometry.x), y = std::max(0, geometry.y);
        int w = std::min(geometry.width, DisplayWidth(dpy, 0) - x), h = std::min(geometry.height, DisplayHeight(dpy, 0) - y);
        if (w > 0 && h > 0) {
          const Clock::time_point seen = Clock::now();
          if (XImage* image = grabber->grab(root, x, y, w, h)) {
            if (!run.painted_ms && page_drawn(image)) run.painted_ms = ms_between(start, seen);
            std::uint64_t print = fingerprint(image);
            if (print != last_print) {
              last_print = print;
              last_change = seen;
              if (!frames.empty())
                save_frame(image, fs::path(frames) / (std::to_string(static_cast<long>(ms_between(start, seen))) + ".ppm"));
            }
          }
        }
      }
      continue;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      child = -1;
      run.failure = "the launcher ended before the sample";
      break;
    }
    pollfd p{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(sample_at - Clock::now()).count();
    poll(&p, 1, static_cast<int>(std::clamp<long>(left, 0, 50)));
  }
  if (child > 0) {
    for (pid_t pid : tree_of(child)) {
      auto m = memory_of(pid);
      if (!m) continue;
      ++run.processes;
      run.cpu_ms += cpu_ms_of(pid);
      run.rss_kb += m->rss_kb;
      run.pss_kb += m->pss_kb;
      run.private_kb += m->private_kb;
      if (pid == child) run.launcher_pss_kb = m->pss_kb;
      if (m->name.starts_with("WebKitWebProces")) {
        run.web_rss_kb += m->rss_kb;
        run.web_pss_kb += m->pss_kb;
      }
    }
  }
  if (run.painted_ms) {
    run.settled_ms = ms_between(start, last_change);
    run.still_changing = ms_between(last_change, sample_at) < 1000;
  }
  stop(child);
  grabber.reset();
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  stop(server->pid);
  fs::remove_all(home);
  run.load_after = load_average();
  return run;
}

// --- report -----------------------------------------------------------------------------------

std::optional<double> median(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ms_text(std::optional<double> v) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", *v);
  return buf;
}

std::string mb_text(double kb) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", kb / 1024);
  return buf;
}

std::vector<std::string> split_variant(const std::string& text) {
  std::vector<std::string> out;
  if (text == "default") return out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--launcher") == 0) launcher_child();
  int runs = 5, sample_ms = 10000;
  std::vector<std::string> variants;
  std::string frames;  // a folder: every distinct frame of every run is written there
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--sample-ms" && i + 1 < argc) sample_ms = std::max(1000, std::atoi(argv[++i]));
    else if (arg == "--variant" && i + 1 < argc) variants.push_back(argv[++i]);
    else if (arg == "--frames" && i + 1 < argc) frames = argv[++i];
    else {
      std::fprintf(stderr, "usage: window_bench [--runs N] [--sample-ms MS] [--frames DIR] [--variant NAME=VALUE[,...]|default]...\n");
      return 2;
    }
  }
  if (variants.empty()) variants.push_back("default");

  std::printf("window start-up on Xvfb 1920x1080x24, %d runs per variant, memory sampled %d ms after start\n", runs,
              sample_ms);
  std::printf("machine: %u hardware threads\n", std::thread::hardware_concurrency());
  std::printf("%-4s %-32s %8s %8s %8s %4s %8s %8s %8s %8s %8s %7s %11s\n", "run", "variant", "mapped", "painted",
              "settled", "proc", "rss MB", "pss MB", "priv MB", "web pss", "app pss", "cpu ms", "load 1 min");
  std::map<std::string, std::vector<Run>> results;
  for (int r = 0; r < runs; ++r)
    for (const auto& variant : variants) {
      Run run = one_run(split_variant(variant), sample_ms, frames);
      results[variant].push_back(run);
      if (!run.failure.empty()) {
        std::printf("%-4d %-32s failed: %s\n", r + 1, variant.c_str(), run.failure.c_str());
        continue;
      }
      std::printf("%-4d %-32s %8s %8s %7s%s %4d %8s %8s %8s %8s %8s %7.0f %5.2f-%5.2f\n", r + 1, variant.c_str(),
                  ms_text(run.mapped_ms).c_str(), ms_text(run.painted_ms).c_str(), ms_text(run.settled_ms).c_str(),
                  run.still_changing ? "+" : " ", run.processes, mb_text(run.rss_kb).c_str(),
                  mb_text(run.pss_kb).c_str(), mb_text(run.private_kb).c_str(), mb_text(run.web_pss_kb).c_str(),
                  mb_text(run.launcher_pss_kb).c_str(),
                  run.cpu_ms, run.load_before, run.load_after);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

  std::printf("\nmedians (ms after start; memory in MB; '+' on settled: the window was still changing at the sample)\n");
  bool all_met = true;
  for (const auto& variant : variants) {
    std::vector<double> mapped, painted, settled, rss, pss, priv, web_rss, web_pss, app_pss, cpu, load;
    for (const Run& run : results[variant]) {
      if (!run.failure.empty()) continue;
      if (run.mapped_ms) mapped.push_back(*run.mapped_ms);
      if (run.painted_ms) painted.push_back(*run.painted_ms);
      if (run.settled_ms) settled.push_back(*run.settled_ms);
      rss.push_back(run.rss_kb);
      pss.push_back(run.pss_kb);
      priv.push_back(run.private_kb);
      web_rss.push_back(run.web_rss_kb);
      web_pss.push_back(run.web_pss_kb);
      app_pss.push_back(run.launcher_pss_kb);
      cpu.push_back(run.cpu_ms);
      load.push_back((run.load_before + run.load_after) / 2);
    }
    auto painted_m = median(painted);
    auto pss_m = median(pss);
    bool paint_met = painted_m && *painted_m < kFirstPaintTargetMs && painted.size() == results[variant].size();
    bool pss_met = pss_m && *pss_m / 1024 < kPssTargetMb;
    all_met = all_met && paint_met && pss_met;
    std::printf("%s (%zu of %zu runs)\n", variant.c_str(), rss.size(), results[variant].size());
    std::printf("  mapped %s ms, first paint %s ms (target < %.0f: %s), settled %s ms\n", ms_text(median(mapped)).c_str(),
                ms_text(painted_m).c_str(), kFirstPaintTargetMs, paint_met ? "met" : "MISSED",
                ms_text(median(settled)).c_str());
    std::printf("  launcher and its processes: rss %s MB, pss %s MB (target < %.0f: %s), private %s MB\n",
                mb_text(median(rss).value_or(0)).c_str(), mb_text(pss_m.value_or(0)).c_str(), kPssTargetMb,
                pss_met ? "met" : "MISSED", mb_text(median(priv).value_or(0)).c_str());
    std::printf("  web process: rss %s MB, pss %s MB; launcher process pss %s MB\n",
                mb_text(median(web_rss).value_or(0)).c_str(), mb_text(median(web_pss).value_or(0)).c_str(),
                mb_text(median(app_pss).value_or(0)).c_str());
    std::printf("  cpu time of all its processes until the sample %.0f ms; median load %.2f\n", median(cpu).value_or(0),
                median(load).value_or(0));
  }
  return all_met ? 0 : 1;
}
