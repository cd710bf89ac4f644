// What one request to open a file not yet open (1029 of a small unit) costs with N files open
// already, in one process: the real plug-in loaded into the test IDE host, the request sent to
// its endpoint, and the time the thread spent handling messages until the file was open (the
// time the queue lets a call settle before it runs is idle, and not counted). The host's share
// is the time spent inside the services the plug-in calls (open, find a module, list the
// buffers; an IDE notifier the open tells runs inside it and is counted with it); the rest is
// the plug-in's. A second figure is the host alone: its open of a new file with N open, as a
// request's match sees it (inside one moment of file identities), with no plug-in loaded.
//
// Files before the last 50 are opened through Kestrune's requests as far as the bound on their
// count lets the 50 measured ones through, the others by the user. Prints the median of the 50
// opens (the files open go from N to N + 49) for each N. The aim: with 2,000 open, an open
// costs at most 3 times what it costs with 100 open, or at most 5 ms, in the plug-in and in the
// host.
//
//   bench_plugin_open_cost [N ...]   (default 100 1000 2000)
#include "HostProcess.h"
#include "KR4expt/KestruneBound.h"
#include "Platform/PlatformUnits.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Win/Windows.h"
#include "Usage.h"
#include "testide/PluginHost.h"
#include "testide/TestIDE.h"

#include <algorithm>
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
using Clock = std::chrono::steady_clock;

constexpr const char *kUsage = "usage: bench_plugin_open_cost [N ...], 0 < N <= 10000\n";
constexpr int kMeasured = 50;

// The test host with the time spent in the services the plug-in calls for an open, counted
// once however deep they call each other.
class TTimedIDE : public testide::TTestIDE {
public:
  double HostSeconds = 0;

  bool OpenFile(const String &FileName) override {
    const TTimed timed(*this);
    return TTestIDE::OpenFile(FileName);
  }
  IPtr<IOTAModule> FindModule(const String &FileName) override {
    const TTimed timed(*this);
    return TTestIDE::FindModule(FileName);
  }
  bool GetEditBufferIterator(IPtr<IOTAEditBufferIterator> &Iterator) override {
    const TTimed timed(*this);
    return TTestIDE::GetEditBufferIterator(Iterator);
  }

private:
  struct TTimed {
    explicit TTimed(TTimedIDE &ide) : IDE(ide), Start(Clock::now()) { ++IDE.FDepth; }
    ~TTimed() {
      if (--IDE.FDepth == 0)
        IDE.HostSeconds += std::chrono::duration<double>(Clock::now() - Start).count();
    }
    TTimedIDE &IDE;
    Clock::time_point Start;
  };
  int FDepth = 0;
};

// Handles this thread's messages until `done`; answers the time spent handling them.
template <class F> double HandleUntil(F done) {
  double busy = 0;
  const Clock::time_point end = Clock::now() + 60s;
  MSG msg;
  while (!done() && Clock::now() < end) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::usleep(200);
      continue;
    }
    const Clock::time_point start = Clock::now();
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    busy += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return busy;
}

// The middle one: an open that other work on the machine interrupted does not count.
double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

String Call(const fs::path &unit) { return u"@01029:" + Utf8ToString(unit.string()); }

struct TFigures {
  double RequestMs = 0, HostInRequestMs = 0, HostAloneMs = 0, Looks = 0;
};

TFigures Measure(int n) {
  const fs::path dir = fs::temp_directory_path() / ("krx-bench-opencost-" + std::to_string(n));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<fs::path> units;
  for (int i = 0; i < n + kMeasured; ++i) {
    units.push_back(dir / ("U" + std::to_string(i) + ".pas"));
    std::ofstream(units.back(), std::ios::binary)
        << "unit U" << i << ";\ninterface\nimplementation\nend.\n";
  }
  TFigures figures;
  {
    TTimedIDE ide;
    testide::TPluginLoader loader(ide);
    if (!loader.Load(KRX_PLUGIN_FILE)) {
      std::fprintf(stderr, "the plug-in did not load\n");
      std::exit(1);
    }
    testide::PumpMessages(400ms);
    const HWND endpoint = FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT");
    const int kestrunes = std::min<int>(n, int(TKestruneBound::MaxFiles) - kMeasured);
    for (int i = kestrunes; i < n; ++i)
      ide.Open(Utf8ToString(units[i].string()));
    for (int from = 0; from < kestrunes; from += 200) {
      const int to = std::min(kestrunes, from + 200), before = ide.ModuleCount();
      for (int i = from; i < to; ++i) {
        const String call = Call(units[i]);
        SendMessageW(endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(call.c_str()));
      }
      HandleUntil([&] { return ide.ModuleCount() >= before + (to - from); });
    }
    if (ide.ModuleCount() != n) {
      std::fprintf(stderr, "%d files open, not %d\n", ide.ModuleCount(), n);
      std::exit(1);
    }
    std::vector<double> busy, host;
    const Int64 looks = FileIdentityLooks();
    for (int i = n; i < n + kMeasured; ++i) {
      const String call = Call(units[i]);
      const Integer before = ide.ModuleCount();
      ide.HostSeconds = 0;
      SendMessageW(endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(call.c_str()));
      busy.push_back(HandleUntil([&] { return ide.ModuleCount() > before; }));
      host.push_back(ide.HostSeconds);
    }
    if (ide.ModuleCount() != n + kMeasured) {
      std::fprintf(stderr, "the measured opens did not all open\n");
      std::exit(1);
    }
    figures.RequestMs = Median(busy) * 1000;
    figures.HostInRequestMs = Median(host) * 1000;
    figures.Looks = double(FileIdentityLooks() - looks) / kMeasured;
    loader.Unload();
  }
  {
    testide::TTestIDE ide;
    for (int i = 0; i < n; ++i)
      ide.Open(Utf8ToString(units[i].string()));
    std::vector<double> seconds;
    for (int i = n; i < n + kMeasured; ++i) {
      const String name = Utf8ToString(units[i].string());
      const Clock::time_point start = Clock::now();
      {
        const TFileIdentityMoment moment;
        ide.OpenFile(name);
      }
      seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    figures.HostAloneMs = Median(seconds) * 1000;
  }
  fs::remove_all(dir);
  return figures;
}

} // namespace
} // namespace krx

int main(int argc, char **argv) {
  using namespace krx;
  if (bench::AnswerHelp(argc, argv, kUsage))
    return 0;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 1 || n > 10000)
      return bench::UsageError(kUsage);
    counts.push_back(n);
  }
  if (counts.empty())
    counts = {100, 1000, 2000};
  const std::string root = (fs::temp_directory_path() / "krx-bench-opencost-env").string();
  bench::IsolateUnder(root);
  InitializeUnits(PlatformUnits());
  std::printf("%8s %12s %12s %12s %12s %12s\n", "open", "request ms", "plug-in ms", "host ms",
              "host alone", "looks");
  for (int n : counts) {
    const TFigures f = Measure(n);
    std::printf("%8d %12.3f %12.3f %12.3f %12.3f %12.0f\n", n, f.RequestMs,
                f.RequestMs - f.HostInRequestMs, f.HostInRequestMs, f.HostAloneMs, f.Looks);
    std::fflush(stdout);
  }
  FinalizeUnits(PlatformUnits());
  fs::remove_all(root);
  return 0;
}
