// The data module's answers to Kestrune's requests (ids 1026 to 1034) and the foreground
// switching they use. The endpoint's queue hands each request to one handler, one at a time,
// on the IDE's main thread; an exception that leaves a handler goes to the application's
// exception handler through the endpoint window.
//
// Files that Kestrune names arrive from another process: a file that does not exist or is not
// open makes a request do nothing (or only bring the IDE to the front), and answers that
// Kestrune waits for (the transfer files) are marked ready also after a failure.
#include "KR4expt/KR4ExptDM.h"

#include "Common/BDSHelp.h"
#include "Common/KRX.DelphiVersions.h"
#include "Engine/ModuleExplorers.h"
#include "KR4expt/JumpLocationParsers.h"
#include "KR4expt/TransferFiles.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Rtl/ScopeExit.h"
#include "Platform/Shell/Dialogs.h"
#include "ToolsApi/OTAUtils.h"
#include "World/ClassEx.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace krx {

namespace {

const Char *const SNotReloaded =
    u"The file \"%s\" was not reloaded: %s. The editor keeps its text, and the file is left as "
    u"it is.";
const Char *const SMovedAside =
    u"The file \"%s\" was reloaded, but other programs wrote it while Kestrune's bytes were put "
    u"back: what stands under its name is left as it is, and the file written last is now "
    u"\"%s\".";
const Char *const SNamesRefused = u"Not added to the project \"%s\" %s: %s";
const Char *const SNamesUnlisted = u"Not listed as modified in \"%s\" %s: %s";
const Char *const SProjectNamesUnlisted = u"Not listed among the project's files in \"%s\" %s: %s";
// Why a name is left out of a project or an answer: every answer listing it would fail.
const Char *const SUncarriedNames = u"(no ini file carries a file name that holds a line break "
                                    u"or begins or ends with a blank or control character)";
// Why a read failed, as the end of a sentence.
String ReadFailure(const TReadResult &read) {
  const String reason = read.Reason();
  return StartsStr(u"is ", reason) ? u"it " + reason : reason;
}

// Whether a file holds an editor's text as a save writes it: the editor's UTF-8 bytes as they
// stand, or its text in the encoding the file's byte-order mark (or its absence) announces.
// A file that holds anything else was written by someone else since the save.
bool HoldsEditorText(const std::string &bytes, IOTASourceEditor *editor) {
  std::string utf8;
  TToolsAPIUtils::ReadEditorChunks(editor, 0, utf8, -1);
  if (bytes == utf8)
    return true;
  String text;
  TTextEncoding encoding;
  return DecodeTextBytes(reinterpret_cast<const Byte *>(bytes.data()), bytes.size(), text,
                         encoding) &&
         text == Utf8ToString(utf8);
}

// Locates a declared element in the buffer's current text; false when the buffer has no view or
// the file no known language (no parser finds the element) or the parser finds none.
bool LocateElement(IOTAEditBuffer *Buffer, const String &FileName, const String &KindName,
                   const String &ClassName, const String &MemberName, const String &ParamText,
                   Integer &Line, Integer &BodyLine) {
  const TSourceLanguageKind language = ModuleExplorerRegistry().LanguageOfFile(FileName);
  if (Buffer->EditViewCount() < 1 || language == lanUndefined)
    return false;
  String source;
  TToolsAPIUtils::ReadEditorSource(Buffer, source);
  TJumpLocationParser parser(source, KindName, ClassName, MemberName, ParamText, language);
  return parser.Locate(Line, BodyLine);
}

// Compile modes of request 1031 by mode: 3 makes, as 0 does.
constexpr TOTACompileMode kCompileModes[] = {cmOTAMake, cmOTABuild, cmOTACheck, cmOTAMake};

} // namespace

void TKR4ExptDataModule::BindRequests() {
  Stub->OnBuildProject = [this](Integer mode) { BuildProjectRequest(mode); };
  Stub->OnEditorFilesRequest = [this](const String &f) { EditorFilesRequest(f); };
  Stub->OnProjectFilesRequest = [this](const String &f) { ProjectFilesRequest(f); };
  Stub->OnOpenFile = [this](const String &f) { OpenFileRequest(f); };
  Stub->OnReloadFile = [this](const String &f) { RefreshFileRequest(f); };
  Stub->OnShowHelp = [this](const String &k) { ShowHelpRequest(k); };
  Stub->OnGotoLine = [this](const String &f, Integer line, Integer col) {
    GotoLineRequest(f, line, col);
  };
  Stub->OnJumpToLocation = [this](const String &f, const String &kind, const String &cls,
                                  const String &member, const String &params) {
    JumpToLocationRequest(f, kind, cls, member, params);
  };
  Stub->OnUpdateProjectFiles = [this](const String &f) { UpdateProjectFileRequest(f); };
  // A navigation request refused for its name is told with its burst's refusals.
  Stub->OnNavigationRefused = [this](const String &message, const String &f) {
    RunNavigationRequest([&] { FBurst.Refusals.AddRefusal(message, f); });
  };
  ForeGndTimer->OnTimer = [this](TObject *sender) { ForeGndTimerTimer(sender); };
}

// ---- Foreground switching -------------------------------------------------------------------

void TKR4ExptDataModule::BringIDEToFront(bool FocusEditor) {
  ++FFrontSwitches;
  HWND window = nullptr;
  if (Application && Application->MainFormOnTaskBar() && Application->MainForm())
    window = Application->MainForm()->Handle();
  else
    window = ServiceCast<IOTAIDEServices>(BorlandIDEServices)->GetParentHandle();
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  switch (ForeGndMode) {
  case TForeGndMode::SimulateClick:
    ForceForegroundByClick(window);
    break;
  case TForeGndMode::Plain:
    BringWindowToFront(window);
    break;
  case TForeGndMode::AttachThread:
    ForceForegroundAttached(window);
    break;
  }
  if (!FocusEditor || !ForeGndFocusEditor)
    return;
  IPtr<IOTAEditView> view;
  TToolsAPIUtils::GetTopEditWindow(view);
  if (!view || !view->GetEditWindow() || !view->GetEditWindow()->Form())
    return; // no editor to focus
  if (TWinControl *editor = TToolsAPIUtils::EditControlOfWindow(view.get());
      editor && editor->CanFocus()) {
    try {
      editor->SetFocus();
    } catch (const Exception &) {
      // A control that refuses the focus leaves it where it is.
    }
  }
}

void TKR4ExptDataModule::DelayedForeground(bool FocusEditor) {
  if (!ForeGndDelayed)
    return;
  ForeGndTimer->SetTag(FocusEditor ? 1 : 0);
  ForeGndTimer->SetEnabled(true);
}

void TKR4ExptDataModule::ForeGndTimerTimer(TObject *) { BringIDEToFront(ForeGndTimer->Tag() != 0); }

void TKR4ExptDataModule::ForceForegroundByClick(HWND Window) {
  // A synthetic click on a window of this process gives the process the right to take the
  // foreground.
  std::unique_ptr<TForm> clickForm(TCustomForm::CreateNew<TForm>(nullptr));
  clickForm->SetBorderStyle(bsNone);
  clickForm->SetBounds(0, 0, 1, 1);
  clickForm->Show();
  mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, 0, 0, 0, 0);
  SetForegroundWindow(Window);
}

bool TKR4ExptDataModule::ForceForegroundAttached(HWND Window) {
  if (IsIconic(Window))
    ShowWindow(Window, SW_RESTORE);
  if (GetForegroundWindow() == Window)
    return true;
  const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD windowThread = GetWindowThreadProcessId(Window, nullptr);
  bool done = false;
  if (AttachThreadInput(windowThread, foregroundThread, TRUE)) {
    BringWindowToTop(Window);
    SetForegroundWindow(Window);
    AttachThreadInput(windowThread, foregroundThread, FALSE);
    done = GetForegroundWindow() == Window;
  }
  if (!done) {
    // Without the lock time-out the foreground may be taken directly.
    DWORD timeout = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE);
    BringWindowToTop(Window);
    SetForegroundWindow(Window);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(timeout)),
                          SPIF_SENDCHANGE);
  }
  return GetForegroundWindow() == Window;
}

// ---- Opening and showing files ----------------------------------------------------------------

void TKR4ExptDataModule::RunNavigationRequest(const std::function<void()> &Request) {
  FBurst.Start(*Stub);
  if (!FBurst.IsLast()) {
    Request();
    return;
  }
  // The last request of a burst carries out what the earlier ones left to it, also when it
  // does nothing or raises, before the refusals are told.
  const std::uint64_t switches = FFrontSwitches;
  std::exception_ptr failure;
  try {
    CarryOutPendingPlacement();
    Request();
  } catch (...) {
    failure = std::current_exception();
  }
  if (const std::optional<TPendingFront> front = FBurst.TakeFront();
      front && FFrontSwitches == switches) {
    BringIDEToFront(front->FocusEditor);
    if (front->DelayedFocusEditor)
      DelayedForeground(*front->DelayedFocusEditor);
  }
  FBurst.ClearPlacement();
  if (FBurst.Refusals.HasRefusals()) {
    EKRXException refusals(FBurst.Refusals.TakeRefusalsMessage());
    if (!failure)
      throw refusals;
    try {
      throw refusals;
    } catch (const Exception &) {
      Application->HandleException(Stub.get());
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TKR4ExptDataModule::NavigationFront(bool FocusEditor) {
  if (FBurst.IsLast())
    BringIDEToFront(FocusEditor);
  else
    FBurst.DeferFront(FocusEditor);
}

void TKR4ExptDataModule::NavigationDelayedFront(bool FocusEditor) {
  if (FBurst.IsLast())
    DelayedForeground(FocusEditor);
  else
    FBurst.DeferDelayedFront(FocusEditor);
}

void TKR4ExptDataModule::CarryOutPendingPlacement() {
  const std::optional<TPendingPlacement> pending = FBurst.TakePlacement();
  if (!pending || pending->Buffer->EditViewCount() < 1)
    return;
  if (!pending->Jump) {
    PlaceCursor(pending->Buffer.get(), pending->TopMin, pending->Line, pending->Column);
    return;
  }
  const TPendingPlacement::TJump &jump = *pending->Jump;
  Integer line = 0, bodyLine = 0;
  if (LocateElement(pending->Buffer.get(), jump.FileName, jump.KindName, jump.ClassName,
                    jump.MemberName, jump.ParamText, line, bodyLine))
    PlaceCursor(pending->Buffer.get(), EditorLine(TModelLine::FromValue(line)),
                EditorLine(TModelLine::FromValue(bodyLine)), 1);
}

bool TKR4ExptDataModule::AdmitNavigationFile(const String &FileName, Int64 &Size,
                                             TOpenEditBuffers &Open) {
  try {
    Size = KestruneBound.AdmitOpen(FileName, Open);
    return true;
  } catch (const EKRXException &e) {
    FBurst.Refusals.AddRefusal(e.Message(), FileName);
    return false;
  }
}

void TKR4ExptDataModule::OpenFileRequest(const String &FileName) {
  RunNavigationRequest([&] {
    Int64 size = -1;
    TOpenEditBuffers open;
    if (!FileExists(FileName) || !AdmitNavigationFile(FileName, size, open))
      return;
    NavigationFront(true);
    IPtr<IOTAEditBuffer> buffer;
    TToolsAPIUtils::OpenFile(FileName, buffer, open);
    KestruneBound.Count(buffer.get(), size);
    NavigationDelayedFront(true);
  });
}

void TKR4ExptDataModule::GotoLineRequest(const String &FileName, Integer Line, Integer Column) {
  // The line before the target goes to the top. Kestrune's line may be any integer: the
  // lowest one has no line before it, and every line below 1 shows line 1 anyway.
  RunNavigationRequest([&] { ShowFileAtPosition(FileName, std::max(Line, 1) - 1, Line, Column); });
}

void TKR4ExptDataModule::ShowFileAtPosition(const String &FileName, Integer TopMin, Integer Line,
                                            Integer Column) {
  Int64 size = -1;
  TOpenEditBuffers open;
  if (!AdmitNavigationFile(FileName, size, open))
    return;
  IPtr<IOTAActionServices> actions;
  TToolsAPIUtils::GetActionServices(actions);
  if (!actions->OpenFile(FileName))
    return;
  NavigationFront(false);
  IPtr<IOTAEditBuffer> buffer;
  TToolsAPIUtils::FindOpenModule(FileName, buffer);
  KestruneBound.Count(buffer.get(), size);
  if (!buffer || buffer->EditViewCount() < 1)
    return;
  // A later request of the burst moves the cursor again, or carries this placement out when
  // it does not.
  if (FBurst.CursorPlacedLater()) {
    FBurst.DeferPlacement({buffer, TopMin, Line, Column, {}});
    return;
  }
  FBurst.ClearPlacement();
  PlaceCursor(buffer.get(), TopMin, Line, Column);
  NavigationDelayedFront(true);
}

void TKR4ExptDataModule::PlaceCursor(IOTAEditBuffer *Buffer, Integer TopMin, Integer Line,
                                     Integer Column) {
  Buffer->Show();
  IPtr<IOTAEditView> view = Buffer->EditViews(0);
  Line = std::max(Line, 1);
  view->SetCursorPos({std::max(Column, 1), Line});
  // The target stays above the view's last line; a line near the largest integer must not
  // overflow on the way.
  const Int64 lowest = std::min<Int64>(Int64{Line} - view->ViewHeight() + 2, INT_MAX);
  const Integer top = std::max(static_cast<Integer>(lowest), std::max(TopMin, 1));
  view->SetTopPos({1, top});
  TToolsAPIUtils::FocusEditControl(view.get());
  view->Paint();
}

// ---- Jumping to a declared element --------------------------------------------------------------

void TKR4ExptDataModule::JumpToLocationRequest(const String &FileName, const String &KindName,
                                               const String &ClassName, const String &MemberName,
                                               const String &ParamText) {
  RunNavigationRequest([&] {
    Int64 size = -1;
    TOpenEditBuffers open;
    if (!AdmitNavigationFile(FileName, size, open))
      return;
    IPtr<IOTAEditBuffer> buffer;
    TToolsAPIUtils::OpenFile(FileName, buffer, open);
    if (!buffer)
      return;
    KestruneBound.Count(buffer.get(), size);
    // The element is looked for when the placement is carried out: a later request of the
    // burst moves the cursor again, or carries it out, in the text the buffer holds then.
    if (FBurst.CursorPlacedLater()) {
      NavigationFront(false);
      FBurst.DeferPlacement(
          {buffer, 0, 0, 0,
           TPendingPlacement::TJump{FileName, KindName, ClassName, MemberName, ParamText}});
      return;
    }
    Integer line = 0, bodyLine = 0;
    if (LocateElement(buffer.get(), FileName, KindName, ClassName, MemberName, ParamText, line,
                      bodyLine))
      ShowFileAtPosition(FileName, EditorLine(TModelLine::FromValue(line)),
                         EditorLine(TModelLine::FromValue(bodyLine)), 1);
    else
      NavigationFront(false);
  });
}

// ---- Help and builds ----------------------------------------------------------------------------

void TKR4ExptDataModule::ShowHelpRequest(const String &) {
  // Help is still coming up over the IDE, and nothing brought the IDE over it since: asking
  // again changes nothing. Unsigned difference: right across the wrap of the tick count.
  if (FHelpStarted && GetTickCount() - FHelpStarted->Tick < HelpRepeatMs &&
      FFrontSwitches == FHelpStarted->FrontSwitches)
    return;
  BringIDEToFront(false);
  FHelpStarted.reset();
  if (ShowBDSHelp(ThisIDEVersion()))
    FHelpStarted = THelpStart{GetTickCount(), FFrontSwitches};
}

void TKR4ExptDataModule::BuildProjectRequest(Integer Mode) {
  // A mode without a compile mode is a request this IDE cannot carry out.
  if (Mode < 0 || Mode > 3)
    return;
  IPtr<IOTAProject> project;
  TToolsAPIUtils::GetActiveProject(project);
  if (!project)
    return;
  BringIDEToFront(true);
  if (IPtr<IOTAProjectBuilder> builder = project->ProjectBuilder())
    builder->BuildProject(kCompileModes[Mode], true);
}

// ---- Reloading a file Kestrune rewrote ----------------------------------------------------------

namespace {

// Whether a read opened the file, so that its stamp is the descriptor's (also when the file
// was refused for its size, or a read failed).
bool Opened(const TReadResult &read) { return read.Ok() || read.Error == EFBIG || read.ReadFailed; }

// The size of the text the editor holds for a file's bytes: its UTF-8, decoded as the
// byte-order mark (or its absence) announces.
Int64 EditorTextSizeOf(const std::string &bytes) {
  const auto *data = reinterpret_cast<const Byte *>(bytes.data());
  if (DetectBOM(data, std::min<std::size_t>(bytes.size(), 4)) == teAnsi) {
    // Counted byte by byte: a file near the bound is not decoded twice over to be measured.
    Int64 size = 0;
    for (const char byte : bytes) {
      const Char c = AnsiToChar(static_cast<Byte>(byte));
      size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return size;
  }
  String text;
  TTextEncoding encoding;
  if (!DecodeTextBytes(reinterpret_cast<const Byte *>(bytes.data()), bytes.size(), text, encoding))
    return static_cast<Int64>(bytes.size());
  return static_cast<Int64>(StringToUtf8(text).size());
}

// What tells that the editor still holds the text a reload gave it.
TTextDigest EditorTextDigest(IOTASourceEditor *editor) {
  std::string utf8;
  TToolsAPIUtils::ReadEditorChunks(editor, 0, utf8, -1);
  return DigestOf(utf8);
}

} // namespace

void TKR4ExptDataModule::RefreshFileRequest(const String &FileName) {
  IPtr<IOTAEditBuffer> buffer;
  TFileIdentity matched;
  {
    // The file the name stood for when it found the buffer: what the read must find.
    TFileIdentityMoment moment;
    TToolsAPIUtils::FindOpenModule(FileName, buffer);
    if (!buffer)
      return; // a file that is not open needs no reload
    matched = FileIdentityOf(FileName);
  }
  if (buffer->Modified()) {
    // The user's own changes win: the buffer and the file stay as they are.
    BringIDEToFront(false);
    Application->ProcessMessages();
    return;
  }
  TReadResult written;
  if (!ReadReloadedFile(FileName, buffer.get(), matched, written))
    return;
  TakeReloadedText(FileName, buffer.get(), written);
  // Wherever the reload stops from here on, it ends as the IDE's reload of a unit alone ends:
  // the buffer holds the text it took and has no changes of its own (the editor's writer marked
  // it changed, and the save that would clear the mark did not run or failed). Marked changed,
  // it would take the next 1026 for the user's change and skip it, and the next save would put
  // this older text over Kestrune's newer file.
  TScopeExit unchanged{[&] {
    if (buffer->Modified())
      buffer->SetModified(false);
  }};
  // A file that could not be read before the reload (something else stood under the name) is
  // taken as the reload found it, when the editor holds its text.
  if (!written.Ok()) {
    written = ReadRegularFile(FileNameToOS(buffer->FileName()));
    if (!written.Ok() || !HoldsEditorText(written.Bytes, buffer.get()))
      return;
  }
  if (SaveKeepingKestrunesFile(FileName, buffer.get(), written))
    KestruneReloads.Completed(buffer->FileName(), DigestOf(written.Bytes),
                              EditorTextDigest(buffer.get()));
}

void TKR4ExptDataModule::RefuseReloadBeyondBound(const String &FileName, Int64 Room, Int64 Text) {
  if (const String why = KestruneBound.ReloadRefusal(Room, Text); !why.empty())
    throw EKRXException(Format(SNotReloaded, {FileName, why}));
}

bool TKR4ExptDataModule::ReadReloadedFile(const String &FileName, IOTAEditBuffer *Buffer,
                                          const TFileIdentity &Matched, TReadResult &Written) {
  const String own = Buffer->FileName();
  // One read, bounded by what the buffer may hold: a file larger than that is refused unread.
  const Int64 room = KestruneBound.ReloadRoom(Buffer);
  Written = ReadRegularFile(FileNameToOS(own), std::min(room, MaxReadFileSize));
  // Another file under the buffer's name than the one the request's name found: it was
  // replaced since, and the 1026 that follows its write reloads it.
  if (Opened(Written) && Matched.Exists &&
      (Written.Stamp.Device != Matched.Device || Written.Stamp.Inode != Matched.Inode))
    return false;
  if (Written.Error == EFBIG && Written.Stamp.Size > room)
    RefuseReloadBeyondBound(FileName, room, Written.Stamp.Size);
  // Kestrune sends 1026 after each write, and again for a file it did not write since: bytes
  // and editor text as the last completed reload left them have nothing to take, and a save
  // would only write them again.
  // The digests read the whole file and editor text again: only taken when there is a completed
  // reload to compare with.
  if (Written.Ok() && KestruneReloads.Remembers(own) &&
      KestruneReloads.Unchanged(own, DigestOf(Written.Bytes), EditorTextDigest(Buffer)))
    return false;
  KestruneReloads.Forget(own);
  if (Written.Ok() && room != std::numeric_limits<Int64>::max())
    RefuseReloadBeyondBound(FileName, room, EditorTextSizeOf(Written.Bytes));
  return true;
}

void TKR4ExptDataModule::TakeReloadedText(const String &FileName, IOTAEditBuffer *Buffer,
                                          const TReadResult &Written) {
  const String own = Buffer->FileName();
  bool updated = false;
  // A unit with a form takes the new text through the editor (the bytes just read, so that
  // the editor holds what was checked): reloading the file would reload the form as well. A
  // unit alone is reloaded by the IDE, and takes the bytes read when the IDE took anything
  // else.
  if (IPtr<IOTAModule> module = Buffer->Module(); module && module->ModuleFileCount() > 1)
    updated = Written.Ok() ? TToolsAPIUtils::WriteEditorBytes(Buffer, Written.Bytes)
                           : TToolsAPIUtils::WriteEditorSource(Buffer, own);
  if (!updated) {
    IPtr<IOTAActionServices> actions;
    TToolsAPIUtils::GetActionServices(actions);
    updated = actions->ReloadFile(own);
    if (updated && Written.Ok() && !HoldsEditorText(Written.Bytes, Buffer))
      updated = TToolsAPIUtils::WriteEditorBytes(Buffer, Written.Bytes);
  }
  if (updated)
    KestruneBound.TextTaken(Buffer);
  // Saved now, the editor's old text would go over the file Kestrune wrote.
  if (!updated)
    throw EKRXException(Format(
        SNotReloaded,
        {FileName, Written.Ok() ? String(u"the IDE could not read it") : ReadFailure(Written)}));
}

bool TKR4ExptDataModule::SaveKeepingKestrunesFile(const String &FileName, IOTAEditBuffer *Buffer,
                                                  const TReadResult &Written) {
  const std::string os = FileNameToOS(Buffer->FileName());
  // Kestrune writes files in bursts and sends 1026 after each write. Each step below first
  // checks that the file is still the one it expects; one that is not was written again, and
  // is left as it is for the 1026 that follows, which reloads it: nothing is lost.
  // Nothing of ours touched the file since it was read: its whole stamp, the change time
  // included, says whether anyone wrote it.
  TFileStamp stamp;
  if (!FileStampOf(os, stamp) || stamp != Written.Stamp)
    return false;
  {
    TBusyGuard busy(*this);
    IPtr<IOTAModule> module = Buffer->Module();
    if (!module || !module->Save(false, true))
      return false;
  }
  // The file as the save left it: only what the save wrote is put right.
  const TReadResult saved = ReadRegularFile(os);
  if (!saved.Ok())
    return false;
  stamp = saved.Stamp;
  if (saved.Bytes != Written.Bytes) {
    if (!HoldsEditorText(saved.Bytes, Buffer))
      return false;
    TReplaceOptions options;
    options.ExpectedFile = &stamp;
    options.ExpectUnchanged = true;
    const TReplaceResult back = ReplaceFileContents(os, Written.Bytes, options);
    if (!back.LeftAside.empty())
      throw EKRXException(
          Format(SMovedAside, {FileName, Utf8ToString(ShownOSName(back.LeftAside))}));
    if (back.FailedStep != TReplaceStep::None)
      return false;
    stamp = back.Stamp; // taken once the put-back was in place
  }
  TFileStamp after;
  if (!FileSetLastWriteTimeIfUnchanged(os, stamp, LastWriteTimeOf(Written.Stamp), &after))
    return false;
  // The stamp after the re-timing stands for Kestrune's bytes only when nobody wrote between
  // the last look and the re-timing, which nothing marks: the bytes say it.
  if (const TReadResult now = ReadRegularFile(os);
      !now.Ok() || now.Stamp != after || now.Bytes != Written.Bytes)
    return false;
  return true;
}

// ---- File lists -------------------------------------------------------------------------------

namespace {

// Runs the collection, which answers whether it wrote its list into `section`, and always
// marks the transfer file ready afterwards, never over a list this request did not write. A
// file that may not take an answer is refused first, so that nothing is written to it at all.
template <class F> void AnswerTransfer(const String &transferFile, const Char *section, F collect) {
  CheckTransferTarget(transferFile);
  bool listed = false;
  {
    TScopeFail failed{[&] { SignalTransferReadyUnlisted(transferFile, section, true); }};
    listed = collect();
  }
  if (listed)
    SignalTransferReady(transferFile);
  else
    SignalTransferReadyUnlisted(transferFile, section, false);
}

} // namespace

// As in the answer of the modified files, a name no ini file carries is left out and named.
void TKR4ExptDataModule::ProjectFilesRequest(const String &TransferFile) {
  std::vector<String> unlisted;
  AnswerTransfer(TransferFile, u"ProjectFiles", [&] {
    // Asked inside: whatever fails here, Kestrune still sees the transfer file ready.
    const TSourceLanguageKind language = IsDelphiPersonality() ? lanPascal : lanUndefined;
    IPtr<IOTAProject> project;
    TToolsAPIUtils::GetActiveProject(project);
    if (!project)
      return false;
    // A project of another personality lists the files no explorer claims.
    TStringList files;
    TModuleExplorerRegistry &registry = ModuleExplorerRegistry();
    for (Integer i = 0; i < project->GetModuleCount(); ++i)
      if (IPtr<IOTAModuleInfo> info = project->GetModule(i)) {
        const String name = info->FileName();
        if (registry.LanguageOfFile(name) != language)
          continue;
        if (UncarriedNameReason(name))
          unlisted.push_back(name);
        else
          files.Add(name);
      }
    WriteTransferFileList(TransferFile, u"ProjectFiles", files);
    return true;
  });
  if (!unlisted.empty())
    throw EKRXException(
        Format(SProjectNamesUnlisted,
               {ExpandFileName(TransferFile), String(SUncarriedNames), ShownFileNames(unlisted)}));
}

// One name no ini file carries leaves the others listed, and is named once the answer is
// marked ready: an empty list would tell Kestrune that nothing is unsaved.
void TKR4ExptDataModule::EditorFilesRequest(const String &TransferFile) {
  std::vector<String> unlisted;
  AnswerTransfer(TransferFile, u"EditorFiles", [&] {
    TStringList files;
    IPtr<IOTAEditorServices> editors;
    TToolsAPIUtils::GetEditViewServices(editors);
    IPtr<IOTAEditBufferIterator> iterator;
    if (editors->GetEditBufferIterator(iterator) && iterator)
      for (Integer i = 0; i < iterator->Count(); ++i)
        if (IPtr<IOTAEditBuffer> buffer = iterator->EditBuffers(i); buffer && buffer->Modified()) {
          const String name = buffer->FileName();
          if (UncarriedNameReason(name))
            unlisted.push_back(name);
          else
            files.Add(name);
        }
    WriteTransferFileList(TransferFile, u"EditorFiles", files);
    return true;
  });
  if (!unlisted.empty())
    throw EKRXException(
        Format(SNamesUnlisted,
               {ExpandFileName(TransferFile), String(SUncarriedNames), ShownFileNames(unlisted)}));
}

// ---- Changing a project's files -----------------------------------------------------------------

void TKR4ExptDataModule::UpdateProjectFileRequest(const String &UpdateFile) {
  IPtr<IOTAProject> active;
  TToolsAPIUtils::GetActiveProject(active);
  if (!active) {
    Application->MessageBox(u"Unable to update project file. No active project", nullptr,
                            MB_ICONERROR);
    return;
  }
  TProjectFileUpdates updates;
  updates.LoadFromFile(UpdateFile);
  IPtr<IOTAProject> target = active;
  const String projectName = updates.GetProjectName();
  if (!projectName.empty()) {
    target = nullptr;
    IPtr<IOTAProjectGroup> group;
    TToolsAPIUtils::GetMainProjectGroup(group);
    TSameFileAs named(projectName);
    for (Integer i = 0; group && i < group->ProjectCount() && !target; ++i)
      if (IPtr<IOTAProject> p = group->Projects(i); p && named(p->FileName()))
        target = p;
    if (!target) {
      const String text = u"Unable to update project file. Project file not found" + projectName;
      Application->MessageBox(text.c_str(), nullptr, MB_ICONERROR);
      return;
    }
  }
  if (!StartsText(u"Delphi", target->Personality()) || updates.Language != lanPascal)
    return;
  struct TRelease {
    TKR4ExptDataModule &Module;
    ~TRelease() {
      Module.UpdateProject = nullptr;
      Module.UpdateProjectNames = {};
      Module.RefusedUpdateNames.clear();
    }
  } release{*this};
  UpdateProject = target;
  // The project's names once, so that each entry costs one lookup, not a scan of the project.
  for (Integer i = 0; i < target->GetModuleCount(); ++i)
    if (IPtr<IOTAModuleInfo> info = target->GetModule(i))
      UpdateProjectNames.Add(info->FileName(), 0);
  updates.ForEach([this](TFileUpdateOperation op, const String &name, const String &newName) {
    ApplyProjectUpdate(op, name, newName);
  });
  if (!RefusedUpdateNames.empty())
    throw EKRXException(Format(SNamesRefused, {target->FileName(), String(SUncarriedNames),
                                               ShownFileNames(RefusedUpdateNames)}));
}

void TKR4ExptDataModule::ApplyProjectUpdate(TFileUpdateOperation Op, const String &Name,
                                            const String &NewName) {
  const String file = Op == fuAdd ? Name : Op == fuRename ? NewName : String();
  // An entry without a name has nothing to add.
  if (file.empty() || !UpdateProject)
    return;
  // Every answer listing the project's files would fail on such a name.
  if (UncarriedNameReason(file)) {
    RefusedUpdateNames.push_back(file);
    return;
  }
  if (UpdateProjectNames.Insert(file))
    UpdateProject->AddFile(file, false);
}

} // namespace krx
