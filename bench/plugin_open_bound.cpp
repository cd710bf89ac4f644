// Requests to open one file after another: the test IDE host (krx-ide, a process of its own)
// runs the plug-in, and this program sends it request 1029 for N distinct files of a size
// (sparse; 60 MB unless given in KiB), each once the one before was answered (opened, or
// refused with a message). Prints the host's resident size before, after and at its peak
// (VmHWM), how many files were opened and refused, and what each opened file added to the
// resident size beside its text: the cost of a buffer. The aim is a peak below 1 GB for 100
// files of 60 MB. Also prints what an open cost, on average, over the last 50 requests: the cost
// of an open with about N files open already.
//
//   bench_plugin_open_bound [N [KiB]]
#include "HostProcess.h"
#include "Usage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace krx;
using namespace std::chrono_literals;

constexpr const char *kUsage =
    "usage: bench_plugin_open_bound [N [KiB]], 0 < N <= 10000, KiB <= 65536\n";

int main(int argc, char **argv) {
  if (bench::AnswerHelp(argc, argv, kUsage))
    return 0;
  const int files = argc > 1 ? std::atoi(argv[1]) : 100;
  const long kib = argc > 2 ? std::atol(argv[2]) : 60 << 10;
  if (files < 1 || files > 10000 || kib < 0 || kib > 64 << 10) {
    return krx::bench::UsageError(kUsage);
  }
  bench::THostProcess host("open");
  if (!host.Ok())
    return 1;
  std::vector<std::filesystem::path> units;
  for (int i = 0; i < files; ++i) {
    units.push_back(host.EmptyUnit("Big" + std::to_string(i)));
    if (kib > 0) // sparse: no disk taken
      std::filesystem::resize_file(units.back(), std::uintmax_t(kib) << 10);
  }
  const HWND endpoint = host.Start("pump 3600000\n");
  int status = 1;
  if (endpoint) {
    const long before = host.RssKb();
    const auto start = std::chrono::steady_clock::now();
    std::uintmax_t textBytes = 0;
    double lastSeconds = 0;
    std::size_t sent = 0;
    for (const std::filesystem::path &unit : units) {
      const auto one = std::chrono::steady_clock::now();
      // Each runs before the next arrives: a newer one would take its place in the queue.
      const std::size_t opened = host.Count("\"event\":\"file.open\"");
      host.Handle(endpoint, u"@01029:" + Utf8ToString(unit.string()),
                  "\"event\":\"action.openfile\"");
      if (host.Count("\"event\":\"file.open\"") > opened)
        textBytes += std::filesystem::file_size(unit);
      if (++sent + 50 > units.size())
        lastSeconds += bench::SecondsSince(one);
    }
    const double seconds = bench::SecondsSince(start);
    std::this_thread::sleep_for(500ms); // what the last open left behind is freed
    const long after = host.RssKb(), peak = host.PeakRssKb();
    const std::size_t opened = host.Count("\"event\":\"file.open\"");
    const std::size_t refused = host.Count("\"event\":\"message\"");
    std::printf("%d requests to open distinct files of %ld KiB in %.1f s: IDE resident size "
                "%.1f MB before, %.1f MB after, peak %.1f MB; %zu opened, %zu refused\n",
                files, kib, seconds, before / 1024.0, after / 1024.0, peak / 1024.0, opened,
                refused);
    std::printf("an open with about %zu files open took %.2f ms\n", units.size(),
                lastSeconds * 1000 / double(std::min<std::size_t>(50, units.size())));
    if (opened > 0)
      std::printf("each opened file added %.1f KiB to the resident size beside its text\n",
                  ((after - before) - textBytes / 1024.0) / double(opened));
    status = peak > 0 && peak < 1024 * 1024 ? 0 : 3;
  }
  return status;
}
