// The bound on the files Kestrune's requests open (KestruneBound.h).
#include "KR4expt/KestruneBound.h"

#include "Common/KRX.Exceptions.h"
#include "KR4expt/TransferFiles.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Vcl/Forms.h"
#include "Platform/Win/Windows.h"
#include "ToolsApi/OTAUtils.h"

#include <limits>

namespace krx {

namespace {

const Char *const SKestruneFilesBound =
    u"The file \"%s\" was not opened: the files Kestrune's requests open stay open for it until "
    u"you change or close them, and may take at most %d MB of memory in all; they take %d MB "
    u"now, and this file would take %d MB more.";
const Char *const SKestruneFilesCount =
    u"The file \"%s\" was not opened: the files Kestrune's requests open stay open for it until "
    u"you change or close them, and at most %d may be open at once.";
// Why a reload was refused, as the end of a sentence.
const Char *const SKestruneReloadBound =
    u"the files Kestrune's requests open stay open for it until you change or close them, and "
    u"may take at most %d MB of memory in all; with the file's new text they would take %d MB";

// Bytes as whole megabytes, rounded up.
Integer Megabytes(Int64 bytes) {
  return static_cast<Integer>((bytes + (Int64{1} << 20) - 1) >> 20);
}

} // namespace

// ---- The bound ----------------------------------------------------------------------------

Int64 TKestruneBound::AdmitOpen(const String &FileName, TOpenEditBuffers &open) {
  // The buffers open now, listed once: the match of the name, and the counted buffers the IDE
  // closed without telling (their close notification lost) leave the count.
  if (open.Find(FileName))
    return -1; // open already: the open adds nothing
  const Int64 size = FileSize(FileName);
  if (size < 0)
    return -1;
  std::unordered_set<IOTAEditor *> listed;
  for (const IPtr<IOTAEditBuffer> &buffer : open.Buffers())
    listed.insert(Key(buffer.get()));
  std::vector<IOTAEditor *> gone;
  // Modified() is the buffer's flag, not its text: asking it of every counted buffer is cheap.
  for (auto &[key, file] : FFiles)
    if (!listed.contains(key) || file.Buffer->Modified())
      gone.push_back(key);
  for (IOTAEditor *key : gone)
    Drop(key);
  MeasureChanged();
  if (FFiles.size() >= MaxFiles)
    throw EKRXException(Format(SKestruneFilesCount, {FileName, static_cast<Integer>(MaxFiles)}));
  if (FHeld + size + BufferCost > MaxBytes)
    throw EKRXException(
        Format(SKestruneFilesBound,
               {FileName, Megabytes(MaxBytes), Megabytes(FHeld), Megabytes(size + BufferCost)}));
  return size;
}

void TKestruneBound::Count(IOTAEditBuffer *Buffer, Int64 Size) {
  // A buffer counts once, whatever name the request gave its file.
  if (Size < 0 || !Buffer || Counts(Buffer))
    return;
  TCounted &file = FFiles[Key(Buffer)];
  file.Buffer = IPtr<IOTAEditBuffer>(Buffer);
  FHeld += BufferCost;
  Measure(file);
}

void TKestruneBound::TextTaken(IOTAEditBuffer *Buffer) {
  if (auto it = FFiles.find(Key(Buffer)); it != FFiles.end())
    Measure(it->second);
}

void TKestruneBound::Changed(IOTAEditor *Editor) {
  if (FFiles.contains(Editor))
    FChanged.insert(Editor);
}

void TKestruneBound::Release(IOTAEditor *Editor) { Drop(Editor); }

void TKestruneBound::Measure(TCounted &File) {
  const Int64 size = TToolsAPIUtils::EditorTextSize(File.Buffer.get());
  FHeld += size - File.Size;
  File.Size = size;
  FChanged.erase(Key(File.Buffer.get()));
}

void TKestruneBound::MeasureChanged() {
  for (IOTAEditor *key : std::vector<IOTAEditor *>(FChanged.begin(), FChanged.end())) {
    TCounted &file = FFiles.at(key);
    if (file.Buffer->Modified())
      Drop(key); // the user's change: the file is theirs now
    else
      Measure(file);
  }
}

void TKestruneBound::Drop(IOTAEditor *Editor) {
  const auto it = FFiles.find(Editor);
  if (it == FFiles.end())
    return;
  FHeld -= it->second.Size + BufferCost;
  FChanged.erase(Editor);
  FFiles.erase(it);
}

String TKestruneBound::ReloadRefusal(Int64 Room, Int64 Text) const {
  if (Text <= Room)
    return {};
  // What the counted buffers would take with the new text: the others' (MaxBytes - Room) and
  // this one's.
  return Format(SKestruneReloadBound, {Megabytes(MaxBytes), Megabytes(MaxBytes - Room + Text)});
}

Int64 TKestruneBound::ReloadRoom(IOTAEditBuffer *Buffer) {
  MeasureChanged();
  const auto it = FFiles.find(Key(Buffer));
  if (it == FFiles.end())
    return std::numeric_limits<Int64>::max(); // the user's own file
  return MaxBytes - (FHeld - it->second.Size);
}

} // namespace krx
