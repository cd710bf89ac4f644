// The code item base: the tree (adding, moving and freeing children), positions and the
// item at a line or column, line shifts, names and lookups, comments, tag data and declaration
// writing; and the unit's small routines that the items and the language renderers share
// (identifier rules, keyword tables, method and class kind mappings).
#include "Engine/CodeItems.h"

#include "Common/KRX.StringWrapper.h"
#include "Engine/CodeItemHelpers.h"
#include "Platform/Rtl/Character.h"
#include "World/ClassEx.h"
#include "World/KRStrUtils.h"
#include "World/PropInfo.h"

#include <algorithm>

namespace krx {

namespace {

// Message that AddChild and SetOwner throw when an item would become its own ancestor.
const Char *const SRecursionDetected = u"Recursion detected";

// The room a child list starts with.
constexpr std::size_t kFirstChildren = 8;

// An ASCII-only letter test, unlike the IsLetter call that IsUnicodeIdent uses.
bool IsAsciiLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(Char c) { return c >= u'0' && c <= u'9'; }

} // namespace

// ===========================================================================================
// Unit routines
// ===========================================================================================

bool IsUnicodeIdent(StringView S) {
  // An empty string fails. The first character must be an underscore or a letter, and every later
  // one an underscore, an ASCII digit or a letter. For example "_a1" passes and "1a" fails.
  if (S.empty() || !(S[0] == u'_' || IsLetter(S[0])))
    return false;
  return std::all_of(S.begin() + 1, S.end(),
                     [](Char c) { return c == u'_' || IsAsciiDigit(c) || IsLetter(c); });
}

// The same rule as IsUnicodeIdent, but letters are limited to ASCII, so a name with an accented
// letter fails here and can pass there.
bool IsAsciiIdent(StringView S) {
  if (S.empty() || !(S[0] == u'_' || IsAsciiLetter(S[0])))
    return false;
  return std::all_of(S.begin() + 1, S.end(),
                     [](Char c) { return c == u'_' || IsAsciiDigit(c) || IsAsciiLetter(c); });
}

// Procedure and function both fold into mkMethod. Every other kind comes back unchanged.
TMethodKind NormalizeMethodKind(TMethodKind K) {
  return (K == mkProcedure || K == mkFunction) ? mkMethod : K;
}

// Strings shorter than 6 characters are refused before any lookup. On failure K is left as the
// caller passed it; it is written only on a match.
bool MethodKindFromName(StringView S, TMethodKind &K) {
  if (S.size() < 6)
    return false;
  struct Entry {
    Char First;
    StringView Name;
    TMethodKind Kind;
  };
  // The table is keyed by the upper-case first letter, and each letter occurs once, so a name is
  // compared in full against at most one entry.
  static constexpr Entry kEntries[] = {{u'C', u"CONSTRUCTOR", mkConstructor},
                                       {u'D', u"DESTRUCTOR", mkDestructor},
                                       {u'F', u"FUNCTION", mkFunction},
                                       {u'O', u"OPERATOR", mkOperator},
                                       {u'P', u"PROCEDURE", mkProcedure}};
  // Only ASCII lower-case letters are folded, by subtracting 32. For example 'f' (102) becomes 'F'
  // (70).
  const Char first = (S[0] >= u'a' && S[0] <= u'z') ? static_cast<Char>(S[0] - 32) : S[0];
  for (const Entry &e : kEntries)
    if (e.First == first) {
      // The first letter picked the only possible entry, so a full mismatch ends the search at
      // once.
      if (!SameText(S, e.Name))
        return false;
      K = e.Kind;
      return true;
    }
  return false;
}

// Relies on the item kinds ckClass to ckRecordHelper lying in the same order as the class kinds
// from clClass. For example ckClass + 2 maps to clClass + 2. A module maps to clModule and every
// other item kind maps to clUndefined.
TClassKind ClassKindOfItemKind(TCodeItemKind K) {
  if (K >= ckClass && K <= ckRecordHelper)
    return static_cast<TClassKind>(clClass + (K - ckClass));
  return K == ckModule ? clModule : clUndefined;
}

// The inverse of ClassKindOfItemKind. Any kind other than clUndefined and clModule is mapped by
// its offset from clClass.
TCodeItemKind ItemKindOfClassKind(TClassKind Kind) {
  if (Kind == clUndefined)
    return ckNone;
  if (Kind == clModule)
    return ckModule;
  return static_cast<TCodeItemKind>(ckClass + (Kind - clClass));
}

String ClassKindKeyword(TClassKind Kind) {
  // Indexed by TClassKind. The static_assert ties the count to the name table, so a kind added
  // without a keyword stops the build.
  static constexpr StringView kKeywords[] = {u"",       u"class",         u"interface",
                                             u"record", u"object",        u"dispinterface",
                                             u"class helper", u"record helper", u"module"};
  static_assert(std::size(kKeywords) == std::size(TClassKindNameTable));
  KR_ASSERT(Kind <= TClassKindLast);
  return String(kKeywords[Kind]);
}

String ModuleSectionKeyword(TModuleSectionKind S) {
  // The last entry is a pattern with a %s slot, not a plain keyword.
  static constexpr StringView kKeywords[] = {u"interface", u"implementation", u"initialization",
                                             u"finalization", u"{$I %s}"};
  static_assert(std::size(kKeywords) == std::size(TModuleSectionKindNameTable));
  KR_ASSERT(S <= TModuleSectionKindLast);
  return String(kKeywords[S]);
}

String ClassDirectiveKeyword(TClassDirective D) {
  static constexpr StringView kKeywords[] = {u"abstract", u"pureabstract", u"sealed",
                                             u"new",      u"unsafe",       u"packed",
                                             u"static",   u"partial",      u"forward"};
  static_assert(std::size(kKeywords) == std::size(TClassDirectiveNameTable));
  KR_ASSERT(D <= TClassDirectiveLast);
  return String(kKeywords[D]);
}

// When both directives are set, abstract wins. When neither is set the result is empty.
String AbstractOrSealedKeyword(TClassDirectives Directives) {
  if (Directives.Contains(cldAbstract))
    return u"abstract";
  if (Directives.Contains(cldSealed))
    return u"sealed";
  return String();
}

String CodeSectionKeyword(TCodeSectionKind K) {
  // Indexed by TCodeSectionKind. The assertion below refuses cskUndefined as well as out-of-range
  // kinds.
  static constexpr StringView kKeywords[] = {u"",      u"var",   u"class var",
                                             u"const", u"resourcestring", u"type",
                                             u"label", u"threadvar",      u"class threadvar"};
  static_assert(std::size(kKeywords) == std::size(TCodeSectionKindNameTable));
  KR_ASSERT(K != cskUndefined && K <= TCodeSectionKindLast);
  return String(kKeywords[K]);
}

String HintDirectivesText(THintDirectives Directives, StringView DeprecatedText,
                          StringView Separator) {
  // A leading space is added only to non-empty text, so the result can be appended straight after
  // a declaration. For example "deprecated" becomes " deprecated", and no directives give "".
  String text = HintDirectivesToText(Directives, DeprecatedText, Separator);
  return text.empty() ? text : u" " + text;
}

namespace {
// Scans bits from Highest down to 1. Bit 0 is never tested, so 0 comes back both for no flags and
// for bit 0 alone. For example Flags 0b0101 with Highest 6 gives 2.
Integer HighestFlag(Byte Flags, Integer Highest) {
  for (Integer i = Highest; i > 0; --i)
    if (Flags & (1u << i))
      return i;
  return 0;
}
} // namespace

// Tests bits 6 down to 1.
Integer HighestFlag7(Byte Flags) { return HighestFlag(Flags, 6); }
// Tests bits 3 down to 1.
Integer HighestFlag3(Byte Flags) { return HighestFlag(Flags, 3); }

// A self-check: each kind from mkConstructor to mkOperator must round-trip through MethodKindName
// and MethodKindFromName. found starts as mkMethod so that a failed parse cannot look like a
// match.
void CheckMethodKindNames() {
  for (Integer k = mkConstructor; k <= mkOperator; ++k) {
    TMethodKind found = mkMethod;
    const bool ok = MethodKindFromName(MethodKindName(static_cast<TMethodKind>(k)), found);
    KR_ASSERT(ok && found == static_cast<TMethodKind>(k));
  }
}

// ===========================================================================================
// TCodeItem
// ===========================================================================================

const TClassInfo &TCodeItem::StaticClassInfo() {
  // The property table is built once, on the first call. Entries given only a getter, such as
  // ChildCount, Declaration and Kind, are read-only. WriteTagData walks these entries.
  static const TClassInfo info =
      TClassInfoBuilder<TCodeItem>(&TPersistent::StaticClassInfo())
          .Bool(u"BadFormat", &TCodeItem::BadFormat, &TCodeItem::SetBadFormat)
          .Integer(u"ChildCount", &TCodeItem::ChildCount)
          .Str(u"Declaration", &TCodeItem::Declaration)
          .Integer(u"EndLineValue", &TCodeItem::EndLineValue, &TCodeItem::SetEndLineValue)
          .Integer(u"EndPos", &TCodeItem::EndPos, &TCodeItem::SetEndPos)
          .Integer(u"HeaderEndLineValue", &TCodeItem::HeaderEndLineValue,
                   &TCodeItem::SetHeaderEndLineValue)
          .Integer(u"HeaderEndPos", &TCodeItem::HeaderEndPos, &TCodeItem::SetHeaderEndPos)
          .Set(u"HintDirectives", THintDirectiveNames, &TCodeItem::HintDirectives,
               &TCodeItem::SetHintDirectives)
          .Integer(u"Indention", &TCodeItem::Indention, &TCodeItem::SetIndention)
          .Bool(u"IsPublic", &TCodeItem::IsPublic, &TCodeItem::SetIsPublic)
          .Integer(u"ItemStartPos", &TCodeItem::ItemStartPos, &TCodeItem::SetItemStartPos)
          .Enum(u"Kind", TCodeItemKindNames, &TCodeItem::Kind)
          .Integer(u"LineNr", &TCodeItem::LineNr, &TCodeItem::SetLineNr)
          .Str(u"Name", &TCodeItem::Name, &TCodeItem::SetName)
          .Integer(u"PrologLine", &TCodeItem::PrologLine, &TCodeItem::SetPrologLine)
          .Str(u"TypeConstraints", &TCodeItem::TypeConstraints, &TCodeItem::SetTypeConstraints)
          .Enum(u"Visibility", TVisibilityNames, &TCodeItem::Visibility, &TCodeItem::SetVisibility)
          .Build();
  return info;
}

// The new item takes its owner's language and appends itself to the owner's list. Without an
// owner, FOwner stays null and the item can be handed over later with AddChild.
TCodeItem::TCodeItem(TCodeItem *AOwner) {
  if (AOwner) {
    FLanguage = AOwner->FLanguage;
    // A new item cannot be an owner of AOwner, so no recursion check is needed. An owner
    // seldom has only one child: its list starts with room for a few.
    if (AOwner->FChildren.capacity() == 0)
      AOwner->FChildren.reserve(kFirstChildren);
    // From here the owner's list holds the only owning pointer, so freeing the owner deletes this
    // item.
    AOwner->FChildren.emplace_back(this);
    FOwner = AOwner;
  }
}

TCodeItem::~TCodeItem() {
  // Children go first. Each child's FOwner is cleared before it dies, so no child's destructor
  // searches this list.
  FreeChildren();
  if (FOwner)
    RemoveChild(FOwner, this).release(); // being destroyed already
}

void TCodeItem::FreeChildren() {
  // Children are taken from the back one at a time. Each is out of the list, with its owner
  // cleared, before its destructor runs.
  while (!FChildren.empty()) {
    std::unique_ptr<TCodeItem> child = std::move(FChildren.back());
    FChildren.pop_back();
    child->FOwner = nullptr;
    child.reset();
  }
  ReleaseStorage(FChildren);
}

void TCodeItem::AddChild(TCodeItem *Owner, std::unique_ptr<TCodeItem> &&Child) {
  KR_ASSERT(Owner != nullptr && Child != nullptr);
  KR_ASSERT(Child->FOwner == nullptr);
  // Walks from Owner up through its ancestors. For example, adding A under its grandchild C meets
  // A on the chain C, B, A and throws before anything changes.
  for (const TCodeItem *p = Owner; p; p = p->FOwner)
    if (p == Child.get())
      throw EKRToolsException(SRecursionDetected);
  // The slot is made before ownership moves. If push_back throws, Child is untouched and still
  // belongs to the caller.
  Owner->FChildren.push_back(nullptr); // may throw; Child is still the caller's
  Child->FOwner = Owner;
  Owner->FChildren.back() = std::move(Child);
}

std::unique_ptr<TCodeItem> TCodeItem::RemoveChild(TCodeItem *Owner, TCodeItem *Child) {
  KR_ASSERT(Owner != nullptr && Child != nullptr);
  auto &list = Owner->FChildren;
  // Matches by pointer identity, searching from the back. Only the first match is removed.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->get() == Child) {
      std::unique_ptr<TCodeItem> taken = std::move(*it);
      // std::next(it).base() is the forward iterator for the same element the reverse iterator
      // points at.
      list.erase(std::next(it).base());
      if (list.empty())
        ReleaseStorage(list);
      Child->FOwner = nullptr;
      return taken;
    }
  // A non-child trips the assertion in checked builds; otherwise the result is null.
  KR_ASSERT(!"item is not a child of its owner");
  return nullptr;
}

// The result is null when NewOwner is the current owner or when the item moved into NewOwner. With
// a null NewOwner the item is detached and returned, and the caller owns it.
std::unique_ptr<TCodeItem> TCodeItem::SetOwner(TCodeItem *NewOwner) {
  if (NewOwner == FOwner)
    return nullptr;
  KR_ASSERT(FOwner != nullptr); // an item without owner is handed over with AddChild
  // Checked before the item leaves its owner, so a refused move changes nothing.
  for (const TCodeItem *p = NewOwner; p; p = p->FOwner)
    if (p == this)
      throw EKRToolsException(SRecursionDetected);
  if (NewOwner)
    NewOwner->FChildren.reserve(NewOwner->FChildren.size() + 1);
  std::unique_ptr<TCodeItem> self = RemoveChild(FOwner, this);
  if (NewOwner) {
    NewOwner->FChildren.push_back(std::move(self));
    FOwner = NewOwner;
  }
  TTypeItem::FollowModule(this);
  return self;
}

TCodeItem *TCodeItem::GetChild(Integer i) const {
  KR_ASSERT(i >= 0 && i < ChildCount());
  // The pointer stays owned by this item.
  return FChildren[static_cast<std::size_t>(i)].get();
}

TModuleItem *TCodeItem::GetModule() const {
  // Starts at this item itself and returns the nearest item on the owner chain that is a
  // TModuleItem, or null if there is none.
  for (const TCodeItem *p = this; p; p = p->FOwner)
    // A module item has the module kind (a classifier may carry it too): the kind check
    // spares the cast for every other owner.
    if (p->Kind() == ckModule)
      if (auto *module = dynamic_cast<const TModuleItem *>(p))
        return const_cast<TModuleItem *>(module);
  return nullptr;
}

TSourceLanguage *TCodeItem::GetLanguage() const {
  // The first language set on the chain from this item upward wins. Items without a language of
  // their own inherit it this way.
  for (const TCodeItem *p = this; p; p = p->FOwner)
    if (p->FLanguage)
      return p->FLanguage;
  KR_ASSERT(gPascalLanguage != nullptr); // the unit has not been started
  return gPascalLanguage;
}

TSourceLanguageKind TCodeItem::GetLanguageKind() const { return GetLanguage()->LanguageKind(); }

bool TCodeItem::IsPublic() const {
  // Only strict private and private count as non-public; every other visibility counts as public.
  return FVisibility != scStrictPrivate && FVisibility != scPrivate;
}

void TCodeItem::SetIsPublic(bool Value) {
  // True sets scPublic. False sets whatever non-public visibility the language gives as its
  // default.
  FVisibility = Value ? scPublic : GetLanguage()->DefaultNonPublicVisibility();
}

void TCodeItem::SetItemStartPos(Integer Value) {
  // The indention follows from the 1-based start column: column 5 gives indention 4, and column 0
  // gives -1.
  FItemStartPos = Value;
  FIndention = Value - 1;
}

void TCodeItem::SetStart(TSourcePos Pos) {
  SetLineNr(TModelLine::Of(Pos).Value());
  SetItemStartPos(Pos.Column);
}

void TCodeItem::SetHeaderEnd(TSourcePos Last) {
  FHeaderEndLineValue = TModelLine::Of(Last).Value();
  FHeaderEndPos = Last.Column;
}

void TCodeItem::SetDeclarationEnd(TSourcePos Last) {
  FEndLineValue = TModelLine::Of(Last).Value();
  FEndPos = Last.Column;
}

// Header end and declaration end are set to the same point, for an item whose header is its whole
// declaration.
void TCodeItem::SetEnd(Integer ALine, Integer APos) {
  FHeaderEndLineValue = ALine;
  FEndLineValue = ALine;
  FHeaderEndPos = APos;
  FEndPos = APos;
}

Integer TCodeItem::GetFirstLine() const {
  return FPrologLine < 0 ? FLineNr : std::min(FPrologLine, FLineNr);
}

Integer TCodeItem::GetHeaderLastLine() const { return std::max(FHeaderEndLineValue, FLineNr); }

Integer TCodeItem::GetLastLine() const { return std::max(FEndLineValue, GetHeaderLastLine()); }

// ---- Names

namespace {
// The next owner above `p` whose name goes in front of a qualified name; null where the name
// ends. An include file's item adds no name: what an include file declares inside a class
// body belongs to the class, as if its text stood there.
const TCodeItem *NamedOwner(const TCodeItem *p, TCodeItemKinds crossed) {
  for (p = p->Owner(); p; p = p->Owner()) {
    // An include-file section whose own owner is a crossed kind is passed over. Its items are then
    // named after that owner, and the section adds no name.
    if (p->Kind() == ckModuleSection && dynamic_cast<const TIncludeFileItem *>(p) && p->Owner() &&
        crossed.Contains(p->Owner()->Kind()))
      continue;
    // The first owner that is not skipped either adds a name, when its kind is crossed, or ends
    // the chain.
    return crossed.Contains(p->Kind()) ? p : nullptr;
  }
  return nullptr;
}

// Measured first, then written once from its end: a name costs its length, however deep the
// item stands.
String JoinOwnerNames(const TCodeItem &item, TCodeItemKinds crossed, bool lookup) {
  // Lookup names carry the generic form such as "List<,>"; plain names do not.
  const auto nameOf = [lookup](const TCodeItem &i) -> const String & {
    return lookup ? i.GetLookupName() : i.Name();
  };
  const TCodeItem *outer = NamedOwner(&item, crossed);
  // With no named owner the item's own name is the whole result.
  if (!outer)
    return nameOf(item);
  // Each owner adds its name plus one dot. For class A holding class B holding C, the length is 1
  // + (1+1) + (1+1) = 5.
  std::size_t length = nameOf(item).size();
  for (const TCodeItem *p = outer; p; p = NamedOwner(p, crossed))
    length += nameOf(*p).size() + 1;
  // Filling with dots puts the separators in place ahead of time. The parts are then copied into
  // the gaps from the right, giving "A.B.C".
  String result(length, u'.');
  std::size_t end = length;
  for (const TCodeItem *p = &item; p; p = NamedOwner(p, crossed)) {
    const String &part = nameOf(*p);
    end -= part.size();
    std::copy(part.begin(), part.end(), result.begin() + static_cast<std::ptrdiff_t>(end));
    // The outermost part ends exactly at index 0, so there is no separator to step over before it.
    if (end > 0)
      --end;
  }
  return result;
}
// Scope names also cross namespaces and enums, while qualified names cross classifiers only.
const TCodeItemKinds kScopeKinds = ClassifierItemKinds + TCodeItemKinds{ckNameSpace, ckEnum};
} // namespace

String TCodeItem::GetQualifiedName() const {
  return JoinOwnerNames(*this, ClassifierItemKinds, false);
}

String TCodeItem::GetScopedName() const { return JoinOwnerNames(*this, kScopeKinds, false); }

const String &TCodeItem::GetLookupName() const {
  // Returns the generic name when one is set and the plain name otherwise.
  return FGenericName.empty() ? FName : FGenericName;
}

String TCodeItem::GetQualifiedLookupName() const {
  return JoinOwnerNames(*this, kScopeKinds, true);
}

void TCodeItem::SetGenericArity(const String &AName, Integer N) {
  if (N <= 0) {
    FGenericName = AName;
    return;
  }
  // Arity N gives N-1 commas: "TList" with N=2 becomes "TList<,>", and N=1 gives "TList<>". N<=0
  // stores the bare name.
  FGenericName = Format(u"%s<%s>", {AName, String(static_cast<std::size_t>(N - 1), u',')});
}

bool TCodeItem::SameName(StringView AName) const { return GetLanguage()->SameIdent(FName, AName); }

// Compares each child's GetLookupText with the language's identifier rule and returns the first
// index. When nothing matches, Index is -1.
bool TCodeItem::FindChild(StringView AName, Integer &Index) const {
  const TSourceLanguage *language = GetLanguage();
  for (Integer i = 0; i < ChildCount(); ++i)
    if (language->SameIdent(FChildren[static_cast<std::size_t>(i)]->GetLookupText(), AName)) {
      Index = i;
      return true;
    }
  Index = -1;
  return false;
}

// Unlike FindChild, this compares plain names, and only among children whose kind is in Kinds.
bool TCodeItem::FindChildOfKinds(StringView AName, TCodeItemKinds Kinds, Integer &Index) const {
  const TSourceLanguage *language = GetLanguage();
  for (Integer i = 0; i < ChildCount(); ++i) {
    const TCodeItem &child = *FChildren[static_cast<std::size_t>(i)];
    if (Kinds.Contains(child.Kind()) && language->SameIdent(child.Name(), AName)) {
      Index = i;
      return true;
    }
  }
  Index = -1;
  return false;
}

void TCodeItem::CollectChildren(StringView AName, std::vector<TCodeItem *> &List,
                                TCodeItemKinds Kinds, bool Recursive) const {
  // Only scope kinds and modules are entered. A matching child is added and then searched too, so
  // results come depth first. List is appended to, never cleared.
  static const TCodeItemKinds kEntered = kScopeKinds + TCodeItemKinds{ckModule};
  const TSourceLanguage *language = GetLanguage();
  for (const auto &child : FChildren) {
    if (Kinds.Contains(child->Kind()) && language->SameIdent(child->Name(), AName))
      List.push_back(child.get());
    if (Recursive && kEntered.Contains(child->Kind()))
      child->CollectChildren(AName, List, Kinds, true);
  }
}

// ---- Comments

TStringList &TCodeItem::CommentLines() {
  // The list is created on first access, so reading comments through this call leaves an empty
  // list behind.
  if (!FCommentLines)
    FCommentLines = std::make_unique<TStringList>();
  return *FCommentLines;
}

void TCodeItem::SetCommentLines(const TStrings *Strings) {
  // A null or empty source drops the list, so an item without comments holds none.
  if (!Strings || Strings->Count() == 0) {
    FCommentLines.reset();
    return;
  }
  // Assigning the item's own list to itself is skipped.
  if (Strings == FCommentLines.get())
    return;
  CommentLines().Assign(Strings);
}

void TCodeItem::GetCommentLines(TStrings &Strings) const {
  if (FCommentLines)
    Strings.Assign(FCommentLines.get());
  else
    Strings.Clear();
}

// ---- Virtual operations

void TCodeItem::Assign(const TPersistent *Source) {
  // Sources that are not code items go to the base Assign.
  const auto *source = dynamic_cast<const TCodeItem *>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this)
    return;
  // Copies names and properties, then comments and positions. Children, owner and kind are not
  // copied.
  AssignProps(*source);
  SetCommentLines(source->HasComments() ? source->FCommentLines.get() : nullptr);
  FEndLineValue = source->FEndLineValue;
  FEndPos = source->FEndPos;
  FHeaderEndLineValue = source->FHeaderEndLineValue;
  FHeaderEndPos = source->FHeaderEndPos;
  FIndention = source->FIndention;
  FItemStartPos = source->FItemStartPos;
  FLineNr = source->FLineNr;
  FPrologLine = source->FPrologLine;
  FExtraText = source->GetExtraText();
  FBadFormat = source->FBadFormat;
}

// Copies name-level properties, including the language, without positions or comments.
void TCodeItem::AssignProps(const TCodeItem &Source) {
  FName = Source.FName;
  FVisibility = Source.FVisibility;
  FHintDirectives = Source.GetHintDirectives();
  FDeprecatedText = Source.FDeprecatedText;
  FLanguage = Source.FLanguage;
  FTypeConstraints = Source.FTypeConstraints;
  FGenericName = Source.FGenericName;
}

void TCodeItem::CheckUniqueName(const String &OldName, const String &NewName) {
  const TSourceLanguage *language = GetLanguage();
  // A rename that the language counts as the same identifier, such as a case change where case is
  // ignored, passes without a search.
  if (language->SameIdent(OldName, NewName))
    return;
  Integer index = -1;
  // An item without an owner has no siblings, so any name passes.
  if (FOwner && FOwner->FindChild(NewName, index))
    throw EKRToolsException(Format(SAlreadyExists, {NewName}));
}

String TCodeItem::GetDeclaration() const { return FName; }

String TCodeItem::GetOwnerName() const { return FOwner ? FOwner->FName : String(); }

TCodeItem *TCodeItem::ItemAtLine(Integer Line) {
  // An item with a negative line, and everything under it, is skipped. The deepest covering item
  // wins, and the first child in order is tried first.
  if (FLineNr < 0 || Line < GetFirstLine() || Line > GetLastLine())
    return nullptr;
  for (const auto &child : FChildren)
    if (TCodeItem *found = child->ItemAtLine(Line))
      return found;
  return this;
}

TCodeItem *TCodeItem::ItemAtPos(Integer Line, Integer Column) {
  if (FLineNr < 0 || Line < GetFirstLine() || Line > GetLastLine())
    return nullptr;
  // A leaf that covers the line answers for the whole line.
  if (FChildren.empty())
    return this;
  const Integer headerLast = GetHeaderLastLine();
  if (Line < headerLast || (Line == headerLast && Column < FHeaderEndPos))
    return this;
  // Of several answers, the last one (in child order) that starts at or before the column;
  // the first answer when none does.
  TCodeItem *first = nullptr;
  TCodeItem *lastStarted = nullptr;
  for (const auto &child : FChildren) {
    TCodeItem *found = child->ItemAtPos(Line, Column);
    if (!found)
      continue;
    if (!first)
      first = found;
    // A child starting at column 5 qualifies for Column 4 or more.
    if (found->FItemStartPos - 1 <= Column)
      lastStarted = found;
  }
  if (!first)
    return this;
  return lastStarted ? lastStarted : first;
}

void TCodeItem::ValidateName(const String &OldName, const String &NewName) {
  // Checks the name's form for this item's kind first, then its uniqueness among siblings.
  GetLanguage()->IdentValidator().CheckName(FKind, NewName);
  CheckUniqueName(OldName, NewName);
}

// Only the children are freed; the item's own fields stay as they are.
void TCodeItem::Clear() { FreeChildren(); }

void TCodeItem::ShiftOwnLines(Integer Line, Integer Delta) {
  ShiftLine(FLineNr, Line, Delta);
  ShiftLine(FPrologLine, Line, Delta);
  ShiftLine(FHeaderEndLineValue, Line, Delta);
  ShiftLine(FEndLineValue, Line, Delta);
}

// Origin's own lines are not shifted, but its children are. A negative Delta reaches each child as
// a positive count through LinesDeleted; a zero or positive one goes through LinesInserted.
void TCodeItem::ShiftLines(const TCodeItem *Origin, Integer Line, Integer Delta) {
  if (this != Origin)
    ShiftOwnLines(Line, Delta);
  for (const auto &child : FChildren)
    if (Delta < 0)
      child->LinesDeleted(Origin, Line, -Delta);
    else
      child->LinesInserted(Origin, Line, Delta);
}

void TCodeItem::LinesDeleted(const TCodeItem *Origin, Integer Line, Integer Count) {
  ShiftLines(Origin, Line, -Count);
}

void TCodeItem::LinesInserted(const TCodeItem *Origin, Integer Line, Integer Count) {
  ShiftLines(Origin, Line, Count);
}

Integer TCodeItem::CompareName(const TCodeItem &Other) const {
  return GetLanguage()->CompareIdent(FName, Other.FName);
}

Integer TCodeItem::CompareQualifiedName(const TCodeItem &Other) const {
  // Builds both qualified names on every call.
  return GetLanguage()->CompareIdent(GetQualifiedName(), Other.GetQualifiedName());
}

void TCodeItem::WriteTagData(TDictionary &Dictionary) const {
  // Writes every readable registered property under its own name. Then EndLine and HeaderEndLine
  // are added, keys that differ from the EndLineValue and HeaderEndLineValue properties.
  TObjectAccess access;
  access.SetObject(this);
  for (Integer i = 0; i < access.PropCount(); ++i)
    if (access.IsReadable(i))
      SetStringsValue(Dictionary, access.PropName(i), access.PropValueText(i));
  SetStringsValue(Dictionary, u"EndLine", IntToStr(FEndLineValue));
  SetStringsValue(Dictionary, u"HeaderEndLine", IntToStr(FHeaderEndLineValue));
}

bool TCodeItem::IsUniqueIn(const TCodeItem *Container) const {
  Integer index = -1;
  // A null container counts as unique. Otherwise any child whose lookup text matches FName counts
  // as a clash.
  return !Container || !Container->FindChild(FName, index);
}

bool TCodeItem::HasValidPositions() const {
  // All three columns must be at least 1; a value of 0 or below means unset.
  return FItemStartPos >= 1 && FHeaderEndPos >= 1 && FEndPos >= 1;
}

void TCodeItem::WriteDeclaration(TStrings &Strings, Integer AIndention, Integer AWrapWidth,
                                 Integer ATabWidth) const {
  // Marks where this declaration's lines begin, so only those lines get indented at the end.
  const Integer first = Strings.Count();
  TStringWrapper wrapper(&Strings, AIndention, AWrapWidth, ATabWidth);
  wrapper.SetLanguage(GetLanguageKind());
  TStringList lines;
  // A declaration may span several lines, and each one is wrapped to the width on its own.
  lines.SetText(GetDeclaration());
  for (Integer i = 0; i < lines.Count(); ++i)
    wrapper.WrapString(lines[i]);
  // An item without a start column has an indention of -1: it is written unindented.
  IndentLines(Strings, first, Strings.Count() - 1, std::max<Integer>(FIndention, 0));
}

} // namespace krx
