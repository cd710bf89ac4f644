// What Kestrune's requests may cost the IDE: the test IDE host (krx-ide) runs the real
// plug-in, and this process plays Kestrune, sending as Kestrune's sender does (each send
// waits until the IDE took the call). Effects are read from the host's event log.
#include "ProcessSupport.h"

#include "KR4expt/CustomIDEPS.h"
#include "KR4expt/KR4ExptDM.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Win/Desktop.h"
#include "support/KrxTest.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace krx {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kIDE = test::ToolPath("testide/krx-ide").string();

const std::string kUnit = "unit Burst;\n"
                          "interface\n"
                          "type\n"
                          "  TShape = class\n"
                          "    procedure Draw(Canvas: TObject); overload;\n"
                          "    procedure Draw(X, Y: Integer); overload;\n"
                          "  end;\n"
                          "implementation\n"
                          "procedure TShape.Draw(Canvas: TObject);\n"
                          "begin\n"
                          "end;\n"
                          "procedure TShape.Draw(X, Y: Integer);\n"
                          "begin\n"
                          "end;\n"
                          "end.\n";

class TKestrune : public TCustomIDEProxy {
public:
  TKestrune() { SetRemoteName(u"_KR_BDS19_ENDPOINT"); }
  String DisplayName() const override { return u"IDE"; }
  void ShowHelp(const String &keyword) override { SendShowHelp(keyword); }
};

// What the host's environment gives AddressSanitizer when a test measures its resident size:
// the quarantine of freed memory would otherwise count as text the host still holds.
std::string ResidentSizeAsanOptions() {
  const char *now = std::getenv("ASAN_OPTIONS");
  return (now && *now ? std::string(now) + ":" : std::string()) +
         "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

class ExpertBounds : public ::testing::Test {
protected:
  ExpertBounds()
      : FDesktop("KRX_DESKTOP_DIR", (Dir / "desktop").string()),
        FRegistry("KRX_REGISTRY_DIR", (Dir / "registry").string()),
        FShell("KRX_SHELL_ROOT", (Dir / "shell").string()) {
    ReopenDesktop();
  }
  ~ExpertBounds() override { ReopenDesktop(); }

  // Starts krx-ide on the script (followed by a long pump) and waits for its endpoint.
  std::unique_ptr<test::TChildProcess> StartIDE(const std::string &script) {
    test::WriteFileBytes(Dir / "script.ide", script + "pump 120000\n");
    auto ide = std::make_unique<test::TChildProcess>(
        std::vector<std::string>{kIDE, "--plugin", KRX_PLUGIN_FILE, "--script",
                                 (Dir / "script.ide").string()},
        Dir / "ide.out", Dir / "ide.err");
    for (int i = 0; i < 400 && !FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT"); ++i)
      std::this_thread::sleep_for(50ms);
    return ide;
  }
  // The host's event lines of that name so far.
  std::vector<std::string> Events(const std::string &name) const {
    std::vector<std::string> out;
    for (const std::string &line : test::Lines(test::ReadFileBytes(Dir / "ide.out")))
      if (line.rfind("{\"event\":\"" + name + "\"", 0) == 0)
        out.push_back(line);
    return out;
  }
  // How many events of that name the host logged so far. Reads only what is new since the
  // last call: a run of a thousand requests would otherwise read the log a thousand times.
  std::size_t Count(const std::string &name) {
    std::ifstream in(Dir / "ide.out", std::ios::binary);
    in.seekg(FRead);
    const std::string prefix = "{\"event\":\"";
    for (std::string line; std::getline(in, line) && !in.eof();) {
      FRead += static_cast<std::streamoff>(line.size() + 1);
      if (const auto end = line.find('"', prefix.size()); line.rfind(prefix, 0) == 0)
        ++FCounts[line.substr(prefix.size(), end - prefix.size())];
    }
    return FCounts[name];
  }
  // Waits (two minutes at most) until the host has handled `n` requests: each did `done` or
  // was refused with a message.
  bool WaitHandled(const std::string &done, std::size_t n) {
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 120s; std::this_thread::sleep_for(1ms))
      if (Count(done) + Count("message") >= n)
        return true;
    return false;
  }
  // Sends the request for each file once the one before was handled, as a user clicking
  // through a model does.
  void SendOneByOne(TKestrune &kestrune, const std::vector<String> &files, Integer id,
                    const std::string &done) {
    for (const String &file : files) {
      const std::size_t handled = Count(done) + Count("message");
      ASSERT_EQ(kestrune.Call(id, {file}), 1);
      ASSERT_TRUE(WaitHandled(done, handled + 1)) << StringToUtf8(file);
    }
  }
  // Files of that name pattern, the unit followed by zeros up to `size` (sparse).
  std::vector<String> Units(const std::string &stem, int count, std::uintmax_t size) {
    std::vector<String> files;
    for (int i = 0; i < count; ++i) {
      const auto path = Dir / (stem + std::to_string(i) + ".pas");
      test::WriteFileBytes(path, kUnit);
      std::filesystem::resize_file(path, std::max<std::uintmax_t>(size, kUnit.size()));
      files.push_back(Utf8ToString(path.string()));
    }
    return files;
  }
  // Waits (a minute at most) until the host logged an event of that name holding `text`.
  bool WaitForEvent(const std::string &name, const std::string &text) const {
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 60s; std::this_thread::sleep_for(20ms))
      for (const std::string &e : Events(name))
        if (e.find(text) != std::string::npos)
          return true;
    return false;
  }

  test::TempDir Dir;

private:
  test::EnvGuard FDesktop, FRegistry, FShell;
  std::streamoff FRead = 0;
  std::map<std::string, std::size_t> FCounts;
};

// Navigation requests (1028, 1029, 1032) sent as fast as the IDE takes them cost it a few
// parses and cursor moves, not one each: a request leaves the cursor to a later one of its
// burst that places it. The IDE ends where the last puts it, and a request of another kind
// inside the burst still runs.
TEST_F(ExpertBounds, ABurstOfNavigationRequestsRunsAsItsLast) {
  const std::string unitPath = (Dir / "Burst.pas").string();
  test::WriteFileBytes(unitPath, kUnit);
  auto ide = StartIDE("open " + unitPath + "\n");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  const String unit = Utf8ToString(unitPath), answer = Utf8ToString((Dir / "e.ini").string());
  constexpr int kBurst = 300;
  int taken = 0;
  for (int i = 0; i < kBurst; ++i) {
    if (i == kBurst / 2)
      taken += kestrune.RequestEditorFiles(answer);
    if (i % 3 == 0)
      taken += kestrune.GotoLine(unit, 1 + i % 12, 1);
    else if (i % 3 == 1)
      taken += kestrune.OpenFile(unit);
    else
      taken += kestrune.JumpToLocation(unit, u"procedure", u"TShape", u"Draw", u"");
  }
  taken += kestrune.GotoLine(unit, 6, 9);
  EXPECT_EQ(taken, kBurst + 2);
  ASSERT_TRUE(WaitForEvent("view.cursor", "\"line\":6,\"col\":9")) << ide->Error();
  const auto cursors = Events("view.cursor");
  // Run one by one, the burst moves the cursor about 200 times. A pause of the sender longer
  // than the settle time lets one navigation run early, so the bound leaves room for many
  // such pauses on a loaded machine.
  EXPECT_LT(cursors.size(), kBurst / 3u) << cursors.size() << " cursor moves";
  EXPECT_THAT(cursors.back(), HasSubstr("\"line\":6,\"col\":9"));
  EXPECT_THAT(test::ReadFileBytes(Dir / "e.ini"), HasSubstr("TransferReady=1"));
  ide->Stop(20s);
}

// Files opened at Kestrune's requests stay open for it within a bound on the memory they
// take. A user clicking through a large model opens a thousand ordinary units (100 KB each),
// one after another, and every one of them opens.
TEST_F(ExpertBounds, AThousandOrdinaryUnitsOpenOneAfterAnother) {
  const std::vector<String> files = Units("U", 1000, 100 << 10);
  auto ide = StartIDE("");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  SendOneByOne(kestrune, files, 1029, "action.openfile");
  EXPECT_EQ(Count("file.open"), files.size());
  EXPECT_EQ(Count("message"), 0u);
  ide->Stop(20s);
}

// Large files beyond the bound are refused, each with a message naming the file and the bound,
// and open nothing: four files of 60 MB fit in 256 MB, the fifth to the twentieth do not.
// Files that were open already cost nothing more.
TEST_F(ExpertBounds, LargeFilesBeyondTheBoundAreRefused) {
  const std::vector<String> files = Units("Big", 20, std::uintmax_t{60} << 20);
  auto ide = StartIDE("");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  SendOneByOne(kestrune, files, 1029, "action.openfile");
  kestrune.GotoLine(files[0], 2, 1); // open already
  ASSERT_TRUE(WaitForEvent("view.cursor", "\"line\":2")) << ide->Error();
  EXPECT_EQ(Count("file.open"), 4u);
  const auto messages = Events("message");
  ASSERT_EQ(messages.size(), 16u);
  EXPECT_THAT(messages[0], HasSubstr("Big4.pas\\\" was not opened"));
  EXPECT_THAT(messages[15], HasSubstr("Big19.pas\\\" was not opened"));
  EXPECT_THAT(messages[15], HasSubstr("may take at most 256 MB of memory in all"));
  ide->Stop(20s);
}

// A file the user changed is theirs and no longer counts, whether it is still changed or was
// saved since; nor does one they closed.
TEST_F(ExpertBounds, AFileTheUserChangedOrClosedNoLongerCounts) {
  const std::vector<String> files = Units("Big", 7, std::uintmax_t{60} << 20);
  std::string request[7];
  for (int i = 0; i < 7; ++i)
    request[i] = "request 1029 " + StringToUtf8(files[i]) + "\n";
  // Four files hold 240 MB: the fifth is refused. Once the user changed the fourth and saved
  // it, the fifth fits; once they changed the fifth, the sixth does; once they closed the
  // sixth, the seventh does.
  test::WriteFileBytes(Dir / "script.ide",
                       request[0] + request[1] + request[2] + request[3] + request[4] +
                           "type x\nsave\n" + request[4] + "type y\n" + request[5] + "close " +
                           StringToUtf8(files[5]) + "\n" + request[6] + "pump 100\n");
  test::TChildProcess ide(
      {kIDE, "--plugin", KRX_PLUGIN_FILE, "--script", (Dir / "script.ide").string()},
      Dir / "ide.out", Dir / "ide.err");
  ASSERT_EQ(ide.Wait(120s), 0) << ide.Error();
  EXPECT_EQ(Events("file.open").size(), 7u);
  const auto messages = Events("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("Big4.pas\\\" was not opened"));
}

// A file opened for Kestrune that the user closes is let go at once, with its text: the IDE's
// resident size falls without waiting for Kestrune's next request.
TEST_F(ExpertBounds, ClosingAFileOpenedForKestruneFreesItsText) {
  test::EnvGuard quarantine("ASAN_OPTIONS", ResidentSizeAsanOptions());
  const std::vector<String> files = Units("Big", 4, std::uintmax_t{60} << 20);
  std::string opens, closes;
  for (const String &file : files) {
    opens += "request 1029 " + StringToUtf8(file) + "\n";
    closes += "close " + StringToUtf8(file) + "\n";
  }
  auto ide = StartIDE(opens + closes);
  ASSERT_TRUE(WaitForEvent("file.close", "Big3.pas")) << ide->Error();
  ASSERT_EQ(Count("file.open"), 4u);
  long resident = ide->RssKb();
  for (int i = 0; i < 100 && resident > 100 << 10; ++i, resident = ide->RssKb())
    std::this_thread::sleep_for(50ms);
  EXPECT_LT(resident, 100 << 10) << "KiB resident after closing 240 MB";
  ide->Stop(20s);
}

// The files opened for Kestrune count with the text the editor holds now. A reload (1026) of
// one that grew modestly goes ahead; one that would take them past the bound is refused with
// the bound's message: the editor keeps its older text, and the file is left as it is. Twenty
// empty units grown to 60 MB each: the first four are reloaded, the others refused, and the
// IDE's peak stays below twice the bound above its resting size.
TEST_F(ExpertBounds, AReloadOfAGrownFileStaysWithinTheBound) {
  test::EnvGuard quarantine("ASAN_OPTIONS", ResidentSizeAsanOptions());
  const std::vector<String> files = Units("Grow", 20, 0);
  auto ide = StartIDE("");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  SendOneByOne(kestrune, files, 1029, "action.openfile");
  const long resting = ide->PeakRssKb();
  std::filesystem::resize_file(StringToUtf8(files[0]), 200 << 10);
  SendOneByOne(kestrune, {files[0]}, 1026, "action.reloadfile");
  EXPECT_EQ(Count("action.reloadfile"), 1u);
  EXPECT_EQ(Count("message"), 0u);

  struct stat grown[20];
  for (int i = 0; i < 20; ++i) {
    std::filesystem::resize_file(StringToUtf8(files[i]), std::uintmax_t{60} << 20);
    ASSERT_EQ(::stat(StringToUtf8(files[i]).c_str(), &grown[i]), 0);
  }
  for (const String &file : files)
    ASSERT_EQ(kestrune.ReloadFile(file), 1);
  ASSERT_TRUE(WaitHandled("action.reloadfile", 21)) << ide->Error();
  EXPECT_EQ(Count("action.reloadfile"), 5u);
  const auto messages = Events("message");
  ASSERT_EQ(messages.size(), 16u);
  EXPECT_THAT(messages[0], HasSubstr("Grow4.pas\\\" was not reloaded: the files Kestrune's "
                                     "requests open stay open for it"));
  EXPECT_THAT(messages[15], HasSubstr("Grow19.pas\\\" was not reloaded"));
  EXPECT_THAT(messages[15], HasSubstr("may take at most 256 MB of memory in all; with the "
                                      "file's new text they would take 301 MB. The editor "
                                      "keeps its text, and the file is left as it is."));
  for (int i = 4; i < 20; ++i) {
    struct stat now {};
    ASSERT_EQ(::stat(StringToUtf8(files[i]).c_str(), &now), 0);
    EXPECT_EQ(now.st_size, grown[i].st_size);
    EXPECT_EQ(now.st_mtim.tv_nsec, grown[i].st_mtim.tv_nsec);
    EXPECT_EQ(now.st_mtim.tv_sec, grown[i].st_mtim.tv_sec);
  }
  const long peak = ide->PeakRssKb();
  std::cout << "IDE resident size " << resting / 1024 << " MiB at rest, peak " << peak / 1024
            << " MiB over the reloads\n";
  EXPECT_LT(peak - resting, 2 * (TKestruneBound::MaxBytes >> 10));
  // Near the bound, a held unit that Kestrune rewrites a little larger is still reloaded: only
  // what it grows by counts, not its whole text a second time.
  std::filesystem::resize_file(StringToUtf8(files[0]), (std::uintmax_t{60} << 20) + (100 << 10));
  SendOneByOne(kestrune, {files[0]}, 1026, "action.reloadfile");
  EXPECT_EQ(Count("action.reloadfile"), 6u);
  EXPECT_EQ(Events("message").size(), 16u);
  ide->Stop(20s);
}

// Kestrune sends 1026 for a unit again and again without writing it: the first reload takes
// the text and saves, and the others do nothing at all. A real rewrite is reloaded again, also
// one in place that kept the unit's size and last-write time.
TEST_F(ExpertBounds, ReloadsOfAnUnchangedUnitSaveItOnce) {
  const std::string unitPath = (Dir / "Burst.pas").string(), bom = "\xEF\xBB\xBF";
  const String unit = Utf8ToString(unitPath);
  test::WriteFileBytes(unitPath, bom + kUnit); // saved without the mark, then put back
  auto ide = StartIDE("open " + unitPath + "\n");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  const auto written = [&] {
    std::size_t n = 0;
    for (const std::string &e : Events("module.save"))
      n += e.find("\"written\":true") != std::string::npos;
    return n;
  };
  // Each 1026 is followed by a 1032 and runs before the next is sent: none waits in the queue
  // beside another.
  std::size_t shown = 0;
  const auto reload = [&] {
    ASSERT_EQ(kestrune.ReloadFile(unit), 1);
    ASSERT_EQ(kestrune.GotoLine(unit, 1 + shown % 10, 1), 1);
    ++shown;
    for (int i = 0; i < 3000 && Events("view.cursor").size() < shown; ++i)
      std::this_thread::sleep_for(2ms);
  };
  for (int i = 0; i < 200; ++i)
    reload();
  EXPECT_EQ(written(), 1u);
  EXPECT_EQ(Events("buffer.change").size(), 1u);
  // Rewritten by a rename, then in place with the same size and last-write time.
  test::WriteFileBytes(Dir / "next", bom + kUnit + "{a}\n");
  std::filesystem::rename(Dir / "next", unitPath);
  reload();
  EXPECT_EQ(written(), 2u);
  TFileTime time;
  ASSERT_TRUE(FileGetLastWriteTime(unit, time));
  std::FILE *f = std::fopen(unitPath.c_str(), "r+b");
  std::fwrite((bom + kUnit + "{b}\n").data(), 1, bom.size() + kUnit.size() + 4, f);
  std::fclose(f);
  ASSERT_TRUE(FileSetLastWriteTime(unit, time));
  reload();
  reload();
  EXPECT_EQ(written(), 3u);
  EXPECT_EQ(test::ReadFileBytes(unitPath), bom + kUnit + "{b}\n");
  const auto changes = Events("buffer.change");
  ASSERT_EQ(changes.size(), 3u);
  ide->Stop(20s);
}

} // namespace
} // namespace krx
