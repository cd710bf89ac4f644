// The test IDE host (krx-ide) with the real plug-in as a process of its own, for benchmarks
// that measure what a peer's calls cost the IDE: a desktop, registry and special-folder root
// of the run's own in a temporary folder, the host started on a script with its event log in
// a file, and the plug-in's endpoint. The host is stopped and the folder removed when the
// object goes.
#pragma once

#include "Platform/PlatformUnits.h"
#include "Platform/Win/Windows.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace krx::bench {

// Points the desktop, the special folders and the registry of this process and the programs it
// starts at sub-folders of `root`, made here.
inline void IsolateUnder(const std::filesystem::path &root) {
  for (auto [variable, sub] : {std::pair{"KRX_DESKTOP_DIR", "desktop"},
                               {"KRX_SHELL_ROOT", "shell"},
                               {"KRX_REGISTRY_DIR", "registry"}}) {
    std::filesystem::create_directories(root / sub);
    ::setenv(variable, (root / sub).c_str(), 1);
  }
}

// A value in KiB of the status of the process (a pid, or "self"): "VmRSS:", "VmHWM:"; -1 when
// it is gone.
inline long StatusKb(const std::string &process, const std::string &name) {
  std::ifstream in("/proc/" + process + "/status");
  for (std::string key; in >> key;)
    if (key == name) {
      long value = -1;
      in >> value;
      return value;
    }
  return -1;
}

// The seconds from `start` until now.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class THostProcess {
public:
  // The temporary folder is /tmp/krx-bench-<name>-XXXXXX; without it, nothing else is done
  // and Ok() is false.
  explicit THostProcess(const std::string &name) {
    std::string tmpl = "/tmp/krx-bench-" + name + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
      return;
    FRoot = tmpl;
    FLog = FRoot / "ide.out";
    IsolateUnder(FRoot);
    InitializeUnits(PlatformUnits());
  }
  ~THostProcess() {
    if (FRoot.empty())
      return;
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
    FinalizeUnits(PlatformUnits());
    std::filesystem::remove_all(FRoot);
  }
  THostProcess(const THostProcess &) = delete;
  THostProcess &operator=(const THostProcess &) = delete;

  bool Ok() const { return !FRoot.empty(); }
  const std::filesystem::path &Root() const { return FRoot; }
  const std::filesystem::path &Log() const { return FLog; }
  pid_t Pid() const { return FPid; }

  // Writes an empty unit of that name (name.pas) into the temporary folder; answers its path.
  std::filesystem::path EmptyUnit(const std::string &name) const {
    const std::filesystem::path path = FRoot / (name + ".pas");
    std::ofstream(path) << "unit " << name << ";\ninterface\nimplementation\nend.\n";
    return path;
  }

  // Starts krx-ide on the script and answers the plug-in's endpoint once the start-up timer
  // has read the settings; null (with a line on standard error) when it did not appear.
  HWND Start(const std::string &script) {
    using namespace std::chrono_literals;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string ide = self.parent_path().parent_path() / "tools" / "testide" / "krx-ide";
    const std::filesystem::path scriptFile = FRoot / "bench.ide";
    std::ofstream(scriptFile) << script;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, FLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{ide, "--plugin", KRX_PLUGIN_FILE, "--script",
                                   scriptFile.string()};
    std::vector<char *> args;
    for (std::string &w : words)
      args.push_back(w.data());
    args.push_back(nullptr);
    const bool started = posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
      FPid = -1;
      std::fprintf(stderr, "cannot start %s\n", ide.c_str());
      return nullptr;
    }
    HWND endpoint = nullptr;
    for (int i = 0; i < 400 && !(endpoint = FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT"));
         ++i)
      std::this_thread::sleep_for(50ms);
    if (!endpoint)
      std::fprintf(stderr, "the IDE's endpoint did not appear\n");
    else
      std::this_thread::sleep_for(500ms); // the start-up timer has read the settings
    return endpoint;
  }

  // The host's peak resident size in KiB (VmHWM); -1 when it is gone.
  long PeakRssKb() const { return StatusKb(std::to_string(FPid), "VmHWM:"); }
  // The host's resident size now in KiB (VmRSS); -1 when it is gone.
  long RssKb() const { return StatusKb(std::to_string(FPid), "VmRSS:"); }

  // How many lines of the host's log hold `what`. Each text's count goes on from where the
  // last call left it: a run of thousands of requests would otherwise read the log as often.
  std::size_t Count(const std::string &what) const {
    TCounted &counted = FCounted[what];
    std::ifstream in(FLog, std::ios::binary);
    in.seekg(counted.Read);
    for (std::string line; std::getline(in, line) && !in.eof();) {
      counted.Read += static_cast<std::streamoff>(line.size() + 1);
      counted.Lines += line.find(what) != std::string::npos;
    }
    return counted.Lines;
  }

  // Sends one call as Kestrune's sender does: waits (10 s at most) until the host took it, not
  // until it ran.
  static void Send(HWND endpoint, const String &call, UINT flags = SMTO_BLOCK | SMTO_ABORTIFHUNG) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(call.c_str()), flags,
                        10000, &result);
  }

  // Sends one call (waiting until the host took it), then waits (a minute at most) until the
  // host logged one more line holding `done`, or a message: the call ran, or was refused.
  // False when it did neither in time.
  bool Handle(HWND endpoint, const String &call, const std::string &done) const {
    using namespace std::chrono_literals;
    const auto handled = [&] { return Count(done) + Count("\"event\":\"message\""); };
    const std::size_t before = handled();
    Send(endpoint, call, SMTO_BLOCK);
    for (int i = 0; i < 60000 && handled() == before; ++i)
      std::this_thread::sleep_for(1ms);
    return handled() > before;
  }

private:
  struct TCounted {
    std::streamoff Read = 0;
    std::size_t Lines = 0;
  };
  mutable std::map<std::string, TCounted> FCounted;
  std::filesystem::path FRoot;
  std::filesystem::path FLog;
  pid_t FPid = -1;
};

} // namespace krx::bench
