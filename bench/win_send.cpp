// Round trip of a message sent to a window of another process: the text of one call as
// WM_SETTEXT with SendMessageTimeoutW (SMTO_BLOCK | SMTO_ABORTIFHUNG, 10 s), as the link sends
// it, against krx-wintest-peer. Prints calls per second and latency percentiles, for the send
// alone and for a send preceded by the FindWindowW that each call of the link makes.
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/Windows.h"
#include "Units.h"
#include "Usage.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn, so the peer inherits this environment, including the KRX_DESKTOP_DIR set
// below.
extern char **environ;

namespace {

using namespace krx;
using Clock = std::chrono::steady_clock;

// Sorts the samples in place; a percentile takes index floor(p × size), clamped to the last
// sample. For example, 20000 samples give index 19980 for p99.9.
void Report(const char *name, std::vector<double> &us, double seconds) {
  std::sort(us.begin(), us.end());
  auto pct = [&](double p) {
    return us[std::min(us.size() - 1,
                       static_cast<std::size_t>(p * static_cast<double>(us.size())))];
  };
  std::printf("%-28s %8zu calls %10.0f calls/s   p50 %6.1f us  p90 %6.1f us  p99 %6.1f us  "
              "p99.9 %7.1f us  max %8.1f us\n",
              name, us.size(), static_cast<double>(us.size()) / seconds, pct(0.50), pct(0.90),
              pct(0.99), pct(0.999), us.back());
}

// Times each call alone, and times the whole loop for calls per second, so the rate also counts
// the loop's own work. A call that returns false ends the process with status 1 and prints
// GetLastError.
template <typename F> void Measure(const char *name, int count, F &&call) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(count));
  auto all = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto t = Clock::now();
    if (!call(i)) {
      std::fprintf(stderr, "call %d failed (error %d)\n", i, GetLastError());
      std::exit(1);
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - all).count();
  Report(name, us, seconds);
}

} // namespace

constexpr const char *kUsage =
    "usage: bench_win_send [CALLS]   (CALLS: a positive number, 20000 by default)\n";

int main(int argc, char **argv) {
  if (bench::AnswerHelp(argc, argv, kUsage))
    return 0;
  // One optional argument, the number of calls to measure; anything else is a usage error.
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (argc > 2 || count < 1) {
    return krx::bench::UsageError(kUsage);
  }
  namespace fs = std::filesystem;
  // The peer is looked for in a "tools" folder beside this program's folder, e.g.
  // build/bench/bench_win_send finds build/tools/krx-wintest-peer.
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path peerExe = self.parent_path().parent_path() / "tools" / "krx-wintest-peer";
  char tmpl[] = "/tmp/krx-bench-desk-XXXXXX";
  if (!::mkdtemp(tmpl))
    return 1;
  ::setenv("KRX_DESKTOP_DIR", tmpl, 1);
  InitializeUnits(AllUnits());

  int out[2];
  if (::pipe(out) != 0)
    return 1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The peer's standard output goes into the pipe. The parent then closes its own write end, so
  // the read below returns 0 rather than blocking once the peer has exited.
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  std::string exe = peerExe.string(), caption = "Kestrune bench endpoint";
  char *args[] = {exe.data(), caption.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, args, environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    return 1;
  }
  ::close(out[1]);
  char line[128] = {};
  pollfd p{out[0], POLLIN, 0};
  // The peer's first output, within 10 s, is taken as the sign that it is ready. Reading at most
  // 127 bytes keeps the zeroed buffer terminated.
  if (::poll(&p, 1, 10000) <= 0 || ::read(out[0], line, sizeof line - 1) <= 0) {
    std::fprintf(stderr, "the peer did not start\n");
    ::kill(pid, SIGKILL);
    return 1;
  }

  const String name = Utf8ToString(caption);
  // The window is looked up by the utility class and the caption handed to the peer on its command
  // line.
  HWND wnd = FindWindowW(UtilWindowClass, name.c_str());
  if (!wnd) {
    std::fprintf(stderr, "the peer's window was not found\n");
    ::kill(pid, SIGKILL);
    return 1;
  }
  std::printf("cross-process send round trip, %d calls each\n", count);
  const UINT flags = SMTO_BLOCK | SMTO_ABORTIFHUNG;
  Measure("numeric message", count, [&](int i) {
    DWORD_PTR r = 0;
    // The peer's answer must be 2i + 1 for each i, e.g. 7 for i = 3; any other value counts as a
    // failed call.
    return SendMessageTimeoutW(wnd, WM_USER + 1, static_cast<WPARAM>(i), 0, flags, 10000, &r) &&
           r == static_cast<DWORD_PTR>(2 * i + 1);
  });
  // Texts as long as a call with a file name argument.
  const String prefix = u"seq:";
  // Shared by the later measurements, so every text sent differs from the ones before it.
  int seq = 0;
  Measure("WM_SETTEXT call text", count, [&](int) {
    String text = prefix + IntToStr(seq++) + u"                                                ";
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), flags,
                               10000, &r) &&
           r == 1;
  });
  // A quarter as many calls, since each call also does a window lookup.
  Measure("FindWindowW + WM_SETTEXT", count / 4, [&](int) {
    HWND h = FindWindowW(UtilWindowClass, name.c_str());
    String text = prefix + IntToStr(seq++);
    DWORD_PTR r = 0;
    return h && SendMessageTimeoutW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), flags,
                                    10000, &r);
  });
  Measure("FindWindowW alone", count / 4,
          [&](int) { return FindWindowW(UtilWindowClass, name.c_str()) == wnd; });

  DWORD_PTR r = 0;
  // The text "exit" ends the peer; waitpid then waits for it before the units are finalised and
  // the temporary folder is removed.
  SendMessageTimeoutW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"exit"), flags, 10000, &r);
  ::waitpid(pid, nullptr, 0);
  FinalizeUnits();
  fs::remove_all(tmpl);
  return 0;
}
