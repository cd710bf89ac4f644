// What one burst of Kestrune's navigation requests (1028, 1029, 1032 queued before the first of
// them ran) owes the user once its last request has run: the cursor placement and the front
// switch that earlier requests left to a later one, and the files the bound refused, told in
// one message. A request is the last of its burst when no navigation request was queued behind
// it as it started; only the last carries out what is pending and tells the refusals.
#pragma once

#include "Platform/Rtl/Files.h"
#include "Platform/ToolsAPI/ToolsAPI.h"

#include <optional>
#include <vector>

namespace krx {

class TCustomIDEStub;

// The refusals a burst's requests met: the first one's message and every file refused, a file
// refused twice named once.
class TBurstRefusals {
public:
  void AddRefusal(const String &Message, const String &FileName);
  bool HasRefusals() const;
  // The one message for them all, and forgets them.
  String TakeRefusalsMessage();

private:
  String FFirstMessage;
  std::vector<String> FFiles;
  TFileIdentityIndex FNames;
};

// A cursor placement left to a later request, in the buffer it was opened for. A jump (1028)
// keeps its element, found in the buffer's text when the placement is carried out.
struct TPendingPlacement {
  IPtr<IOTAEditBuffer> Buffer;
  Integer TopMin = 0, Line = 0, Column = 0;
  struct TJump {
    String FileName, KindName, ClassName, MemberName, ParamText;
  };
  std::optional<TJump> Jump;
};

// A front switch left to a later request: BringIDEToFront with its flag, then, when the request
// would have run it, DelayedForeground with its flag.
struct TPendingFront {
  bool FocusEditor = false;
  std::optional<bool> DelayedFocusEditor;
};

class TKestruneBurst {
public:
  // A navigation request starts: whether it is the last of its burst, from what the endpoint
  // still holds behind it.
  void Start(const TCustomIDEStub &Stub);
  bool IsLast() const { return FLast; }
  // Whether a request queued behind the running one places the cursor (1028, 1032).
  bool CursorPlacedLater() const { return FCursorPlacedLater; }

  // Replaces what is pending; a request that places the cursor itself clears it.
  void DeferPlacement(TPendingPlacement Placement) { FPlacement = std::move(Placement); }
  void ClearPlacement() { FPlacement.reset(); }
  std::optional<TPendingPlacement> TakePlacement() { return std::exchange(FPlacement, {}); }
  void DeferFront(bool FocusEditor) { FFront = TPendingFront{FocusEditor, {}}; }
  void DeferDelayedFront(bool FocusEditor);
  std::optional<TPendingFront> TakeFront() { return std::exchange(FFront, {}); }

  TBurstRefusals Refusals;

private:
  bool FLast = true;
  bool FCursorPlacedLater = false;
  std::optional<TPendingPlacement> FPlacement;
  std::optional<TPendingFront> FFront;
};

} // namespace krx
