#include "KR4expt/CustomIDEPS.h"
#include "KR4expt/DelphiIDEPS.h"
#include "KR4expt/DotNetKRPS.h"

#include "LinkTestSupport.h"
#include "support/KrxTest.h"

#include <gmock/gmock.h>

namespace krx {
namespace {

using DelphiIDEEndpoint = test::LinkTest;
using IDERequestSet = test::LinkTest;
using KestruneCommandSet = test::LinkTest;

using test::PumpSettled;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the IDE's endpoint handed to its events, one line per event.
class TEventLog {
public:
  explicit TEventLog(TCustomIDEStub &stub) {
    stub.OnReloadFile = [this](const String &f) { Add(u"Reload", {f}); };
    stub.OnShowHelp = [this](const String &k) { Add(u"Help", {k}); };
    stub.OnJumpToLocation = [this](const String &f, const String &k, const String &c,
                                   const String &m, const String &p) {
      Add(u"Jump", {f, k, c, m, p});
    };
    stub.OnOpenFile = [this](const String &f) { Add(u"Open", {f}); };
    stub.OnProjectFilesRequest = [this](const String &f) { Add(u"ProjectFiles", {f}); };
    stub.OnBuildProject = [this](Integer mode) { Add(u"Build", {IntToStr(mode)}); };
    stub.OnGotoLine = [this](const String &f, Integer line, Integer column) {
      Add(u"Goto", {f, IntToStr(line), IntToStr(column)});
    };
    stub.OnEditorFilesRequest = [this](const String &f) { Add(u"EditorFiles", {f}); };
    stub.OnUpdateProjectFiles = [this](const String &f) { Add(u"Update", {f}); };
  }

  std::vector<std::vector<String>> Events;

private:
  void Add(const String &name, std::vector<String> args) {
    args.insert(args.begin(), name);
    Events.push_back(std::move(args));
  }
};

class TTestIDEProxy : public TCustomIDEProxy {
public:
  explicit TTestIDEProxy(const String &name) { SetRemoteName(name); }
  String DisplayName() const override { return u"test"; }
  void ShowHelp(const String &keyword) override { SendShowHelp(keyword); }
};

class TNamedProxy : public TDotNetProxy {
public:
  explicit TNamedProxy(String name) { SetRemoteName(std::move(name)); }
};

TEST_F(DelphiIDEEndpoint, NamesFollowTheBDSNumberCappedAt19) {
  EXPECT_EQ(DelphiIDEEndpointName(0), u"_KR_BDS17_ENDPOINT");
  EXPECT_EQ(DelphiIDEEndpointName(1), u"_KR_BDS18_ENDPOINT");
  EXPECT_EQ(DelphiIDEEndpointName(2), u"_KR_BDS19_ENDPOINT");
  EXPECT_EQ(DelphiIDEEndpointName(5), u"_KR_BDS19_ENDPOINT");
}

TEST_F(DelphiIDEEndpoint, Delphi11ListensAsBDS19) {
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{5});
  EXPECT_EQ(stub->VersionIndex(), 5);
  EXPECT_EQ(FindWindowW(u"TPUtilWindow", u"_KR_BDS19_ENDPOINT"), stub->Handle());
  EXPECT_EQ(GetWindowCaption(stub->Handle()), u"_KR_BDS19_ENDPOINT");
}

TEST_F(IDERequestSet, EveryRequestReachesItsEventInWireOrder) {
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{1});
  TEventLog log(*stub);
  TTestIDEProxy ide(u"_KR_BDS18_ENDPOINT");
  ASSERT_TRUE(ide.Connected());
  const String file = u"/My Projects/\u00DCnit, \"one\".pas";
  EXPECT_EQ(ide.ReloadFile(file), 1);
  EXPECT_EQ(ide.SendShowHelp(u"TStringList.Add"), 1);
  EXPECT_EQ(ide.JumpToLocation(file, u"procedure", u"TForm1", u"Button1Click", u"Sender: TObject"),
            1);
  EXPECT_THAT(log.Events, IsEmpty()); // nothing runs before the message loop
  // Run before the second help request arrives, which would otherwise take this one's place.
  PumpSettled();
  EXPECT_EQ(ide.OpenFile(file), 1);
  EXPECT_EQ(ide.RequestProjectFiles(u"/tmp/t r.ini"), 1);
  EXPECT_EQ(ide.BuildProject(3), 1);
  EXPECT_EQ(ide.BuildProjectDefault(), 1);
  EXPECT_EQ(ide.GotoLine(file, 12, 5), 1);
  EXPECT_EQ(ide.RequestEditorFiles(u"/e.ini"), 1);
  EXPECT_EQ(ide.UpdateProjectFiles(u"/u.xml"), 1);
  ide.ShowHelp(u"k");
  PumpSettled();
  using V = std::vector<String>;
  EXPECT_THAT(
      log.Events,
      ElementsAre(V{u"Reload", file}, V{u"Help", u"TStringList.Add"},
                  V{u"Jump", file, u"procedure", u"TForm1", u"Button1Click", u"Sender: TObject"},
                  V{u"Open", file}, V{u"ProjectFiles", u"/tmp/t r.ini"}, V{u"Build", u"3"},
                  V{u"Build", u"2"}, V{u"Goto", file, u"12", u"5"}, V{u"EditorFiles", u"/e.ini"},
                  V{u"Update", u"/u.xml"}, V{u"Help", u"k"}));
}

// A request that arrives while an identical one waits takes its place at the end of the queue:
// one run, at the later place. Requests that differ each run, navigation requests included.
TEST_F(IDERequestSet, AnIdenticalRequestTakesThePlaceOfTheOneWaiting) {
  using V = std::vector<String>;
  using TCall = std::pair<Integer, std::vector<String>>;
  struct TCase {
    std::vector<TCall> Calls;
    std::vector<V> Events;
  } const cases[] = {
      // A build asked after a reload builds the reloaded text.
      {{{1031, {u"2"}}, {1026, {u"/r.pas"}}, {1031, {u"2"}}},
       {V{u"Reload", u"/r.pas"}, V{u"Build", u"2"}}},
      {{{1031, {u"1"}}, {1031, {u"3"}}, {1031, {u"1"}}}, {V{u"Build", u"3"}, V{u"Build", u"1"}}},
      // The keyword is not used: two helps are one request.
      {{{1027, {u"a"}}, {1034, {u"/u.xml"}}, {1027, {u"b"}}},
       {V{u"Update", u"/u.xml"}, V{u"Help", u"b"}}},
      {{{1034, {u"/u.xml"}},
        {1034, {u"/v.xml"}},
        {1026, {u"/a.pas"}},
        {1026, {u"/b.pas"}},
        {1033, {u"/e.ini"}},
        {1033, {u"/f.ini"}},
        {1030, {u"/e.ini"}}},
       {V{u"Update", u"/u.xml"}, V{u"Update", u"/v.xml"}, V{u"Reload", u"/a.pas"},
        V{u"Reload", u"/b.pas"}, V{u"EditorFiles", u"/e.ini"}, V{u"EditorFiles", u"/f.ini"},
        V{u"ProjectFiles", u"/e.ini"}}},
      {{{1029, {u"/a.pas"}},
        {1029, {u"/b.pas"}},
        {1032, {u"/c.pas", u"3", u"1"}},
        {1032, {u"/c.pas", u"3", u"2"}},
        {1028, {u"/a.pas", u"class", u"T", u"", u""}}},
       {V{u"Open", u"/a.pas"}, V{u"Open", u"/b.pas"}, V{u"Goto", u"/c.pas", u"3", u"1"},
        V{u"Goto", u"/c.pas", u"3", u"2"}, V{u"Jump", u"/a.pas", u"class", u"T", u"", u""}}},
  };
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{5});
  TNamedProxy raw(u"_KR_BDS19_ENDPOINT");
  for (const TCase &c : cases) {
    TEventLog log(*stub);
    for (const auto &[id, args] : c.Calls) {
      TStringList list;
      for (const String &a : args)
        list.Add(a);
      ASSERT_EQ(raw.Send(id, raw.ArgsToText(list)), 1);
    }
    PumpSettled();
    EXPECT_EQ(log.Events, c.Events) << c.Calls.size() << " calls from " << c.Calls[0].first;
  }
}

// While a navigation request runs, the stub tells what the requests queued after it still do:
// place the cursor (1028, 1032), or navigate at all (1029 too).
TEST_F(IDERequestSet, ANavigationRequestSeesWhatItsBurstHoldsAfterIt) {
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{5});
  std::vector<std::pair<bool, bool>> seen; // placed later, navigation follows
  const auto note = [&] {
    seen.emplace_back(stub->CursorPlacedLater(), stub->NavigationFollows());
  };
  stub->OnJumpToLocation = [&](auto &&...) { note(); };
  stub->OnOpenFile = [&](const String &) { note(); };
  stub->OnGotoLine = [&](const String &, Integer, Integer) { note(); };
  TNamedProxy raw(u"_KR_BDS19_ENDPOINT");
  raw.Call(1028, {u"/a.pas", u"class", u"T", u"", u""});
  raw.Call(1029, {u"/b.pas"});
  raw.Call(1026, {u"/r.pas"});
  raw.Call(1032, {u"/c.pas", 3, 1});
  raw.Call(1029, {u"/d.pas"});
  PumpSettled();
  raw.Call(1032, {u"/e.pas", 3, 1});
  PumpSettled();
  using P = std::pair<bool, bool>;
  EXPECT_EQ(seen, (std::vector<P>{P{true, true}, P{true, true}, P{false, true}, P{false, false},
                                  P{false, false}}));
}

// An identical request is taken also when the queue is full, as it takes the place of the one
// that waits; nothing else is.
TEST_F(IDERequestSet, AnIdenticalRequestFindsRoomInAFullQueue) {
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{5});
  TNamedProxy raw(u"_KR_BDS19_ENDPOINT");
  for (int i = 0; stub->QueueCount() < DotNetStubMaxCalls; ++i)
    ASSERT_EQ(raw.Call(1026, {u"/f" + IntToStr(i)}), 1);
  EXPECT_EQ(raw.Call(1026, {u"/new"}), 0);
  EXPECT_EQ(raw.Call(1026, {u"/f0"}), 1);
  EXPECT_EQ(stub->QueueCount(), DotNetStubMaxCalls);
}

TEST_F(IDERequestSet, UnknownIdsAndUnsetEventsDoNothing) {
  test::TExceptionCapture capture;
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{5});
  TNamedProxy raw(u"_KR_BDS19_ENDPOINT");
  EXPECT_EQ(raw.Call(1025, {u"x"}), 1);
  EXPECT_EQ(raw.Call(1035, {}), 1);
  // No event is bound: even a call without its arguments is a no-op.
  EXPECT_EQ(raw.Call(1032, {}), 1);
  PumpSettled();
  EXPECT_THAT(capture.Messages, IsEmpty());
  TEventLog log(*stub);
  raw.Call(1025, {u"x"});
  raw.Call(1029, {u"/a", u"extra", u"ignored"});
  PumpSettled();
  EXPECT_THAT(log.Events, ElementsAre(std::vector<String>{u"Open", u"/a"}));
}

TEST_F(IDERequestSet, MalformedCallsGoToTheHandlerAndTheStubStaysUsable) {
  test::TExceptionCapture capture;
  auto stub = TDotNetStub::Create<TDelphiIDEStub>(Byte{5});
  TEventLog log(*stub);
  TNamedProxy raw(u"_KR_BDS19_ENDPOINT");
  // Pumped after each, so that no navigation request supersedes another.
  for (auto call :
       {std::pair<Integer, std::vector<String>>{1032, {u"/file.pas", u"12"}}, // no column
        {1032, {u"/file.pas", u"x", u"5"}},                                   // line not a number
        {1031, {u""}},                                                        // mode empty
        {1028, {u"f", u"k", u"c"}},                                           // five needed
        {1032, {u"/file.pas", u"12", u"5"}}}) {
    TStringList args;
    for (const String &a : call.second)
      args.Add(a);
    raw.Send(call.first, raw.ArgsToText(args));
    PumpSettled();
  }
  EXPECT_THAT(log.Events, ElementsAre(std::vector<String>{u"Goto", u"/file.pas", u"12", u"5"}));
  EXPECT_THAT(capture.ClassNames,
              ElementsAre(u"EKRXException", u"EConvertError", u"EConvertError", u"EKRXException"));
  const String refused = u"Kestrune's request %d (%s) is refused: ";
  EXPECT_THAT(
      capture.Messages,
      ElementsAre(Format(refused, {1032, u"GotoLine"}) + u"it takes 3 argument(s), and 2 came",
                  Format(refused, {1032, u"GotoLine"}) + u"its Line \"x\" is not a number",
                  Format(refused, {1031, u"BuildProject"}) + u"its Mode \"\" is not a number",
                  Format(refused, {1028, u"JumpToLocation"}) +
                      u"it takes 5 argument(s), and 3 came"));
}

// ---- Kestrune command set -----------------------------------------------------------------

TEST_F(KestruneCommandSet, EveryCommandPutsItsIdAndArgumentsOnTheWire) {
  test::TRawEndpoint kestrune(u"_KR_PS_END_POINT");
  const TDotNetKRProxy kr(1);
  ASSERT_TRUE(kr.Connected());
  const String f = u"C:\\a b\\x.pas";
  EXPECT_EQ(kr.AddFile(f), 1);
  kr.ConvertFile(f);
  kr.JumpToModel(f, 42);
  kr.RefreshFile(u"plain.pas");
  kr.AddFiles(u"KRPrjBatch.imp");
  kr.FileChanged(f);
  kr.OpenModel(f, u"p,q.dproj");
  kr.VisualizeModule(f);
  kr.CreateSequenceDiagram(u"Auto-Sequence-Diagram.txt");
  kr.SynchronizeModel();
  kr.InvokeModelSearch(u"");
  const String q = u"\"C:\\a b\\x.pas\"";
  EXPECT_THAT(kestrune.Texts,
              ElementsAre(u"@01025:" + q, u"@01026:" + q, u"@01027:" + q + u",42",
                          u"@01028:plain.pas", u"@01029:KRPrjBatch.imp", u"@01030:" + q,
                          u"@01031:" + q + u",\"p,q.dproj\"", u"@01032:" + q,
                          u"@01033:Auto-Sequence-Diagram.txt", u"@01034:", u"@01035:\"\""));
}

TEST_F(KestruneCommandSet, TheNullProxyIsNeverConnected) {
  test::TRawEndpoint kestrune(u"_KR_PS_END_POINT");
  test::TRawEndpoint nullNamed(u".Proxy::Null.");
  TDotNetKRProxy proxy(0);
  EXPECT_EQ(proxy.RemoteName(), u".Proxy::Null.");
  EXPECT_FALSE(proxy.Connected());
  proxy.SetMode(1);
  EXPECT_EQ(proxy.RemoteName(), u"_KR_PS_END_POINT");
  EXPECT_TRUE(proxy.Connected());
  EXPECT_THROW(proxy.SetMode(2), EAssertionFailed);
}

TEST_F(KestruneCommandSet, SendingWithoutKestruneRaises) {
  const TDotNetKRProxy kr(1);
  EXPECT_FALSE(kr.Connected());
  try {
    kr.RefreshFile(u"x.pas");
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), u"Cannot find remote: _KR_PS_END_POINT");
  }
}

} // namespace
} // namespace krx
