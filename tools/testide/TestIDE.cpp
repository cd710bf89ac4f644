/*
 * Stands in for the IDE that loads plug-ins in tests. TTestIDE answers QueryService by handing
 * back itself, its NTA object or its Theming object as the asked-for interface. It opens files
 * into a THostModule that owns a THostBuffer, and each buffer owns THostView objects. The calls a
 * plug-in makes are written to TEventLog as one JSON line each, and tests read them back with
 * Find. Buffers hold UTF-8 text: readers copy slices of it, while writers build new text and
 * commit it when they are released. Saves go through ReplaceFileContents with a file-stamp check.
 * RunStep and ArmStep let a test run its own action at named points of a reload or save. FModules
 * is kept in use order, so its back is the current module.
 */
#include "TestIDE.h"

#include "PluginHost.h"

#include "../common/LinkTool.h"
#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Vcl/Graphics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace krx::testide {

// Each round first empties the queue and only then checks `until` and the deadline, so even a zero
// `time` dispatches what is already queued and asks `until` once. Between rounds it sleeps 2 ms,
// so the return can come up to one sleep after the condition became true.
void PumpMessages(std::chrono::milliseconds time, const std::function<bool()> &until) {
  const auto end = std::chrono::steady_clock::now() + time;
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // `until` is checked before the clock, so a condition met by the last drain wins over an
    // expired deadline. An empty function means the full time is waited.
    if ((until && until()) || std::chrono::steady_clock::now() >= end)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- Event log ----------------------------------------------------------------------------

std::string JsonText(StringView s) { return tool::JsonString(s); }

// The result is "SIZE:HASH", with the hash as 16 lowercase hex digits. For example, a 3-byte text
// gives "3:" followed by its 16 digits, so two texts of different length always differ.
std::string TextDigest(std::string_view text) {
  // FNV-1a over the bytes, with the length: enough to tell two texts of a test apart.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text)
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // 40 bytes hold the longest result: up to 20 decimal digits for the size, the colon, 16 hex
  // digits and the terminator, 38 in all.
  char out[40];
  std::snprintf(out, sizeof out, "%zu:%016llx", text.size(), static_cast<unsigned long long>(hash));
  return out;
}

// The event comes first and the fields follow in the order given. Only String values go through
// JsonText; the event and the field names are pasted in as they are. A value that is neither
// String nor bool is read as Int64, so TLogValue is expected to hold one of those three.
void TEventLog::Add(const std::string &event, const TLogFields &fields) {
  std::string line = "{\"event\":\"" + event + "\"";
  for (const auto &[name, value] : fields) {
    line += ",\"" + name + "\":";
    if (const auto *s = std::get_if<String>(&value))
      line += JsonText(*s);
    else if (const auto *b = std::get_if<bool>(&value))
      line += *b ? "true" : "false";
    else
      line += std::to_string(std::get<Int64>(value));
  }
  // The line is kept whole in FLines. The echo stream, when set, gets it at once and is flushed by
  // endl.
  line += "}";
  FLines.push_back(line);
  if (FEcho)
    *FEcho << line << std::endl;
}

std::vector<std::string> TEventLog::Find(const std::string &event) const {
  // The prefix ends with the closing quote of the event name, so Find("view") does not match
  // "view.cursor" lines. Lines come back in the order they were added.
  const std::string prefix = "{\"event\":\"" + event + "\"";
  std::vector<std::string> out;
  for (const std::string &line : FLines)
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line);
  return out;
}

namespace {

// The text a buffer takes from a file: UTF-8 without the byte-order mark the file may start
// with. Read as the IDE side reads files: nothing for a missing file, one that is not regular
// (a FIFO would block the reader, and a request from Kestrune may name one), one past the
// read bound or a name the file system cannot take; `why` then says why.
std::optional<std::string> BufferTextOf(const String &fileName, String *why = nullptr,
                                        TFileStamp *stamp = nullptr) {
  // A name the OS form cannot take fails before any file access, and `why` gets FileNameProblem's
  // text.
  std::string os;
  if (!TryFileNameToOS(fileName, os)) {
    if (why)
      *why = FileNameProblem(fileName);
    return std::nullopt;
  }
  // ReadRegularFile decides what counts as readable. A failure gives its Reason, and `stamp` is
  // left untouched.
  TReadResult read = ReadRegularFile(os);
  if (!read.Ok()) {
    if (why)
      *why = read.Reason();
    return std::nullopt;
  }
  // The stamp of this very read is handed back, so ReloadFile can later check a save against the
  // file as it was read.
  if (stamp)
    *stamp = read.Stamp;
  std::string text = std::move(read.Bytes);
  // Only a leading UTF-8 byte-order mark is dropped. compare with a length of 3 also works on
  // texts shorter than 3 bytes, which just do not match.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);
  return text;
}

// Why a save failed, in the words of a failed read ("is not a regular file").
String SaveFailure(const TReplaceResult &result) {
  // A Changed step with a LeftAside name is tested first, so the message naming the file left
  // aside wins over the general "changed on disk" one.
  if (result.FailedStep == TReplaceStep::Changed && !result.LeftAside.empty())
    return u"other programs wrote the file while it was saved; the one written last is now " +
           Utf8ToString(ShownOSName(result.LeftAside));
  if (result.FailedStep == TReplaceStep::Changed)
    return u"the file changed on disk since the buffer took its text, or while it was saved";
  if (result.FailedStep == TReplaceStep::Create && result.Error == ENXIO)
    return u"is not a regular file";
  if (result.FailedStep == TReplaceStep::Create && result.Error == EISDIR)
    return u"is a folder";
  return SysErrorMessage(result.Error);
}

// An action's outcome in the log, with the reason of a failed read.
TLogFields ActionFields(const String &fileName, bool ok, const String &why) {
  // A reason is added only for a failure that has one. A success never carries a reason field,
  // even if `why` were set.
  TLogFields fields{{"file", fileName}, {"ok", ok}};
  if (!ok && !why.empty())
    fields.emplace_back("reason", why);
  return fields;
}

// How a plug-in's bitmap shows in the log: its size, or what else the handle is.
TLogValue BitmapText(HBITMAP Handle) {
  // There are three outcomes: "none" for a null handle, "unknown" for a handle TBitmap does not
  // know, otherwise "WxH".
  if (!Handle)
    return u"none";
  const TBitmap *bitmap = TBitmap::FromHandle(Handle);
  if (!bitmap)
    return u"unknown";
  return IntToStr(bitmap->Width()) + u"x" + IntToStr(bitmap->Height());
}

// The UTF-8 bytes of the code units [0, count) of a line's text, clamped to the line.
std::size_t BytesOfUnits(const std::string &text, std::size_t from, std::size_t to, Integer units) {
  // Code units are UTF-16 units: a 4-byte sequence counts as 2 and other lead bytes as 1. A stray
  // continuation byte is one unit of one byte. For "aé" and 2 units this gives 1 + 2 = 3 bytes. A
  // count that ends inside a 4-byte character goes past the whole character.
  std::size_t pos = from;
  while (units > 0 && pos < to) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t len = lead < 0x80    ? 1
                            : lead >= 0xF0 ? 4
                            : lead >= 0xE0 ? 3
                            : lead >= 0xC0 ? 2
                                           : 1;
    units -= len == 4 ? 2 : 1;
    // std::min keeps a sequence cut short at the line end from moving past `to`, so the result
    // always lies in [from, to].
    pos = std::min(pos + len, to);
  }
  return pos;
}

} // namespace

// ---- Views --------------------------------------------------------------------------------

void THostView::SetCursorPos(const TOTAEditPos &Value) {
  // The position is stored even when no buffer is attached, but it is logged only when one is.
  FCursor = Value;
  if (FBuffer)
    FBuffer->IDE().Log.Add(
        "view.cursor",
        {{"file", FBuffer->FileName()}, {"line", Int64{Value.Line}}, {"col", Int64{Value.Col}}});
}

// Same rule as SetCursorPos: the value is always kept, and it is logged with the buffer's file
// only while a buffer is attached.
void THostView::SetTopPos(const TOTAEditPos &Value) {
  FTop = Value;
  if (FBuffer)
    FBuffer->IDE().Log.Add(
        "view.top",
        {{"file", FBuffer->FileName()}, {"line", Int64{Value.Line}}, {"col", Int64{Value.Col}}});
}

// This is the count of line starts, so a text ending in a newline has an empty last line: "a\nb"
// and "a\n" both give 2, and "" gives 1.
Integer THostView::LastLineNumber() {
  return FBuffer ? static_cast<Integer>(FBuffer->LineStarts().size()) : 0;
}

// A column may be any integer a script or a plug-in sets: the steps between 1-based columns
// and 0-based indexes are clamped, so the lowest and highest values do not overflow.
void THostView::ConvertPos(bool EdPosToCharPos, TOTAEditPos &EditPos, TOTACharPos &CharPos) {
  if (EdPosToCharPos) {
    CharPos.Line = EditPos.Line;
    // Any column below 1 maps to index 0, so column 0 and the lowest Integer both become the first
    // character.
    CharPos.CharIndex = EditPos.Col < 1 ? 0 : EditPos.Col - 1;
  } else {
    EditPos.Line = CharPos.Line;
    // The sum is taken in Int64 and clamped: a CharIndex equal to the Integer maximum gives that
    // maximum as the column instead of wrapping.
    EditPos.Col = static_cast<Integer>(
        std::min<Int64>(Int64{CharPos.CharIndex} + 1, std::numeric_limits<Integer>::max()));
  }
}

Integer THostView::CharPosToPos(const TOTACharPos &CharPos) {
  if (!FBuffer)
    return -1;
  const auto starts = FBuffer->LineStarts();
  if (CharPos.Line < 1 || CharPos.Line > static_cast<Integer>(starts.size()) ||
      CharPos.CharIndex < 0)
    return -1;
  const std::string &text = FBuffer->Utf8();
  const std::size_t from = starts[CharPos.Line - 1];
  // Every line but the last ends just before its '\n', so that byte is never counted as part of
  // the line. The last line ends at the end of the text.
  const std::size_t to =
      CharPos.Line < static_cast<Integer>(starts.size()) ? starts[CharPos.Line] - 1 : text.size();
  return static_cast<Integer>(BytesOfUnits(text, from, to, CharPos.CharIndex));
}

IPtr<IOTAEditBuffer> THostView::Buffer() { return IPtr<IOTAEditBuffer>(FBuffer); }

void THostView::Paint() {
  if (FBuffer)
    FBuffer->IDE().Log.Add("view.paint", {{"file", FBuffer->FileName()}});
}

// The block's end column is exclusive. On "abcd", a block from (1,1) to (1,3) gives bytes 0..2,
// "ab". A block whose end comes before its start gives empty text.
String THostView::Text() {
  if (!FBlockValid || !FBuffer)
    return String();
  // A column below 1 gives no position (-1), and so no text.
  const auto index = [](Integer col) { return col < 1 ? -1 : col - 1; };
  // TOTACharPos takes the index first and the line second, the reverse of the names used here.
  TOTACharPos a{index(FBlockStart.Col), FBlockStart.Line}, b{index(FBlockEnd.Col), FBlockEnd.Line};
  const Integer from = CharPosToPos(a), to = CharPosToPos(b);
  if (from < 0 || to < from)
    return String();
  return Utf8ToString(std::string_view(FBuffer->Utf8()).substr(from, to - from));
}

void THostView::Select(TOTAEditPos from, TOTAEditPos to) {
  FBlockStart = from;
  FBlockEnd = to;
  // Equal endpoints leave no block, so Select with the same position twice clears the selection.
  FBlockValid = from.Line != to.Line || from.Col != to.Col;
}

// ---- Readers and writers ------------------------------------------------------------------

namespace {

// Counts every GetText call in ReadCalls. When ForcedReadResult is set it returns that number
// without copying anything, so a test can make a read fail or lie.
class THostReader : public TInterfacedObject, public IOTAEditReader {
public:
  explicit THostReader(IPtr<THostBuffer> buffer) : FBuffer(std::move(buffer)) {}
  Integer GetText(Integer Position, char *Buffer, Integer Count) override {
    ++FBuffer->ReadCalls;
    if (FBuffer->ForcedReadResult)
      return *FBuffer->ForcedReadResult;
    const std::string &text = FBuffer->Utf8();
    // A position at or past the end, or a non-positive count, reads nothing and returns 0.
    if (Position < 0 || Count <= 0 || static_cast<std::size_t>(Position) >= text.size())
      return 0;
    // A read returns at most Count bytes, at most ReadLimit and at most what is left. A small
    // ReadLimit makes a test's plug-in see short reads and loop.
    const std::size_t n =
        std::min({static_cast<std::size_t>(Count), static_cast<std::size_t>(FBuffer->ReadLimit),
                  text.size() - static_cast<std::size_t>(Position)});
    std::memcpy(Buffer, text.data() + Position, n);
    return static_cast<Integer>(n);
  }

private:
  IPtr<THostBuffer> FBuffer;
};

// Builds the new text while it lives (copied and inserted parts), and replaces the buffer's
// text with it, plus the rest of the original, when the last reference goes.
class THostWriter : public TInterfacedObject, public IOTAEditWriter {
public:
  // FOriginal is a copy taken at creation. Every position given to the writer refers to that copy,
  // not to the buffer's current text.
  THostWriter(IPtr<THostBuffer> buffer, bool undoable)
      : FBuffer(std::move(buffer)), FOriginal(FBuffer->Utf8()), FUndoable(undoable) {}
  // Commit on release: the rest of the original after FPos is appended and the result becomes the
  // buffer text. Then the Reload step runs. For example, on "hello world", CopyTo(6), DeleteTo(11)
  // and Insert("there") give "hello there".
  ~THostWriter() override {
    FOut.append(FOriginal, FPos);
    FBuffer->SetText(std::move(FOut), FUndoable ? "undoable-writer" : "writer");
    FBuffer->IDE().RunStep(TTestIDE::TReloadStep::Reload);
  }
  // Positions behind FPos are ignored, so no part of the original is ever copied twice.
  void CopyTo(Integer Pos) override {
    const std::size_t to = Clamp(Pos);
    if (to > FPos) {
      FOut.append(FOriginal, FPos, to - FPos);
      FPos = to;
    }
  }
  // Only moves forward: the skipped bytes are not copied, and a smaller position leaves FPos
  // alone.
  void DeleteTo(Integer Pos) override { FPos = std::max(FPos, Clamp(Pos)); }
  // Inserted text goes to the output at once and does not move FPos in the original.
  void Insert(const char *Text) override { FOut += Text; }
  Integer CurrentPos() override { return static_cast<Integer>(FPos); }

private:
  // A negative position becomes 0, and one past the original's end becomes its size.
  std::size_t Clamp(Integer pos) const {
    return pos < 0 ? 0 : std::min(static_cast<std::size_t>(pos), FOriginal.size());
  }
  IPtr<THostBuffer> FBuffer;
  std::string FOriginal;
  std::string FOut;
  std::size_t FPos = 0;
  bool FUndoable;
};

// The form file of a unit: an editor without text.
class THostFormEditor : public TInterfacedObject, public IOTAEditor {
public:
  // The module is held by plain pointer; the module keeps this editor in its own list, and
  // Module() wraps the pointer in a new IPtr on each call.
  THostFormEditor(const String &fileName, THostModule *module)
      : FFileName(fileName), FModule(module) {}
  String FileName() override { return FFileName; }
  bool Modified() override { return false; }
  IPtr<IOTAModule> Module() override { return IPtr<IOTAModule>(FModule); }
  void Show() override {}
  Integer AddNotifier(IOTANotifier *Notifier) override { return FNotifiers.Add(Notifier); }
  void RemoveNotifier(Integer Index) override { FNotifiers.Remove(Index); }

private:
  String FFileName;
  THostModule *FModule;
  TNotifierList<IOTANotifier> FNotifiers;
};

class THostIterator : public TInterfacedObject, public IOTAEditBufferIterator {
public:
  // The buffer list is fixed at creation, so files opened or closed later do not change what an
  // iterator already handed out shows.
  explicit THostIterator(std::vector<IPtr<THostBuffer>> buffers) : FBuffers(std::move(buffers)) {}
  Integer Count() override { return static_cast<Integer>(FBuffers.size()); }
  IPtr<IOTAEditBuffer> EditBuffers(Integer Index) override {
    // An index outside 0..Count-1 gives null rather than failing.
    if (Index < 0 || Index >= Count())
      return nullptr;
    return FBuffers[Index];
  }

private:
  std::vector<IPtr<THostBuffer>> FBuffers;
};

class THostModuleInfo : public TInterfacedObject, public IOTAModuleInfo {
public:
  // Holds only the file name given by THostProject::GetModule.
  explicit THostModuleInfo(const String &fileName) : FFileName(fileName) {}
  String FileName() override { return FFileName; }

private:
  String FFileName;
};

} // namespace

// ---- Buffers ------------------------------------------------------------------------------

THostBuffer::THostBuffer(TTestIDE &ide, const String &fileName, std::string text)
    : FIDE(ide), FFileName(fileName), FText(std::move(text)) {}

// Views are reference-counted on their own and a plug-in may still hold one, so each is detached
// before the buffer goes. The view methods check FBuffer before use.
THostBuffer::~THostBuffer() {
  for (auto &view : FViews)
    view->Detach();
}

IPtr<IOTAModule> THostBuffer::Module() { return IPtr<IOTAModule>(FModule); }

void THostBuffer::Show() {
  // The show is logged even for a buffer with no module, but only a buffer with a module changes
  // the current module.
  FIDE.Log.Add("buffer.show", {{"file", FFileName}});
  if (FModule)
    FIDE.MakeCurrent(IPtr<THostModule>(FModule));
}

// The index the notifier list gives is what the plug-in must pass back to RemoveNotifier, and it
// is logged with it.
Integer THostBuffer::AddNotifier(IOTANotifier *Notifier) {
  const Integer index = FNotifiers.Add(Notifier);
  FIDE.Log.Add("notifier.add", {{"kind", u"editor"}, {"file", FFileName}, {"index", Int64{index}}});
  return index;
}

void THostBuffer::RemoveNotifier(Integer Index) {
  // An unknown or already removed index is logged with known false rather than raised, so a test
  // can check for double removal.
  const bool known = FNotifiers.Remove(Index);
  FIDE.Log.Add(
      "notifier.remove",
      {{"kind", u"editor"}, {"file", FFileName}, {"index", Int64{Index}}, {"known", known}});
}

IPtr<IOTAEditReader> THostBuffer::CreateReader() {
  // The reader holds a counted reference to the buffer, so the buffer lives as long as any reader
  // does.
  return IPtr<IOTAEditReader>(new THostReader(IPtr<THostBuffer>(this)));
}

IPtr<IOTAEditWriter> THostBuffer::CreateWriter() {
  // An action armed for the Taking step runs before the writer copies the buffer's text, so
  // whatever it changes is part of the writer's original. The undoable writer does not run this
  // step.
  FIDE.RunStep(TTestIDE::TReloadStep::Taking);
  return IPtr<IOTAEditWriter>(new THostWriter(IPtr<THostBuffer>(this), false));
}

IPtr<IOTAEditWriter> THostBuffer::CreateUndoableWriter() {
  return IPtr<IOTAEditWriter>(new THostWriter(IPtr<THostBuffer>(this), true));
}

IPtr<IOTAEditView> THostBuffer::EditViews(Integer Index) {
  // Out-of-range indexes, negative ones included, give null.
  if (Index < 0 || Index >= EditViewCount())
    return nullptr;
  return FViews[Index];
}

IPtr<IOTAEditView> THostBuffer::TopView() {
  // The first view added is the top one.
  return FViews.empty() ? nullptr : IPtr<IOTAEditView>(FViews.front());
}

void THostBuffer::SetModified(bool Value) {
  // Every call is logged, even one that sets the value it already had.
  FModified = Value;
  FIDE.Log.Add("buffer.modified", {{"file", FFileName}, {"modified", Value}});
}

// Any new text marks the buffer modified and drops ReloadedFrom, so a later save stops checking
// against the stamp of an earlier reload. ReloadFile sets it again after this call.
void THostBuffer::SetText(std::string text, const char *how) {
  FText = std::move(text);
  FModified = true;
  ReloadedFrom.reset();
  FIDE.Log.Add("buffer.change",
               {{"file", FFileName}, {"how", Utf8ToString(how)}, {"bytes", Int64(FText.size())}});
  // Editor notifiers hear Modified after the text and the log entry are in place.
  for (auto &n : FNotifiers.Snapshot())
    n->Modified();
}

// Byte offsets of each line's first byte, recomputed on each call. For "ab\ncd\n" this gives {0,
// 3, 6}.
std::vector<std::size_t> THostBuffer::LineStarts() const {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < FText.size(); ++i)
    if (FText[i] == '\n')
      starts.push_back(i + 1);
  return starts;
}

IPtr<THostView> THostBuffer::AddView() {
  // Each view gets the IDE's edit window. The first view added becomes TopView.
  IPtr<THostView> view(new THostView(this));
  view->SetEditWindow(FIDE.EditWindow);
  FViews.push_back(view);
  return view;
}

void THostBuffer::NotifyDestroyed() {
  // Every notifier that Take hands back is told Destroyed.
  for (auto &[index, n] : FNotifiers.Take())
    n->Destroyed();
}

// ---- Modules ------------------------------------------------------------------------------

THostModule::THostModule(TTestIDE &ide, const String &fileName) : FIDE(ide), FFileName(fileName) {}

IPtr<IOTAEditor> THostModule::ModuleFileEditors(Integer Index) {
  // Out-of-range indexes give null.
  if (Index < 0 || Index >= ModuleFileCount())
    return nullptr;
  return FEditors[Index];
}

// Returns the first editor that is a THostBuffer, skipping form editors. It gives null for a
// module without one, such as a project whose source file could not be read.
IPtr<THostBuffer> THostModule::SourceBuffer() {
  for (auto &e : FEditors)
    if (auto *b = dynamic_cast<THostBuffer *>(e.get()))
      return IPtr<THostBuffer>(b);
  return nullptr;
}

// An unmodified buffer without ForceSave, or a module without a buffer, logs written false and
// reports success. Otherwise the order is: BeforeSave notifiers, the Save step, the replace, and
// on success the log, the Saved step and AfterSave. A failed replace returns false before Saved
// and AfterSave.
bool THostModule::Save(bool ChangeName, bool ForceSave) {
  IPtr<THostBuffer> buffer = SourceBuffer();
  if (!buffer || (!buffer->Modified() && !ForceSave)) {
    FIDE.Log.Add("module.save", {{"file", FFileName}, {"written", false}});
    return true;
  }
  for (auto &n : FNotifiers.Snapshot())
    n->BeforeSave();
  FIDE.RunStep(TTestIDE::TReloadStep::Save);
  // Regular files only, never waiting: a FIFO or device where the unit was is refused. A file
  // that another program writes while the buffer is saved is left to that program, and so is
  // one written since the buffer reloaded it: saved, the buffer would only put the older text
  // back over it.
  const std::string os = FileNameToOS(buffer->FileName());
  TFileStamp before;
  TReplaceOptions options;
  // With SaveChecksFile off there is no expected stamp. Otherwise the stamp of the last reload is
  // used, or else the stamp the file has right now. A file whose stamp cannot be taken is written
  // with no expectation.
  if (!FIDE.SaveChecksFile)
    ; // an IDE that writes whatever the file holds now
  else if (buffer->ReloadedFrom)
    options.ExpectedFile = &*buffer->ReloadedFrom;
  else if (FileStampOf(os, before))
    options.ExpectedFile = &before;
  options.ExpectUnchanged = true;
  const TReplaceResult saved = ReplaceFileContents(os, buffer->Utf8(), options);
  if (saved.FailedStep != TReplaceStep::None) {
    FIDE.Log.Add("module.save", {{"file", FFileName},
                                 {"written", false},
                                 {"failed", true},
                                 {"reason", SaveFailure(saved)}});
    return false;
  }
  // The buffer is clean again, and the reload stamp is dropped, since the file now holds what the
  // buffer wrote.
  buffer->MarkModified(false);
  buffer->ReloadedFrom.reset();
  FIDE.Log.Add(
      "module.save",
      {{"file", FFileName}, {"written", true}, {"changeName", ChangeName}, {"force", ForceSave}});
  // Saved runs after the log entry and before AfterSave, and RunStep also arms the put-back at
  // this point.
  FIDE.RunStep(TTestIDE::TReloadStep::Saved);
  for (auto &n : FNotifiers.Snapshot())
    n->AfterSave();
  return true;
}

Integer THostModule::AddNotifier(IOTAModuleNotifier *Notifier) {
  const Integer index = FNotifiers.Add(Notifier);
  FIDE.Log.Add("notifier.add", {{"kind", u"module"}, {"file", FFileName}, {"index", Int64{index}}});
  return index;
}

void THostModule::RemoveNotifier(Integer Index) {
  const bool known = FNotifiers.Remove(Index);
  FIDE.Log.Add(
      "notifier.remove",
      {{"kind", u"module"}, {"file", FFileName}, {"index", Int64{Index}}, {"known", known}});
}

// The source buffer takes the new name too. The log keeps the old name under "file", and notifiers
// get the new one.
void THostModule::Rename(const String &newName) {
  const String old = FFileName;
  FFileName = newName;
  if (IPtr<THostBuffer> b = SourceBuffer())
    b->SetFileName(newName);
  FIDE.Log.Add("module.rename", {{"file", old}, {"newName", newName}});
  for (auto &n : FNotifiers.Snapshot())
    n->ModuleRenamed(newName);
}

// Editor notifiers of every buffer of the module are told Destroyed before the module's own
// notifiers.
void THostModule::NotifyDestroyed() {
  for (auto &e : FEditors)
    if (auto *b = dynamic_cast<THostBuffer *>(e.get()))
      b->NotifyDestroyed();
  for (auto &[index, n] : FNotifiers.Take())
    n->Destroyed();
}

// ---- Projects -----------------------------------------------------------------------------

THostProject::THostProject(TTestIDE &ide, const String &fileName, const String &personality,
                           const String &projectType)
    : THostModule(ide, fileName), FPersonality(personality), FProjectType(projectType) {}

IPtr<IOTAModuleInfo> THostProject::GetModule(Integer Index) {
  // Every call is counted, out-of-range ones included, and each hit makes a new info object.
  ++ModuleReads;
  if (Index < 0 || Index >= GetModuleCount())
    return nullptr;
  return IPtr<IOTAModuleInfo>(new THostModuleInfo(FFiles[Index]));
}

void THostProject::AddFile(const String &FileName, bool IsUnitOrForm) {
  // Names are appended as given, with no check for duplicates.
  FFiles.push_back(FileName);
  FIDE.Log.Add("project.addfile",
               {{"project", FFileName}, {"file", FileName}, {"isUnitOrForm", IsUnitOrForm}});
}

bool THostProject::BuildProject(TOTACompileMode CompileMode, bool Wait) {
  // Modes 0, 1 and 2 are logged as make, build and check; for example, mode 1 gives "build". Any
  // other value gives "?".
  static const char16_t *const kModes[] = {u"make", u"build", u"check"};
  const Int64 mode = CompileMode;
  FIDE.Log.Add("project.build", {{"project", FFileName},
                                 {"mode", mode >= 0 && mode <= 2 ? String(kModes[mode]) : u"?"},
                                 {"wait", Wait}});
  // What the build compiled: the text each open unit holds now, as a digest.
  for (Integer i = 0; i < FIDE.ModuleCount(); ++i)
    if (auto *module = dynamic_cast<THostModule *>(FIDE.Modules(i).get()))
      if (IPtr<THostBuffer> buffer = module->SourceBuffer())
        FIDE.Log.Add("build.unit", {{"file", buffer->FileName()},
                                    {"digest", Utf8ToString(TextDigest(buffer->Utf8()))}});
  // Every build reports success.
  return true;
}

IPtr<IOTAProject> THostProjectGroup::Projects(Integer Index) {
  // Out-of-range indexes give null.
  if (Index < 0 || Index >= ProjectCount())
    return nullptr;
  return FProjects[Index];
}

void THostProjectGroup::AddProject(IPtr<THostProject> project) {
  // Adding does not make the project active; AddProject calls SetActive for that.
  FProjects.push_back(std::move(project));
}

// ---- Debugger -----------------------------------------------------------------------------

String THostThread::GetCallHeader(Integer Index) {
  // The index is checked before the cast to size_t, so a negative index gives empty text.
  if (Index < 0 || Index >= GetCallCount())
    return String();
  return FCalls[static_cast<std::size_t>(Index)];
}

// There is only one thread, at index 0, and it is null for a process started without one.
IPtr<IOTAThread> THostProcess::Threads(Integer Index) { return Index == 0 ? FThread : nullptr; }

// ---- Theming ------------------------------------------------------------------------------

void THostTheming::ApplyTheme(TComponent *AComponent) {
  // A null component is logged with an empty name.
  FIDE.Log.Add("theme.apply", {{"component", AComponent ? AComponent->Name() : String()}});
}

void THostTheming::RegisterFormClass(TCustomFormClass AFormClass) {
  // Only whether a class was given is logged.
  FIDE.Log.Add("theme.registerform", {{"given", AFormClass != nullptr}});
}

Integer THostTheming::AddNotifier(INTAIDEThemingServicesNotifier *Notifier) {
  const Integer index = FNotifiers.Add(Notifier);
  FIDE.Log.Add("notifier.add", {{"kind", u"theme"}, {"index", Int64{index}}});
  return index;
}

void THostTheming::RemoveNotifier(Integer Index) {
  const bool known = FNotifiers.Remove(Index);
  FIDE.Log.Add("notifier.remove", {{"kind", u"theme"}, {"index", Int64{Index}}, {"known", known}});
}

// ChangingTheme is heard before the name changes, and ChangedTheme after it and after the log
// entry.
void THostTheming::ChangeTheme(const String &name) {
  for (auto &n : FNotifiers.Snapshot())
    n->ChangingTheme();
  FThemeName = name;
  FIDE.Log.Add("theme.change", {{"theme", name}});
  for (auto &n : FNotifiers.Snapshot())
    n->ChangedTheme();
}

void THostTheming::DestroyNotifiers() {
  // Every notifier that Take hands back is told Destroyed.
  for (auto &[index, n] : FNotifiers.Take())
    n->Destroyed();
}

// ---- The IDE ------------------------------------------------------------------------------

namespace {

// How a foreground call names a window: the IDE's main window, none, or another.
String WindowRole(std::uintptr_t wnd, HWND ide) {
  // A zero window is "none", the IDE's main window is "ide", and any other handle is "other".
  if (wnd == 0)
    return u"none";
  return wnd == reinterpret_cast<std::uintptr_t>(ide) ? u"ide" : u"other";
}

} // namespace

TTestIDE::TTestIDE()
    : NTA(std::make_unique<THostNTAServices>(*this)), EditWindow(CreateEditWindow(*this)),
      Theming(*this) {
  // Sets the global to this instance; the destructor clears it only if it still points here.
  BorlandIDEServices = this;
  // FParentHandle is the handle WindowRole compares against, so it is read once the NTA object
  // exists.
  FParentHandle = NTA->MainForm()->Handle();
  ForegroundSimulation().OnCall = [this](const TWinCall &c) { LogForegroundCall(c); };
}

// Fields depend on the call. For example, ShowWindow on the main window with B=5 logs call, window
// "ide" and show 5. GetForegroundWindow logs only its name.
void TTestIDE::LogForegroundCall(const TWinCall &c) {
  TLogFields fields{{"call", c.Name}};
  if (c.Name == u"AttachThreadInput") {
    fields.emplace_back("attach", c.C != 0);
  } else if (c.Name == u"SystemParametersInfoW") {
    fields.emplace_back("action", static_cast<Int64>(c.A));
    fields.emplace_back("value", static_cast<Int64>(c.B));
  } else if (c.Name == u"mouse_event") {
    fields.emplace_back("flags", static_cast<Int64>(c.A));
  } else if (c.Name != u"GetForegroundWindow") {
    fields.emplace_back("window", WindowRole(c.A, FParentHandle));
    if (c.Name == u"ShowWindow")
      fields.emplace_back("show", static_cast<Int64>(c.B));
  }
  Log.Add("foreground", fields);
}

TTestIDE::~TTestIDE() {
  // Foreground logging is unhooked first, so calls made while the IDE is torn down do not reach a
  // dying log.
  ForegroundSimulation().OnCall = nullptr;
  if (BorlandIDEServices == this)
    BorlandIDEServices = nullptr;
  // Processes go before modules, and modules are closed before the edit window and NTA are
  // dropped, since buffers and views refer to both.
  StopProcesses();
  CloseAll();
  EditWindow = nullptr;
  NTA.reset();
}

void TTestIDE::SetServiceMissing(const TGUID &service, bool missing) {
  // Services are keyed by their GUID text, so hiding one twice or showing one that was never
  // hidden does nothing more.
  if (missing)
    MissingServices.insert(GUIDToString(service));
  else
    MissingServices.erase(GUIDToString(service));
}

IPtr<IInterface> TTestIDE::QueryService(const TGUID &Service) {
  // The missing set is checked first, so a test can hide any service, NTA and theming included.
  if (MissingServices.count(GUIDToString(Service)))
    return nullptr;
  if (Service == IOTAWizardServices::IID)
    return static_cast<IOTAWizardServices *>(this);
  if (Service == IOTAAboutBoxServices::IID)
    return static_cast<IOTAAboutBoxServices *>(this);
  if (Service == IOTAIDEServices::IID)
    return static_cast<IOTAIDEServices *>(this);
  if (Service == IOTAActionServices::IID)
    return static_cast<IOTAActionServices *>(this);
  if (Service == IOTAModuleServices::IID)
    return static_cast<IOTAModuleServices *>(this);
  if (Service == IOTAEditorServices::IID)
    return static_cast<IOTAEditorServices *>(this);
  if (Service == IOTADebuggerServices::IID)
    return static_cast<IOTADebuggerServices *>(this);
  if (Service == INTAServices::IID)
    return static_cast<INTAServices *>(NTA.get());
  if (Service == IOTAIDEThemingServices::IID)
    return static_cast<IOTAIDEThemingServices *>(&Theming);
  return nullptr;
}

Integer TTestIDE::AddWizard(IOTAWizard *Wizard) {
  const Integer index = FWizards.Add(Wizard);
  // The wizard's id and name are read at registration, for the log.
  Log.Add("wizard.add",
          {{"index", Int64{index}}, {"id", Wizard->GetIDString()}, {"name", Wizard->GetName()}});
  return index;
}

void TTestIDE::RemoveWizard(Integer Index) {
  const bool known = FWizards.Remove(Index);
  Log.Add("wizard.remove", {{"index", Int64{Index}}, {"known", known}});
}

void TTestIDE::DestroyWizards() {
  // Each removal is logged before Destroyed is called, so the log shows the order even if
  // Destroyed itself logs.
  for (auto &[index, w] : FWizards.Take()) {
    Log.Add("wizard.destroyed", {{"index", Int64{index}}});
    w->Destroyed();
  }
}

Integer TTestIDE::AddPluginInfo(const String &Title, const String &Description, HBITMAP Image,
                                bool IsUnRegistered, const String &StatusLabel,
                                const String &VersionText, const String &Extra) {
  // Indexes only grow and are never reused, so removing entry 0 and adding again gives 1.
  const Integer index = FNextAbout++;
  FAboutEntries[index] = Title;
  Log.Add("about.add", {{"index", Int64{index}},
                        {"title", Title},
                        {"description", Description},
                        {"image", BitmapText(Image)},
                        {"unregistered", IsUnRegistered},
                        {"status", StatusLabel},
                        {"version", VersionText},
                        {"extra", Extra}});
  return index;
}

void TTestIDE::RemovePluginInfo(Integer Index) {
  // An index that is not there, or was already removed, is logged with known false.
  const bool known = FAboutEntries.erase(Index) > 0;
  Log.Add("about.remove", {{"index", Int64{Index}}, {"known", known}});
}

void TTestIDE::AddPluginBitmap(const String &Caption, HBITMAP Bitmap, bool IsUnRegistered,
                               const String &StatusText, const String &VersionText) {
  // Only logged: no entry is kept and no index is returned.
  Log.Add("splash.add", {{"caption", Caption},
                         {"image", BitmapText(Bitmap)},
                         {"unregistered", IsUnRegistered},
                         {"status", StatusText},
                         {"version", VersionText}});
}

Integer TTestIDE::AddNotifier(IOTAIDENotifier *Notifier) {
  const Integer index = FIDENotifiers.Add(Notifier);
  Log.Add("notifier.add", {{"kind", u"ide"}, {"index", Int64{index}}});
  return index;
}

void TTestIDE::RemoveNotifier(Integer Index) {
  const bool known = FIDENotifiers.Remove(Index);
  Log.Add("notifier.remove", {{"kind", u"ide"}, {"index", Int64{Index}}, {"known", known}});
}

bool TTestIDE::FileNotification(TOTAFileNotification code, const String &fileName) {
  // One cancel flag is passed by reference to every notifier in turn, so a later notifier sees,
  // and can undo, an earlier one's cancel.
  bool cancel = false;
  for (auto &n : FIDENotifiers.Snapshot())
    n->FileNotification(code, fileName, cancel);
  return cancel;
}

bool TTestIDE::OpenFile(const String &FileName) {
  const bool ok = static_cast<bool>(Open(FileName));
  String why;
  // On failure the file is read again only to learn the reason for the log.
  if (!ok)
    BufferTextOf(FileName, &why);
  Log.Add("action.openfile", ActionFields(FileName, ok, why));
  return ok;
}

bool TTestIDE::ReloadFile(const String &FileName) {
  // Taking runs before the file is read, so an armed action can change the file first.
  RunStep(TReloadStep::Taking);
  IPtr<THostBuffer> buffer = FindBuffer(FileName);
  String why;
  TFileStamp stamp;
  // Without an open buffer nothing is read, and the failure carries no reason.
  const std::optional<std::string> text =
      buffer ? BufferTextOf(FileName, &why, &stamp) : std::nullopt;
  const bool ok = text.has_value();
  if (ok) {
    // SetText clears ReloadedFrom and marks the buffer modified, so the flag is reset and the
    // stamp set only after it.
    buffer->SetText(*text, "reload");
    buffer->MarkModified(false);
    buffer->ReloadedFrom = stamp;
  }
  Log.Add("action.reloadfile", ActionFields(FileName, ok, why));
  // The Reload step runs only after a successful reload.
  if (ok)
    RunStep(TReloadStep::Reload);
  return ok;
}

// Reading and Retiming become hooks in the file layer that fire once, however often the file layer
// reaches that moment. Any other step is kept in OnStep and replaces an earlier action for the
// same step.
void TTestIDE::ArmStep(TReloadStep step, std::function<void()> act) {
  if (step != TReloadStep::Reading && step != TReloadStep::Retiming) {
    OnStep[step] = std::move(act);
    return;
  }
  const bool reading = step == TReloadStep::Reading;
  std::unique_ptr<TFileMomentForTesting> &armed = reading ? FReading : FRetiming;
  auto once = std::make_shared<std::function<void()>>(std::move(act));
  // The earlier hook for the same moment is destroyed before the new one is made, so the two never
  // exist at once.
  armed.reset();
  armed = std::make_unique<TFileMomentForTesting>(
      [once](const std::string &) {
        // exchange leaves an empty function behind, so only the first file access runs the action.
        if (auto run = std::exchange(*once, nullptr))
          run();
      },
      reading ? TFileMoment::Reading : TFileMoment::Retiming);
}

void TTestIDE::RunStep(TReloadStep step) {
  // The put-back is the plug-in's own replace: its action waits inside the file layer for the
  // next replace, armed once a save is done (so that the save's own replace does not take it).
  if (const auto putBack = OnStep.find(TReloadStep::PutBack);
      step == TReloadStep::Saved && putBack != OnStep.end()) {
    // The put-back is moved out of OnStep before it is armed, so a later RunStep(PutBack) finds
    // nothing.
    auto once = std::make_shared<std::function<void()>>(std::move(putBack->second));
    OnStep.erase(putBack);
    FPutBack.reset();
    FPutBack = std::make_unique<TFileMomentForTesting>([once](const std::string &) {
      if (auto act = std::exchange(*once, nullptr))
        act();
    });
  }
  const auto found = OnStep.find(step);
  if (found == OnStep.end())
    return;
  // The action is moved out and erased before it runs, so it may arm its own step again for the
  // next time.
  const std::function<void()> act = std::move(found->second);
  OnStep.erase(found);
  if (act)
    act();
}

IPtr<IOTAModule> TTestIDE::CurrentModule() { return FCurrent; }

// As the IDE does, a name finds the module or buffer of the file it stands for, however it is
// spelled. A name spelled as the IDE holds it is found without a look at the disk (the plug-in
// asks again for the file it has just opened); another spelling looks at each open file once
// (an editor named as its module is not looked at twice).
IPtr<THostModule> TTestIDE::FindHostModule(const String &fileName) {
  // Each module is tried by its real file name, then by each editor name that differs from it,
  // such as a form file.
  const auto find = [&](auto &&same) -> IPtr<THostModule> {
    for (auto &m : FModules) {
      if (same(m->RealFileName()))
        return m;
      for (const IPtr<IOTAEditor> &editor : m->Editors())
        if (const String name = editor->FileName(); name != m->RealFileName() && same(name))
          return m;
    }
    return nullptr;
  };
  // An exact match is looked for over all modules before any file comparison, so TSameFileAs runs
  // only when no spelling matches.
  if (IPtr<THostModule> m = find([&](const String &name) { return name == fileName; }))
    return m;
  return find(TSameFileAs(fileName));
}

IPtr<IOTAModule> TTestIDE::FindModule(const String &FileName) { return FindHostModule(FileName); }

IPtr<THostBuffer> TTestIDE::FindBuffer(const String &fileName) {
  // Same two passes as FindHostModule, but over source buffers only, matched by the buffer's own
  // name.
  const auto find = [&](auto &&same) -> IPtr<THostBuffer> {
    for (auto &m : FModules)
      for (const IPtr<IOTAEditor> &editor : m->Editors())
        if (auto *b = dynamic_cast<THostBuffer *>(editor.get()))
          if (same(b->FileName()))
            return IPtr<THostBuffer>(b);
    return nullptr;
  };
  if (IPtr<THostBuffer> b = find([&](const String &name) { return name == fileName; }))
    return b;
  return find(TSameFileAs(fileName));
}

IPtr<IOTAProject> TTestIDE::GetActiveProject() {
  // Without a project group there is no active project.
  return FGroup ? FGroup->ActiveProject() : nullptr;
}

IPtr<IOTAModule> TTestIDE::Modules(Integer Index) {
  // Out-of-range indexes give null.
  if (Index < 0 || Index >= ModuleCount())
    return nullptr;
  return FModules[Index];
}

bool TTestIDE::SaveAll() {
  bool ok = true;
  // Walks over a copy, since Save runs notifiers and armed steps that may open or close modules.
  // Save comes first in `ok = ... && ok`, so every modified module is saved even after a failure.
  for (auto m : std::vector<IPtr<THostModule>>(FModules))
    if (IPtr<THostBuffer> b = m->SourceBuffer(); b && b->Modified())
      ok = m->Save(false, false) && ok;
  Log.Add("module.saveall", {{"ok", ok}});
  return ok;
}

IPtr<THostModule> TTestIDE::Open(const String &fileName, bool withForm, bool mustExist) {
  // A file already open is only made current; nothing is read and no notification is sent.
  if (IPtr<THostModule> open = FindHostModule(fileName)) {
    MakeCurrent(open);
    return open;
  }
  std::optional<std::string> text = BufferTextOf(fileName);
  // Without mustExist, a file that cannot be read still opens, as an empty buffer.
  if (!text && mustExist)
    return nullptr;
  // ofnFileOpening goes out before the module exists; its cancel result is not used.
  FileNotification(ofnFileOpening, fileName);
  IPtr<THostModule> module(new THostModule(*this, fileName));
  IPtr<THostBuffer> buffer(new THostBuffer(*this, fileName, text.value_or(std::string())));
  buffer->SetModule(module.get());
  buffer->AddView();
  module->AddEditor(buffer);
  if (withForm) {
    const String form = ChangeFileExt(fileName, u".dfm");
    module->AddEditor(IPtr<IOTAEditor>(new THostFormEditor(form, module.get())));
    // With a form, the module reports itself by the form's name.
    module->ReportAs(form);
  }
  FModules.push_back(module);
  FCurrent = module;
  Log.Add("file.open", {{"file", fileName}, {"form", withForm}});
  // ofnFileOpened goes out after the module is listed, current and logged, so a notifier can find
  // it.
  FileNotification(ofnFileOpened, fileName);
  return module;
}

void TTestIDE::SettleModules() {
  for (auto &m : FModules)
    m->Settle();
}

bool TTestIDE::Close(const String &fileName, bool Notify) {
  IPtr<THostModule> module = FindHostModule(fileName);
  if (!module)
    return false;
  // Closing and destroyed notices go out only with Notify, and before the module leaves the list.
  if (Notify) {
    FileNotification(ofnFileClosing, module->RealFileName());
    module->NotifyDestroyed();
  }
  std::erase(FModules, module);
  if (FCurrent == module)
    FCurrent = FModules.empty() ? nullptr : FModules.back();
  Log.Add("file.close", {{"file", module->RealFileName()}});
  return true;
}

void TTestIDE::CloseAll() {
  // Closing from the back empties the list one module at a time. The group is dropped only after
  // every module has gone.
  while (!FModules.empty())
    Close(FModules.back()->RealFileName());
  FGroup = nullptr;
}

bool TTestIDE::Activate(const String &fileName) {
  IPtr<THostModule> module = FindHostModule(fileName);
  // Returns whether the file was open.
  if (module)
    MakeCurrent(module);
  return static_cast<bool>(module);
}

void TTestIDE::MakeCurrent(const IPtr<THostModule> &module) {
  // The current module's buffer is the top one, so moving a module to the back makes it the one
  // TopBuffer finds first.
  if (FCurrent == module)
    return;
  // The current module's buffer is the top one: keep the list in use order.
  std::erase(FModules, module);
  FModules.push_back(module);
  FCurrent = module;
}

IPtr<THostProject> TTestIDE::AddProject(const String &fileName, const String &personality,
                                        const String &projectType,
                                        const std::vector<String> &files) {
  // The group is made on the first project, and each new project becomes the active one.
  if (!FGroup)
    FGroup = IPtr<THostProjectGroup>(new THostProjectGroup(*this, u"ProjectGroup1.groupproj"));
  IPtr<THostProject> project(new THostProject(*this, fileName, personality, projectType));
  project->Files() = files;
  // A project type of "Package", in any case, uses a .dpk source; any other type uses .dpr. A
  // project whose source cannot be read has no buffer.
  const String source =
      ChangeFileExt(fileName, SameText(projectType, u"Package") ? u".dpk" : u".dpr");
  if (std::optional<std::string> text = BufferTextOf(source)) {
    IPtr<THostBuffer> buffer(new THostBuffer(*this, source, std::move(*text)));
    buffer->SetModule(project.get());
    buffer->AddView();
    project->AddEditor(buffer);
  }
  FGroup->AddProject(project);
  FGroup->SetActive(project);
  // The project is listed as a module but not made current.
  FModules.push_back(project);
  Log.Add("project.open", {{"project", fileName}, {"personality", personality}});
  FileNotification(ofnFileOpened, fileName);
  return project;
}

IPtr<IOTAEditBuffer> TTestIDE::TopBuffer() {
  // Looks from the most recently used module down and skips modules without a source buffer.
  for (auto it = FModules.rbegin(); it != FModules.rend(); ++it)
    if (IPtr<THostBuffer> b = (*it)->SourceBuffer())
      return b;
  return nullptr;
}

IPtr<IOTAEditView> TTestIDE::TopView() {
  IPtr<IOTAEditBuffer> b = TopBuffer();
  return b ? b->TopView() : nullptr;
}

bool TTestIDE::GetEditBufferIterator(IPtr<IOTAEditBufferIterator> &Iterator) {
  // Every request is counted, including those refused while IteratorMissing is set.
  ++BufferListings;
  if (IteratorMissing) {
    Iterator = nullptr;
    return false;
  }
  std::vector<IPtr<THostBuffer>> buffers;
  buffers.reserve(FModules.size());
  // Every buffer of every module is included, in FModules order.
  for (auto &m : FModules)
    for (Integer i = 0; i < m->ModuleFileCount(); ++i)
      if (auto *b = dynamic_cast<THostBuffer *>(m->ModuleFileEditors(i).get()))
        buffers.emplace_back(b);
  Iterator = IPtr<IOTAEditBufferIterator>(new THostIterator(std::move(buffers)));
  return true;
}

IPtr<IOTAProcess> TTestIDE::Processes(Integer Index) {
  if (Index < 0 || Index >= ProcessCount())
    return nullptr;
  return FProcesses[Index];
}

IPtr<IOTAProcess> TTestIDE::CurrentProcess() {
  // The last process started is the current one.
  return FProcesses.empty() ? nullptr : IPtr<IOTAProcess>(FProcesses.back());
}

void TTestIDE::StartProcess(const std::vector<String> &calls, bool withThread) {
  // A process started without a thread has a null thread, which Threads(0) then hands back.
  IPtr<THostThread> thread = withThread ? IPtr<THostThread>(new THostThread(calls)) : nullptr;
  FProcesses.emplace_back(new THostProcess(thread));
  Log.Add("debug.start", {{"calls", Int64(calls.size())}, {"thread", withThread}});
}

void TTestIDE::StopProcesses() {
  // Stopping with no process logs nothing.
  if (FProcesses.empty())
    return;
  FProcesses.clear();
  Log.Add("debug.stop");
}

Integer TTestIDE::RegistrationCount() {
  // Counts live registrations: wizards, IDE notifiers, theme notifiers, each module's notifiers
  // and those of its buffers. Notifiers on form editors are not counted.
  Integer n = FWizards.Count() + FIDENotifiers.Count() + Theming.NotifierCount();
  for (auto &m : FModules) {
    n += m->NotifierCount();
    for (Integer i = 0; i < m->ModuleFileCount(); ++i)
      if (auto *b = dynamic_cast<THostBuffer *>(m->ModuleFileEditors(i).get()))
        n += b->NotifierCount();
  }
  return n;
}

} // namespace krx::testide
