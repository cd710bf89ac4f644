// Two roads of request 1026 through the test IDE host (krx-ide, a process of its own) with the
// real plug-in.
//   swap [N] [SECONDS]: opens N small units by request 1029 (counted against the bound on
//     Kestrune's files, 256 MB), then, while a thread of this program swaps a small and a
//     60 MB (sparse) file under each unit's name without pause, sends 1026 for each unit in
//     turn for SECONDS. Prints the reloads, the refusals and the host's peak resident size
//     (VmHWM) against its size at rest.
//   unchanged [MB] [COUNT]: opens one unit of MB megabytes of text by request 1029, then sends
//     COUNT x 1026 for it, each followed by a 1032 whose cursor ends the round. Prints the
//     time of the rounds and how many saves wrote the file (one is the aim).
//
//   bench_plugin_reload_swap swap [N] [SECONDS] | unchanged [MB] [COUNT]
#include "HostProcess.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

using namespace krx;

namespace {

int Swap(int files, int seconds) {
  namespace fs = std::filesystem;
  bench::THostProcess host("reload-swap");
  if (!host.Ok())
    return 1;
  std::vector<fs::path> units, large;
  for (int i = 0; i < files; ++i) {
    units.push_back(host.EmptyUnit("Swap" + std::to_string(i)));
    large.push_back(host.EmptyUnit("Large" + std::to_string(i)));
    fs::resize_file(large.back(), std::uintmax_t{60} << 20);
  }
  const HWND endpoint = host.Start("pump 3600000\n");
  if (!endpoint)
    return 1;
  for (const fs::path &unit : units)
    host.Handle(endpoint, u"@01029:" + Utf8ToString(unit.string()),
                "\"event\":\"action.openfile\"");
  const long resting = host.RssKb();
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop)
      for (int i = 0; i < files && !stop; ++i)
        ::renameat2(AT_FDCWD, units[i].c_str(), AT_FDCWD, large[i].c_str(), RENAME_EXCHANGE);
  });
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  while (bench::SecondsSince(start) < seconds)
    for (const fs::path &unit : units) {
      bench::THostProcess::Send(endpoint, u"@01026:" + Utf8ToString(unit.string()));
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  stop = true;
  swapper.join();
  std::this_thread::sleep_for(std::chrono::seconds(2)); // the last requests run
  const long peak = host.PeakRssKb();
  std::printf("%d counted units swapped with 60 MB files for %d s: %zu x 1026 sent, %zu "
              "reloaded, %zu refused; IDE resident size %.1f MB at rest, peak %.1f MB (%.1f MB "
              "above rest)\n",
              files, seconds, sent, host.Count("\"event\":\"action.reloadfile\""),
              host.Count("\"event\":\"message\""), resting / 1024.0, peak / 1024.0,
              (peak - resting) / 1024.0);
  return peak > 0 && peak - resting < 2 * (256 << 10) ? 0 : 3;
}

int Unchanged(int megabytes, int count) {
  bench::THostProcess host("reload-unchanged");
  if (!host.Ok())
    return 1;
  const std::filesystem::path unit = host.Root() / "Big.pas";
  {
    std::ofstream out(unit, std::ios::binary);
    out << "unit Big;\ninterface\nimplementation\n";
    const std::string line = "  // a line of comment that fills the unit up to its size ....\n";
    for (std::size_t size = 0; size < (std::size_t(megabytes) << 20); size += line.size())
      out << line;
    out << "end.\n";
  }
  const HWND endpoint = host.Start("pump 3600000\n");
  if (!endpoint)
    return 1;
  const String name = Utf8ToString(unit.string());
  host.Handle(endpoint, u"@01029:" + name, "\"event\":\"action.openfile\"");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    bench::THostProcess::Send(endpoint, u"@01026:" + name);
    host.Handle(endpoint,
                u"@01032:" + name + u"," + Utf8ToString(std::to_string(1 + i % 10)) + u",1",
                "\"event\":\"view.cursor\"");
  }
  const double seconds = bench::SecondsSince(start);
  std::size_t saves = 0;
  for (std::ifstream in(host.Log()); in;) {
    std::string line;
    std::getline(in, line);
    saves += line.find("\"event\":\"module.save\"") != std::string::npos &&
             line.find("\"written\":true") != std::string::npos;
  }
  std::printf("%d x 1026 of an unchanged %d MB unit (each with a 1032): %.2f s (%.1f ms each), "
              "%zu save(s) wrote it\n",
              count, megabytes, seconds, 1000 * seconds / count, saves);
  return saves == 1 ? 0 : 3;
}

} // namespace

int main(int argc, char **argv) {
  const std::string road = argc > 1 ? argv[1] : "";
  const int a = argc > 2 ? std::atoi(argv[2]) : 0, b = argc > 3 ? std::atoi(argv[3]) : 0;
  if (road == "swap")
    return Swap(a > 0 ? a : 30, b > 0 ? b : 20);
  if (road == "unchanged")
    return Unchanged(a > 0 ? a : 30, b > 0 ? b : 200);
  std::fprintf(stderr, "usage: bench_plugin_reload_swap swap [N] [SECONDS] | unchanged [MB] "
                       "[COUNT]\n");
  return 2;
}
