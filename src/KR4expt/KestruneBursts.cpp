// The state of a burst of Kestrune's navigation requests: what is pending, and its refusals.
#include "KR4expt/KestruneBursts.h"

#include "KR4expt/CustomIDEPS.h"
#include "KR4expt/TransferFiles.h"

#include <span>

namespace krx {

namespace {

const Char *const SMoreFilesRefused =
    u"%s For the same reason, these files that Kestrune asked for at the same time were not "
    u"opened either: %s.";

} // namespace

void TBurstRefusals::AddRefusal(const String &Message, const String &FileName) {
  if (FFiles.empty())
    FFirstMessage = Message;
  if (FNames.Insert(FileName))
    FFiles.push_back(FileName);
}

bool TBurstRefusals::HasRefusals() const { return !FFiles.empty(); }

String TBurstRefusals::TakeRefusalsMessage() {
  const String first = std::exchange(FFirstMessage, String());
  const std::vector<String> files = std::exchange(FFiles, {});
  FNames = {};
  if (files.size() <= 1)
    return first;
  // The first refusal's message names the first file.
  return Format(SMoreFilesRefused, {first, ShownFileNames(std::span(files).subspan(1), u"others")});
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
