// What the files Kestrune's requests open may take of the IDE, and how refusals are told.
//
// TKestruneBound counts the buffers that Kestrune's requests (1028, 1029, 1032) opened and that
// the user has neither changed, saved nor closed. Each is counted at its text as the editor
// holds it plus BufferCost, and at most MaxFiles of them at once. A buffer's text is measured
// right after it takes text (its open, each reload) and again at the next admission once its
// editor notifier reported a change; an admission itself reads no counted buffer's text, so
// that an open costs about as much with thousands of files open as with a few.
#pragma once

#include "Platform/Rtl/Classes.h"
#include "Platform/ToolsAPI/ToolsAPI.h"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace krx {

class TOpenEditBuffers;

class TKestruneBound {
public:
  // 256 MB holds four units at the read bound (64 MB), or a few thousand ordinary ones, and is
  // a small part of what a 32-bit IDE can address. Nothing is ever closed for the bound: an
  // open or reload beyond it is refused.
  static constexpr Int64 MaxBytes = Int64{256} << 20;
  // What an open buffer takes beside its text: the IDE's module, buffer and view and the
  // expert's notifiers on them, as measured in the test IDE host (bench_plugin_open_bound),
  // rounded up.
  static constexpr Int64 BufferCost = Int64{16} << 10;
  // Twice the thousand files ordinary use opens; each open buffer costs every later request a
  // look at its file.
  static constexpr std::size_t MaxFiles = 2000;

  // Before a request opens FileName: -1 when it is open already (never refused) or cannot be
  // examined (the open adds nothing, or fails). Otherwise its size, once sure that opening it
  // stays within both bounds; beyond one, raises EKRXException naming the file and the bound.
  // Open is the request's listing of the open buffers, made once and matched here: the
  // request finds the same buffers through it, and looks at each open file once.
  Int64 AdmitOpen(const String &FileName, TOpenEditBuffers &Open);
  // After the open: the buffer counts from now on when the request opened it (Size is
  // AdmitOpen's answer; a null Buffer, a file that did not open, counts nothing).
  void Count(IOTAEditBuffer *Buffer, Int64 Size);
  // The buffer took text (a reload, completed or stopped): a counted one is measured again.
  void TextTaken(IOTAEditBuffer *Buffer);
  // The editor's notifier reported a change: a counted one is measured at the next admission.
  void Changed(IOTAEditor *Editor);
  // The counted buffer that is this editor (saved or closed) no longer counts.
  void Release(IOTAEditor *Editor);
  // How many bytes of text Buffer may hold after a reload: for a counted buffer what the bound
  // leaves it beside the others; for any other no bound (the largest Int64), the read bound aside.
  Int64 ReloadRoom(IOTAEditBuffer *Buffer);
  // Why a text of Text bytes may not be taken where Room (ReloadRoom's answer) is left, as the
  // end of a sentence; empty when it may.
  String ReloadRefusal(Int64 Room, Int64 Text) const;

  bool Counts(IOTAEditBuffer *Buffer) const { return FFiles.contains(Key(Buffer)); }

private:
  struct TCounted {
    IPtr<IOTAEditBuffer> Buffer;
    Int64 Size = 0; // the text as last measured
  };
  static IOTAEditor *Key(IOTAEditBuffer *Buffer) { return Buffer; }
  void Measure(TCounted &File);
  // Measures again the counted buffers whose notifier reported a change, and drops those the
  // user changed.
  void MeasureChanged();
  void Drop(IOTAEditor *Editor);

  std::unordered_map<IOTAEditor *, TCounted> FFiles;
  std::unordered_set<IOTAEditor *> FChanged;
  Int64 FHeld = 0; // the sum of the sizes and costs
};

} // namespace krx
