// Bursts of Kestrune's requests as the expert meets them: the real plug-in loaded into the test
// IDE host, each burst sent to its endpoint within this thread, so that every call of it is
// queued before the first runs. Navigation requests, builds, help and the merging of identical
// calls in the queue; what the requests did is read from the host's event log.
#include "PluginFixture.h"

#include "KR4expt/KestruneBound.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Shell/ShellApi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace krx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

} // namespace
} // namespace krx::test
