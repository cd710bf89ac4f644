// The IDE's memory over a long burst of refusals, in one process: the real plug-in loaded into
// the test IDE host, and its call queue kept full of requests 1029 for distinct files past the
// bound on the files Kestrune's requests open (sparse files of 300 MB, each name padded with
// "./" segments to about 4,000 characters), so that the burst does not end. Prints the
// process's resident size (VmRSS) and its peak (VmHWM) after 2,000 refusals and after each
// further 10,000, and how many messages told the refusals (one per 10,000, and the last). The
// aim: from 2,000 to 60,000 refusals the resident size stays within a few MB.
//
//   bench_plugin_refusal_memory [N]   (refusals, default 60000)
#include "HostProcess.h"
#include "Platform/PlatformUnits.h"
#include "Platform/Shell/Dialogs.h"
#include "Platform/Win/Windows.h"
#include "Usage.h"
#include "testide/PluginHost.h"
#include "testide/TestIDE.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace krx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char *kUsage = "usage: bench_plugin_refusal_memory [N], 2000 <= N <= 200000\n";
constexpr std::size_t kNameLength = 4000;

// Handles this thread's posted messages, at most `count` of them.
void Handle(int count) {
  MSG msg;
  for (int i = 0; i < count && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int Run(std::size_t refusals) {
  const fs::path dir = fs::temp_directory_path() / "krx-bench-refusals";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::size_t told = 0, longest = 0;
  String first; // the start of the first message, to show what was refused and why
  const TMessageService previous = SetMessageService([&](const TMessageRequest &r) {
    if (told == 0)
      first = r.Text.substr(0, 160) + u" ... " +
              r.Text.substr(r.Text.size() - std::min<std::size_t>(r.Text.size(), 200));
    ++told;
    longest = std::max(longest, r.Text.size());
    return r.DefaultAnswer;
  });
  testide::TTestIDE ide;
  testide::TPluginLoader loader(ide);
  if (!loader.Load(KRX_PLUGIN_FILE)) {
    std::fprintf(stderr, "the plug-in did not load\n");
    return 1;
  }
  testide::PumpMessages(400ms);
  const HWND endpoint = FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT");
  // The file of request i, made when first sent; the name reaches it through "./" segments.
  const std::string padding = [&] {
    std::string p;
    while (dir.string().size() + p.size() + 20 < kNameLength)
      p += "./";
    return p;
  }();
  const auto call = [&](std::size_t i) {
    const fs::path file = dir / ("R" + std::to_string(i) + ".pas");
    std::ofstream(file, std::ios::binary) << "unit R;\n";
    fs::resize_file(file, std::uintmax_t{300} << 20); // sparse: no disk taken
    return u"@01029:" + Utf8ToString(dir.string() + "/" + padding + file.filename().string());
  };
  std::printf("%10s %12s %12s\n", "refusals", "VmRSS MB", "VmHWM MB");
  std::vector<std::size_t> marks{2000};
  for (std::size_t m = 10000; m <= refusals; m += 10000)
    marks.push_back(m);
  std::size_t accepted = 0, mark = 0;
  String pending = call(0);
  const auto start = std::chrono::steady_clock::now();
  while (accepted < refusals) {
    // Fill the queue until it refuses a call, then let a few run: it never empties, so the
    // burst goes on.
    while (accepted < refusals &&
           SendMessageW(endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pending.c_str())) == 1)
      if (++accepted < refusals)
        pending = call(accepted);
    Handle(50);
    // The queue holds at most DotNetStubMaxCalls (1,000) calls: this many have run.
    if (mark < marks.size() && accepted >= marks[mark] + 1000) {
      std::printf("%10zu %12.1f %12.1f\n", marks[mark], bench::StatusKb("self", "VmRSS:") / 1024.0,
                  bench::StatusKb("self", "VmHWM:") / 1024.0);
      std::fflush(stdout);
      ++mark;
    }
  }
  const std::size_t toldWhileGoing = told;
  testide::PumpMessages(60s, [&] { return told > toldWhileGoing; });
  std::printf("%10zu %12.1f %12.1f (the burst over)\n", refusals,
              bench::StatusKb("self", "VmRSS:") / 1024.0,
              bench::StatusKb("self", "VmHWM:") / 1024.0);
  std::printf("%zu refusals in %.1f s, told in %zu messages (the longest %zu characters)\n",
              refusals,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), told,
              longest);
  std::printf("the first: %s\n", StringToUtf8(first).c_str());
  loader.Unload();
  SetMessageService(previous);
  fs::remove_all(dir);
  return 0;
}

} // namespace
} // namespace krx

int main(int argc, char **argv) {
  using namespace krx;
  if (bench::AnswerHelp(argc, argv, kUsage))
    return 0;
  const long refusals = argc > 1 ? std::atol(argv[1]) : 60000;
  if (refusals < 2000 || refusals > 200000)
    return bench::UsageError(kUsage);
  const std::string root = (fs::temp_directory_path() / "krx-bench-refusals-env").string();
  bench::IsolateUnder(root);
  InitializeUnits(PlatformUnits());
  const int status = Run(static_cast<std::size_t>(refusals));
  FinalizeUnits(PlatformUnits());
  fs::remove_all(root);
  return status;
}
