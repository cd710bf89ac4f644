// What one burst of Kestrune's navigation requests (1028, 1029, 1032 queued before the first of
// them ran) owes the user once its last request has run: the cursor placement and the front
// switch that earlier requests left to a later one, and the files the bound refused, told in
// one message. A request is the last of its burst when no navigation request was queued behind
// it as it started; only the last carries out what is pending and tells the refusals.
#pragma once

#include "Platform/Rtl/Files.h"
#include "Platform/ToolsAPI/ToolsAPI.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace krx {

class TCustomIDEStub;

// The refusals of one burst, told as one message by the burst's last request. Bounded however
// long the burst runs: past TellAfterRefusals refusals, or TellAfterMs since the first, the
// summary is told at once (through the application's exception handler) and starts afresh.
class TRefusalSummary {
public:
  static constexpr std::size_t ShownNames = 5;
  // A name longer than this is shown by its start and end.
  static constexpr std::size_t ShownNameLength = 260;
  // Refused files recognised when refused again; past this a repeat is counted again.
  static constexpr std::size_t KeptIdentities = 4096;
  static constexpr std::size_t TellAfterRefusals = 10000;
  static constexpr DWORD TellAfterMs = 30000;

  TRefusalSummary();
  // With a clock of its own (milliseconds), for tests.
  explicit TRefusalSummary(std::function<DWORD()> Clock);

  void AddRefusal(const String &Message, const String &FileName);
  bool HasRefusals() const { return FRefusals > 0; }
  // The one message, and starts afresh.
  String TakeRefusalsMessage();

  // The names and identities kept: what the summary holds beside the first message.
  std::size_t KeptEntries() const { return FNames.size() + FIdentities.size(); }

private:
  struct TIdentityHash {
    std::size_t operator()(const std::pair<UInt64, UInt64> &id) const {
      return std::hash<UInt64>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
    }
  };
  std::function<DWORD()> FClock;
  String FFirst;
  String FFirstName;          // cut as the names are
  std::vector<String> FNames; // after the first, cut to ShownNameLength
  std::size_t FRefusals = 0;
  DWORD FStarted = 0;
  std::unordered_set<std::pair<UInt64, UInt64>, TIdentityHash> FIdentities;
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

  TRefusalSummary Refusals;

private:
  bool FLast = true;
  bool FCursorPlacedLater = false;
  std::optional<TPendingPlacement> FPlacement;
  std::optional<TPendingFront> FFront;
};

} // namespace krx
