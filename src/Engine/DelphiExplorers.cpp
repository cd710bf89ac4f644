// The Delphi grammar over the parse engine (CustomPascalExplorers.cpp): which words start
// which declarations, and how each declaration is read into code items. The grammar starts at
// TDelphiModuleExplorer::ParseModule, the statement loop below: RunStatement reads one
// statement at a time, so that an error costs only its statement, and Statement and
// ReservedWordStatement dispatch on its first word. Then come the sections and uses clauses,
// types (classes, records, interfaces, procedural types), routines (headings, directives,
// bodies), fields, properties and variant parts. Before the grammar: the explorer's options,
// the unit's start-up and the global delegates file.
#include "Engine/DelphiExplorers.h"

#include "Engine/ParamLists.h"
#include "World/KRStrUtils.h"

namespace krx {

namespace {

constexpr TCodeMessageKind kError = TCodeMessageKind::Error;

constexpr const Char *SCallConventionRedefined = u"Calling convention redefined";
constexpr const Char *SUsesUnterminated = u"Error in uses clause (unterminated string)";

// The words of the language that the validator refuses as names.
constexpr const Char *kReservedWordText =
    u"and array as asm begin case class const constructor destructor dispinterface div do "
    u"downto else end except exports file final finalization finally for function goto if "
    u"implementation in inherited initialization inline interface is label library mod nil "
    u"not object of or out packed procedure program property raise record repeat "
    u"resourcestring sealed set shl shr static string then threadvar to try type unit unsafe "
    u"until uses var while with xor";

std::unique_ptr<TTokenizerSynchronizer> GSynchronizer;

TDelphiLanguageMode Mode() { return TPascalLanguage::GetLanguageMode(); }
// Nested types, generics and method references are switched on by comparing language modes, so the
// order in which the modes are declared decides which modes have each feature.
bool NestedTypes() { return Mode() > dlmDelphi7Win32; }
bool GenericsOn() { return Mode() >= dlmD2009Win32; }
bool MethodReferences() { return Mode() >= dlmD2009Win32; }

// Searches the short word list in order; an empty list matches nothing.
bool OneOf(TReservedWord w, std::initializer_list<TReservedWord> words) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// Trim, cutting a string of the caller's own in place instead of copying it.
void TrimInPlace(String &s) {
  // Trailing characters are cut first, so the erase at the front moves fewer characters. Every
  // character up to and including a space counts as blank, control characters too. For example, u"
  // a;\t" becomes u"  a;" and then u"a;".
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] <= u' ')
    --e;
  s.resize(e);
  std::size_t b = 0;
  while (b < s.size() && s[b] <= u' ')
    ++b;
  s.erase(0, b);
}

// The routine directives of a signature, besides calling conventions and hints.
bool IsProcDirectiveWord(TReservedWord w) {
  // ParseProcSignature hands these words to ReservedWordToProcDirective. Words that are neither in
  // this set nor matched earlier in its chain end the signature.
  return OneOf(w, {rwForward, rwOverload, rwUnsafe, rwInline, rwDelayed, rwVirtual, rwDynamic,
                   rwAbstract, rwOverride, rwStatic, rwReintroduce, rwFinal});
}

// Every word that ends the text of a directive argument.
constexpr std::initializer_list<TReservedWord> kDirectiveWords = RoutineDirectiveWords;

// The property specifier words that end the text of another specifier.
constexpr std::initializer_list<TReservedWord> kPropertyWords = {
    rwRead,    rwWrite,   rwAdd,      rwRemove,   rwIndex,  rwImplements, rwStored,
    rwDefault, rwNodefault, rwReadOnly, rwWriteOnly, rwDispID};

} // namespace

// ---- TDelphiExplorerOptions -----------------------------------------------------------------

TDelphiExplorerOptions::TDelphiExplorerOptions() { SetFileExtensions(u"pas;dpr;dpk;inc"); }

// The class record is built once, on first call, as a function-local static. Its factory makes a
// fresh TDelphiExplorerOptions for lanPascal on each call.
const TModuleExplorerOptionsClass &TDelphiExplorerOptions::ClassRef() {
  static const TModuleExplorerOptionsClass cls{
      lanPascal, []() -> std::unique_ptr<TModuleExplorerOptions> {
        return std::make_unique<TDelphiExplorerOptions>();
      }};
  return cls;
}

// Publishes FixEvents and LanguageMode on top of the base options' properties. LanguageMode is
// read from and written to the global Pascal language and not to a member of this object, so every
// options object shows the same mode.
const TClassInfo &TDelphiExplorerOptions::StaticClassInfo() {
  using O = TDelphiExplorerOptions;
  static const TClassInfo info =
      TClassInfoBuilder<O>(&TModuleExplorerOptions::StaticClassInfo(), u"TDelphiExplorerOptions")
          .Bool(u"FixEvents", &O::FixEvents, &O::SetFixEvents)
          .Enum(u"LanguageMode", TDelphiLanguageModeNames, &O::LanguageMode, &O::SetLanguageMode)
          .Build();
  return info;
}

TDelphiLanguageMode TDelphiExplorerOptions::LanguageMode() const {
  return TPascalLanguage::GetLanguageMode();
}

void TDelphiExplorerOptions::SetLanguageMode(TDelphiLanguageMode value) {
  // Setting the mode changes the language object that all explorers share, through Mode() and the
  // tokenizer.
  GlobalPascalLanguage()->SetLanguageMode(value);
}

// ---- Unit start-up --------------------------------------------------------------------------

void DelphiExplorersInitialization() {
  TPascalLanguage *language = GlobalPascalLanguage();
  KR_ASSERT(language != nullptr);
  // The word list is split by the Pascal tokenizer, and each identifier token in it becomes a
  // reserved word of the global language.
  TPascalTokenizer t(kReservedWordText);
  while (t.NextToken() != TTokenKind::tkNone)
    if (t.TokenKind() == TTokenKind::tkIdent)
      language->ReservedWords().Add(t.Token());
  // The synchronizer is created and told of a language change only after every reserved word has
  // been added.
  GSynchronizer = std::make_unique<TTokenizerSynchronizer>(language);
  GSynchronizer->LanguageChanged();
  GlobalDelegatesInitialization();
}

void DelphiExplorersFinalization() {
  // The synchronizer is released before the global delegates are finalized, the reverse of the
  // order in which they were set up.
  GSynchronizer.reset();
  GlobalDelegatesFinalization();
}

// ---- Global delegates -----------------------------------------------------------------------

String TDelphiModuleExplorer::GetGlobalDelegatesFileName() { return GlobalDelegatesFileName(); }

void TDelphiModuleExplorer::WriteDefaultGlobalDelegates() { WriteDefaultGlobalDelegatesFile(); }

void TDelphiModuleExplorer::OpenGlobalDelegatesFile() { OpenGlobalDelegatesFileInShell(); }

void TDelphiModuleExplorer::LoadGlobalDelegates() { LoadGlobalDelegatesFile(); }

// ---- TDelphiModuleExplorer ------------------------------------------------------------------

const TModuleExplorerClass &TDelphiModuleExplorer::ClassRef() {
  // The class record is built once and creates TDelphiModuleExplorer objects for lanPascal.
  static const TModuleExplorerClass cls{lanPascal, &TModuleExplorer::Create<TDelphiModuleExplorer>};
  return cls;
}

TDelphiModuleExplorer::TDelphiModuleExplorer()
    : FDelegateNames(std::make_unique<TUniqueStringList>(false)) {}

// Compares without regard to case, so "Unit" and "UNIT" both give mtUnit. On any other text the
// function returns false and leaves moduleType as it was.
bool TDelphiModuleExplorer::ModuleKindFromText(const String &text, TModuleType &moduleType) {
  if (SameText(text, u"program"))
    moduleType = mtProgram;
  else if (SameText(text, u"unit"))
    moduleType = mtUnit;
  else if (SameText(text, u"library"))
    moduleType = mtLibrary;
  else if (SameText(text, u"package"))
    moduleType = mtPackage;
  else
    return false;
  return true;
}

void TDelphiModuleExplorer::StartMetrics() {
  // Resets the per-run state before each parse: dotted names are off only in Delphi 7 mode, and
  // the grammar state starts over. The delegate names found in the last module are dropped, and
  // the global delegates are loaded again.
  TCustomPascalModuleExplorer::StartMetrics();
  SetDottedNames(Mode() != dlmDelphi7Win32);
  SetAttributesEnabled(GlobalPascalLanguage()->SupportsAttributes());
  auto *options = dynamic_cast<TDelphiExplorerOptions *>(&GetOptions());
  FGrammar = TGrammarState();
  // When the options are not Delphi options, the event-name rule of IsEventProperty stays on.
  FGrammar.FixEvents = options ? options->FixEvents() : true;
  FDelegateNames->Clear();
  LoadGlobalDelegates();
}

// True only while declarations are being read and a class, record or helper body is open.
bool TDelphiModuleExplorer::InClassBody() const { return DeclarationMode() && BodyClass(); }

bool TDelphiModuleExplorer::AtModuleLevel() const {
  TCodeItem *c = CurrentItem();
  // An include file's item that is a module section counts as module level, so sections inside
  // included text are still taken as module sections.
  return c == ModuleItem() ||
         (c && c->Kind() == ckModuleSection && dynamic_cast<TIncludeFileItem *>(c) != nullptr);
}

// ---- The statement loop ---------------------------------------------------------------------

inline bool TDelphiModuleExplorer::NextLoopToken(TTokenKind &kind) {
  try {
    // When reading a token fails, this returns false and both statement loops simply ask for the
    // next token.
    kind = NextStatementToken();
    return true;
  } catch (const ETokenError &) {
    return false;
  }
}

void TDelphiModuleExplorer::RunStatement(TTokenKind kind,
                                         void (TDelphiModuleExplorer::*statement)(TTokenKind)) {
  TGrammarTokenizer &t = Tokenizer();
  // Where this statement starts: a statement that leaves the same token pushed back made
  // no progress and must not be read again.
  const TSourcePos start = ScanPos();
  // The include depth is compared as well, because the same position inside a different include
  // file is still progress.
  const std::size_t depth = IncludeDepth(t);
  try {
    (this->*statement)(kind);
  } catch (const ETokenError &) {
    // The message is out and the item marked; the next statement is read normally.
  } catch (const EGenericParamListError &) {
  } catch (const EParamListError &) {
  }
  // If nothing moved, the pushed-back token would be dispatched to the same statement again
  // forever. Dropping it makes the loop read past it.
  if (PushedBack() && ScanPos() == start && IncludeDepth(t) == depth)
    ClearPushBack();
}

// An identifier starts a statement only if it is a reserved word, stands in a type section or
// stands in a class body. Other tokens, such as the identifiers inside a program's statements, are
// passed over by ParseModule. Of the symbols, only "<" and "[" start a statement.
inline bool TDelphiModuleExplorer::StartsStatement(TTokenKind kind) {
  switch (kind) {
  case TTokenKind::tkIdent: {
    TReservedWord w;
    return IsReservedWordToken(w) || SectionKind() == cskType || InClassBody();
  }
  case TTokenKind::tkSymbol: {
    const String &s = Token();
    return s.size() == 1 && (s[0] == u'<' || s[0] == u'[');
  }
  case TTokenKind::tkKRTag:
    return true;
  default:
    return false;
  }
}

// Loops over the module's tokens. It ends at the end of the text, after the implementation word in
// header-only mode, or when OnProgress sets stop.
void TDelphiModuleExplorer::ParseModule(bool &stop) {
  stop = false;
  SetSectionKind(cskUndefined);
  for (;;) {
    TTokenKind kind;
    // After a token error the loop reads on; the error does not end the parse.
    if (!NextLoopToken(kind))
      continue;
    if (kind == TTokenKind::tkNone)
      break;
    if (StartsStatement(kind)) {
      RunStatement(kind, &TDelphiModuleExplorer::Statement);
      if (FGrammar.StopAtImplementation)
        break;
    }
    if (OnProgress) {
      OnProgress(Tokenizer().LineNr(), stop);
      if (stop)
        break;
    }
  }
}

// Reads the declarations and blocks of one routine through ProcBodyStatement. The number of blocks
// open on entry is kept in BodyBlockBase. A statement met while a deeper block is open is
// therefore a statement, not a declaration.
void TDelphiModuleExplorer::ParseProcBody(TProcItem *proc, bool wholeBody, bool &stop) {
  stop = false;
  if (proc)
    SetCurrentItem(proc);
  SetSectionKind(cskUndefined);
  SetCurrentVisibility(scDefault);
  FGrammar.BodyBlockBase = Blocks().size();
  for (;;) {
    TTokenKind kind;
    if (!NextLoopToken(kind))
      continue;
    if (kind == TTokenKind::tkNone)
      break;
    // When only the heading part is wanted, the first token on or after the routine's last header
    // line is pushed back for the caller, and the loop ends.
    if (!wholeBody && proc &&
        TModelLine::Of(TokenPos()) >= TModelLine::FromValue(proc->GetLastHeaderLine())) {
      PushBackToken();
      break;
    }
    RunStatement(kind, &TDelphiModuleExplorer::ProcBodyStatement);
    if (OnProgress) {
      OnProgress(Tokenizer().LineNr(), stop);
      if (stop)
        break;
    }
  }
}

// In a routine body only attributes, reserved words and declaration-section identifiers matter.
// Every other token is passed over.
void TDelphiModuleExplorer::ProcBodyStatement(TTokenKind kind) {
  if (kind == TTokenKind::tkSymbol) {
    if (IsSymbol(u"[") && AttributesEnabled())
      SkipAttribute(1);
    return;
  }
  if (kind != TTokenKind::tkIdent)
    return;
  TReservedWord w;
  if (IsReservedWordToken(w)) {
    ProcBodyWord(w);
    return;
  }
  // Inside a statement block identifiers are statements, not declarations.
  if (Blocks().size() > FGrammar.BodyBlockBase)
    return;
  switch (SectionKind()) {
  case cskVar:
  case cskClassVar:
  case cskConst:
  case cskResourceString:
  case cskClassThreadVar:
    // Local variables, constants and resource strings are read as field items of the routine,
    // which is the current item.
    ParseFieldDeclaration(false);
    break;
  case cskUndefined:
  case cskThreadVar:
    // An identifier outside any section cannot start a declaration here. RunStatement catches what
    // this raises and drops the statement.
    RaiseUnexpectedToken();
    break;
  default:
    break;
  }
}

// Reserved words in a routine body open and close blocks or start local sections. Local types and
// labels are passed over without being modelled.
void TDelphiModuleExplorer::ProcBodyWord(TReservedWord word) {
  switch (word) {
  case rwBegin:
  case rwCase:
  case rwTry:
    BeginBlock(word);
    break;
  case rwAsm:
    BeginBlock(rwAsm);
    // The asm block is opened first, so the end that closes it is balanced by the block stack.
    SkipAsmBlock();
    break;
  case rwEnd:
    EndBlock(true);
    break;
  case rwVar:
  case rwConst:
  case rwResourceString:
  case rwType:
  case rwLabel:
  case rwThreadVar:
    StartCodeSection(word);
    if (word == rwType)
      SkipLocalTypes();
    else if (word == rwLabel)
      SkipLabelList();
    break;
  case rwProcedure:
  case rwFunction: {
    // A nested routine heading that made a new current item ends the enclosing section, so the
    // nested routine's identifiers are not taken as variables of that section.
    const TCodeItem *before = CurrentItem();
    ParseRoutineHeading(word);
    if (CurrentItem() != before)
      SetSectionKind(cskUndefined);
    break;
  }
  default:
    break;
  }
}

// Passes over a local type section, token by token. Bracket groups are skipped whole, so
// enumerations and attributes cannot end it early. The scan stops at a word that starts a block or
// another section, or at procedure/function not preceded by "=" (a nested routine). That word is
// then pushed back so ProcBodyStatement dispatches it.
void TDelphiModuleExplorer::SkipLocalTypes() {
  bool reread = false; // the current token is the next one to examine
  for (;;) {
    const TTokenKind k = reread ? TokenKind() : NextToken();
    reread = false;
    if (k == TTokenKind::tkNone)
      break;
    if (k == TTokenKind::tkSymbol && (IsSymbol(u"(") || IsSymbol(u"["))) {
      SkipBracketGroup();
      continue;
    }
    TReservedWord w;
    if (k != TTokenKind::tkIdent || !IsReservedWordToken(w))
      continue;
    // "TProc = procedure;" is a procedural type and the scan goes on. A bare "procedure Foo;" is a
    // nested routine and ends the scan.
    const bool afterEquals = PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u"=";
    if (OneOf(w, {rwBegin, rwAsm, rwEnd, rwVar, rwConst, rwResourceString, rwLabel, rwThreadVar}) ||
        ((w == rwProcedure || w == rwFunction) && !afterEquals))
      break;
    if (w == rwRecord) {
      // SkipRecordBody stops on the token after the record, so that token is examined next instead
      // of reading a new one.
      SkipRecordBody();
      reread = true;
    } else if (afterEquals &&
               (w == rwClass || w == rwObject || w == rwInterface || w == rwDispInterface)) {
      // A local class body is passed over whole: its end must not end the routine.
      NextToken();
      // "class;" is a forward declaration and "class of X" a class reference. Neither has a body
      // to skip.
      if (!IsSymbol(u";") && !TokenIs(u"OF"))
        SkipLocalTypeBody();
    }
  }
  PushBackDeclarationStart();
}

// Reads "label 10, Done;": each entry must be an identifier or a number, followed by "," or ";".
// Anything else raises, ending the statement.
void TDelphiModuleExplorer::SkipLabelList() {
  for (;;) {
    const TTokenKind k = NextToken();
    if (k != TTokenKind::tkIdent && k != TTokenKind::tkNumber)
      RaiseUnexpectedToken();
    NextToken();
    if (IsSymbol(u";"))
      return;
    if (!IsSymbol(u","))
      RaiseUnexpectedToken();
  }
}

// Counts round and square brackets together without pairing them. For example, "(a[1])" goes 1, 2,
// 1, 0 and stops on the last ")". At the end of the text it simply returns.
void TDelphiModuleExplorer::SkipBracketGroup() {
  Integer depth = 1;
  while (depth > 0) {
    const TTokenKind k = NextToken();
    if (k == TTokenKind::tkNone)
      return;
    if (k != TTokenKind::tkSymbol)
      continue;
    if (IsSymbol(u"(") || IsSymbol(u"["))
      ++depth;
    else if (IsSymbol(u")") || IsSymbol(u"]"))
      --depth;
  }
}

void TDelphiModuleExplorer::Statement(TTokenKind kind) {
  switch (kind) {
  case TTokenKind::tkIdent: {
    TReservedWord w;
    if (IsReservedWordToken(w))
      ReservedWordStatement(w);
    else
      IdentifierStatement();
    break;
  }
  case TTokenKind::tkSymbol:
    // A "<" reached as a statement's first token follows a type name that is already the current
    // identifier. Only in a type section, with generics on, does it open that name's generic
    // parameter list.
    if (IsSymbol(u"<")) {
      if (SectionKind() == cskType && GenericsOn())
        ParseGenericTypeDeclaration();
    } else if (IsSymbol(u"[")) {
      if (AttributesEnabled())
        SkipAttribute(1);
    }
    break;
  case TTokenKind::tkKRTag:
    // The tag data is created with the current item; the pointer is not kept here.
    new TKRTagData(CurrentItem());
    break;
  default:
    break;
  }
}

void TDelphiModuleExplorer::ReservedWordStatement(TReservedWord word) {
  TModuleItem &module = Module();
  switch (word) {
  case rwAsm:
    BeginBlock(rwAsm);
    SkipAsmBlock();
    break;
  case rwEnd: {
    // The final end after an initialization or finalization section closes the section and
    // the module; an end of a block nested in the section closes only that block.
    const bool sectionEnds = Blocks().size() > 1 && Blocks().back().Item &&
                             Blocks().back().Item->Kind() == ckModuleSection &&
                             (LastModuleSection() == msInitialization ||
                              LastModuleSection() == msFinalization);
    EndBlock(true);
    if (sectionEnds)
      EndBlock(true);
    break;
  }
  case rwImplementation:
  case rwInitialization:
  case rwFinalization: {
    // Blocks still open, for example after a faulty declaration, are closed, so they do not run
    // across the new section.
    CloseOpenBlocks();
    TModuleSectionItem *section = AddModuleSection(ReservedWordToSectionKind(word));
    // A module whose kind is not yet known becomes a unit as soon as one of these section words is
    // met.
    if (module.ModuleType() == mtUnknown || module.ModuleType() == mtNone)
      module.SetModuleType(mtUnit);
    if (word == rwImplementation) {
      // Only the first implementation word records the line and updates the scope.
      if (GetImplementationLine().IsNone()) {
        SetImplementationLine(TModelLine::Of(TokenPos()));
        UpdateCurrentScope();
      }
      if (HeaderOnly())
        FGrammar.StopAtImplementation = true;
    } else {
      // The section is pushed as a block, so the module's final end can close it together with the
      // module (see rwEnd above).
      PushBlock(section);
    }
    break;
  }
  case rwVar:
  case rwConst:
  case rwResourceString:
  case rwType:
  case rwThreadVar: {
    // An include file read in a class body holds the class's sections too.
    const TCodeItem *c = DeclarationMode() ? BodyClass() : nullptr;
    const TCodeItemKind k = c ? c->Kind() : ckNone;
    // Class-level sections exist only outside Delphi 7 mode, and only in classes, records and
    // helpers. Elsewhere a section word ends the declaration mode, which closes the class body for
    // the statement loop.
    if (DeclarationMode() && Mode() != dlmDelphi7Win32 &&
        (k == ckClass || k == ckRecord || k == ckHelper || k == ckRecordHelper)) {
      ClassSection(word);
    } else {
      SetDeclarationMode(false);
      ModuleSection(word);
    }
    break;
  }
  case rwLabel:
    SetDeclarationMode(false);
    SetSectionKind(cskLabel);
    break;
  case rwPacked:
  case rwClass:
  case rwInterface:
  case rwRecord:
  case rwObject:
  case rwDispInterface: {
    // The word counts as a type definition only after "=". Otherwise it is a section word
    // (interface) or a record type written after a colon.
    const bool afterEquals = PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u"=";
    ParseTypeDefinition(word, CurrentIdent(), afterEquals);
    break;
  }
  case rwConstructor:
  case rwDestructor:
  case rwProcedure:
  case rwFunction:
  case rwOperator:
    ParseRoutineHeading(word);
    break;
  case rwProperty:
    // A property word outside a class body is ignored.
    if (InClassBody())
      ParseProperty();
    break;
  case rwUses:
    // Open blocks are closed before the uses clause, for the same reason as before a new section.
    CloseOpenBlocks();
    ParseUsesClause();
    break;
  case rwBegin:
  case rwCase:
  case rwTry:
    BeginBlock(word);
    break;
  default:
    break;
  }
}

// Visibility words are directive words rather than reserved words. They are looked for only in
// class bodies, so elsewhere an identifier spelt "private" is still a name. Any other identifier
// becomes a type declaration in a type section or a field in a class body; it is ignored
// otherwise.
void TDelphiModuleExplorer::IdentifierStatement() {
  if (InClassBody()) {
    TReservedWord w;
    if (IsDirectiveWord(w) &&
        OneOf(w, {rwPrivate, rwProtected, rwPublic, rwPublished, rwAutomated, rwStrict})) {
      ParseVisibility(w);
      return;
    }
  }
  if (SectionKind() == cskType)
    ParseTypeDeclaration();
  else if (InClassBody())
    ParseFieldDeclaration(true);
}

// ---- Sections and uses ----------------------------------------------------------------------

void TDelphiModuleExplorer::ClassSection(TReservedWord word) {
  // Resource strings cannot be declared inside a class.
  if (word == rwResourceString)
    RaiseUnexpectedToken();
  StartCodeSection(word);
}

// Adds a section item for var, const, resourcestring, type, label or threadvar, and makes it the
// current section kind. If an EBadFormat is raised while the item is filled in, the item is
// deleted.
void TDelphiModuleExplorer::StartCodeSection(TReservedWord word) {
  ReportIrregularComment(PendingCommentLine());
  auto *item = new TCodeSectionItem(CurrentItem());
  try {
    item->SetStart(TokenPos());
    item->SetVisibility(CurrentVisibility());
    item->SetEnd(LastReadPos());
    const TIdentRecord &before = CurrentIdent();
    // "class var" and "class threadvar" are seen from the word before: an identifier spelt CLASS,
    // in a class body. The section then starts at "class", and that word's comment is reported.
    const bool afterClass = InClassBody() && SameText(before.Text, u"CLASS") &&
                            PrevTokenKind() == TTokenKind::tkIdent;
    TCodeSectionKind kind = cskUndefined;
    switch (word) {
    case rwVar:
    case rwThreadVar:
      if (afterClass) {
        ReportIrregularComment(before.PrologLine);
        kind = word == rwVar ? cskClassVar : cskClassThreadVar;
        item->SetStart(before.Start());
      } else {
        kind = word == rwVar ? cskVar : cskThreadVar;
      }
      break;
    case rwConst:
      kind = cskConst;
      break;
    case rwResourceString:
      kind = cskResourceString;
      break;
    case rwType:
      kind = cskType;
      break;
    case rwLabel:
      kind = cskLabel;
      break;
    default:
      RaiseUnexpectedToken();
    }
    item->SetSectionKind(kind);
    SetSectionKind(kind);
  } catch (const EBadFormat &) {
    delete item;
  }
}

// Sections count only at module level. "array of const" in a parameter list and "= type X" are not
// section starts, so both return without changing the section.
void TDelphiModuleExplorer::ModuleSection(TReservedWord word) {
  if (!AtModuleLevel())
    return;
  if (word == rwConst && PrevTokenKind() == TTokenKind::tkIdent && SameText(PrevTokenText(), u"OF"))
    return;
  if (word == rwType && PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u"=")
    return;
  switch (word) {
  case rwVar:
    SetSectionKind(cskVar);
    break;
  case rwConst:
    SetSectionKind(cskConst);
    break;
  case rwResourceString:
    SetSectionKind(cskResourceString);
    break;
  case rwType:
    SetSectionKind(cskType);
    break;
  case rwThreadVar:
    SetSectionKind(cskThreadVar);
    break;
  default:
    break;
  }
}

// Reads the unit names of a uses clause into one item while the tokenizer collects its text.
// Compiler directives are skipped during the clause but noted through DirectiveSeen. On a token
// error the item is marked bad, and it keeps the units and the text read so far.
void TDelphiModuleExplorer::ParseUsesClause() {
  TGrammarTokenizer &t = Tokenizer();
  auto *clause = new TUsesClause(CurrentItem());
  clause->SetStart(TokenPos());
  clause->SetProlog(PendingCommentLine());
  clause->SetVisibility(CurrentVisibility());
  {
    TTokenKinds skip = GetSkipKinds();
    skip.Include(TTokenKind::tkDirective);
    TSkipKindsGuard skipGuard(*this, skip);
    SetDirectiveSeen(false);
    TCollectingGuard collect(t);
    try {
      for (;;) {
        // A unit is listed once its name is read, with its path as soon as that is read:
        // what follows may fail.
        clause->AddUnit(Helper().ReadQualifiedIdent(), String());
        if (TokenIs(u"IN")) {
          // A string left open at the end of its line is an error token that starts with a
          // quote: the path is what it holds.
          const TTokenKind k = NextToken();
          if (k != TTokenKind::tkString &&
              !(k == TTokenKind::tkError && !Token().empty() && Token()[0] == u'\''))
            RaiseUnexpectedToken();
          String path;
          const bool closed = UnquotePascalString(Token(), path);
          TStringList &paths = clause->ModulePaths();
          // The path belongs to the unit just added, the last entry of the list.
          paths.Put(paths.Count() - 1, path);
          if (!closed)
            AddPositionMessage(SUsesUnterminated, TokenPos(), kError);
          NextToken();
        }
        if (TokenIs(u"AS")) {
          // An alias after "as" must be an identifier that is not reserved. It is checked and
          // passed over, not stored.
          if (NextToken() != TTokenKind::tkIdent)
            RaiseUnexpectedToken();
          CheckNotReservedWord();
          NextToken();
        }
        if (!IsSymbol(u","))
          break;
      }
      if (!IsSymbol(u";"))
        RaiseUnexpectedToken();
      clause->SetUsesListText(t.CollectedTextAsLine(false));
    } catch (const ETokenError &) {
      clause->SetBadFormat(true);
      if (t.Collecting())
        clause->SetUsesListText(t.CollectedTextAsLine(false));
    }
  }
  // The ";" or the failing token is pushed back for the statement loop. The clause ends before a
  // ";", or at the failing token.
  PushBackDeclarationStart();
  clause->SetEnd(IsSymbol(u";") ? EndBeforeToken() : TokenPos());
  clause->SetHasDirective(DirectiveSeen());
}

// ---- Types ----------------------------------------------------------------------------------

void TDelphiModuleExplorer::ParseTypeDeclaration() {
  TReservedWord w;
  if (IsReservedWordToken(w)) {
    SetSectionKind(cskUndefined);
    RaiseUnexpectedToken();
  }
  try {
    if (NextToken() != TTokenKind::tkSymbol)
      RaiseUnexpectedToken();
    TIdentRecord declared = CurrentIdent();
    if (IsSymbol(u"<")) {
      if (!GenericsOn())
        RaiseUnexpectedToken();
      TGenericParamList params;
      Helper().ReadGenericParamList(&params);
      NextToken();
      const String text = params.GetAsText();
      declared.Append(text);
      // The end of the declared name is moved by the text's length, so the name covers its
      // parameters. For example, "TList" with "<T>" ends three columns later.
      declared.Next.Column += Length(text);
      ResetPendingComment();
    }
    if (!IsSymbol(u"="))
      RaiseUnexpectedToken();
    TypeAfterEquals(declared);
  } catch (const EBadFormat &) {
    // On a format error the failing token is pushed back, and the next statement starts there.
    PushBackDeclarationStart();
  }
}

// Entered on the "<" that follows a type name. Without a following "=", the failing token is
// pushed back and nothing is added.
void TDelphiModuleExplorer::ParseGenericTypeDeclaration() {
  if (!GenericsOn())
    RaiseUnexpectedToken();
  TIdentRecord declared = CurrentIdent();
  TGenericParamList params;
  try {
    Helper().ReadGenericParamList(&params);
  } catch (const EBadFormat &) {
    PushBackDeclarationStart();
    return;
  }
  NextToken();
  if (!IsSymbol(u"=")) {
    PushBackDeclarationStart();
    return;
  }
  ResetPendingComment();
  const String text = params.GetAsText();
  declared.Append(text);
  declared.Next.Column += Length(text);
  try {
    TypeAfterEquals(declared);
  } catch (const EBadFormat &) {
    PushBackDeclarationStart();
  }
}

// Chooses the reader from the token after "=". "TC = (Red, Green);", "TR = -1..1;", "TP = ^TRec;",
// "TS = 'a'..'z';" and plain type names become unhandled types as text. Class-like words,
// procedural types and "reference to" get their own readers.
void TDelphiModuleExplorer::TypeAfterEquals(const TIdentRecord &declared) {
  const TTokenKind k = NextToken();
  switch (k) {
  case TTokenKind::tkIdent: {
    TReservedWord w;
    if (IsReservedWordToken(w)) {
      TMethodKind mk;
      if (w == rwType)
        ParseUnhandledType(declared, String());
      else if (OneOf(w, {rwPacked, rwClass, rwInterface, rwRecord, rwObject, rwDispInterface}))
        ParseTypeDefinition(w, declared, true);
      else if ((w == rwProcedure || w == rwFunction) && ReservedWordToMethodKind(w, mk))
        ParseProceduralType(mk, false, false, &declared);
      else
        RaiseUnexpectedToken();
    } else if (MethodReferences() && SameText(TokenText(), u"reference")) {
      ParseMethodReference(declared);
    } else {
      ParseUnhandledType(declared, String());
    }
    break;
  }
  case TTokenKind::tkString:
  case TTokenKind::tkNumber:
    ParseUnhandledType(declared, String());
    break;
  case TTokenKind::tkSymbol:
    if (IsSymbol(u"(") || IsSymbol(u"+") || IsSymbol(u"-") || IsSymbol(u"^"))
      ParseUnhandledType(declared, String());
    else
      RaiseUnexpectedToken();
    break;
  default:
    RaiseUnexpectedToken();
  }
}

// The callers pass a different type form for class references, for forward declarations and for
// every other text.
TUnhandledTypeItem *TDelphiModuleExplorer::NewUnhandledType(const TIdentRecord &declared,
                                                            String text, Byte typeForm) {
  auto *item = new TUnhandledTypeItem(CurrentItem());
  item->SetName(String(declared.Text));
  item->SetStart(declared.Start());
  item->SetProlog(declared.PrologLine);
  item->SetVisibility(CurrentVisibility());
  item->SetDeclarationText(std::move(text));
  item->SetTypeInfo(typeForm);
  // The last character read, on the line where the current token starts: the token may be an
  // unterminated comment that runs to the end of the text.
  item->SetEnd({TokenLine(), LastReadPos().Column});
  return item;
}

// Collects the tokens up to ";" and keeps "Name = " + prefix + first token + rest as an unhandled
// type. Of the reserved words only packed, record, procedure, function and a const after "of" are
// let through; any other raises.
void TDelphiModuleExplorer::ParseUnhandledType(const TIdentRecord &declared,
                                               const String &prefix) {
  TGrammarTokenizer &t = Tokenizer();
  const String first(TokenText());
  const TTokenKind firstKind = TokenKind();
  String rest;
  {
    TCollectingGuard collect(t);
    bool reread = false;
    bool endedInside = false; // a procedural type took the closing ";"
    for (;;) {
      const TTokenKind k = reread ? TokenKind() : NextToken();
      reread = false;
      if (k == TTokenKind::tkNone)
        RaiseUnexpectedToken();
      if (IsSymbol(u";"))
        break;
      TReservedWord w;
      if (k == TTokenKind::tkIdent && IsReservedWordToken(w)) {
        // const is accepted only as "array of const".
        if (w == rwConst) {
          if (!(PrevTokenKind() == TTokenKind::tkIdent && SameText(PrevTokenText(), u"OF")))
            RaiseUnexpectedToken();
        } else if (w == rwRecord) {
          SkipRecordBody();
          reread = true;
        } else if (w == rwProcedure || w == rwFunction) {
          // "array of procedure" and the like: read the procedural type and go on.
          TMethodKind mk;
          ReservedWordToMethodKind(w, mk);
          if (ParseProceduralType(mk, false, true, nullptr)) {
            endedInside = true;
            break;
          }
          reread = true;
        } else if (w != rwPacked) {
          RaiseUnexpectedToken();
        }
      }
    }
    // When a procedural type consumed the ";", the current token already belongs to the next
    // declaration, so it is pushed back after the text is taken.
    rest = t.CollectedTextAsLine(!endedInside);
    if (endedInside)
      PushBackDeclarationStart();
  }
  String text;
  text.reserve(declared.Text.size() + 3 + prefix.size() + first.size() + 1 + rest.size());
  text += declared.Text;
  text += u" = ";
  text += prefix;
  text += first;
  if (!rest.empty()) {
    // A space goes between the first token and the rest only when both are word-like. For example,
    // "set" and "of TColor" give "set of TColor", while "array" and "[0..1] of Byte" join without
    // a space, and so do "^" and "TRec".
    const bool word = firstKind == TTokenKind::tkIdent || firstKind == TTokenKind::tkNumber;
    const Char c = rest[0];
    const bool restWord = c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                          (c >= u'A' && c <= u'Z') || c > 127 || c == u'&';
    if (word && restWord)
      text += u" ";
    text += rest;
  }
  NewUnhandledType(declared, std::move(text), 0);
}

// Starts on the current token and counts each end against the record or type body it closes. It
// returns on the end that balances the body, which stays the current token, or at the end of the
// text. For example, in "a: record b: Integer; end; end", the depth goes 1, 2, 1, 0.
void TDelphiModuleExplorer::SkipLocalTypeBody() {
  Integer depth = 1;
  bool reread = true; // the current token is the body's first
  for (;;) {
    const TTokenKind k = reread ? TokenKind() : NextToken();
    reread = false;
    if (k == TTokenKind::tkNone)
      return;
    TReservedWord w;
    if (k != TTokenKind::tkIdent || !IsReservedWordToken(w))
      continue;
    if (w == rwEnd) {
      if (--depth == 0)
        return;
    } else if (w == rwRecord) {
      ++depth;
    } else if ((w == rwClass || w == rwObject || w == rwInterface || w == rwDispInterface) &&
               PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u"=") {
      // A nested type with a body; "class of" and forward declarations have none.
      NextToken();
      if (!IsSymbol(u";") && !TokenIs(u"OF"))
        ++depth;
      reread = true;
    }
  }
}

// Handles the class-like type words. packed is resolved first. Without a preceding "=" the word is
// a section word or a record type in a variable. Types local to a routine are skipped. Forward
// declarations and "class of" become unhandled types; everything else becomes a class item, with
// its directives, ancestors, helper target and GUID or attribute read before the body.
void TDelphiModuleExplorer::ParseTypeDefinition(TReservedWord word, TIdentRecord declared,
                                                bool afterEquals) {
  TModuleItem &module = Module();
  bool packed = false;
  if (word == rwPacked) {
    if (!afterEquals)
      return;
    NextToken();
    TReservedWord w;
    if (IsReservedWordToken(w) &&
        OneOf(w, {rwClass, rwInterface, rwRecord, rwObject, rwDispInterface})) {
      word = w;
      packed = true;
    } else {
      // "packed array" and similar are kept as text with the "packed " prefix.
      ParseUnhandledType(declared, u"packed ");
      return;
    }
  }
  if (!afterEquals) {
    // The unit's interface section: the module becomes a unit if its kind is unknown, and the
    // interface line is recorded only once.
    if (word == rwInterface) {
      if (module.ModuleType() == mtUnknown || module.ModuleType() == mtNone) {
        module.SetModuleType(mtUnit);
        UpdateCurrentScope();
      }
      if (module.ModuleType() == mtUnit && module.IntfLineNr() < 0)
        module.SetIntfLine(TModelLine::Of(TokenPos()));
      AddModuleSection(msInterface);
    } else if (word == rwRecord) {
      BeginBlock(rwRecord);
    }
    return;
  }
  if (CurrentItem() && CurrentItem()->AsProcItem()) {
    // Types local to a routine are not modelled; their bodies are passed over whole.
    if (word == rwRecord)
      BeginBlock(rwRecord);
    else {
      NextToken();
      if (!IsSymbol(u";") && !TokenIs(u"OF"))
        SkipLocalTypeBody();
    }
    return;
  }
  TClassKind kind = clUndefined;
  ReservedWordToClassKind(word, kind);
  // packed on an interface or dispinterface is reported, and the type is still read.
  if (packed && kind != clClass && kind != clRecord && kind != clObject)
    AddPositionMessage(Format(u"Unexpected token \"%s\"", {String(u"packed")}), TokenPos(), kError);
  const String wordText(TokenText());
  NextTokenWithComments();
  String ioMetaData;
  // Comments after the type word are passed over. For classes, an IOMETADATA comment among them is
  // kept for the item.
  SkipCommentTokens(kind == clClass ? &ioMetaData : nullptr);
  if (TokenIs(u"OF")) {
    const String target = Helper().ReadQualifiedIdent();
    if (!IsSymbol(u";"))
      RaiseUnexpectedToken();
    // "TClass = class of TBase;" is kept as text, with the target's qualified name.
    NewUnhandledType(declared, Format(u"%s = class of %s;", {declared.Text, target}), 2);
    return;
  }
  if (IsSymbol(u";")) {
    // A forward declaration such as "TFoo = class;" has no body and is kept as text.
    NewUnhandledType(declared, Format(u"%s = %s;", {declared.Text, wordText}), 1);
    return;
  }
  TClassItem *cls = AddClassItem(kind, declared);
  if (packed)
    cls->SetPacked(true);
  if (!ioMetaData.empty())
    cls->SetIOMetaData(ioMetaData);
  // The class word was taken as the current identifier. Forgetting it keeps the "class var",
  // "class procedure" and "class property" checks from taking this type's word for theirs.
  if (SameText(CurrentIdent().Text, u"CLASS"))
    ForgetCurrentIdent();
  try {
    // All three directive words are at least six letters long, so shorter identifiers are not
    // compared.
    if (Mode() != dlmDelphi7Win32 && IsIdent() && TokenText().size() >= 6) {
      bool taken = true;
      if (SameText(TokenText(), u"ABSTRACT"))
        cls->SetDirectives({cldAbstract});
      else if (SameText(TokenText(), u"SEALED"))
        cls->SetDirectives({cldSealed});
      else if (SameText(TokenText(), u"HELPER"))
        cls->SetClassKind(cls->ClassKind() == clRecord ? clRecordHelper : clHelper);
      else
        taken = false;
      if (taken) {
        NextTokenWithComments();
        SkipCommentTokens(nullptr);
      }
    }
    if (IsSymbol(u"("))
      ParseAncestorList(cls);
    if (cls->ClassKind() == clHelper || cls->ClassKind() == clRecordHelper) {
      if (!TokenIs(u"FOR"))
        RaiseUnexpectedToken();
      cls->SetHelperTarget(Helper().ReadTypeIdent());
    }
    if (IsSymbol(u"[")) {
      if (cls->ClassKind() == clInterface || cls->ClassKind() == clDispInterface) {
        ParseGUID(cls);
      } else {
        if (!AttributesEnabled())
          RaiseUnexpectedToken();
        SkipAttribute(1);
        NextToken();
      }
    }
  } catch (const ETokenError &) {
    cls->SetBadFormat(true);
  }
  // A class with no body, such as "EMine = class(Exception);", is closed at once. With nested
  // types it is pushed and ended as a block; otherwise declaration mode ends.
  if (IsSymbol(u";")) {
    if (NestedTypes()) {
      PushBlock(cls);
      EndBlock(true);
    } else {
      SetDeclarationMode(false);
      CloseOpenBlocks();
    }
    cls->SetNormalized(false);
    cls->SetHeaderEnd(cls->DeclarationEnd());
    return;
  }
  // A type declared inside another class body is pushed as a nested block. At the outer level,
  // declaration mode starts the body.
  if (NestedTypes() && DeclarationMode())
    PushBlock(cls);
  else
    SetDeclarationMode(true);
  cls->SetHeaderEnd(EndBeforeToken());
  if (!WithinNestingLimit(cls)) {
    // Too deep to hold members: the body is passed over up to its end, which closes it.
    SkipLocalTypeBody();
    if (TokenKind() != TTokenKind::tkNone)
      EndBlock(true);
    return;
  }
  // The body's first token is pushed back so the statement loop reads the members.
  PushBackDeclarationStart();
}

// Reads the next token with only the first line of comment text. The old comment mode is restored
// by the guard's destructor, even when reading throws.
void TDelphiModuleExplorer::NextTokenWithComments() {
  TGrammarTokenizer &t = Tokenizer();
  const TCommentTextMode mode = t.CommentTextMode();
  t.SetCommentTextMode(TCommentTextMode::FirstLine);
  struct TRestore {
    TGrammarTokenizer &T;
    TCommentTextMode Mode;
    ~TRestore() { T.SetCommentTextMode(Mode); }
  } restore{t, mode};
  NextTokenKeepComments();
}

// Passes over comment tokens. Only the first comment starting with "{IOMETADATA " (twelve
// characters) is kept, without its braces. For example, "{IOMETADATA x}" gives "IOMETADATA x". Its
// pending comment is reset so it does not become the prolog of the next item.
void TDelphiModuleExplorer::SkipCommentTokens(String *ioMetaData) {
  while (TokenKind() == TTokenKind::tkComment) {
    const String &text = Token();
    if (ioMetaData && ioMetaData->empty() && text.size() >= 12 && text[0] == u'{' &&
        StringView(text).substr(1, 11) == u"IOMETADATA ") {
      String body = text.substr(1);
      if (!body.empty() && body.back() == u'}')
        body.pop_back();
      *ioMetaData = body;
      ResetPendingComment();
    }
    NextTokenWithComments();
  }
}

// The first name is the ancestor for classes, interfaces, objects and helpers. Further names are
// the interfaces of classes and helpers, joined as text. For example, "class(TBase, IA, IB)" gives
// ancestor TBase and interfaces "IA, IB". A dispinterface or record with a list raises, as do
// extra names anywhere else.
void TDelphiModuleExplorer::ParseAncestorList(TClassItem *cls) {
  const TClassKind kind = cls->ClassKind();
  if (kind == clDispInterface)
    RaiseUnexpectedToken();
  const String first = Helper().ReadTypeIdent();
  const bool mayInherit =
      kind == clClass || kind == clInterface || kind == clObject || kind == clHelper;
  if (mayInherit)
    cls->SetAncestor(first);
  String further;
  while (IsSymbol(u",")) {
    const String name = Helper().ReadTypeIdent();
    if (!further.empty())
      further += u", ";
    further += name;
  }
  if (!IsSymbol(u")"))
    RaiseUnexpectedToken();
  switch (kind) {
  case clClass:
  case clHelper:
    cls->SetInterfaces(further);
    break;
  case clInterface:
    if (!further.empty())
      RaiseUnexpectedToken();
    break;
  case clRecord:
    RaiseUnexpectedToken();
  default:
    if (!further.empty())
      RaiseUnexpectedToken();
  }
  // For classes, an IOMETADATA comment after the list is kept only if none was found before the
  // list.
  if (kind == clClass) {
    String ioMetaData;
    NextTokenWithComments();
    SkipCommentTokens(&ioMetaData);
    if (!ioMetaData.empty() && cls->IOMetaData().empty())
      cls->SetIOMetaData(ioMetaData);
  } else {
    NextToken();
  }
}

// A GUID is a string or a non-reserved identifier closed by "]", as in "['{...}']" or "[SIID]".
// Anything else in the brackets is passed over as an attribute when attributes are on and
// AttributeDepth is positive; otherwise it raises.
void TDelphiModuleExplorer::ParseGUID(TClassItem *cls) {
  const TTokenKind k = NextToken();
  TReservedWord w;
  if (k == TTokenKind::tkString || (k == TTokenKind::tkIdent && !IsReservedWordToken(w))) {
    const String text = Token();
    NextToken();
    if (IsSymbol(u"]")) {
      cls->SetGUID(text);
      ResetPendingComment();
      NextToken();
      return;
    }
  }
  if (!AttributesEnabled() || AttributeDepth() <= 0)
    RaiseUnexpectedToken();
  if (!IsSymbol(u"]"))
    Helper().SkipToClosingBracket(1);
  NextToken();
}

// Adds a visibility item and makes it the current visibility for later members. "strict" must be
// followed by private or protected. The var section kind makes the next identifiers fields. On a
// token error the item is deleted and the failing token pushed back.
void TDelphiModuleExplorer::ParseVisibility(TReservedWord word) {
  ReportIrregularComment(PendingCommentLine());
  auto *item = new TVisibilityItem(CurrentItem());
  try {
    item->SetStart(TokenPos());
    TVisibility v = scDefault;
    if (word == rwStrict) {
      NextToken();
      if (TokenIs(u"PRIVATE"))
        v = scStrictPrivate;
      else if (TokenIs(u"PROTECTED"))
        v = scStrictProtected;
      else
        RaiseUnexpectedToken();
    } else {
      ReservedWordToVisibility(word, v);
    }
    SetCurrentVisibility(v);
    item->SetVisibility(v);
    item->SetEnd(LastReadPos());
    SetSectionKind(cskVar);
  } catch (const ETokenError &) {
    delete item;
    PushBackDeclarationStart();
  }
}

// Starts after "record" and skips to the end that balances it, counting nested records. Procedural
// field types are read only after ":" or "of". Reserved words other than end, record, case,
// packed, procedure and function raise. It returns early at the end of the text, at a tag, at "=",
// or at a hint word that is not the body's first token.
void TDelphiModuleExplorer::SkipRecordBody() {
  Integer depth = 1;
  bool first = true;
  bool reread = false;
  for (;;) {
    const TTokenKind k = reread ? TokenKind() : NextToken();
    reread = false;
    if (k == TTokenKind::tkNone || k == TTokenKind::tkKRTag || IsSymbol(u"="))
      return;
    if (k != TTokenKind::tkIdent) {
      first = false;
      continue;
    }
    TReservedWord w;
    if (IsReservedWordToken(w)) {
      if (w == rwEnd) {
        if (--depth == 0)
          break;
      } else if (w == rwRecord) {
        ++depth;
      } else if (w == rwProcedure || w == rwFunction) {
        const bool allowed =
            (PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u":") ||
            (PrevTokenKind() == TTokenKind::tkIdent && SameText(PrevTokenText(), u"OF"));
        if (!allowed)
          RaiseUnexpectedToken();
        TMethodKind mk;
        ReservedWordToMethodKind(w, mk);
        ParseProceduralType(mk, false, true, nullptr);
        reread = true;
      } else if (w != rwCase && w != rwPacked) {
        RaiseUnexpectedToken();
      }
    } else if (!first && IsDirectiveWord(w) && IsHintWord(w)) {
      return;
    }
    first = false;
  }
  // The hint directives of the record type.
  NextToken();
  TReservedWord w;
  while (IsIdent() && IsDirectiveWord(w) && IsHintWord(w))
    NextToken();
}

// ---- Routines -------------------------------------------------------------------------------

void TDelphiModuleExplorer::ParseRoutineHeading(TReservedWord word) {
  if (PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u":")
    return;
  TMethodKind mk = mkProcedure;
  ReservedWordToMethodKind(word, mk);
  if (PrevTokenKind() == TTokenKind::tkSymbol && PrevTokenText() == u"=") {
    if (CurrentItem() == ModuleItem()) {
      const TIdentRecord declared = CurrentIdent();
      ParseProceduralType(mk, false, false, &declared);
    }
    return;
  }
  TRoutineHeading heading;
  heading.MethodKind = mk;
  const TIdentRecord &before = CurrentIdent();
  // In "class procedure", the routine starts at the word class and takes that word's comment.
  heading.ClassMethod = PrevTokenKind() == TTokenKind::tkIdent && SameText(before.Text, u"CLASS");
  if (heading.ClassMethod) {
    heading.PrologLine = before.PrologLine;
    heading.Start = before.Start();
  } else {
    heading.PrologLine = GetPendingCommentLine();
    heading.Start = TokenPos();
  }
  SetSectionKind(cskUndefined);
  // The main block of a program (or a unit's begin ... end.) is the module's own block.
  const bool anonymousAllowed = InRoutineBody() || (MethodReferences() && Blocks().size() > 1 &&
                                                    (LastModuleSection() == msInitialization ||
                                                     LastModuleSection() == msFinalization ||
                                                     Blocks()[1].Item == ModuleItem()));
  // The name's parts are read into the buffer kept for them, which is handed back emptied
  // (a heading read while this one is, if any, starts with a fresh one).
  TGenericIdentPath path;
  path.swap(FRoutinePath);
  try {
    Helper().ReadGenericIdentPath(path, false, anonymousAllowed);
    if (path.empty()) {
      if (!anonymousAllowed)
        RaiseUnexpectedToken();
      // The list of anonymous methods holds the line as the tokenizer counts it, from 1.
      Module().MarkedLines().Add(TokenLine());
    } else if (path.size() == 1) {
      if (DeclarationMode()) {
        ParseMethodDeclaration(heading, path);
      } else {
        // A standalone routine cannot have generic parameters on its name.
        if (path[0].GenericCount > 0 || !path[0].GenericText.empty())
          RaiseUnexpectedToken();
        ParseProcData(mk, path[0].Name, heading.PrologLine, heading.Start);
      }
    } else if (DeclarationMode()) {
      ParseResClause(heading, path);
    } else {
      ParseMethodImplementation(heading, path);
    }
  } catch (const ETokenError &) {
  }
  path.clear();
  FRoutinePath.swap(path);
  PushBackDeclarationStart();
}

// Reads "procedure IFoo.Bar = DoBar;". The item takes the whole dotted name and the implementing
// method. On error the item is marked bad and ended, and the error is raised again so that
// ParseRoutineHeading drops the heading.
void TDelphiModuleExplorer::ParseResClause(const TRoutineHeading &heading,
                                           const TGenericIdentPath &nameParts) {
  auto *item = new TResClauseItem(CurrentItem());
  item->SetProlog(heading.PrologLine);
  item->SetMethodKind(heading.MethodKind);
  item->SetVisibility(CurrentVisibility());
  item->SetName(GenericIdentPathText(nameParts, static_cast<Integer>(nameParts.size())));
  item->SetStart(heading.Start);
  try {
    if (!IsSymbol(u"="))
      RaiseUnexpectedToken();
    item->SetImplMethod(Helper().ReadQualifiedIdent());
    if (!IsSymbol(u";"))
      RaiseUnexpectedToken();
  } catch (const ETokenError &) {
    item->SetBadFormat(true);
    SetHeaderEndAtToken(item);
    throw;
  }
  SetHeaderEndAtToken(item);
}

// After the base reader's parameters and result, reads directives, each optionally after a ";",
// until a token that is not a directive word. External specs, message expressions and dispatch IDs
// are read as text up to the next directive word.
void TDelphiModuleExplorer::ParseProcSignature(TProcItem *item, TMethodKind methodKind,
                                               TSourcePos start, const String &name) {
  TCustomPascalModuleExplorer::ParseProcSignature(item, methodKind, start, name);
  for (;;) {
    if (IsSymbol(u";"))
      NextToken();
    TReservedWord w;
    if (!IsIdent() || !IsDirectiveWord(w))
      break;
    TCallConvention cc;
    if (w == rwExternal) {
      item->SetDirective(pdExternal, true);
      String text;
      SkipExpression(kDirectiveWords, text);
      item->SetExternalSpec(text);
    } else if (ReservedWordToCallingConvention(w, cc)) {
      // A calling convention is combined with the one already set rather than replacing it.
      item->SetCallConvention(MergeCallConvention(item->CallConvention(), cc));
      NextToken();
    } else if (w == rwMessage) {
      // DataName now takes the message expression; a function's result type moves aside.
      if (!item->HasDirective(pdMessage))
        item->SetMessageResultType(item->DataName());
      item->SetDirective(pdMessage, true);
      String text;
      SkipExpression(kDirectiveWords, text);
      item->SetDataName(std::move(text));
    } else if (w == rwDispID) {
      String text;
      SkipExpression(kDirectiveWords, text);
      item->SetDispID(text);
    } else if (IsHintWord(w)) {
      ParseHintDirectives(item, true, true, false);
    } else if (IsProcDirectiveWord(w)) {
      item->SetDirective(ReservedWordToProcDirective(w), true);
      NextToken();
    } else {
      break;
    }
  }
}

// Clears the item's hints, then reads hint words such as "deprecated 'Use Y'", which sets the text
// "Use Y". A number may follow only words for which HintTakesNumber holds. With multiple set,
// hints separated by ";" are read too. With strict set, a ";" must end them.
void TDelphiModuleExplorer::ParseHintDirectives(TCodeItem *item, bool atCurrent, bool multiple,
                                                bool strict) {
  item->SetHintDirectives({});
  item->SetDeprecatedText(String());
  if (!atCurrent)
    NextToken();
  THintDirectives hints;
  for (;;) {
    TReservedWord w;
    THintDirective hint;
    if (!IsIdent() || !IsDirectiveWord(w) || !ReservedWordToHintDirective(w, hint))
      break;
    hints.Include(hint);
    // Hints are stored as each one is read, so those read before a failure stay on the item.
    item->SetHintDirectives(hints);
    const TTokenKind k = NextToken();
    if (k == TTokenKind::tkString) {
      if (w != rwDeprecated)
        RaiseUnexpectedToken();
      String message;
      UnquotePascalString(Token(), message);
      item->SetDeprecatedText(message);
      NextToken();
    } else if (k == TTokenKind::tkNumber) {
      if (!HintTakesNumber(w))
        RaiseUnexpectedToken();
      NextToken();
    }
    if (IsIdent())
      continue;
    if (multiple && IsSymbol(u";")) {
      NextToken();
      continue;
    }
    break;
  }
  if (strict && !IsSymbol(u";"))
    RaiseUnexpectedToken();
}

// Reads a procedural type after its keyword. The result tells whether a ";" was passed last, that
// is, whether the type's closing ";" is used up and the current token starts the next declaration.
// For example, "function: Integer; cdecl; TG = ..." passes "; cdecl", then ";", and returns true
// on TG. Without a declared name, or when only skipping, no item is made.
bool TDelphiModuleExplorer::ParseProceduralType(TMethodKind methodKind, bool isReference,
                                                bool skipOnly, const TIdentRecord *declared) {
  TCodeItem *parent = CurrentItem();
  bool passedSemicolon = false;
  String params, result;
  TCallConvention cc = ccDefault;
  bool ofObject = false;
  try {
    TReservedWord w;
    NextToken();
    // A reserved word right after the keyword or the parameter list ends the read with false and
    // no item.
    if (IsReservedWordToken(w))
      return false;
    if (IsSymbol(u"(")) {
      // Read as text only when it is kept: a caller that skips is recording the text itself.
      params = Helper().ReadBracketed(u'(', u')', skipOnly);
      NextToken();
      if (IsReservedWordToken(w))
        return false;
    }
    if (IsSymbol(u":")) {
      result = skipOnly ? SkipTypeName() : Helper().ReadTypeIdent();
      if (TokenKind() == TTokenKind::tkNone)
        RaiseUnexpectedToken();
    }
    bool ccSeen = false;
    for (;;) {
      if (IsSymbol(u";")) {
        NextToken();
        passedSemicolon = true;
      }
      TCallConvention next;
      // "of object" continues the type, so a ";" before it does not end it.
      if (TokenIs(u"OF")) {
        passedSemicolon = false;
        NextToken();
        if (!TokenIs(u"OBJECT"))
          RaiseUnexpectedToken();
        ofObject = true;
        NextToken();
      } else if (IsIdent() && IsDirectiveWord(w) && ReservedWordToCallingConvention(w, next)) {
        passedSemicolon = false;
        // A second calling convention is reported, and the later one is kept.
        if (ccSeen)
          AddPositionMessage(SCallConventionRedefined, TokenPos(), kError);
        ccSeen = true;
        cc = next;
        NextToken();
      } else {
        break;
      }
    }
    if (skipOnly || !declared)
      return passedSemicolon;
    const bool hasResult =
        methodKind == mkFunction || methodKind == mkOperator || methodKind == mkMethod;
    // A function, operator or method kind needs a result type, and any other kind must not have
    // one.
    if (hasResult == result.empty())
      RaiseUnexpectedToken();
  } catch (const ETokenError &) {
    PushBackDeclarationStart();
    return false;
  }
  // Without nested types, a procedural type ends the declaration mode.
  if (!NestedTypes())
    SetDeclarationMode(false);
  SetSectionKind(cskType);
  // The item is freed again (leaving its owner) when building it raises.
  std::unique_ptr<TDelegateItem> pending(new TDelegateItem(parent));
  TDelegateItem *item = pending.get();
  item->SetKind(isReference ? ckMethodReference : ofObject ? ckDelegate : ckFunctionPointer);
  item->SetName(String(declared->Text));
  // The name is remembered for this module, so IsEventProperty can later treat properties of this
  // type as events.
  FDelegateNames->Add(item->Name());
  item->SetStart(declared->Start());
  item->SetProlog(declared->PrologLine);
  item->SetMethodKind(methodKind);
  item->SetParameters(params);
  item->SetDataName(result);
  item->SetCallConvention(cc);
  item->SetVisibility(CurrentVisibility());
  // Ends on a ";" that is still the current token, or else before the current token.
  item->SetEnd(IsSymbol(u";") ? LastReadPos() : EndBeforeToken());
  pending.release();
  PushBackDeclarationStart();
  return passedSemicolon;
}

// "reference to procedure ..." becomes a method reference. Any other use of "reference" is a plain
// type name, kept as text. For example, "TR = Reference;" gives "TR = Reference;", with the ";" as
// the next token.
void TDelphiModuleExplorer::ParseMethodReference(const TIdentRecord &declared) {
  const String word = Token();
  NextToken();
  if (TokenIs(u"TO")) {
    NextToken();
    TReservedWord w;
    TMethodKind mk;
    if (!IsReservedWordToken(w) || (w != rwProcedure && w != rwFunction) ||
        !ReservedWordToMethodKind(w, mk))
      RaiseUnexpectedToken();
    ParseProceduralType(mk, true, false, &declared);
    return;
  }
  const String next = Token();
  String text = Format(u"%s = %s%s%s", {declared.Text, word,
                                        String(IsIdent() ? u" " : u""), next});
  if (!IsSymbol(u";")) {
    String rest;
    SkipToDirectiveOrSemicolon({}, rest);
    if (!rest.empty())
      text += u" " + rest;
    text += u";";
  }
  NewUnhandledType(declared, std::move(text), 0);
}

// Passes over a dotted type name with generic arguments, as in
// "Generics.Collections.TList<Integer>", counting nested "<" and ">". A ";" or the end of the text
// inside the angle brackets raises. It returns "_" rather than the name's text and leaves the
// token after the name current.
String TDelphiModuleExplorer::SkipTypeName() {
  if (NextToken() != TTokenKind::tkIdent)
    RaiseUnexpectedToken();
  for (;;) {
    NextToken();
    if (IsSymbol(u"<")) {
      Integer depth = 1;
      while (depth > 0) {
        const TTokenKind k = NextToken();
        if (k == TTokenKind::tkNone || IsSymbol(u";"))
          RaiseUnexpectedToken();
        if (IsSymbol(u"<"))
          ++depth;
        else if (IsSymbol(u">"))
          --depth;
      }
      NextToken();
    }
    if (!IsSymbol(u"."))
      return u"_";
    if (NextToken() != TTokenKind::tkIdent)
      RaiseUnexpectedToken();
  }
}

// ---- Fields ---------------------------------------------------------------------------------

void TDelphiModuleExplorer::ParseFieldDeclaration(bool inClass) {
  TFieldKind fieldKind = fkInstance;
  switch (SectionKind()) {
  case cskUndefined:
  case cskVar:
    fieldKind = fkInstance;
    break;
  case cskClassVar:
    fieldKind = fkStatic;
    break;
  case cskConst:
    fieldKind = fkConst;
    break;
  case cskResourceString:
    fieldKind = fkResourceString;
    break;
  case cskClassThreadVar:
    fieldKind = fkStaticThread;
    break;
  default:
    RaiseUnexpectedToken();
  }
  auto *field = new TFieldItem(CurrentItem());
  field->SetStart(TokenPos());
  field->SetProlog(GetPendingCommentLine());
  field->SetVisibility(CurrentVisibility());
  field->SetFieldKind(fieldKind);
  field->SetName(String(TokenText()));
  try {
    for (;;) {
      NextToken();
      if (!IsSymbol(u","))
        break;
      // "A, B: T" is one field item named "A, B".
      String names = field->Name();
      names += u", ";
      names += Helper().ReadIdent();
      field->SetName(std::move(names));
    }
    // After the names, only a symbol can continue the declaration.
    if (TokenKind() != TTokenKind::tkSymbol)
      RaiseUnexpectedToken();
    const TCodeSectionKind section = SectionKind();
    const bool colon = IsSymbol(u":"), equals = IsSymbol(u"=");
    if (inClass) {
      bool ok;
      if (section == cskConst)
        ok = colon || equals;
      else if (section == cskResourceString)
        ok = equals;
      else
        ok = colon;
      if (!ok)
        RaiseUnexpectedToken();
    }
    if (colon) {
      String type;
      ReadFieldType(type);
      field->SetDataName(std::move(type));
    }
    if (IsSymbol(u"=")) {
      // Initial values in a class are allowed only for constants and resource strings.
      if (inClass && section != cskConst && section != cskResourceString)
        RaiseUnexpectedToken();
      String value;
      ReadInitializer(value);
      field->SetInitializer(value);
    }
    ParseHintDirectives(field, true, false, false);
  } catch (const ETokenError &) {
    field->SetBadFormat(true);
  }
  PushBackDeclarationStart();
  field->SetEnd(EndBeforeToken());
}

// Collects a field's type text until, at bracket depth zero, a ";" or "=", a later end, a later
// hint word, or the end of the text. Record bodies are skipped whole. Procedural types are allowed
// first or after "of". The collected text is trimmed, and one trailing ";" dropped, so "Integer;"
// gives "Integer".
void TDelphiModuleExplorer::ReadFieldType(String &text) {
  TGrammarTokenizer &t = Tokenizer();
  TCollectingGuard collect(t);
  Integer depth = 0;
  bool first = true;
  bool reread = false;
  for (;;) {
    const TTokenKind k = reread ? TokenKind() : NextToken();
    reread = false;
    if (k == TTokenKind::tkNone)
      break;
    if (k == TTokenKind::tkSymbol) {
      const StringView s = TokenText();
      if (depth <= 0 && (s == u";" || s == u"="))
        break;
      if (s == u"(" || s == u"[")
        ++depth;
      else if (s == u")" || s == u"]")
        --depth;
    } else if (k == TTokenKind::tkIdent) {
      TReservedWord w;
      if (IsReservedWordToken(w)) {
        // packed is simply part of the type text.
        if (w == rwPacked) {
        } else if (w == rwRecord) {
          SkipRecordBody();
          reread = true;
        } else if (w == rwProcedure || w == rwFunction) {
          const bool allowed =
              first || (PrevTokenKind() == TTokenKind::tkIdent && SameText(PrevTokenText(), u"OF"));
          if (!allowed)
            RaiseUnexpectedToken();
          TMethodKind mk;
          ReservedWordToMethodKind(w, mk);
          // A ";" passed to read "; cdecl" ended the type: the current token is the next
          // declaration's first.
          if (ParseProceduralType(mk, false, true, nullptr))
            break;
          reread = true;
        } else if (w == rwEnd && !first) {
          break;
        } else {
          RaiseUnexpectedToken();
        }
      } else if (!first && IsDirectiveWord(w) && IsHintWord(w)) {
        break;
      }
    }
    first = false;
  }
  text = t.CollectedTextAsLine(false);
  TrimInPlace(text);
  if (!text.empty() && text.back() == u';') {
    text.pop_back();
    TrimInPlace(text);
  }
}

// Collects an initial value until a ";" at bracket depth zero, a later end or hint word, the end
// of the text, a tag or an error token. Among reserved words, only a later end is accepted, and it
// ends the value.
void TDelphiModuleExplorer::ReadInitializer(String &text) {
  TGrammarTokenizer &t = Tokenizer();
  TCollectingGuard collect(t);
  Integer depth = 0;
  bool first = true;
  for (;;) {
    const TTokenKind k = NextToken();
    if (k == TTokenKind::tkNone || k == TTokenKind::tkKRTag || k == TTokenKind::tkError)
      break;
    if (k == TTokenKind::tkSymbol) {
      const StringView s = TokenText();
      if (s == u"(" || s == u"[")
        ++depth;
      else if (s == u")" || s == u"]")
        --depth;
      else if (s == u";" && depth <= 0)
        break;
    } else if (k == TTokenKind::tkIdent) {
      TReservedWord w;
      if (IsReservedWordToken(w)) {
        if (w == rwEnd && !first)
          break;
        RaiseUnexpectedToken();
      }
      if (!first && IsDirectiveWord(w) && IsHintWord(w))
        break;
    }
    first = false;
  }
  text = t.CollectedTextAsLine(false);
  TrimInPlace(text);
}

// ---- Properties -----------------------------------------------------------------------------

// What a property declaration holds, as far as it was read.
struct TPropertyDeclaration {
  String Name;
  // The index parameters of an array property, as read between its brackets.
  String ArrayStr;
  String DataName;
  // The read designator, or the add designator of an event property.
  String ReadSpec;
  // The write designator, or the remove designator of an event property.
  String WriteSpec;
  String IndexStr;
  String ImplementsStr;
  String StorageStr;
  String DefaultStr;
  String DispID;
  // Stays dsUnspecified unless default or nodefault is read.
  TDefaultSpecifier DefaultSpec = dsUnspecified;
  // The directives of the specifiers read whole.
  TPropertyDirectives Directives;
  // "add" or "remove" met: the property is an event.
  bool AddRemove = false;
};

// Reads a property and adds a property or event item after the whole declaration has been read.
// The item's kind depends on its type and specifiers. A name that is missing or reserved leaves
// the statement with no item. Errors while reading only mark the item bad.
void TDelphiModuleExplorer::ParseProperty() {
  const TIdentRecord &before = CurrentIdent();
  const bool classProperty =
      PrevTokenKind() == TTokenKind::tkIdent && SameText(before.Text, u"CLASS");
  TModelLine prolog;
  TSourcePos start;
  if (classProperty) {
    prolog = before.PrologLine;
    start = before.Start();
  } else {
    prolog = GetPendingCommentLine();
  }
  SetSectionKind(cskUndefined);
  TReservedWord w;
  if (NextToken() != TTokenKind::tkIdent || IsReservedWordToken(w))
    return;
  if (!classProperty)
    start = TokenPos();
  TCodeItem *owner = CurrentItem();
  // The owner's child count is kept, so items added while reading (from include files) can be
  // moved behind the property.
  const Integer place = owner->ChildCount();
  const TVisibility visibility = CurrentVisibility();
  TPropertyDeclaration decl;
  decl.Name = String(TokenText());
  bool badFormat = false;
  try {
    ReadPropertyDeclaration(decl, classProperty);
  } catch (const ETokenError &) {
    badFormat = true;
  }
  PushBackDeclarationStart();

  const bool event = IsEventProperty(decl);
  TPropertyItem *prop = event ? new TEventItem(owner) : new TPropertyItem(owner);
  if (!event) {
    // A property stands where its declaration started, before the items of include files
    // whose directives stand inside it; an event stands behind them.
    for (Integer n = owner->ChildCount() - 1 - place; n > 0; --n)
      TCodeItem::AddChild(owner, TCodeItem::RemoveChild(owner, owner->GetChild(place)));
  }
  prop->SetName(std::move(decl.Name));
  prop->SetProlog(prolog);
  prop->SetVisibility(visibility);
  prop->SetStart(start);
  prop->SetArrayStr(decl.ArrayStr);
  prop->SetDataName(std::move(decl.DataName));
  prop->SetDirectives(decl.Directives);
  prop->SetReadSpec(decl.ReadSpec);
  prop->SetWriteSpec(decl.WriteSpec);
  prop->SetIndexStr(decl.IndexStr);
  prop->SetImplementsStr(decl.ImplementsStr);
  prop->SetStorageStr(decl.StorageStr);
  prop->SetDefaultSpec(decl.DefaultSpec);
  prop->SetDefaultStr(decl.DefaultStr);
  prop->SetDispID(decl.DispID);
  prop->SetBadFormat(badFormat);
  prop->SetEnd(EndBeforeToken());
}

// "class property" makes the property static. A bracketed index list must be followed by ":". With
// neither a list nor a type, the property redeclares an inherited one. Specifiers are read until
// ";" or an unknown word, and after the ";" an array property may add "default;". Without a ";",
// the next token must start a member or visibility section.
void TDelphiModuleExplorer::ReadPropertyDeclaration(TPropertyDeclaration &decl,
                                                    bool classProperty) {
  TPropertyDirectives d;
  if (classProperty)
    d.Include(prStatic);
  NextToken();
  CheckNotReservedWord();
  if (IsSymbol(u"[")) {
    decl.ArrayStr = Helper().ReadBracketed(u'[', u']', false);
    d.Include(prArray);
    NextToken();
    if (!IsSymbol(u":"))
      RaiseUnexpectedToken();
  }
  // A property with neither index parameters nor a type redeclares an inherited one.
  bool redeclared = false;
  if (IsSymbol(u":")) {
    decl.DataName = Helper().ReadTypeIdent();
  } else {
    redeclared = true;
    d.Include(prOverride);
  }
  decl.Directives = d;
  bool endedBySemicolon = false;
  for (;;) {
    if (IsSymbol(u";")) {
      endedBySemicolon = true;
      break;
    }
    if (!IsIdent())
      break;
    // add and remove are compared as text, not looked up as directive words.
    if (TokenIs(u"ADD") || TokenIs(u"REMOVE")) {
      const bool add = TokenIs(u"ADD");
      decl.AddRemove = true;
      String text;
      ReadDesignator(text);
      (add ? decl.ReadSpec : decl.WriteSpec) = std::move(text);
      continue;
    }
    TReservedWord w;
    if (!IsDirectiveWord(w) || !ReadPropertySpecifier(w, redeclared, decl, d))
      break;
    decl.Directives = d;
  }
  decl.Directives = d;
  if (!endedBySemicolon) {
    // The next declaration must start here.
    bool starts = false;
    if (IsIdent()) {
      TReservedWord next;
      starts = (IsReservedWordToken(next) &&
                OneOf(next, {rwEnd, rwClass, rwInterface, rwConstructor, rwDestructor, rwProcedure,
                             rwFunction, rwOperator, rwProperty})) ||
               (IsDirectiveWord(next) && OneOf(next, {rwPrivate, rwProtected, rwPublic, rwPublished,
                                                      rwAutomated, rwStrict}));
    }
    if (!starts)
      RaiseUnexpectedToken();
  } else {
    NextToken();
    if (TokenIs(u"DEFAULT")) {
      d.Include(prDefaultArray);
      // A redeclared default property is taken as an array property, as no index list was read.
      if (redeclared)
        d.Include(prArray);
      decl.Directives = d;
      NextToken();
      if (!IsSymbol(u";"))
        RaiseUnexpectedToken();
    }
  }
  // A property cannot be both read-only and write-only.
  if (d.Contains(prReadOnly) && d.Contains(prWriteOnly))
    RaiseUnexpectedToken();
}

// Returns false for a directive word that is not a property specifier, which ends the specifier
// loop. Texts run up to the next property word, so "index 3 read GetV" gives the index "3".
bool TDelphiModuleExplorer::ReadPropertySpecifier(TReservedWord word, bool redeclared,
                                                  TPropertyDeclaration &decl,
                                                  TPropertyDirectives &d) {
  String text;
  switch (word) {
  case rwRead:
    ReadDesignator(text);
    decl.ReadSpec = std::move(text);
    return true;
  case rwWrite:
    ReadDesignator(text);
    decl.WriteSpec = std::move(text);
    return true;
  case rwIndex:
    // index is refused on a property redeclared without a type.
    if (redeclared)
      RaiseUnexpectedToken();
    SkipToDirectiveOrSemicolon(kPropertyWords, text);
    decl.IndexStr = Trim(text);
    d.Include(prIndex);
    return true;
  case rwImplements:
    SkipTypeList(u';', kPropertyWords, text);
    decl.ImplementsStr = std::move(text);
    return true;
  case rwStored:
    decl.StorageStr = Helper().ReadQualifiedIdent();
    d.Include(prStored);
    return true;
  case rwDefault:
    decl.DefaultSpec = dsDefault;
    SkipToDirectiveOrSemicolon(kPropertyWords, text);
    decl.DefaultStr = Trim(text);
    return true;
  case rwNodefault:
    decl.DefaultSpec = dsNoDefault;
    NextToken();
    return true;
  case rwReadOnly:
    d.Include(prReadOnly);
    NextToken();
    return true;
  case rwWriteOnly:
    d.Include(prWriteOnly);
    NextToken();
    return true;
  case rwDispID:
    SkipToDirectiveOrSemicolon(kPropertyWords, text);
    decl.DispID = Trim(text);
    return true;
  default:
    return false;
  }
}

// add/remove makes an event. Otherwise the type must pass the DelphiTypeCode check, and then be a
// procedural type named in this module, a global delegate or an event type of the model. Failing
// that, with FixEvents on, a non-default property named "On" plus an uppercase letter counts. So
// "OnClick" is an event, while "Once" and "On" are not.
bool TDelphiModuleExplorer::IsEventProperty(const TPropertyDeclaration &decl) const {
  if (decl.AddRemove)
    return true;
  const String &type = decl.DataName;
  if (type.empty() || DelphiTypeCode(lanPascal, type) != 34)
    return false;
  if (FDelegateNames->Contains(type) || IsGlobalDelegate(type) || IsEventTypeNameOfModel(type))
    return true;
  const String &name = decl.Name;
  return FGrammar.FixEvents && !decl.Directives.Contains(prDefaultArray) && name.size() >= 3 &&
         name[0] == u'O' && name[1] == u'n' && name[2] >= u'A' && name[2] <= u'Z';
}

// ---- Variant parts --------------------------------------------------------------------------

void TDelphiModuleExplorer::ParseVariantPart() {
  TGrammarTokenizer &t = Tokenizer();
  auto *section = new TRecordVariantSection(CurrentItem());
  section->SetStart(TokenPos());
  section->SetProlog(GetPendingCommentLine());
  section->SetVisibility(CurrentVisibility());
  t.StartCollecting();
  Integer nesting = 0;
  try {
    for (;;) {
      const TTokenKind k = NextToken();
      if (k == TTokenKind::tkNone || k == TTokenKind::tkKRTag)
        break;
      TReservedWord w;
      if (k != TTokenKind::tkIdent || !IsReservedWordToken(w))
        continue;
      if (w == rwEnd) {
        if (nesting == 0)
          break;
        --nesting;
      } else if (w == rwRecord) {
        ++nesting;
      } else if (w != rwCase && w != rwPacked) {
        RaiseUnexpectedToken();
      }
    }
    section->SetName(u"case " + t.CollectedTextAsLine(false));
  } catch (const ETokenError &) {
    section->SetBadFormat(true);
    section->SetName(u"case " + (t.Collecting() ? t.CollectedTextAsLine(false) : String()));
  }
  // The closing end is pushed back, so the statement loop closes the record with it.
  PushBackDeclarationStart();
  section->SetEnd(EndBeforeToken());
}

} // namespace krx
