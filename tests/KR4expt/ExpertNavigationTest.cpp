// Kestrune's navigation requests in the real IDE host: go to a line (1032), open a file (1029),
// jump to a declaration (1028), what the view then shows, how the IDE comes to the front, and a
// burst of them sent from this process as fast as the IDE takes them.
#include "ExpertFixture.h"

#include "Platform/Registry/Registry.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace krx::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What one request showed: a text of its cursor event, and the view's top line.
struct TView {
  std::string Label, Cursor;
  int Top;
};

// The host showed the views in order: one cursor and one top event each, holding what the view
// holds.
void ExpectViews(const std::vector<std::string> &events, const std::vector<TView> &views) {
  const auto cursors = Named(events, "view.cursor");
  const auto tops = Named(events, "view.top");
  ASSERT_EQ(cursors.size(), views.size()) << Joined(events);
  ASSERT_EQ(tops.size(), views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_THAT(cursors[i], HasSubstr(views[i].Cursor)) << views[i].Label;
    EXPECT_THAT(tops[i], HasSubstr("\"line\":" + std::to_string(views[i].Top) + ","))
        << views[i].Label;
  }
}

// Line numbers from Kestrune at the ends of the integer range keep the cursor and the top
// line in range.
TEST_F(ExpertRequests, ALineAtTheEndsOfTheIntegerRangeIsShownWithoutOverflow) {
  const auto events = RunIDE("request 1032 " + Quoted(Unit) + " -2147483648 -2147483648\n" +
                             "request 1032 " + Quoted(Unit) + " 2147483647 7\n");
  ExpectViews(events, {{"the least line", "\"line\":1,\"col\":1", 1},
                       {"the greatest line", "\"line\":2147483647,\"col\":7", 2147483646}});
}

// A FIFO where Kestrune names a file is not opened, and no request waits for a writer.
TEST_F(ExpertRequests, AFifoNamedAsAFileIsNotOpenedAndNothingWaits) {
  const std::string fifo = (Dir / "pipe.pas").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto events = RunIDE("request 1029 " + Quoted(fifo) + "\nrequest 1032 " + Quoted(fifo) +
                             " 1 1\nrequest 1028 " + Quoted(fifo) + " class TShape \"\" \"\"\n");
  EXPECT_THAT(Named(events, "file.open"), IsEmpty()) << Joined(events);
  EXPECT_THAT(Named(events, "view.cursor"), IsEmpty());
}

TEST_F(ExpertRequests, TheJumpLandsOnTheDeclarationInTheEditorsText) {
  // Kind, class, member, parameters; the cursor line and the top line that follow.
  struct TCase {
    std::string Args;
    int Line, Top;
  };
  const TCase cases[] = {
      // The implementation's header at the top, the cursor in its body.
      {"procedure TShape Draw \"X, Y: Integer\"", 29, 27},
      {"procedure TShape Draw \"Canvas: TObject\"", 25, 23},
      {"constructor tshape create \"\"", 20, 18},
      {"class TShape \"\" \"\"", 6, 6},
      {"field TShape FName \"\"", 8, 8},
      {"class TNoSuchClass \"\" \"\"", 1, 1},
  };
  // The jump reads the editor's text, not the file: the file on disk has moved on by three
  // lines since the unit was opened.
  test::WriteFileBytes(Dir / "moved.pas", "{ one }\n{ two }\n{ three }\n" + kUnit);
  std::string script = "open " + Quoted(Unit) + "\ncopy " + Quoted((Dir / "moved.pas").string()) +
                       " " + Quoted(Unit) + "\n";
  for (const TCase &c : cases)
    script += "request 1028 " + Quoted(Unit) + " " + c.Args + "\n";
  // An unusable request only brings the IDE to the front.
  script += "request 1028 " + Quoted(Unit) + " module TShape \"\" \"\"\n";
  std::vector<TView> views;
  for (const TCase &c : cases)
    views.push_back({c.Args, "\"line\":" + std::to_string(c.Line) + ",\"col\":1", c.Top});
  ExpectViews(RunIDE(script), views);
}

// The target of a jump far below its routine's header keeps a line below it in the view (the
// host's views are 40 lines high): the view's last line is the one after the target, and as
// much of the header shows as that allows. A go-to-line puts the line before the target on top.
TEST_F(ExpertRequests, TheTargetLineKeepsALineBelowItInTheView) {
  std::string unit = "unit Long;\ninterface\ntype\n  TShape = class\n    procedure Draw;\n"
                     "  end;\nimplementation\nprocedure TShape.Draw;\nvar\n"; // header: line 8
  for (int i = 0; i < 60; ++i)
    unit += "  V" + std::to_string(i) + ": Integer;\n";
  unit += "begin\n  V0 := 1;\nend;\nend.\n"; // the body's first line: 71
  test::WriteFileBytes(Unit, unit);
  const std::pair<std::string, int> cases[] = {
      {"1028 " + Quoted(Unit) + " procedure TShape Draw \"\"", 71 + 2 - 40},
      {"1032 " + Quoted(Unit) + " 71 1", 70}};
  std::string script;
  for (const auto &[request, top] : cases)
    script += "request " + request + "\n";
  std::vector<TView> views;
  for (const auto &[request, top] : cases)
    views.push_back({request, "\"line\":71,", top});
  ExpectViews(RunIDE(script), views);
}

// The value of a field of an event line, as it stands (a string without its quotes).
std::string Raw(const std::string &line, const std::string &name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos)
    return {};
  std::size_t from = at + key.size(), to = line.find_first_of(",}", from);
  if (line[from] == '"')
    to = line.find('"', ++from);
  return line.substr(from, to - from);
}

// The foreground calls (and editor focus events) a run made, one word each.
std::vector<std::string> ForegroundTrace(const std::vector<std::string> &events) {
  std::vector<std::string> trace;
  for (const std::string &e : events) {
    if (e.rfind("{\"event\":\"editor.focus\"", 0) == 0) {
      trace.push_back("focus");
    } else if (e.rfind("{\"event\":\"foreground\"", 0) == 0) {
      std::string word = Raw(e, "call");
      if (const std::string w = Raw(e, "window"); !w.empty())
        word += ":" + w;
      if (const std::string v = Raw(e, "value"); !v.empty())
        word += "=" + v;
      trace.push_back(word);
    }
  }
  return trace;
}

TEST_F(ExpertRequests, TheIDEComesToTheFrontByTheConfiguredMethod) {
  struct TCase {
    const char *Name;
    std::string Mode;
    bool Delayed, Focus;
    std::string Simulation; // foreground words before the request
    std::string Request;
    std::vector<std::string> Trace;
  };
  const std::vector<TCase> cases = {
      {"simulated click",
       "0",
       false,
       false,
       "reset",
       "1031 0",
       {"IsIconic:ide", "mouse_event", "mouse_event", "SetForegroundWindow:ide"}},
      {"plain, minimised, editor focused",
       "1",
       false,
       true,
       "reset iconic elsewhere",
       "1031 0",
       {"IsIconic:ide", "ShowWindow:ide", "IsIconic:ide", "GetForegroundWindow",
        "SetForegroundWindow:ide", "focus"}},
      {"attach thread",
       "2",
       false,
       false,
       "reset elsewhere",
       "1031 0",
       {"IsIconic:ide", "IsIconic:ide", "GetForegroundWindow", "GetForegroundWindow",
        "AttachThreadInput", "BringWindowToTop:ide", "SetForegroundWindow:ide", "AttachThreadInput",
        "GetForegroundWindow", "GetForegroundWindow"}},
      {"attach thread under the foreground lock",
       "2",
       false,
       false,
       "reset locked elsewhere",
       "1031 0",
       {"IsIconic:ide", "IsIconic:ide", "GetForegroundWindow", "GetForegroundWindow",
        "AttachThreadInput", "BringWindowToTop:ide", "SetForegroundWindow:ide", "AttachThreadInput",
        "GetForegroundWindow", "SystemParametersInfoW=0", "SystemParametersInfoW=0",
        "BringWindowToTop:ide", "SetForegroundWindow:ide", "SystemParametersInfoW=200000",
        "GetForegroundWindow"}},
      {"once more 10 ms later",
       "1",
       true,
       true,
       "reset elsewhere",
       "1029 " + Quoted(Unit),
       {"IsIconic:ide", "IsIconic:ide", "GetForegroundWindow", "SetForegroundWindow:ide", "focus",
        "focus", "IsIconic:ide", "IsIconic:ide", "GetForegroundWindow", "focus"}},
      {"without focusing the editor",
       "1",
       true,
       false,
       "reset elsewhere",
       "1027 x",
       {"IsIconic:ide", "IsIconic:ide", "GetForegroundWindow", "SetForegroundWindow:ide"}},
  };
  for (const TCase &c : cases) {
    WriteSettings([&](TRegistry &r) {
      r.WriteString(u"ForeGndMode", Utf8ToString(c.Mode));
      r.WriteBool(u"ForeGndDelayed", c.Delayed);
      r.WriteBool(u"ForeGndFocusEditor", c.Focus);
    });
    const auto events = RunIDE(
        "project " + Dir.Path().string() + "/P.dproj Delphi.Personality Application\nopen " +
        Quoted(Unit) + "\nforeground " + c.Simulation + "\nrequest " + c.Request + "\npump 300\n");
    EXPECT_EQ(ForegroundTrace(events), c.Trace) << c.Name << "\n" << Joined(events);
  }
}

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

} // namespace
} // namespace krx::test
