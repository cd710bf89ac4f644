// The requests Kestrune sends to the IDE (ids 1026 to 1034): the sender that formats them
// and the receiver that decodes a call and hands it to one of nine events.
#pragma once

#include "KR4expt/DotNetPS.h"

#include <array>
#include <functional>

namespace krx {

// Request ids, Kestrune to the IDE.
enum : Integer {
  idReloadFile = 1026,
  idShowHelp = 1027,
  idJumpToLocation = 1028,
  idOpenFile = 1029,
  idRequestProjectFiles = 1030,
  idBuildProject = 1031,
  idGotoLine = 1032,
  idRequestEditorFiles = 1033,
  idUpdateProjectFiles = 1034,
};

// A request's arguments on the wire: its sender's name, then how many texts and, after them,
// how many numbers it takes (with the numbers' names), and the name of its first text when
// that is a file name.
struct TRequestShape {
  Integer Id;
  const Char *Name;
  Integer Strings;
  Integer Integers;
  std::array<const Char *, 2> IntegerNames;
  const Char *FileArgument;
};
inline constexpr std::array<TRequestShape, 9> RequestShapes = {{
    {idReloadFile, u"ReloadFile", 1, 0, {}, u"FileName"},
    {idShowHelp, u"ShowHelp", 1, 0, {}, nullptr},
    {idJumpToLocation, u"JumpToLocation", 5, 0, {}, u"FileName"},
    {idOpenFile, u"OpenFile", 1, 0, {}, u"FileName"},
    {idRequestProjectFiles, u"RequestProjectFiles", 1, 0, {}, u"TransferFile"},
    {idBuildProject, u"BuildProject", 0, 1, {u"Mode"}, nullptr},
    {idGotoLine, u"GotoLine", 1, 2, {u"Line", u"Column"}, u"FileName"},
    {idRequestEditorFiles, u"RequestEditorFiles", 1, 0, {}, u"TransferFile"},
    {idUpdateProjectFiles, u"UpdateProjectFiles", 1, 0, {}, u"UpdateFile"},
}};
// The shape of a request id; null for an id outside the set.
const TRequestShape *FindRequestShape(Integer id);

// The sender of the request set. Descendants name the IDE they reach (RemoteName) and
// fill DisplayName and ShowHelp. Every request returns the message result (1 when the IDE
// took the call, 0 when the send failed or timed out).
class TCustomIDEProxy : public TDotNetProxy {
public:
  virtual Integer RequestEditorFiles(const String &transferFile);
  virtual Integer RequestProjectFiles(const String &transferFile);
  virtual String DisplayName() const = 0;
  virtual void ShowHelp(const String &keyword) = 0;

  Integer BuildProjectDefault();
  bool IsNullProxy() const { return false; }
  Integer OpenFile(const String &fileName);
  // Mode 0 to 3, sent as an integer.
  Integer BuildProject(Byte mode);
  Integer ReloadFile(const String &fileName);
  Integer SendShowHelp(const String &keyword);
  Integer GotoLine(const String &fileName, Integer line, Integer column);
  Integer JumpToLocation(const String &fileName, const String &kindName, const String &className,
                         const String &memberName, const String &paramText);
  Integer UpdateProjectFiles(const String &updateFile);
};

using TBuildProjectEvent = std::function<void(Integer mode)>;
using TFileEvent = std::function<void(const String &fileName)>;
using TGotoLineEvent = std::function<void(const String &fileName, Integer line, Integer column)>;
using TJumpToLocationEvent =
    std::function<void(const String &fileName, const String &kindName, const String &className,
                       const String &memberName, const String &paramText)>;

// The receiver of the request set: each call runs the event of its id, if set. An unknown
// id does nothing. A call with fewer arguments than its shape (EKRXException) or a number
// that is not one (EConvertError) is refused with a message naming the request and what was
// wrong; the stub window hands it to the application's handler and the call is dropped.
// Extra arguments are ignored. A request that arrives while an identical one waits runs once
// (TDotNetStub::MergeKey): at the earlier place for 1026 and 1034, at the later place for the
// others; requests that differ each run. While a navigation request (1028,
// 1029, 1032) runs, the stub tells what its burst still holds after it, so that its handler
// can leave out what a later request makes moot.
class TCustomIDEStub : public TDotNetStub {
public:
  // False: every call runs as it came, identical ones included (a listener that shows each).
  bool MergeIdenticalCalls = true;
  // A file argument that is not an absolute name (a relative one, or another system's such as
  // "C:\Work\A.pas") names no file of this system and is refused: the IDE would take it
  // against the folder it runs in. A program that only shows the calls takes every
  // name as sent.
  bool RefuseRelativeFileNames = true;
  // While a request's event runs, as the queue stood when it started: whether a request queued
  // after it places the cursor (1028, 1032; 1029 places none), and whether any navigation
  // request is queued after it.
  bool CursorPlacedLater() const { return FCursorPlacedLater; }
  bool NavigationFollows() const { return FNavigationFollows; }

  TBuildProjectEvent OnBuildProject;
  TFileEvent OnEditorFilesRequest;
  TFileEvent OnProjectFilesRequest;
  TFileEvent OnOpenFile;
  TFileEvent OnReloadFile;
  TFileEvent OnShowHelp;
  TGotoLineEvent OnGotoLine;
  TJumpToLocationEvent OnJumpToLocation;
  TFileEvent OnUpdateProjectFiles;
  // A navigation request (1028, 1029, 1032) refused for a file name that names no file of this
  // system: with the message and the name, in place of raising. Not set: raised as any refusal.
  std::function<void(const String &Message, const String &FileName)> OnNavigationRefused;

protected:
  TCustomIDEStub() = default;
  void Execute(Integer id, const String &args) override;
  // The argument text; for 1027, whose keyword is not used, the empty key, so that every 1027
  // is the same request. None (never merged) while MergeIdenticalCalls is off.
  std::optional<StringView> MergeKey(Integer id, StringView args) const override;
  // 1026 and 1034 read Kestrune's file when they run: the waiting one reads the newest bytes
  // anyway, and the requests queued after it must see its effect.
  bool KeepsEarlierPlace(Integer id) const override;

  friend class TDotNetStub;

private:
  bool FCursorPlacedLater = false;
  bool FNavigationFollows = false;
};

} // namespace krx
