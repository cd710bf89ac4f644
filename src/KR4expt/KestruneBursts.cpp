// The state of a burst of Kestrune's navigation requests: what is pending, and its refusals.
#include "KR4expt/KestruneBursts.h"

#include "Common/KRX.Exceptions.h"
#include "KR4expt/CustomIDEPS.h"
#include "KR4expt/TransferFiles.h"
#include "Platform/Vcl/Forms.h"
#include "Platform/Win/Windows.h"

#include <algorithm>

namespace krx {

namespace {

const Char *const SMoreFilesRefused =
    u"%s For the same reason, these files that Kestrune asked for at the same time were not "
    u"opened either: %s.";

// The name's start and end, about Length code units in all, never parting a surrogate pair: a
// half of one would show as a character the name does not hold.
String CutName(const String &name, std::size_t length) {
  if (name.size() <= length)
    return name;
  std::size_t head = length / 2, tail = name.size() - length / 2;
  if (name[head - 1] >= 0xD800 && name[head - 1] <= 0xDBFF)
    --head;
  if (name[tail] >= 0xDC00 && name[tail] <= 0xDFFF)
    ++tail;
  return name.substr(0, head) + u"..." + name.substr(tail);
}

} // namespace

// ---- The refusals of a burst ----------------------------------------------------------------

TRefusalSummary::TRefusalSummary() : TRefusalSummary([] { return GetTickCount(); }) {}

TRefusalSummary::TRefusalSummary(std::function<DWORD()> Clock) : FClock(std::move(Clock)) {}

void TRefusalSummary::AddRefusal(const String &Message, const String &FileName) {
  const String shown = CutName(FileName, ShownNameLength);
  // A file refused again is named once: an existing one while its identity is kept, one that
  // names no file while it is among the names kept.
  if (const TFileIdentity id = FileIdentityOf(FileName); id.Exists) {
    const std::pair<UInt64, UInt64> key{id.Device, id.Inode};
    if (FIdentities.contains(key))
      return;
    if (FIdentities.size() < KeptIdentities)
      FIdentities.insert(key);
  } else if (FRefusals > 0 && (shown == FFirstName ||
                               std::find(FNames.begin(), FNames.end(), shown) != FNames.end())) {
    return;
  }
  if (FRefusals == 0) {
    FFirst = Message;
    FFirstName = shown;
    FStarted = FClock();
  } else if (FNames.size() < ShownNames) {
    FNames.push_back(shown);
  }
  ++FRefusals;
  // Unsigned difference: right across the wrap of the tick count.
  if (FRefusals < TellAfterRefusals && FClock() - FStarted < TellAfterMs)
    return;
  // Told as the burst's last request tells it; the burst goes on, and its last request tells
  // what follows.
  try {
    throw EKRXException(TakeRefusalsMessage());
  } catch (const Exception &) {
    Application->HandleException(nullptr);
  }
}

String TRefusalSummary::TakeRefusalsMessage() {
  const std::size_t refusals = std::exchange(FRefusals, 0);
  const std::vector<String> names = std::exchange(FNames, {});
  FIdentities = {};
  FFirstName.clear();
  String first = std::exchange(FFirst, String());
  if (refusals <= 1)
    return first;
  // The first refusal's message names the first file.
  String shown = ShownFileNames(names);
  if (const std::size_t others = refusals - 1 - names.size(); others > 0)
    shown += Format(u" and %d others", {static_cast<Integer>(others)});
  return Format(SMoreFilesRefused, {first, shown});
}

void TKestruneBurst::Start(const TCustomIDEStub &Stub) {
  FLast = !Stub.NavigationFollows();
  FCursorPlacedLater = Stub.CursorPlacedLater();
}

void TKestruneBurst::DeferDelayedFront(bool FocusEditor) {
  if (!FFront)
    FFront = TPendingFront{};
  FFront->DelayedFocusEditor = FocusEditor;
}

} // namespace krx
