// Bursts of Kestrune's requests as the expert meets them: the real plug-in loaded into the test
// IDE host, each burst sent to its endpoint within this thread, so that every call of it is
// queued before the first runs. What the requests did is read from the host's event log.
#include "testide/PluginHost.h"

#include "KR4expt/KestruneBound.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Shell/Dialogs.h"
#include "Platform/Shell/ShellApi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace krx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testide::TPluginLoader;
using testide::TTestIDE;

// Twenty lines; the class TShape is declared on line 4.
const std::string kUnit = "unit U;\ninterface\ntype\n  TShape = class\n  end;\nimplementation\n"
                          "end.\n" +
                          std::string(13, '\n');

class RequestBursts : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "krx-bursts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    TRegistry reg;
    reg.DeleteKey(u"Software\\Kestrune");
    ASSERT_TRUE(Loader.Load(KRX_PLUGIN_FILE));
    testide::PumpMessages(400ms); // the start-up timer reads the settings
    Endpoint = FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT");
    ASSERT_NE(Endpoint, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(Loader.Unload());
    fs::remove_all(Dir);
  }

  // A unit of that name in the test's folder, made on first use.
  std::string File(const std::string &name) {
    const fs::path path = Dir / (name + ".pas");
    if (!fs::exists(path))
      std::ofstream(path, std::ios::binary) << kUnit;
    return path.string();
  }
  // Queues the calls ("1032 A 10 1": id, then arguments; a capital with at most one digit
  // names a unit of the folder) as one burst, then runs them.
  void Burst(const std::vector<std::string> &calls) {
    for (const std::string &call : calls) {
      std::istringstream words(call);
      std::string id, word, args;
      words >> id;
      while (words >> word)
        args += (args.empty() ? "" : ",") +
                (word.size() <= 2 && std::isupper(static_cast<unsigned char>(word[0])) ? File(word)
                                                                                       : word);
      const String text = Utf8ToString("@0" + id + ":" + args);
      ASSERT_EQ(SendMessageW(Endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())), 1);
    }
    testide::PumpMessages(300ms);
  }
  // The files of the events of that name, as the names of the folder's units ("A"), with the
  // cursor line of a cursor event ("A:10").
  std::vector<std::string> Files(const std::string &event) const {
    std::vector<std::string> out;
    for (const std::string &line : IDE.Log.Find(event)) {
      const std::size_t at = line.find(Dir.string() + "/") + Dir.string().size() + 1;
      std::string entry = line.substr(at, line.find(".pas", at) - at);
      if (const std::size_t l = line.find("\"line\":"); l != std::string::npos)
        entry += ":" + std::to_string(std::stoi(line.substr(l + 7)));
      out.push_back(entry);
    }
    return out;
  }
  std::size_t Count(const std::string &event, const std::string &text = {}) const {
    std::size_t n = 0;
    for (const std::string &line : IDE.Log.Find(event))
      n += line.find(text) != std::string::npos;
    return n;
  }
  std::size_t FrontSwitches() const { return Count("foreground", "SetForegroundWindow"); }
  // Opens n units of the folder ("F0", "F1", ...) for Kestrune, 200 requests to a burst, each
  // burst once the one before has run.
  void OpenUnits(std::size_t n) {
    for (std::size_t from = 0; from < n; from += 200) {
      std::vector<std::string> calls;
      for (std::size_t i = from; i < std::min(n, from + 200); ++i)
        calls.push_back("1029 " + File("F" + std::to_string(i)));
      const std::size_t opened = Count("file.open");
      Burst(calls);
      for (int wait = 0; wait < 600 && Count("file.open") < opened + calls.size(); ++wait)
        testide::PumpMessages(100ms);
    }
  }
  // The reader calls of every open buffer so far.
  Int64 ReaderCalls() {
    Int64 calls = 0;
    for (Integer i = 0; i < IDE.ModuleCount(); ++i)
      calls += IDE.FindBuffer(IDE.Modules(i)->FileName())->ReadCalls;
    return calls;
  }
  // A sparse file of that size in the test's folder.
  std::string Sparse(const std::string &name, Int64 size) {
    const std::string path = File(name);
    fs::resize_file(path, size);
    return path;
  }
  std::vector<String> Messages() const {
    std::vector<String> texts;
    for (const TMessageRequest &r : Shown.Requests())
      texts.push_back(r.Text);
    return texts;
  }

  fs::path Dir;
  TTestIDE IDE;
  TPluginLoader Loader{IDE};
  HWND Endpoint = nullptr;
  TScriptedMessages Shown;
};

// Every file a burst names is opened, in arrival order; a cursor placement is left out only
// when a later request places the cursor, and only the last request brings the IDE to the
// front.
TEST_F(RequestBursts, EveryNavigationRequestOpensItsFileAndTheLastPlacesTheCursor) {
  struct TCase {
    std::vector<std::string> Calls;
    std::vector<std::string> Opened, Cursors;
  };
  const TCase cases[] = {
      {{"1029 A1", "1029 B1", "1032 C1 5 1"}, {"A1", "B1", "C1"}, {"C1:5"}},
      // An open places no cursor: the line before it stands.
      {{"1032 A2 10 1", "1029 A2"}, {"A2"}, {"A2:10"}},
      {{"1028 A3 class TShape \"\" \"\"", "1029 B3"}, {"A3", "B3"}, {"A3:4"}},
      // The jump's parse is left out: the line after it places the cursor.
      {{"1028 A4 class TShape \"\" \"\"", "1032 B4 3 1", "1029 C4"}, {"A4", "B4", "C4"}, {"B4:3"}},
      // The burst owes its cursor and its front switch when its last request does nothing: a
      // missing file, an element the jump cannot look for.
      {{"1032 A5 10 1", "1029 missing"}, {"A5"}, {"A5:10"}},
      {{"1032 A6 10 1", "1032 missing 3 1"}, {"A6"}, {"A6:10"}},
      {{"1029 A7", "1029 B7", "1032 C7 12 1"}, {"A7", "B7", "C7"}, {"C7:12"}},
      {{"1032 A8 10 1", "1028 B8 class \"\" \"\" \"\""}, {"A8", "B8"}, {"A8:10"}},
  };
  for (TCase c : cases) {
    for (std::string &call : c.Calls)
      if (const std::size_t at = call.find("missing"); at != std::string::npos)
        call.replace(at, 7, (Dir / "missing.pas").string());
    IDE.Log.Clear();
    Burst(c.Calls);
    EXPECT_EQ(Files("file.open"), c.Opened) << c.Calls[0];
    EXPECT_EQ(Files("view.cursor"), c.Cursors) << c.Calls[0];
    EXPECT_EQ(FrontSwitches(), 1u) << c.Calls[0];
  }
  EXPECT_TRUE(Shown.Requests().empty());
}

// The files the bound refuses within one burst are told in one message; the files it admits
// are opened.
TEST_F(RequestBursts, TheRefusalsOfABurstAreToldInOneMessage) {
  for (const char *name : {"X1", "X2", "X3"})
    fs::resize_file(File(name), Int64{300} << 20); // sparse, above the bound alone
  Burst({"1029 X1"});
  ASSERT_EQ(Shown.Requests().size(), 1u);
  const String alone = Shown.Requests()[0].Text;
  EXPECT_NE(alone.find(u"X1.pas"), String::npos) << StringToUtf8(alone);
  Burst({"1029 X1", "1029 A", "1032 X2 1 1", "1028 X3 class TShape \"\" \"\"", "1029 B"});
  EXPECT_EQ(Files("file.open"), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(Shown.Requests().size(), 2u);
  EXPECT_EQ(Shown.Requests()[1].Text,
            alone +
                u" For the same reason, these files that Kestrune asked for at the same time "
                u"were not opened either: \"" +
                Utf8ToString(File("X2")) + u"\", \"" + Utf8ToString(File("X3")) + u"\".");
}

// A name that is not absolute names no file of this system: a navigation request refuses it
// with its burst's refusals, in one message, and opens nothing for it.
TEST_F(RequestBursts, ANameOfAnotherSystemIsRefusedWithItsBurst) {
  const std::string foreign = "C:\\Work\\A.pas";
  const String why = u"names no file of this system.";
  Burst({"1029 A.pas"});
  ASSERT_EQ(Shown.Requests().size(), 1u);
  EXPECT_EQ(Shown.Requests()[0].Text,
            u"Kestrune's request 1029 (OpenFile) is refused: its FileName \"A.pas\" " + why);
  Burst({"1032 B 10 1", "1029 A.pas", "1032 " + foreign + " 3 1", "1029 " + foreign});
  EXPECT_EQ(Files("file.open"), (std::vector<std::string>{"B"}));
  EXPECT_EQ(Files("view.cursor"), (std::vector<std::string>{"B:10"}));
  ASSERT_EQ(Shown.Requests().size(), 2u);
  EXPECT_EQ(Shown.Requests()[1].Text,
            Shown.Requests()[0].Text +
                u" For the same reason, these files that Kestrune asked for at the same time "
                u"were not opened either: \"" +
                Utf8ToString(foreign) + u"\".");
  EXPECT_FALSE(fs::exists(foreign));
}

// A burst of identical builds builds once; builds of other modes each run, in the order of
// their last request.
TEST_F(RequestBursts, IdenticalBuildsQueuedTogetherBuildOnce) {
  IDE.AddProject(u"/p/P.dproj", u"Delphi.Personality", u"Application", {});
  std::vector<std::string> calls(200, "1031 1");
  calls.insert(calls.end(), {"1031 2", "1031 1"});
  Burst(calls);
  const auto builds = IDE.Log.Find("project.build");
  ASSERT_EQ(builds.size(), 2u);
  EXPECT_NE(builds[0].find("\"mode\":\"check\""), std::string::npos) << builds[0];
  EXPECT_NE(builds[1].find("\"mode\":\"build\""), std::string::npos) << builds[1];
}

// Help asked again within 3 s of a start that succeeded does nothing, unless a request brought
// the IDE to the front over the help since: then the IDE comes to the front and help starts
// again. After a start that failed, or 3 s after one that succeeded, a request starts it again.
TEST_F(RequestBursts, HelpAskedTwiceStaysOnTop) {
  TRegistry hklm;
  hklm.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(hklm.OpenKey(u"Software\\Embarcadero\\BDS\\22.0", true));
  hklm.CloseKey();
  ASSERT_TRUE(
      hklm.OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\dexplore.exe", true));
  hklm.WriteString(u"", u"/opt/dexplore");
  // The shell's answer to each start in turn: the second fails.
  const std::vector<bool> answers = {true, false, true};
  std::size_t starts = 0;
  const TShellExecuteHook previous = SetShellExecuteHook([&](const TShellExecuteRequest &) {
    const bool ok = starts >= answers.size() || answers[starts];
    ++starts;
    return static_cast<HINSTANCE>(ok ? 42 : 2);
  });
  struct TStep {
    std::chrono::milliseconds Before;
    std::vector<std::string> Calls;
    std::size_t Starts, Switches; // so far
  };
  const TStep steps[] = {
      {0ms, {"1027 k"}, 1, 1},     {0ms, {"1027 k"}, 1, 1}, {3100ms, {"1027 k"}, 2, 2},
      {0ms, {"1027 k"}, 3, 3},     {0ms, {"1027 k"}, 3, 3}, {0ms, {"1029 A", "1027 k"}, 4, 5},
      {0ms, {"1032 A 3 1"}, 4, 6}, {0ms, {"1027 k"}, 5, 7},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    testide::PumpMessages(steps[i].Before);
    Burst(steps[i].Calls);
    EXPECT_EQ(std::pair(starts, FrontSwitches()), std::pair(steps[i].Starts, steps[i].Switches))
        << "step " << i;
  }
  SetShellExecuteHook(previous);
}

// Kestrune's newer text of a unit: a class TNew declared on line 14, and a first line that tells
// one write from another.
std::string NewerUnit(std::size_t write) {
  return "unit U; // " + std::to_string(write) + "\ninterface\ntype\n  TShape = class\n  end;\n" +
         std::string(8, '\n') + "  TNew = class(TObject)\n  end;\nimplementation\nend.\n";
}

// A call that arrives while an identical one waits runs once: a reload (1026) or an update
// (1034) where it was first asked, so that the calls after it see it; any other request where
// it was last asked, so that it sees what the calls before it did.
TEST_F(RequestBursts, AMergedCallTakesEffectWhereTheCallsAskedForIt) {
  IPtr<testide::THostProject> project =
      IDE.AddProject(u"/p/P.dproj", u"Delphi.Personality", u"Application", {});
  const std::string update = (Dir / "u.xml").string(), added = (Dir / "New.pas").string();
  std::ofstream(update) << "<Files language=\"Object Pascal\"><File operation=\"add\" name=\""
                        << added << "\"/></Files>";
  Burst({"1029 A", "1029 B"});
  struct TCase {
    std::vector<std::string> Calls; // u stands for the update, t for a new answer file
    std::string Effects;            // reloads, adds, cursors, builds and what they compiled of A
    bool ListsAdded = false;        // the answer lists the file the update adds
  };
  const TCase cases[] = {
      {{"1026 A", "1031 1", "1026 A"}, "reload A, build, A new"},
      {{"1034 u", "1031 1", "1034 u"}, "add, build, A old"},
      {{"1026 A", "1028 A class TNew \"\" \"\"", "1026 A"}, "reload A, cursor 14"},
      {{"1034 u", "1030 t", "1034 u"}, "add", true},
      {{"1031 1", "1026 A", "1031 1"}, "reload A, build, A new"},
      {{"1030 t", "1034 u", "1030 t"}, "add", true},
      {{"1026 A", "1026 B", "1026 A", "1026 B"}, "reload A, reload B"},
      {{std::vector<std::string>(50, "1026 A")}, "reload A"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase &c = cases[i];
    const std::string text = NewerUnit(i), answer = (Dir / ("t" + std::to_string(i))).string();
    std::ofstream(File("A"), std::ios::binary) << text;
    std::ofstream(File("B"), std::ios::binary) << text;
    project->Files().clear();
    IDE.Log.Clear();
    std::vector<std::string> calls;
    for (std::string call : c.Calls) {
      if (call.ends_with(" u") || call.ends_with(" t"))
        call.replace(call.size() - 1, 1, call.back() == 'u' ? update : answer);
      calls.push_back(call);
    }
    Burst(calls);
    std::string effects;
    for (const std::string &line : IDE.Log.Lines()) {
      std::string effect;
      if (line.starts_with("{\"event\":\"action.reloadfile\""))
        effect = line.find(File("A")) != std::string::npos ? "reload A" : "reload B";
      else if (line.starts_with("{\"event\":\"project.addfile\""))
        effect = "add";
      else if (line.starts_with("{\"event\":\"project.build\""))
        effect = "build";
      else if (line.starts_with("{\"event\":\"build.unit\"") &&
               line.find(File("A")) != std::string::npos)
        effect = line.find(testide::TextDigest(text)) != std::string::npos ? "A new" : "A old";
      else if (line.starts_with("{\"event\":\"view.cursor\""))
        effect = "cursor " + std::to_string(std::stoi(line.substr(line.find("\"line\":") + 7)));
      if (!effect.empty())
        effects += (effects.empty() ? "" : ", ") + effect;
    }
    EXPECT_EQ(effects, c.Effects) << c.Calls[0] << ", " << c.Calls[1];
    std::ifstream listed(answer);
    const std::string list((std::istreambuf_iterator<char>(listed)), {});
    EXPECT_EQ(list.find("New.pas") != std::string::npos, c.ListsAdded) << c.Calls[0];
  }
  // A navigation request asked again comes last.
  Burst({"1029 A", "1029 B", "1029 A"});
  EXPECT_EQ(StringToUtf8(IDE.TopBuffer()->FileName()), File("A"));
}

// ---- The bound on the files Kestrune's requests open --------------------------------------

constexpr Int64 kMax = TKestruneBound::MaxBytes, kCost = TKestruneBound::BufferCost;
const Int64 kUnitSize = static_cast<Int64>(kUnit.size());

String RefusedByBytes(const std::string &file, Int64 heldMB, Int64 moreMB) {
  return Utf8ToString("The file \"" + file +
                      "\" was not opened: the files Kestrune's requests open stay open for it "
                      "until you change or close them, and may take at most 256 MB of memory in "
                      "all; they take " +
                      std::to_string(heldMB) + " MB now, and this file would take " +
                      std::to_string(moreMB) + " MB more.");
}

// The 2,001st file is refused for the count alone (a few small units are far from the byte
// bound); a request for a file already open is not, however many are.
TEST_F(RequestBursts, TheFileAfterTheLastThatMayBeOpenIsRefusedButAnOpenOneIsNot) {
  OpenUnits(TKestruneBound::MaxFiles);
  ASSERT_EQ(Count("file.open"), TKestruneBound::MaxFiles);
  ASSERT_TRUE(Shown.Requests().empty());
  Burst({"1029 " + File("F0"), "1029 A", "1032 " + File("F1999") + " 2 1"});
  EXPECT_EQ(Messages(), (std::vector<String>{Utf8ToString(
                            "The file \"" + File("A") +
                            "\" was not opened: the files Kestrune's requests open stay open for "
                            "it until you change or close them, and at most 2000 may be open at "
                            "once.")}));
}

// An open sizes the file it opens, never a buffer already counted: their sizes were taken when
// they took their text. What the IDE reads for the new file itself is not counted here.
TEST_F(RequestBursts, AnOpenReadsNoTextOfTheFilesOpenedBefore) {
  OpenUnits(50);
  const Int64 before = ReaderCalls();
  ASSERT_GT(before, 0); // each was measured once, when it opened
  Burst({"1029 A"});
  ASSERT_EQ(Count("file.open"), 51u);
  EXPECT_EQ(ReaderCalls() - before, IDE.FindBuffer(Utf8ToString(File("A")))->ReadCalls);
}

// A file at the very edge is admitted (the host then fails to read a file that large, which
// tells nothing), one byte more is refused: each counted buffer, the new one too, takes its
// fixed cost beside its text.
TEST_F(RequestBursts, TheBoundCountsTheNewFilesOwnCostToTheByte) {
  Burst({"1029 A"});
  const Int64 edge = kMax - kUnitSize - 2 * kCost;
  Burst({"1029 " + Sparse("E", edge)});
  EXPECT_TRUE(Messages().empty());
  Burst({"1029 " + Sparse("X", edge + 1)});
  EXPECT_EQ(Messages(), (std::vector<String>{RefusedByBytes(File("X"), 1, 256)}));
}

// A counted buffer whose text the IDE replaced (its own reload, which leaves no change of the
// user's) is measured again at the next open; one the user changed no longer counts.
TEST_F(RequestBursts, ABufferChangedThroughItsNotifierIsMeasuredAgain) {
  Burst({"1029 A"});
  IPtr<testide::THostBuffer> a = IDE.FindBuffer(Utf8ToString(File("A")));
  const Int64 grown = Int64{1} << 20;
  // Past the edge only once A's new text counts.
  const Int64 size = kMax - grown - 2 * kCost + 1;
  a->SetText(std::string(grown, 'x'), "reload");
  a->MarkModified(false);
  Burst({"1029 " + Sparse("X", size)});
  EXPECT_EQ(Messages(), (std::vector<String>{RefusedByBytes(File("X"), 2, 255)}));
  a->SetText(std::string(grown, 'y'), "typing"); // the user's: A is theirs now
  Burst({"1029 X"});
  EXPECT_EQ(Messages().size(), 1u);
}

// A buffer the IDE no longer holds leaves the count at the next open, whether or not the IDE
// told its close: the file at the edge is admitted either way.
TEST_F(RequestBursts, AClosedBufferNoLongerCountsEvenWhenItsCloseWasNotTold) {
  for (const bool told : {true, false}) {
    Burst({"1029 A"});
    ASSERT_TRUE(IDE.Close(Utf8ToString(File("A")), told));
    Burst({"1029 " + Sparse(told ? "E" : "F", kMax - kCost)});
    EXPECT_TRUE(Shown.Requests().empty()) << (told ? "told" : "not told");
  }
}

} // namespace
} // namespace krx::test
