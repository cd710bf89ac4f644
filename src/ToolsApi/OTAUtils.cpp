/*
 * Wraps the IDE's services for the rest of the program. A single TToolsAPIUtils, created on first
 * use and held in GToolsAPIUtils until OTAUtilsFinalization frees it, applies the IDE style and
 * forwards the toolkit's theme messages to the theming service. Its other methods look services up
 * at every call, work out the current project, editor and view, open files and add images and
 * actions. They also move editor text in and out as UTF-8 through readers and writers. Getters
 * built on ServiceCast raise when the IDE lacks the service, while those built on SupportsService
 * leave the result null.
 */
#include "ToolsApi/OTAUtils.h"

#include "Common/KRX.Exceptions.h"
#include "Controls/KRX.StyleSupport.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Vcl/Forms.h"
#include "Platform/Vcl/ImgList.h"
#include "World/ClassEx.h"
#include "World/KRStrUtils.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace krx {

namespace {

// Null until ToolsAPIUtils() first runs, and null again after FreeToolsAPIUtils.
TToolsAPIUtils *GToolsAPIUtils = nullptr;

const Char *const SUnexpectedEditorResult = u"Unexpected result from editor";
// The %d is filled with MaxReadFileSize in megabytes (the byte limit shifted right by 20).
const Char *const STooLargeEditorText = u"The editor's text is larger than %d MB";

} // namespace

// The optional cast: without a services object or theming service, Services is left null and
// nothing is raised.
void GetThemingServices(IPtr<IOTAIDEThemingServices> &Services) {
  SupportsService(BorlandIDEServices, Services);
}

// The constructor applies the IDE style and subscribes to both theme messages, so this happens at
// the first call and not when the library loads.
TToolsAPIUtils &ToolsAPIUtils() {
  if (!GToolsAPIUtils)
    GToolsAPIUtils = new TToolsAPIUtils();
  return *GToolsAPIUtils;
}

// The pointer is cleared before the delete, so a second call deletes nothing and a later
// ToolsAPIUtils() builds a fresh object.
void FreeToolsAPIUtils() { delete std::exchange(GToolsAPIUtils, nullptr); }

// Only resets the pointer; it frees nothing.
void OTAUtilsInitialization() { GToolsAPIUtils = nullptr; }
void OTAUtilsFinalization() { FreeToolsAPIUtils(); }

// ---- Theme notifier -----------------------------------------------------------------------

TThemeNotifierPersistent::TThemeNotifierPersistent() { AddThemeNotifier(); }

// Takes the notifier out of the theming service before the object goes, so the service keeps no
// pointer to it.
TThemeNotifierPersistent::~TThemeNotifierPersistent() { RemoveThemeNotifier(); }

// The negative-index check keeps the notifier from being added twice. Without theming services the
// index stays negative, and a later call can still register it.
void TThemeNotifierPersistent::AddThemeNotifier() {
  IPtr<IOTAIDEThemingServices> services;
  GetThemingServices(services);
  if (FThemeNotifierIndex < 0 && services)
    FThemeNotifierIndex = services->AddNotifier(this);
}

// The index is set back to -1 as it is handed over, so a second call does nothing.
void TThemeNotifierPersistent::RemoveThemeNotifier() {
  IPtr<IOTAIDEThemingServices> services;
  GetThemingServices(services);
  if (FThemeNotifierIndex >= 0 && services)
    services->RemoveNotifier(std::exchange(FThemeNotifierIndex, -1));
}

// ---- Theme --------------------------------------------------------------------------------

TToolsAPIUtils::TToolsAPIUtils() {
  UpdateIDEStyle();
  // The toolkit's forms and frames ask for the IDE theme through these two messages.
  TMessageManager &manager = TMessageManager::DefaultManager();
  // One handler serves both subscriptions; HandleStyleMessage tells the two messages apart by
  // their dynamic type.
  const TMessageListener handler = [this](const TObject *Sender, const TMessageBase &Message) {
    HandleStyleMessage(Sender, Message);
  };
  FApplyThemeId = manager.SubscribeToMessage<TApplyThemeMessage>(handler);
  FRegisterFormId = manager.SubscribeToMessage<TRegisterFormMessage>(handler);
}

// Both subscriptions capture this and must be dropped before the object is freed, or the manager
// would call into freed memory.
TToolsAPIUtils::~TToolsAPIUtils() {
  TMessageManager &manager = TMessageManager::DefaultManager();
  manager.Unsubscribe<TApplyThemeMessage>(FApplyThemeId);
  manager.Unsubscribe<TRegisterFormMessage>(FRegisterFormId);
}

// When theming is off or missing, the style services are left as they are.
void TToolsAPIUtils::UpdateIDEStyle() {
  IPtr<IOTAIDEThemingServices> services;
  GetThemingServices(services);
  if (services && services->IDEThemingEnabled())
    UpdateStyleServices(services->StyleServices());
}

// The sender is ignored; any other message type is dropped.
void TToolsAPIUtils::HandleStyleMessage(const TObject *, const TMessageBase &Message) {
  if (const auto *apply = dynamic_cast<const TApplyThemeMessage *>(&Message))
    ApplyTheme(apply->Value());
  else if (const auto *reg = dynamic_cast<const TRegisterFormMessage *>(&Message))
    RegisterThemedFormClass(reg->Value());
}

void TToolsAPIUtils::ApplyTheme(TComponent *AComponent) {
  IPtr<IOTAIDEThemingServices> services;
  GetThemingServices(services);
  if (services && services->IDEThemingEnabled())
    services->ApplyTheme(AComponent);
}

void TToolsAPIUtils::RegisterThemedFormClass(TCustomFormClass AFormClass) {
  IPtr<IOTAIDEThemingServices> services;
  GetThemingServices(services);
  if (services && services->IDEThemingEnabled())
    services->RegisterFormClass(AFormClass);
}

// ---- Services -----------------------------------------------------------------------------

void TToolsAPIUtils::GetActionServices(IPtr<IOTAActionServices> &Services) {
  // These three getters raise EIntfCastError instead of returning null, so callers can use the
  // result without a check.
  Services = ServiceCast<IOTAActionServices>(BorlandIDEServices);
}

void TToolsAPIUtils::GetEditViewServices(IPtr<IOTAEditorServices> &Services) {
  Services = ServiceCast<IOTAEditorServices>(BorlandIDEServices);
}

void TToolsAPIUtils::GetModuleServices(IPtr<IOTAModuleServices> &Services) {
  Services = ServiceCast<IOTAModuleServices>(BorlandIDEServices);
}

// ---- Projects -----------------------------------------------------------------------------

void TToolsAPIUtils::GetActiveProject(IPtr<IOTAProject> &Project) {
  // Raises without module services, but the project itself may be null when none is active.
  IPtr<IOTAModuleServices> services;
  GetModuleServices(services);
  Project = services->GetActiveProject();
}

void TToolsAPIUtils::GetMainProjectGroup(IPtr<IOTAProjectGroup> &Group) {
  IPtr<IOTAModuleServices> services;
  GetModuleServices(services);
  Group = services->MainProjectGroup();
}

// A null project gives an empty string.
String TToolsAPIUtils::GetProjectString(IOTAProject *Project) {
  return Project ? Project->Personality() : String();
}

String TToolsAPIUtils::GetActiveProjectString() {
  IPtr<IOTAProject> project;
  GetActiveProject(project);
  return GetProjectString(project.get());
}

// The extension follows the project type, compared without regard to case. For example,
// "App.dproj" of type "Package" gives "App.dpk", and any other type gives "App.dpr".
String TToolsAPIUtils::GetProjectSourceName(IOTAProject *Project) {
  if (!Project)
    return String();
  return ChangeFileExt(Project->FileName(),
                       SameText(Project->ProjectType(), u"Package") ? u".dpk" : u".dpr");
}

String TToolsAPIUtils::GetActiveProjectSource() {
  IPtr<IOTAProject> project;
  GetActiveProject(project);
  return GetProjectSourceName(project.get());
}

// Modules whose info is null are skipped. TSameFileAs decides whether two names are the same file,
// so an exact text match is not needed.
bool TToolsAPIUtils::ProjectContainsFile(IOTAProject *Project, const String &FileName) {
  if (!Project)
    return false;
  TSameFileAs same(FileName);
  for (Integer i = 0; i < Project->GetModuleCount(); ++i)
    if (IPtr<IOTAModuleInfo> info = Project->GetModule(i); info && same(info->FileName()))
      return true;
  return false;
}

// ---- Editors ------------------------------------------------------------------------------

void TToolsAPIUtils::GetCurrentEditor(IPtr<IOTASourceEditor> &Editor) {
  IPtr<IOTAEditorServices> editors;
  IPtr<IOTAEditBuffer> buffer;
  if (SupportsService(BorlandIDEServices, editors))
    buffer = editors->TopBuffer();
  Editor = buffer;
  if (!buffer)
    return;
  IPtr<IOTAModuleServices> modules;
  GetModuleServices(modules);
  IPtr<IOTAModule> current = modules->CurrentModule();
  IPtr<IOTAModule> own = buffer->Module();
  // A buffer with no module compares against an empty name, so any current module with a file name
  // takes precedence.
  if (current && !SameFileName(current->FileName(), own ? own->FileName() : String()))
    GetSourceEditor(current.get(), Editor);
}

// Keeps the last file that has a source editor, but stops early at a .pas or .cs file. For a unit
// with .pas and .dfm files this returns the .pas editor. The result is null when no file supports
// a source editor.
void TToolsAPIUtils::GetSourceEditor(IOTAModule *Module, IPtr<IOTASourceEditor> &Editor) {
  Editor = nullptr;
  if (!Module)
    return;
  for (Integer i = 0; i < Module->ModuleFileCount(); ++i) {
    IPtr<IOTASourceEditor> source;
    if (!Supports(Module->ModuleFileEditors(i), source))
      continue;
    Editor = source;
    const String ext = ExtractFileExt(source->FileName());
    if (SameText(ext, u".pas") || SameText(ext, u".cs"))
      return;
  }
}

namespace {

// A buffer's TopView is preferred; any other editor gives its first view, or null when it has
// none.
IPtr<IOTAEditView> TopViewOf(IOTASourceEditor *editor) {
  if (!editor)
    return nullptr;
  IPtr<IOTAEditBuffer> buffer;
  if (Supports(editor, buffer))
    return buffer->TopView();
  return editor->EditViewCount() > 0 ? editor->EditViews(0) : nullptr;
}

} // namespace

void TToolsAPIUtils::GetTopEditWindow(IPtr<IOTAEditView> &View) {
  IPtr<IOTASourceEditor> editor;
  GetCurrentEditor(editor);
  View = TopViewOf(editor.get());
}

// Returns the 1-based cursor line of the first view, or 0 when there is no editor or view.
Integer TToolsAPIUtils::GetCursorPosition() {
  IPtr<IOTASourceEditor> editor;
  GetCurrentEditor(editor);
  if (!editor || editor->EditViewCount() < 1)
    return 0;
  return editor->EditViews(0)->CursorPos().Line;
}

String TToolsAPIUtils::GetCurrentFileName() {
  IPtr<IOTASourceEditor> editor;
  GetCurrentEditor(editor);
  return editor ? editor->FileName() : String();
}

// Takes a snapshot of the open buffers and their names at construction time; it raises when the
// IDE has no editor services. A negative count is clamped to 0 for the reserve. Null buffers are
// skipped, so FNames and FBuffers stay parallel.
TOpenEditBuffers::TOpenEditBuffers() {
  IPtr<IOTAEditorServices> services;
  TToolsAPIUtils::GetEditViewServices(services);
  IPtr<IOTAEditBufferIterator> iterator;
  if (!services->GetEditBufferIterator(iterator) || !iterator)
    return;
  const auto count = static_cast<std::size_t>(std::max<Integer>(iterator->Count(), 0));
  FBuffers.reserve(count);
  FNames.reserve(count);
  for (Integer i = 0; i < iterator->Count(); ++i)
    if (IPtr<IOTAEditBuffer> b = iterator->EditBuffers(i)) {
      FNames.push_back(b->FileName());
      FBuffers.push_back(std::move(b));
    }
}

// An exact name wins over a name that only refers to the same file.
IPtr<IOTAEditBuffer> TOpenEditBuffers::Find(const String &FileName) {
  for (std::size_t i = 0; i < FNames.size(); ++i)
    if (FNames[i] == FileName)
      return FBuffers[i];
  TSameFileAs same(FileName);
  for (std::size_t i = 0; i < FNames.size(); ++i)
    if (same(FNames[i]))
      return FBuffers[i];
  return nullptr;
}

// Builds a new snapshot at every call, so it sees buffers opened since any earlier snapshot.
void TToolsAPIUtils::FindOpenModule(const String &FileName, IPtr<IOTAEditBuffer> &Buffer) {
  Buffer = TOpenEditBuffers().Find(FileName);
}

void TToolsAPIUtils::OpenFile(const String &FileName, IPtr<IOTAEditBuffer> &Buffer) {
  TOpenEditBuffers open;
  OpenFile(FileName, Buffer, open);
}

// Passing in a snapshot lets a caller open many files without rebuilding it for each one. A file
// opened here is looked up in a fresh snapshot, because Open is not updated. A name that is
// neither open nor on disk leaves Buffer null. Action services are required only when the file has
// to be opened.
void TToolsAPIUtils::OpenFile(const String &FileName, IPtr<IOTAEditBuffer> &Buffer,
                              TOpenEditBuffers &Open) {
  Buffer = Open.Find(FileName);
  if (!Buffer && FileExists(FileName)) {
    IPtr<IOTAActionServices> actions;
    GetActionServices(actions);
    if (actions->OpenFile(FileName))
      FindOpenModule(FileName, Buffer);
  }
  if (Buffer) {
    Buffer->Show();
    if (IPtr<IOTAEditView> view = Buffer->TopView())
      FocusEditControl(view.get());
  }
}

// Asserts when there is no top view, because EditControlOfWindow requires a view.
TWinControl *TToolsAPIUtils::GetEditControl() {
  IPtr<IOTAEditView> view;
  GetTopEditWindow(view);
  return EditControlOfWindow(view.get());
}

// Returns the form's first component that is a TWinControl whose class name is "TEditControl", or
// null.
TWinControl *TToolsAPIUtils::EditControlOfWindow(IOTAEditView *View) {
  KR_ASSERT(View != nullptr);
  IPtr<INTAEditWindow> window = View->GetEditWindow();
  KR_ASSERT(window != nullptr);
  TCustomForm *form = window->Form();
  KR_ASSERT(form != nullptr);
  for (Integer i = 0; i < form->ComponentCount(); ++i)
    if (auto *control = dynamic_cast<TWinControl *>(form->Components(i));
        control && SameText(control->ClassName(), u"TEditControl"))
      return control;
  return nullptr;
}

// Focus failures are turned into a debug assertion and not passed to the caller.
void TToolsAPIUtils::FocusEditControl(IOTAEditView *View) {
  try {
    TWinControl *control = EditControlOfWindow(View);
    if (control && control->CanFocus())
      control->SetFocus();
  } catch (const Exception &) {
    KR_ASSERT(false && "focusing the edit control failed");
  }
}

// An empty or missing list adds nothing and returns 0. For a list named "Images", the identifier
// is "KRXTrailScope.Images".
Integer TToolsAPIUtils::AddImagesToIDE(TCustomImageList *ImageList) {
  if (!ImageList || ImageList->Count() == 0)
    return 0;
  IPtr<INTAServices> nta = ServiceCast<INTAServices>(BorlandIDEServices);
  return nta->AddImages(ImageList, u"KRXTrailScope." + ImageList->Name());
}

// The actions are collected before any are changed. If the IDE placed our images from index 120
// on, an action with image 3 becomes 123, and one with no image (negative) keeps it. The list
// switches to the IDE's image list so the shifted indexes match.
Integer TToolsAPIUtils::RegisterActions(TCustomActionList *ActionList) {
  const Integer first = AddImagesToIDE(ActionList->Images());
  IPtr<INTAServices> nta = ServiceCast<INTAServices>(BorlandIDEServices);
  ActionList->SetImages(nta->ImageList());
  std::vector<TCustomAction *> actions;
  for (Integer i = 0; i < ActionList->ActionCount(); ++i)
    if (auto *action = dynamic_cast<TCustomAction *>(ActionList->Actions(i)))
      actions.push_back(action);
  for (TCustomAction *action : actions) {
    // The indexes counted in our own list; the IDE's list holds our images from `first` on.
    if (action->ImageIndex() >= 0)
      action->SetImageIndex(action->ImageIndex() + first);
    nta->AddActionMenu(String(), action, nullptr, true, false);
  }
  return first;
}

// ---- Reading and writing ------------------------------------------------------------------

void TToolsAPIUtils::ReadEditorSource(IOTASourceEditor *Editor, String &Text) {
  IPtr<IOTAEditReader> reader = Editor->CreateReader();
  std::string bytes;
  std::size_t total = 0;
  Integer count = 0;
  do {
    bytes.resize(total + EditorReadChunk);
    count = reader->GetText(static_cast<Integer>(total), bytes.data() + total, EditorReadChunk);
    if (count < 0 || count > EditorReadChunk)
      throw EKRToolsException(SUnexpectedEditorResult);
    total += static_cast<std::size_t>(count);
    // The editor's text is held twice here (bytes, then UTF-16): as bounded as a file read.
    if (static_cast<Int64>(total) > MaxReadFileSize)
      throw EKRToolsException(
          Format(STooLargeEditorText, {static_cast<Integer>(MaxReadFileSize >> 20)}));
  } while (count == EditorReadChunk);
  bytes.resize(total);
  Text = Utf8ToString(bytes);
}

// Start -1 reads nothing, and End -1 reads to the end of the text. The range is held in Int64 so
// End - Start cannot overflow. For example, Start 100 and End 250 read the 150 bytes from 100, in
// chunks. A short read marks the end of the text.
void TToolsAPIUtils::ReadEditorChunks(IOTASourceEditor *Editor, Integer Start, std::string &Utf8,
                                      Integer End) {
  Utf8.clear();
  if (Start == -1)
    return;
  Int64 remaining = End == -1 ? INT_MAX : Int64{End} - Start;
  IPtr<IOTAEditReader> reader = Editor->CreateReader();
  Integer count = 0, n = 0;
  // An end before the start reads nothing (instead of growing by a negative size).
  while (remaining > 0) {
    n = static_cast<Integer>(std::min<Int64>(EditorReadChunk, remaining));
    const std::size_t done = Utf8.size();
    Utf8.resize(done + n);
    count = reader->GetText(Start + static_cast<Integer>(done), Utf8.data() + done, n);
    if (count < 0 || count > n) {
      // Keeps only the bytes read before the bad result.
      Utf8.resize(done);
      throw EKRToolsException(SUnexpectedEditorResult + IntToStr(count));
    }
    Utf8.resize(done + count);
    remaining -= count;
    if (count != n)
      break;
  }
}

// Probes one byte at a time: the probe position doubles until a byte is missing, then a binary
// search runs. For 5 bytes it probes 0, 1, 2, 4 and 8 (missing), then 6 and 5 (missing) and
// returns 5. A position above INT_MAX counts as missing.
Int64 TToolsAPIUtils::EditorTextSize(IOTASourceEditor *Editor) {
  IPtr<IOTAEditReader> reader = Editor->CreateReader();
  const auto holdsByteAt = [&reader](Int64 position) {
    if (position > INT_MAX)
      return false; // past what a position can name
    char byte = 0;
    const Integer count = reader->GetText(static_cast<Integer>(position), &byte, 1);
    if (count < 0 || count > 1)
      throw EKRToolsException(SUnexpectedEditorResult + IntToStr(count));
    return count == 1;
  };
  if (!holdsByteAt(0))
    return 0;
  // A byte at `last`, none at `end`: doubled until past the text, then halved.
  Int64 last = 0, end = 1;
  while (holdsByteAt(end)) {
    last = end;
    end *= 2;
  }
  while (end - last > 1) {
    const Int64 middle = last + (end - last) / 2;
    (holdsByteAt(middle) ? last : end) = middle;
  }
  return end;
}

void TToolsAPIUtils::ReadEditorLinesUtf8(IOTASourceEditor *Editor, Integer FirstLine,
                                         std::string &Utf8, Integer LastLine) {
  Utf8.clear();
  if (FirstLine < 0 || LastLine < FirstLine || !Editor || Editor->EditViewCount() < 1)
    return;
  IPtr<IOTAEditView> view = Editor->EditViews(0);
  const Integer lastIndex = view->LastLineNumber() - 1;
  if (lastIndex < FirstLine)
    return;
  const Integer start = view->CharPosToPos(TOTACharPos{0, FirstLine + 1});
  if (start == -1)
    return;
  Integer end = INT_MAX;
  if (LastLine < lastIndex)
    end = view->CharPosToPos(TOTACharPos{0, LastLine + 2});
  ReadEditorChunks(Editor, start, Utf8, end);
}

void TToolsAPIUtils::ReadEditorLines(IOTASourceEditor *Editor, Integer FirstLine, String &Text,
                                     Integer LastLine) {
  std::string utf8;
  ReadEditorLinesUtf8(Editor, FirstLine, utf8, LastLine);
  Text = Utf8ToString(utf8);
}

// Any exception, including one from reading the file, gives false.
bool TToolsAPIUtils::WriteEditorSource(IOTASourceEditor *Editor, const String &FileName) {
  try {
    const TReadResult read = ReadRegularFile(FileNameToOS(FileName));
    return read.Ok() && WriteEditorBytes(Editor, read.Bytes);
  } catch (...) {
    return false;
  }
}

// Decodes the bytes as the encoding DecodeTextBytes detects and re-encodes them as UTF-8.
// DeleteTo(INT_MAX) skips the whole original text, so the insert replaces it. Empty text leaves
// the buffer empty.
bool TToolsAPIUtils::WriteEditorBytes(IOTASourceEditor *Editor, std::string_view Bytes) {
  try {
    String text;
    TTextEncoding encoding;
    if (!DecodeTextBytes(reinterpret_cast<const Byte *>(Bytes.data()), Bytes.size(), text,
                         encoding))
      return false;
    const std::string utf8 = StringToUtf8(text);
    IPtr<IOTAEditWriter> writer = Editor->CreateWriter();
    writer->DeleteTo(INT_MAX);
    if (!utf8.empty())
      writer->Insert(utf8.c_str());
    return true;
  } catch (...) {
    return false;
  }
}

// Falls back to the word at the cursor when there is no valid selection or it is empty.
void TToolsAPIUtils::GetSelectedText(IOTAEditView *View, String &Text) {
  Text.clear();
  if (IPtr<IOTAEditBlock> block = View->Block(); block && block->IsValid())
    Text = block->Text();
  if (Text.empty())
    GetWordAtCursor(View, Text);
}

// The cursor's 0-based character index becomes a 1-based column, capped at the line length. For
// example, index 4 gives column 5, but in a 3-character line it gives column 3. The line is read
// using its 0-based index, pos.Line - 1.
void TToolsAPIUtils::GetWordAtCursor(IOTAEditView *View, String &Text) {
  Text.clear();
  IPtr<IOTAEditBuffer> buffer = View->Buffer();
  if (!buffer)
    return;
  TOTAEditPos cursor = View->CursorPos();
  TOTACharPos pos;
  View->ConvertPos(true, cursor, pos);
  String line;
  ReadEditorLines(buffer.get(), pos.Line - 1, line, pos.Line - 1);
  Integer column = std::min(pos.CharIndex + 1, static_cast<Integer>(line.size()));
  String word;
  if (WordAtPos(line, column, word))
    Text = word;
}

} // namespace krx
