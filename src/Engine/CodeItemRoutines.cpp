// The routine items: the member base, routines (global procedures, methods and their
// implementations) with their declaration and implementation links, the duplicate checks of a
// rename and method resolution clauses.
#include "Engine/CodeItems.h"

#include "Engine/CodeItemHelpers.h"
#include "Engine/ParamLists.h"
#include "Platform/Shell/Dialogs.h"
#include "World/KRStrUtils.h"

#include <algorithm>

namespace krx {

namespace {
// These questions are formatted with the new name by ConfirmOrAbort; HandleDuplicate picks one by
// the code from DuplicateKind.
const Char *const SOverloadExists = u"An overloaded procedure named %s already exists. Continue?";
const Char *const SNonOverloadExists =
    u"A non-overloaded procedure named %s already exists. Continue?";
const Char *const SOperatorSignatureExists =
    u"An operator %s with identical parameter signature already exists. Continue?";
const Char *const SSignatureExists =
    u"A procedure named %s with identical parameter signature already exists. Continue?";

} // namespace

// Shows the question as a warning with OK and Cancel; any answer other than OK calls Abort, so the
// rename goes on only on OK.
void ConfirmOrAbort(const Char *question, const String &name) {
  if (MessageDlg(Format(question, {name}), mtWarning, {mbOK, mbCancel}, 0) != mrOk)
    Abort();
}

// The published properties are chained onto the base item's class info; AssignProps below copies
// the same two fields by hand.
const TClassInfo &TMemberItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassInfoBuilder<TMemberItem>(&TCodeItem::StaticClassInfo())
          .Str(u"DataName", &TMemberItem::DataName, &TMemberItem::SetDataName)
          .Str(u"DispID", &TMemberItem::DispID, &TMemberItem::SetDispID)
          .Build();
  return info;
}

// A source that is not a member item leaves DataName and DispID as they are; only the base
// properties are taken.
void TMemberItem::AssignProps(const TCodeItem &Source) {
  TCodeItem::AssignProps(Source);
  if (const auto *source = dynamic_cast<const TMemberItem *>(&Source)) {
    FDataName = source->FDataName;
    FDispID = source->FDispID;
  }
}

// Chained onto TMemberItem's info, so a routine publishes the member properties too; WriteTagData
// writes them all as Name=Value pairs.
const TClassInfo &TProcItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassInfoBuilder<TProcItem>(&TMemberItem::StaticClassInfo())
          .Integer(u"BeginLineValue", &TProcItem::BeginLineValue, &TProcItem::SetBeginLineValue)
          .Integer(u"BeginPos", &TProcItem::BeginPos, &TProcItem::SetBeginPos)
          .Integer(u"BodyEndLineValue", &TProcItem::BodyEndLineValue,
                   &TProcItem::SetBodyEndLineValue)
          .Integer(u"BodyEndPos", &TProcItem::BodyEndPos, &TProcItem::SetBodyEndPos)
          .Enum(u"CallConvention", TCallConventionNames, &TProcItem::CallConvention,
                &TProcItem::SetCallConvention)
          .Set(u"Directives", TMethodDirectiveNames, &TProcItem::Directives,
               &TProcItem::SetDirectives)
          .Str(u"ExternalSpec", &TProcItem::ExternalSpec, &TProcItem::SetExternalSpec)
          .Bool(u"IsPureAsmProc", &TProcItem::IsPureAsmProc, &TProcItem::SetIsPureAsmProc)
          .Enum(u"MethodKind", TMethodKindNames, &TProcItem::MethodKind, &TProcItem::SetMethodKind)
          .Str(u"Parameters", &TProcItem::Parameters, &TProcItem::SetParameters)
          .Build();
  return info;
}

// Children go first. Then every routine whose declaration or implementation link points here is
// reset to null, and this item leaves the referrer lists of its own links, so no pointer is left
// to a freed item.
TProcItem::~TProcItem() {
  // Nested routines first, while this item is still whole.
  FreeChildren();
  for (TProcItem *referrer : FReferrers) {
    if (referrer->FDeclRef == this)
      referrer->FDeclRef = nullptr;
    if (referrer->FImplRef == this)
      referrer->FImplRef = nullptr;
  }
  if (FDeclRef)
    FDeclRef->DropReferrer(this);
  if (FImplRef)
    FImplRef->DropReferrer(this);
}

// Keeps one FReferrers entry per link: each time a field is set to an item, that item gets one
// entry, and the old target loses one. The early return for an unchanged value stops a second
// entry for the same link.
void TProcItem::Relink(TProcItem *&Field, TProcItem *Value) {
  if (Field == Value)
    return;
  if (Field)
    Field->DropReferrer(this);
  Field = Value;
  if (Value)
    Value->FReferrers.push_back(this);
}

// Removes only the first match, one entry for one dropped link.
void TProcItem::DropReferrer(TProcItem *Item) {
  auto it = std::find(FReferrers.begin(), FReferrers.end(), Item);
  if (it != FReferrers.end())
    FReferrers.erase(it);
}

// The parameter text rendered for the item's language kind; the duplicate checks and CompareName
// compare these texts.
String TProcItem::GetParamText() const { return ParamSignature(FParameters, GetLanguageKind()); }

// An operator's key also carries DataName, its result type: parameter text P and result Boolean
// give "P+Boolean", so operators that differ only in result get different keys.
String TProcItem::GetSignatureKey() const {
  String key = GetParamText();
  if (FMethodKind == mkOperator)
    key += u"+" + DataName();
  return key;
}

// Matches raw parameter text, kind, operator result, method-ness, the class-method directive and
// language kind, the parts that the two signature-key methods build from.
bool TProcItem::SameSignatureSource(const TProcItem &Other) const {
  // TMethodItem's key adds the class-method mark to this one's.
  const bool method = dynamic_cast<const TMethodItem *>(this) != nullptr;
  return FParameters == Other.FParameters && FMethodKind == Other.FMethodKind &&
         (FMethodKind != mkOperator || DataName() == Other.DataName()) &&
         method == (dynamic_cast<const TMethodItem *>(&Other) != nullptr) &&
         HasDirective(pdClassMethod) == Other.HasDirective(pdClassMethod) &&
         GetLanguageKind() == Other.GetLanguageKind();
}

void TProcItem::SetDirective(TMethodDirective D, bool On) {
  if (On)
    FDirectives.Include(D);
  else
    FDirectives.Exclude(D);
}

// The later of the begin line and the header's last line, so a value that is not set cannot move
// the result back.
Integer TProcItem::GetLastHeaderLine() const {
  return std::max(FBeginLineValue, GetHeaderLastLine());
}

Integer TProcItem::GetLastBodyLine() const {
  return std::max(FBodyEndLineValue, GetLastHeaderLine());
}

void TProcItem::SetBegin(TSourcePos Pos) {
  FBeginLineValue = TModelLine::Of(Pos).Value();
  FBeginPos = Pos.Column;
}

void TProcItem::SetBodyEnd(TSourcePos Pos) {
  FBodyEndLineValue = TModelLine::Of(Pos).Value();
  FBodyEndPos = Pos.Column;
}

Integer TProcItem::GetLastLine() const {
  return std::max(TCodeItem::GetLastLine(), GetLastBodyLine());
}

// A routine with the message directive keeps its result type in a separate field; for others
// DataName holds it.
const String &TProcItem::ResultType() const {
  return HasDirective(pdMessage) ? FMessageResultType : DataName();
}

bool TProcItem::HasResultType() const {
  return HasResultKind(FMethodKind) && !ResultType().empty();
}

// The implementation's own hints are added through the base method, which does not follow that
// item's link again.
THintDirectives TProcItem::GetHintDirectives() const {
  THintDirectives own = TCodeItem::GetHintDirectives();
  return FImplRef ? own + FImplRef->TCodeItem::GetHintDirectives() : own;
}

// A declaration with no extra text of its own shows the text of its implementation.
String TProcItem::GetExtraText() const {
  String own = TCodeItem::GetExtraText();
  if (own.empty() && FImplRef)
    return FImplRef->TCodeItem::GetExtraText();
  return own;
}

// Comments written only at the implementation are shown for a declaration that has none.
void TProcItem::GetCommentLines(TStrings &Strings) const {
  if (!HasComments() && FImplRef)
    FImplRef->TCodeItem::GetCommentLines(Strings);
  else
    TCodeItem::GetCommentLines(Strings);
}

void TProcItem::AssignProps(const TCodeItem &Source) {
  TMemberItem::AssignProps(Source);
  if (const auto *source = dynamic_cast<const TProcItem *>(&Source)) {
    FCallConvention = source->FCallConvention;
    FDirectives = source->FDirectives;
    FMethodKind = source->FMethodKind;
    FParameters = source->FParameters;
    FExternalSpec = source->FExternalSpec;
    FMessageResultType = source->FMessageResultType;
    FIsPureAsmProc = source->FIsPureAsmProc;
  }
}

// Apart from the base copy, this takes the source's last header line as the begin line and links
// to the same declaration and implementation; the guard skips the relinking when an item is
// assigned to itself.
void TProcItem::Assign(const TPersistent *Source) {
  TCodeItem::Assign(Source);
  if (const auto *source = dynamic_cast<const TProcItem *>(Source); source && source != this) {
    FBeginLineValue = source->GetLastHeaderLine();
    SetImplRef(source->FImplRef);
    SetDeclRef(source->FDeclRef);
  }
}

// Answers 0 with no container, 4 at once for a same-named child that is not a routine, else the
// highest flag set: 1 when both routines are overloads, 2 otherwise, 3 for equal parameter text.
// Example: an overloaded child with the same parameters sets bits 1 and 3, so 3.
Integer TProcItem::DuplicateKind(const TCodeItem *Container, StringView AName) const {
  if (!Container)
    return 0;
  const TSourceLanguage *language = GetLanguage();
  const bool own = IsOverload();
  const String ownText = GetParamText();
  Byte flags = 0;
  for (Integer i = 0; i < Container->ChildCount(); ++i) {
    const TCodeItem *child = Container->GetChild(i);
    if (!language->SameIdent(child->Name(), AName))
      continue;
    const auto *proc = dynamic_cast<const TProcItem *>(child);
    if (!proc)
      return 4;
    // Children linked to a declaration are implementations and are not counted as rivals.
    if (proc->FDeclRef)
      continue;
    // Parameter texts are compared with the language's identifier equality, so case follows that
    // language.
    if (language->SameIdent(proc->GetParamText(), ownText))
      flags |= 1u << 3;
    flags |= (own && proc->IsOverload()) ? 1u << 1 : 1u << 2;
  }
  return HighestFlag7(flags);
}

// A name that is equal under the language's rules counts as unchanged and is not checked.
void TProcItem::CheckDuplicate(const String &OldName, const String &NewName) {
  if (GetLanguage()->SameIdent(OldName, NewName))
    return;
  TMethodDuplicateHandler handler;
  const Integer code = DuplicateKind(Owner(), NewName);
  if (code != 0)
    handler.HandleDuplicate(*this, OldName, code, NewName);
}

void TProcItem::CheckUniqueName(const String &OldName, const String &NewName) {
  CheckDuplicate(OldName, NewName);
}

// The identifier check comes first, so an invalid name is refused before any duplicate question is
// asked.
void TProcItem::ValidateName(const String &OldName, const String &NewName) {
  GetLanguage()->IdentValidator().CheckName(Kind(), NewName);
  CheckDuplicate(OldName, NewName);
}

// Codes 1 to 3 ask the user to confirm, and 4 raises EKRToolsException with SAlreadyExists; the
// old name is not used.
void TMethodDuplicateHandler::HandleDuplicate(const TCodeItem &Item, const String &,
                                              Integer Code, const String &NewName) {
  switch (Code) {
  case 0:
    return;
  case 1:
    ConfirmOrAbort(SOverloadExists, NewName);
    return;
  case 2:
    ConfirmOrAbort(SNonOverloadExists, NewName);
    return;
  case 3: {
    const auto *proc = dynamic_cast<const TProcItem *>(&Item);
    ConfirmOrAbort(proc && proc->MethodKind() == mkOperator ? SOperatorSignatureExists
                                                            : SSignatureExists,
                   NewName);
    return;
  }
  case 4:
    throw EKRToolsException(Format(SAlreadyExists, {NewName}));
  default:
    KR_ASSERT(!"unknown duplicate code");
  }
}

// Routines with the same name are ordered by their parameter text, so overloads sort by signature.
Integer TProcItem::CompareName(const TCodeItem &Other) const {
  if (&Other == this)
    return 0;
  const Integer result = TCodeItem::CompareName(Other);
  if (result != 0)
    return result;
  if (const auto *other = dynamic_cast<const TProcItem *>(&Other))
    return GetLanguage()->CompareIdent(GetParamText(), other->GetParamText());
  return 0;
}

// Links are written by name only, as DeclRef and ImplRef, after the base data and BeginLine.
void TProcItem::WriteTagData(TDictionary &Dictionary) const {
  TCodeItem::WriteTagData(Dictionary);
  SetStringsValue(Dictionary, u"BeginLine", IntToStr(FBeginLineValue));
  if (FDeclRef)
    SetStringsValue(Dictionary, u"DeclRef", FDeclRef->Name());
  if (FImplRef)
    SetStringsValue(Dictionary, u"ImplRef", FImplRef->Name());
}

// Operators always pass. Codes 0 and 1 are accepted, so an overload beside other overloads counts
// as unique.
bool TProcItem::IsUniqueIn(const TCodeItem *Container) const {
  if (FMethodKind == mkOperator)
    return true;
  const Integer code = DuplicateKind(Container, Name());
  return code == 0 || code == 1;
}

// Empty parameters give "( )". Name Run, parameters "A: Integer" and result Boolean give "Run(A:
// Integer): Boolean;"; without a result kind or type the ": ..." part is left out.
String TProcItem::GetDescription() const {
  String text = FParameters.empty() ? Name() + u"( )" : Format(u"%s(%s)", {Name(), FParameters});
  if (HasResultType())
    text += u": " + ResultType();
  return text + u";";
}

// Body columns are needed only for a routine with a body; a method declaration, a linked
// declaration, or a forward, external or abstract routine passes without them.
bool TProcItem::HasValidPositions() const {
  if (!TCodeItem::HasValidPositions())
    return false;
  return (FBeginPos > 0 && FBodyEndPos > 0) || Kind() == ckMethod || FImplRef != nullptr ||
         HasDirective(pdForward) || HasDirective(pdExternal) || HasDirective(pdAbstract);
}

// Header and declaration lines are shifted by the base; this adds the begin and body-end lines.
void TProcItem::ShiftOwnLines(Integer Line, Integer Delta) {
  TCodeItem::ShiftOwnLines(Line, Delta);
  ShiftLine(FBeginLineValue, Line, Delta);
  ShiftLine(FBodyEndLineValue, Line, Delta);
}

// Checked in this order, so a routine with override and virtual both counts as an override.
TBindingKind BindingOf(const TProcItem &Item) {
  if (Item.HasDirective(pdOverride))
    return bkOverride;
  if (Item.HasDirective(pdVirtual))
    return bkVirtual;
  if (Item.HasDirective(pdDynamic))
    return bkDynamic;
  if (Item.HasDirective(pdMessage))
    return bkMessage;
  return bkStatic;
}

bool IsAbstract(const TProcItem &Item) { return Item.HasDirective(pdAbstract); }
bool IsClassMethod(const TProcItem &Item) { return Item.HasDirective(pdClassMethod); }

const TClassInfo &TProcData::StaticClassInfo() {
  static const TClassInfo info = TClassInfoBuilder<TProcData>(&TProcItem::StaticClassInfo())
                                     .Bool(u"ShowPublic", &TProcData::ShowPublic,
                                           &TProcData::SetShowPublic)
                                     .Build();
  return info;
}

// A new global routine starts with the language's default non-public visibility.
TProcData::TProcData(TCodeItem *AOwner) : TProcItem(AOwner) {
  FKind = ckProcedure;
  SetVisibility(GetLanguage()->DefaultNonPublicVisibility());
}

void TProcData::Assign(const TPersistent *Source) {
  TProcItem::Assign(Source);
  if (const auto *source = dynamic_cast<const TProcData *>(Source))
    FShowPublic = source->FShowPublic;
}

// The text always comes from the Pascal language, whatever the item's own language; TMethodItem
// asks GetLanguage instead.
String TProcData::GetDeclaration() const {
  return PascalLanguage().MethodDeclarationText(*this);
}

const TClassInfo &TMethodItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassInfoBuilder<TMethodItem>(&TProcItem::StaticClassInfo())
          .Bool(u"Stub", &TMethodItem::Stub, &TMethodItem::SetStub)
          .Build();
  return info;
}

TMethodItem::TMethodItem(TCodeItem *AOwner) : TProcItem(AOwner) { FKind = ckMethod; }

// A stub has no declaration line, so setting it clears LineNr to -1; clearing the flag leaves
// LineNr as it is.
void TMethodItem::SetStub(bool Value) {
  FStub = Value;
  if (Value)
    SetLineNr(-1);
}

String TMethodItem::GetDeclaration() const {
  return GetLanguage()->MethodDeclarationText(*this);
}

// The "class|" prefix keeps a class method's key apart from an instance method with the same
// parameters.
String TMethodItem::GetSignatureKey() const {
  String key = TProcItem::GetSignatureKey();
  return HasDirective(pdClassMethod) ? u"class|" + key : key;
}

const TClassInfo &TMethodImplItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassInfoBuilder<TMethodImplItem>(&TMethodItem::StaticClassInfo())
          .Str(u"BaseClass", &TMethodImplItem::BaseClass, &TMethodImplItem::SetBaseClass)
          .Str(u"RefBaseClass", &TMethodImplItem::RefBaseClass, &TMethodImplItem::SetRefBaseClass)
          .Build();
  return info;
}

TMethodImplItem::TMethodImplItem(TCodeItem *AOwner) : TMethodItem(AOwner) {
  FKind = ckMethodImpl;
}

// The owner of the source method supplies the base class: its scoped name and, for RefBaseClass,
// the same name built from lookup names, which include generic arity.
void TMethodImplItem::Assign(const TPersistent *Source) {
  TProcItem::Assign(Source);
  const auto *source = dynamic_cast<const TMethodItem *>(Source);
  if (source && source->Owner()) {
    FBaseClass = source->Owner()->GetScopedName();
    FRefBaseClass = source->Owner()->GetQualifiedLookupName();
  }
}

const TClassInfo &TResClauseItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassInfoBuilder<TResClauseItem>(&TMemberItem::StaticClassInfo())
          .Str(u"ImplMethod", &TResClauseItem::ImplMethod, &TResClauseItem::SetImplMethod)
          .Enum(u"MethodKind", TMethodKindNames, &TResClauseItem::MethodKind,
                &TResClauseItem::SetMethodKind)
          .Build();
  return info;
}

TResClauseItem::TResClauseItem(TCodeItem *AOwner) : TMemberItem(AOwner) { FKind = ckResClause; }

// The method kind's name, the interface method's name, " = " and the implementing method, ending
// with ";".
String TResClauseItem::GetDeclaration() const {
  return MethodKindName(FMethodKind) + u" " + Name() + u" = " + FImplMethod + u";";
}

void TResClauseItem::AssignProps(const TCodeItem &Source) {
  TMemberItem::AssignProps(Source);
  if (const auto *source = dynamic_cast<const TResClauseItem *>(&Source)) {
    FImplMethod = source->FImplMethod;
    FMethodKind = source->FMethodKind;
  }
}

// Uniqueness uses the base check, not the routine duplicate codes, so no overload question is
// asked here.
void TResClauseItem::ValidateName(const String &OldName, const String &NewName) {
  GetLanguage()->IdentValidator().CheckName(Kind(), NewName);
  TCodeItem::CheckUniqueName(OldName, NewName);
}

String TResClauseItem::GetDescription() const { return Name() + u"=" + FImplMethod + u";"; }

} // namespace krx
