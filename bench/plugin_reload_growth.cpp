// Files that grow after they were opened: the test IDE host (krx-ide, a process of its own)
// runs the plug-in, and this program opens N empty units by request 1029, one after another,
// then grows each to 60 MB (sparse) and sends request 1026 for each once the one before was
// answered (reloaded, or refused with a message). Prints the time of the reloads and of the
// refusals, how many of each, and the host's resident size at rest (after the opens) and at
// its peak (VmHWM). The aim is a peak below twice the bound on the files opened for Kestrune
// (2 x 256 MB) above the resting size.
//
//   bench_plugin_reload_growth [N]
#include "HostProcess.h"
#include "Usage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace krx;

constexpr const char *kUsage = "usage: bench_plugin_reload_growth [N], 0 < N <= 1000\n";

int main(int argc, char **argv) {
  if (bench::AnswerHelp(argc, argv, kUsage))
    return 0;
  const int files = argc > 1 ? std::atoi(argv[1]) : 20;
  if (files < 1 || files > 1000) {
    return krx::bench::UsageError(kUsage);
  }
  bench::THostProcess host("reload");
  if (!host.Ok())
    return 1;
  std::vector<std::filesystem::path> units;
  for (int i = 0; i < files; ++i) {
    units.push_back(host.EmptyUnit("Grow" + std::to_string(i)));
  }
  const HWND endpoint = host.Start("pump 3600000\n");
  if (!endpoint)
    return 1;
  const std::string reloaded = "\"event\":\"action.reloadfile\"";
  for (const std::filesystem::path &unit : units)
    host.Handle(endpoint, u"@01029:" + Utf8ToString(unit.string()),
                "\"event\":\"action.openfile\"");
  const long resting = host.RssKb();
  for (const std::filesystem::path &unit : units)
    std::filesystem::resize_file(unit, std::uintmax_t{60} << 20);
  double reloadSeconds = 0, refusalSeconds = 0;
  for (const std::filesystem::path &unit : units) {
    const std::size_t before = host.Count(reloaded);
    const auto start = std::chrono::steady_clock::now();
    host.Handle(endpoint, u"@01026:" + Utf8ToString(unit.string()), reloaded);
    const double seconds = bench::SecondsSince(start);
    (host.Count(reloaded) > before ? reloadSeconds : refusalSeconds) += seconds;
  }
  const std::size_t reloads = host.Count(reloaded);
  const std::size_t refused = host.Count("\"event\":\"message\"");
  const long peak = host.PeakRssKb();
  std::printf("%d units grown to 60 MB and reloaded by 1026: %zu reloaded in %.2f s (%.2f s "
              "each), %zu refused in %.3f s; IDE resident size %.1f MB at rest, peak %.1f MB "
              "(%.1f MB above rest)\n",
              files, reloads, reloadSeconds, reloads ? reloadSeconds / reloads : 0.0, refused,
              refusalSeconds, resting / 1024.0, peak / 1024.0, (peak - resting) / 1024.0);
  return peak > 0 && peak - resting < 2 * (256 << 10) ? 0 : 3;
}
