// A burst of project updates (request 1034) naming the same document: the test IDE host
// (krx-ide, a process of its own) runs the plug-in with a Delphi project and a unit open, and
// this program sends UPDATES requests for one update document of 4 MB (80,000 "add" entries)
// as Kestrune's sender does (each send waits until the IDE took the call), then one request
// to show a line of the unit (1032). Prints how long the IDE was held, from the first send
// until it showed that line. The aim is under 10 s for 1,000 updates.
//
//   bench_plugin_update_burst [UPDATES]
#include "HostProcess.h"
#include "Usage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace krx;
using namespace std::chrono_literals;

constexpr int kEntries = 80000;

} // namespace

constexpr const char *kUsage =
    "usage: bench_plugin_update_burst [UPDATES], 0 < UPDATES <= 100000\n";

int main(int argc, char **argv) {
  if (bench::AnswerHelp(argc, argv, kUsage))
    return 0;
  const int updates = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (updates < 1 || updates > 100000) {
    return krx::bench::UsageError(kUsage);
  }
  bench::THostProcess host("updates");
  if (!host.Ok())
    return 1;
  const std::filesystem::path unit = host.Root() / "Shown.pas", doc = host.Root() / "update.xml";
  {
    std::ofstream out(unit, std::ios::binary);
    out << "unit Shown;\ninterface\nimplementation\n";
    for (int i = 0; i < 20; ++i)
      out << "// line " << i + 4 << "\n";
    out << "end.\n";
  }
  std::size_t docBytes = 0;
  {
    std::ofstream out(doc, std::ios::binary);
    std::string text = "<Files language=\"Object Pascal\">\n";
    for (int i = 0; i < kEntries; ++i)
      text += "<File operation=\"add\" name=\"/p/src/Unit" + std::to_string(i) + ".pas\"/>\n";
    text += "</Files>\n";
    docBytes = text.size();
    out << text;
  }
  const HWND endpoint = host.Start("project " + (host.Root() / "P.dproj").string() +
                                   " Delphi.Personality Application " + unit.string() + "\nopen " +
                                   unit.string() + "\npump 3600000\n");
  if (!endpoint)
    return 1;
  const auto send = [&](const std::string &call) { host.Send(endpoint, Utf8ToString(call)); };
  const std::string shown = "\"line\":17,\"col\":3";
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < updates; ++i)
    send("@01034:" + doc.string());
  const double sent = bench::SecondsSince(start);
  send("@01032:" + unit.string() + ",17,3");
  while (host.Count(shown) < 1 && std::chrono::steady_clock::now() - start < 1800s)
    std::this_thread::sleep_for(10ms);
  const double held = bench::SecondsSince(start);
  std::printf("%d updates of a %.1f MB document: sent in %.2f s, the IDE showed the line sent "
              "after them %.2f s after the first; %zu files added\n",
              updates, docBytes / 1e6, sent, held, host.Count("\"event\":\"project.addfile\""));
  return held < 10 ? 0 : 3;
}
