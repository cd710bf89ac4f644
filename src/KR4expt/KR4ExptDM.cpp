/*
 * Runs the IDE side of the Kestrune integration. It builds the Kestrune menu and its actions from
 * tables, places the menu in the IDE's main menu, and forwards editor commands to a running
 * Kestrune through one proxy per source language. The proxy set picks a proxy by the language the
 * module explorer registry gives a file name, and most commands raise a "must be running" message
 * when that proxy is not connected. Settings and menu shortcuts are read from the registry 250 ms
 * after start-up and written back after the options dialog or at destruction; values that could
 * not be read are kept as stored. IDE notifications drive auto refresh after a save and release
 * bound editors, and a TDelphiIDEStub is created as the receiving endpoint.
 */
#include "KR4expt/KR4ExptDM.h"

#include "Common/DataFolders.h"
#include "Common/KREngineDefs.h"
#include "Common/KRX.DelphiVersions.h"
#include "Common/KRX.Exceptions.h"
#include "Common/RegUtils.h"
#include "Controls/StackTraceFrm.h"
#include "Engine/CodeItems.h"
#include "Engine/ModuleExplorers.h"
#include "KR4expt/D4ImportUnitsFrm.h"
#include "KR4expt/KRBatchCmds.h"
#include "KR4expt/KRExptOptsFrm.h"
#include "KR4expt/TransferFiles.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Shell/Dialogs.h"
#include "Platform/Shell/ShellApi.h"
#include "ToolsApi/OTAUtils.h"
#include "World/ClassEx.h"
#include "World/CondMsgDlg.h"
#include "World/KRSuperHints.h"

#include <algorithm>

namespace krx {

// DataModuleDestroy clears this only while it still points at the module being destroyed.
constinit TKR4ExptDataModule *KR4ExptDataModule = nullptr;

namespace {

// The Kestrune version whose key holds the settings.
constexpr Integer KestruneVersion = 11;

using THandler = void (TKR4ExptDataModule::*)(TObject *);
using DM = TKR4ExptDataModule;

// The action table: name, caption, hint ("" none, "=" the caption), image index, execute
// and update handlers (null: none).
struct TActionSpec {
  // Member pointer that receives the created action, so that CreateComponents fills the named
  // fields straight from the table.
  TAction *TKR4ExptDataModule::*Field;
  const char16_t *Name;
  const char16_t *Caption;
  const char16_t *Hint;
  Integer Image;
  THandler Execute = nullptr;
  THandler Update = nullptr;
};

// Actions are created in table order. The image column indexes kImageNames; for example, 13 is
// "ModelSearch" and 12 is "Synchronize".
constexpr TActionSpec kActions[] = {
    {&TKR4ExptDataModule::KRRunKestruneAction, u"KRRunKestruneAction",
     u"Run Kestrune Pascal Edition", u"Run Kestrune", 0, &DM::KRExptRunKRPascalItemClick},
    {&TKR4ExptDataModule::KRRunKestruneCSharpAction, u"KRRunKestruneCSharpAction",
     u"Run Kestrune C# Edition", u"", 0, &DM::KRRunKestruneCSharpActionExecute},
    {&TKR4ExptDataModule::KRJumpKestruneAction, u"KRJumpKestruneAction", u"Jump to Kestrune",
     u"Jump to Kestrune", 1, &DM::KRExptJumpItemClick, &DM::SingleFileKestruneActionUpdate},
    {&TKR4ExptDataModule::KRInvokeModelSearchAction, u"KRInvokeModelSearchAction", u"Model Search",
     u"Start Model Search with token at cursor position.", 13,
     &DM::KRInvokeModelSearchActionExecute, &DM::SingleFileKestruneActionUpdate},
    {&TKR4ExptDataModule::KRAddToModelAction, u"KRAddToModelAction", u"Add to Model", u"=", 2,
     &DM::KRExptAddItemClick, &DM::SingleFileKestruneActionUpdate},
    {&TKR4ExptDataModule::KRVisualizeModuleAction, u"KRVisualizeModuleAction",
     u"Visualize source file", u"=", 10, &DM::KRVisualizeModuleActionExecute},
    {&TKR4ExptDataModule::KRAddFilesToModelAction, u"KRAddFilesToModelAction",
     u"Add files to Model...", u"=", 3, &DM::KRExptAddMultipleItemClick, &DM::AddFilesActionUpdate},
    {&TKR4ExptDataModule::KRRefreshInModelAction, u"KRRefreshInModelAction", u"Refresh in Model",
     u"=", 4, &DM::KRExptRefreshItemClick, &DM::SingleFileKestruneActionUpdate},
    {&TKR4ExptDataModule::KRSynchronizeModelAction, u"KRSynchronizeModelAction",
     u"Synchronize model",
     u"@Synchronize model|Refresh imports modules in the active model from their source "
     u"files.\\N\\LA model module is only refreshed if the source file was modified.",
     12, &DM::KRSynchronizeModelActionExecute, &DM::AnyProxyConnectedActionUpdate},
    {&TKR4ExptDataModule::KRConvertToModelAction, u"KRConvertToModelAction", u"Convert to Model",
     u"=", 6, &DM::KRExptConvertItemClick, &DM::SingleFileKestruneActionUpdate},
    {&TKR4ExptDataModule::KRConvertProjectAction, u"KRConvertProjectAction",
     u"Convert project to Model", u"=", 7, &DM::KRExptConvertProjectItemClick,
     &DM::KRConvertProjectActionUpdate},
    {&TKR4ExptDataModule::KROpenModelAction, u"KROpenModelAction", u"Open Model", u"=", 8,
     &DM::KRExptOpenModelItemClick, &DM::SingleFileKestruneActionUpdate},
    {&TKR4ExptDataModule::CreateSequenceDiagramAction, u"CreateSequenceDiagramAction",
     u"Create sequence diagram from call stack", u"=", 11, &DM::CreateSequenceDiagramActionExecute,
     &DM::AnyProxyConnectedActionUpdate},
    {&TKR4ExptDataModule::KRIntegrationOptionsAction, u"KRIntegrationOptionsAction",
     u"Integration Options...", u"", 9, &DM::KRD4ExptIntegrationOptionsClick},
};

// The glyphs of the image list, by index.
constexpr const char16_t *kImageNames[] = {
    u"Run",         u"Jump",           u"Add",       u"AddFiles", u"Refresh",   u"Reload",
    u"Convert",     u"ConvertProject", u"OpenModel", u"Options",  u"Visualize", u"SequenceDiagram",
    u"Synchronize", u"ModelSearch",
};

// The menu: item field, name and action (null for a separator).
struct TItemSpec {
  // Member pointer that receives the created item. It is null for separators that no code needs to
  // reach.
  TMenuItem *TKR4ExptDataModule::*Field;
  const char16_t *Name;
  TAction *TKR4ExptDataModule::*Action;
};

// Menu order is table order. An entry with a field but no action (KRSequenceDiagramSeparator)
// becomes a separator that code can still reach through its field.
constexpr TItemSpec kItems[] = {
    {&TKR4ExptDataModule::KRExptRunItem, u"KRExptRunItem",
     &TKR4ExptDataModule::KRRunKestruneAction},
    {&TKR4ExptDataModule::KRExptRunCSharpEditionItem, u"KRExptRunCSharpEditionItem",
     &TKR4ExptDataModule::KRRunKestruneCSharpAction},
    {nullptr, u"N1", nullptr},
    {&TKR4ExptDataModule::KRExptJumpItem, u"KRExptJumpItem",
     &TKR4ExptDataModule::KRJumpKestruneAction},
    {&TKR4ExptDataModule::KRExptModelSearchItem, u"KRExptModelSearchItem",
     &TKR4ExptDataModule::KRInvokeModelSearchAction},
    {nullptr, u"N2", nullptr},
    {&TKR4ExptDataModule::VisualizeItem, u"VisualizeItem",
     &TKR4ExptDataModule::KRVisualizeModuleAction},
    {&TKR4ExptDataModule::KRExptAddItem, u"KRExptAddItem", &TKR4ExptDataModule::KRAddToModelAction},
    {&TKR4ExptDataModule::KRExptAddMultipleItem, u"KRExptAddMultipleItem",
     &TKR4ExptDataModule::KRAddFilesToModelAction},
    {&TKR4ExptDataModule::KRExptConvertItem, u"KRExptConvertItem",
     &TKR4ExptDataModule::KRConvertToModelAction},
    {&TKR4ExptDataModule::KRExptConvertProjectItem, u"KRExptConvertProjectItem",
     &TKR4ExptDataModule::KRConvertProjectAction},
    {&TKR4ExptDataModule::KRExptOpenModelItem, u"KRExptOpenModelItem",
     &TKR4ExptDataModule::KROpenModelAction},
    {nullptr, u"N3", nullptr},
    {&TKR4ExptDataModule::KRExptRefreshItem, u"KRExptRefreshItem",
     &TKR4ExptDataModule::KRRefreshInModelAction},
    {&TKR4ExptDataModule::KRExptSyncModelItem, u"KRExptSyncModelItem",
     &TKR4ExptDataModule::KRSynchronizeModelAction},
    {nullptr, u"N4", nullptr},
    {&TKR4ExptDataModule::CreateSequenceDiagramItem, u"CreateSequenceDiagramItem",
     &TKR4ExptDataModule::CreateSequenceDiagramAction},
    {&TKR4ExptDataModule::KRSequenceDiagramSeparator, u"KRSequenceDiagramSeparator", nullptr},
    {&TKR4ExptDataModule::KRExptAutoRefreshoptionsItem, u"KRExptAutoRefreshoptionsItem",
     &TKR4ExptDataModule::KRIntegrationOptionsAction},
};

// Reads one value; a missing or mistyped value (the registry's error) or a text that does not
// convert leaves the default. Any other failure is a fault of the reader and goes on.
template <class F> void ReadGuarded(F read) {
  try {
    read();
  } catch (const ERegistryException &) {
  } catch (const EConvertError &) {
  }
}

const Char *const SKestruneNotRunning = u"Kestrune must be running to perform this operation.";
const Char *const SKestruneEditionNotRunning =
    u"Kestrune %s Edition must be running to perform this operation.";
const Char *const SNoTextToSearch = u"No text at cursor position to search";
const Char *const SInstallationIncomplete =
    u"Kestrune Installation incomplete:\r\nUnable to read Kestrune installation directory from "
    u"HKLM registry.";
const Char *const SExecutableMissing = u"Unable to locate Kestrune executable:\r\n";
const Char *const SExecutableNotStarted = u"Unable to start Kestrune executable:\r\n";
const Char *const SEditorFiles = u"Editor files";
const Char *const SNoLanguage = u"Unable to determine language for Kestrune operation";
const Char *const SNoProjectToConvert = u"Cannot convert project: No project active";
const Char *const SNoProjectLanguage = u"Unable to determine active project language.";
const Char *const SNoDebugProcess =
    u"No debug process available.\r\nStack trace only available when debugger hits breakpoint";
const Char *const SSingleStackFrame =
    u"Just a single stack frame is available. Unable to create stack trace.";
const Char *const SAutoRefreshWarning =
    u"Use the \"Auto Refresh Import\" feature with great care.\r\nThis feature can irrecoverably "
    u"corrupt your source files if used incorrectly.\r\nCheck the Kestrune User Manual for "
    u"details before enabling it.";
const Char *const SDontWarnAgain = u"Don't warn me again";

// The owner component frees the timer along with itself.
TOneShotTimer *NewTimer(TComponent *owner, const String &name, Integer interval) {
  auto *timer = new TOneShotTimer(owner);
  timer->SetName(name);
  timer->SetInterval(interval);
  timer->SetRetriggerable(true);
  return timer;
}

} // namespace

// ---- Senders to Kestrune ------------------------------------------------------------------

TKRProxies::TKRProxies() {
  // ProxyFor, EnsureConnected and the other members index this array directly with a
  // TSourceLanguageKind value.
  Proxies[0] = std::make_unique<TDotNetKRProxy>(0);
  Proxies[1] = std::make_unique<TDotNetKRProxy>(1);
}

TDotNetKRProxy &TKRProxies::ProxyFor(const String &FileName) const {
  // The language is not checked here. A file the registry does not know is routed to the proxy in
  // the slot of the kind it returns for such a file.
  return *Proxies[ModuleExplorerRegistry().LanguageOfFile(FileName)];
}

bool TKRProxies::IsConnectedFor(const String &FileName) const {
  return ProxyFor(FileName).Connected();
}

TSourceLanguageKind TKRProxies::FirstConnectedLanguage() const {
  // Walks from the highest index down, so when several proxies are connected the one with the
  // highest language index wins. Returns lanUndefined when none is connected.
  for (std::size_t i = Proxies.size(); i-- > 0;)
    if (Proxies[i]->Connected())
      return static_cast<TSourceLanguageKind>(i);
  return lanUndefined;
}

// With nothing connected this is the proxy in lanUndefined's slot; callers still test Connected on
// the result.
TDotNetKRProxy &TKRProxies::FirstConnected() const { return *Proxies[FirstConnectedLanguage()]; }

TSourceLanguageKinds TKRProxies::ConnectedLanguages() const {
  TSourceLanguageKinds languages;
  for (std::size_t i = 0; i < Proxies.size(); ++i)
    if (Proxies[i]->Connected())
      languages.Include(static_cast<TSourceLanguageKind>(i));
  return languages;
}

// Returns quietly when the proxy is connected. Otherwise it raises the generic message for
// lanUndefined and one that names the edition for any other kind.
void TKRProxies::EnsureConnected(TSourceLanguageKind Language) const {
  if (Proxies[Language]->Connected())
    return;
  if (Language == lanUndefined)
    throw Exception(SKestruneNotRunning);
  throw Exception(Format(SKestruneEditionNotRunning, {LanguageKindName(Language)}));
}

void TKRProxies::EnsureConnectedFor(const String &FileName) const {
  EnsureConnected(ModuleExplorerRegistry().LanguageOfFile(FileName));
}

void TKRProxies::AddToModel(const String &FileName) const {
  EnsureConnectedFor(FileName);
  ProxyFor(FileName).AddFile(FileName);
}

void TKRProxies::ConvertToModel(const String &FileName) const {
  EnsureConnectedFor(FileName);
  ProxyFor(FileName).ConvertFile(FileName);
}

void TKRProxies::JumpToModel(const String &FileName, Integer Line) const {
  EnsureConnectedFor(FileName);
  ProxyFor(FileName).JumpToModel(FileName, Line);
}

void TKRProxies::RefreshInModel(const String &FileName) const {
  EnsureConnectedFor(FileName);
  ProxyFor(FileName).RefreshFile(FileName);
}

void TKRProxies::OpenModel(const String &FileName, const String &ProjectFileName) const {
  EnsureConnectedFor(FileName);
  ProxyFor(FileName).OpenModel(FileName, ProjectFileName);
}

void TKRProxies::VisualizeModule(const String &FileName) const {
  EnsureConnectedFor(FileName);
  ProxyFor(FileName).VisualizeModule(FileName);
}

// The batch goes to the proxy of the language the caller passes, not one derived from a file name.
void TKRProxies::ImportBatch(const String &BatchFileName, TSourceLanguageKind Language) const {
  EnsureConnected(Language);
  Proxies[Language]->AddFiles(BatchFileName);
}

// Unlike the other commands, this one never raises when Kestrune is absent: a save with no
// Kestrune running simply sends nothing.
void TKRProxies::AutoRefresh(const String &FileName) const {
  TDotNetKRProxy &proxy = ProxyFor(FileName);
  if (proxy.Connected())
    proxy.FileChanged(FileName);
}

// The two commands that go to whichever Kestrune runs still check that one does, so that the
// user is told it must run rather than that a window named ".Proxy::Null." is missing.
void TKRProxies::SendStackTrace(const String &StackFileName) const {
  const TSourceLanguageKind language = FirstConnectedLanguage();
  EnsureConnected(language);
  Proxies[language]->CreateSequenceDiagram(StackFileName);
}

void TKRProxies::SynchronizeModel() const {
  const TSourceLanguageKind language = FirstConnectedLanguage();
  EnsureConnected(language);
  Proxies[language]->SynchronizeModel();
}

// ---- Creation and destruction -------------------------------------------------------------

TKR4ExptDataModule::TKR4ExptDataModule(TComponent *AOwner) : TDataModule(AOwner) {
  SetName(u"KR4ExptDataModule");
}

TKR4ExptDataModule::~TKR4ExptDataModule() { DataModuleDestroy(); }

// The components must exist first, because DataModuleCreate hides and deletes some of them and
// relies on the timers, actions and menu items.
void TKR4ExptDataModule::Created() {
  CreateComponents();
  DataModuleCreate();
}

void TKR4ExptDataModule::CreateComponents() {
  KRMenu = new TMainMenu(this);
  KRMenu->SetName(u"KRMenu");
  KRExptMainItem = new TMenuItem(this);
  KRExptMainItem->SetName(u"KRExptMainItem");
  KRExptMainItem->SetCaption(u"Kestrune");
  KRExptMainItem->SetGroupIndex(200);
  KRMenu->Items()->Add(KRExptMainItem);
  // 250 ms after DataModuleCreate enables it, StartUpTimerTimer reads the settings and key
  // bindings. A destruction before then skips writing them (FSettingsLoaded).
  StartUpTimer = NewTimer(this, u"StartUpTimer", 250);
  StartUpTimer->OnTimer = [this](TObject *sender) { StartUpTimerTimer(sender); };
  ForeGndTimer = NewTimer(this, u"ForeGndTimer", 10);
  KRActionList = new TActionList(this);
  KRActionList->SetName(u"KRActionList");
  KRImageList = new TImageList(this);
  KRImageList->SetName(u"KRImageList");
  // Images are added in kImageNames order, so an image index in kActions is a position in that
  // array.
  for (const char16_t *image : kImageNames)
    KRImageList->Add(image);
  KRActionList->SetImages(KRImageList);
  KRMenu->SetImages(KRImageList);
  // Fires 5 ms after KRExptJumpItemClick saves a modified editor, so the jump is sent after the
  // save's notification has sent its auto refresh.
  JumpDelayTimer = NewTimer(this, u"JumpDelayTimer", 5);
  JumpDelayTimer->OnTimer = [this](TObject *sender) { JumpDelayTimerTimer(sender); };

  for (const TActionSpec &spec : kActions) {
    auto *action = new TAction(this);
    action->SetName(spec.Name);
    action->SetCaption(spec.Caption);
    action->SetHint(String(spec.Hint) == u"=" ? String(spec.Caption) : String(spec.Hint));
    action->SetImageIndex(spec.Image);
    action->SetCategory(u"Kestrune");
    action->SetActionList(KRActionList);
    if (spec.Execute)
      action->OnExecute = [this, h = spec.Execute](TObject *sender) { (this->*h)(sender); };
    if (spec.Update)
      action->OnUpdate = [this, h = spec.Update](TObject *sender) { (this->*h)(sender); };
    // Stores the action in the field the table names; the menu table and DataModuleCreate reach it
    // through that field.
    this->*spec.Field = action;
  }
  KRVisualizeModuleAction->SetVisible(false);

  for (const TItemSpec &spec : kItems) {
    auto *item = new TMenuItem(this);
    item->SetName(spec.Name);
    // An item with an action takes its caption and image from the action; an entry without one
    // becomes a separator line.
    if (spec.Action)
      item->SetAction(this->*spec.Action);
    else
      item->SetCaption(u"-");
    KRExptMainItem->Add(item);
    if (spec.Field)
      this->*spec.Field = item;
  }
}

void TKR4ExptDataModule::DataModuleCreate() {
  // The visualise command is not offered.
  delete std::exchange(KRVisualizeModuleAction, nullptr);
  VisualizeItem->SetVisible(false);

  CreateCodeItemModel();
  CreateSuperHintHandler();

  // The update and execute handlers use Proxies without a null check, so it must exist while the
  // actions can fire.
  Proxies = std::make_unique<TKRProxies>();
  // These defaults may be overridden by ReadSettings once the start-up timer fires.
  LockRefreshOnRun = true;
  WarnAutoRefresh = true;

  // The helper object follows the IDE theme from now on.
  ToolsAPIUtils().RegisterActions(KRActionList);
  KRRunKestruneCSharpAction->SetVisible(false);

  // Hidden items keep their bindings too: they are shown, saved and taken over like the
  // others, so that none is lost while an item is out of sight.
  for (Integer i = 0; i < KRExptMainItem->Count(); ++i)
    if (!KRExptMainItem->Items(i)->IsLine())
      KeyBindingItems.push_back(KRExptMainItem->Items(i));

  IPtr<INTAServices> nta = ServiceCast<INTAServices>(BorlandIDEServices);
  // Without an IDE main menu, the Kestrune item stays in the module's own KRMenu.
  if (TMainMenu *mainMenu = nta->MainMenu()) {
    KRMenu->Items()->Remove(KRExptMainItem);
    // Inserted before the last two top-level items, or at 0 when there are fewer; with 10 items it
    // lands at index 8.
    mainMenu->Items()->Insert(std::max(mainMenu->Items()->Count() - 2, 0), KRExptMainItem);
    KRExptMainItem->SetAutoHotkeys(maAutomatic);
    mainMenu->RethinkHotkeys();
    KRExptMainItem->RethinkHotkeys();
  }

  StartUpTimer->SetEnabled(true);

  Notifications = std::make_unique<TOTANotifications>();
  // A save reaches ModuleSaved, which releases bound editors for user saves and may send an auto
  // refresh.
  Notifications->OnModuleSaved = [this](IOTAModule *module) { ModuleSaved(module); };
  // A buffer the IDE closes is let go at once, and its text with it.
  Notifications->OnEditorDestroyed = [this](IOTAEditor *editor) { KestruneBound.Release(editor); };
  // A change the expert did not make itself is measured at the bound's next admission.
  Notifications->OnEditorModified = [this](IOTAEditor *editor) { KestruneBound.Changed(editor); };

  // The stub receives the IDE version as a byte. BindRequests runs after the stub exists.
  Stub = TDotNetStub::Create<TDelphiIDEStub>(static_cast<Byte>(ThisIDEVersion()));
  BindRequests();
}

void TKR4ExptDataModule::DataModuleDestroy() {
  // Settings still at their defaults (unloaded within the start-up delay) are not written
  // over what the user stored.
  if (FSettingsLoaded)
    SaveSettings();
  KeyBindingItems.clear();
  Stub.reset();
  // The notification sinks, whose handlers call into Proxies and the bound editors, are released
  // before Proxies.
  Notifications.reset();
  if (KR4ExptDataModule == this)
    KR4ExptDataModule = nullptr;
  Proxies.reset();
  FreeCodeItemModel();
  // No theme notifier of the helper object may outlive the expert.
  FreeToolsAPIUtils();
}

// ---- Settings -----------------------------------------------------------------------------

std::optional<TForeGndMode> ForeGndModeFromNumber(Integer Number) {
  // Accepts 0 up to the AttachThread ordinal and gives nullopt for anything else. ReadSetting then
  // keeps the current mode, and the options dialog falls back to SimulateClick.
  if (Number < 0 || Number > static_cast<Integer>(TForeGndMode::AttachThread))
    return std::nullopt;
  return static_cast<TForeGndMode>(Number);
}

// Empty for an index outside 0..dvDelphi11Alexandria. Otherwise it is the Kestrune key plus
// "\BDS<n>Expert", where n is the BDS version of that Delphi version.
String TKR4ExptDataModule::SettingsKeyName(Integer VersionIndex) {
  if (VersionIndex < 0 || VersionIndex > dvDelphi11Alexandria)
    return String();
  return Format(KestruneRegistryKey(KestruneVersion) + u"\\BDS%dExpert",
                {DelphiVersionToBDSVersion(VersionIndex)});
}

// Tries this IDE's key first, then each older version down to index 0, so an earlier IDE's
// settings are found when this one has none. The registry is left open at the first key found.
bool TKR4ExptDataModule::OpenSettingsKey(TRegistry &Registry) {
  for (Integer v = ThisIDEVersion(); v >= 0; --v)
    if (Registry.OpenKeyReadOnly(SettingsKeyName(v)))
      return true;
  return false;
}

void TKR4ExptDataModule::StartUpTimerTimer(TObject *) {
  // The defaults are Ctrl+Shift+Alt+M for jump and Ctrl+Shift+Alt+R for refresh. They are set
  // before the stored bindings are read, so the stored ones replace them.
  KRExptJumpItem->SetShortCut(ShortCut(u'M', TShiftState{ssCtrl, ssShift, ssAlt}));
  KRExptRefreshItem->SetShortCut(ShortCut(u'R', TShiftState{ssCtrl, ssShift, ssAlt}));
  ReadSettings();
  ReadKeyBindings();
  // From here on, destruction writes the settings back.
  FSettingsLoaded = true;
}

// Records a name together with a test that stays true while the value is unchanged since reading.
// The same name may be recorded more than once.
void TKeptValues::Keep(const String &Name, std::function<bool()> Unchanged) {
  FValues.emplace_back(Name, std::move(Unchanged));
}

bool TKeptValues::Keeps(StringView Name) const {
  // A name counts as kept when any of its entries still finds its value unchanged. Once the user
  // changes the value, it is written again.
  return std::any_of(FValues.begin(), FValues.end(),
                     [&](const auto &kept) { return kept.first == Name && kept.second(); });
}

void TKeptValues::Written(StringView Name) {
  // Drops every entry of that name, so a value once written is written on every later save.
  std::erase_if(FValues, [&](const auto &kept) { return kept.first == Name; });
}

namespace {

// A number stored as a REG_DWORD or as a number text (REG_SZ or REG_EXPAND_SZ, read as
// StrToInt reads); nothing for a value of another type or a text that is no number.
std::optional<Integer> ReadStoredNumber(TRegistry &reg, StringView name) {
  Integer number = 0;
  switch (reg.GetDataType(name)) {
  case rdInteger:
    return reg.ReadInteger(name);
  case rdString:
  case rdExpandString:
    // For example, the text "1" gives 1, while "yes" gives nothing.
    if (TryStrToInt(reg.ReadString(name), number))
      return number;
    return std::nullopt;
  default:
    return std::nullopt;
  }
}

// Any nonzero number is true. It never returns nullopt, so every stored number converts.
std::optional<bool> BoolFromNumber(Integer Number) { return Number != 0; }

} // namespace

// There are three outcomes. A converted value sets Field. A missing value leaves Field alone and
// records nothing. A value that is stored but unreadable or out of range leaves Field and keeps
// the name, so SaveSettings leaves the stored value alone; for example, a ForeGndMode stored as 9
// survives the next save.
template <class T, class C>
void TKR4ExptDataModule::ReadSetting(TRegistry &Registry, const Char *Name, T &Field, C Convert) {
  // Starts as true so that a registry error raised by ValueExists itself counts as a stored value
  // and is kept.
  bool stored = true;
  std::optional<T> value;
  ReadGuarded([&] {
    stored = Registry.ValueExists(Name);
    if (const std::optional<Integer> number =
            stored ? ReadStoredNumber(Registry, Name) : std::nullopt)
      value = Convert(*number);
  });
  if (value)
    Field = *value;
  else if (stored)
    FKeptSettings.Keep(Name, [&Field, was = Field] { return Field == was; });
}

void TKR4ExptDataModule::ReadSettings() {
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!OpenSettingsKey(reg))
    return;
  // Remembered so that SaveSettings can carry an older IDE's key over to this IDE's key.
  FSettingsReadFrom = reg.CurrentPath();
  ReadSetting(reg, u"AutoRefresh", AutoRefresh, BoolFromNumber);
  ReadSetting(reg, u"WarnAutoRefresh", WarnAutoRefresh, BoolFromNumber);
  ReadSetting(reg, u"LockRefreshOnRun", LockRefreshOnRun, BoolFromNumber);
  ReadSetting(reg, u"ForeGndDelayed", ForeGndDelayed, BoolFromNumber);
  ReadSetting(reg, u"ForeGndMode", ForeGndMode, ForeGndModeFromNumber);
  ReadSetting(reg, u"ForeGndFocusEditor", ForeGndFocusEditor, BoolFromNumber);
  // The toggle flips the flag as it moves the menu: the flag read is set back first.
  const bool toolsMenu = ToolsMenuExpert;
  ReadSetting(reg, u"ToolsMenuExpert", ToolsMenuExpert, BoolFromNumber);
  if (ToolsMenuExpert != toolsMenu) {
    ToolsMenuExpert = toolsMenu;
    ToggleToolsMenu();
  }
}

void TKR4ExptDataModule::ReadKeyBindings() {
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!OpenSettingsKey(reg) || !reg.KeyExists(u"KeyBindings") ||
      !reg.OpenKeyReadOnly(u"KeyBindings"))
    return;
  // An item with no stored value keeps its current shortcut, and that shortcut is written on the
  // next save.
  for (TMenuItem *item : KeyBindingItems) {
    if (!reg.ValueExists(item->Name()))
      continue;
    // "" is no shortcut; a text no key answers to, or a value that is no text, is kept as it
    // is stored, and the item keeps its shortcut.
    bool read = false;
    ReadGuarded([&] {
      const String text = reg.ReadString(item->Name());
      const TShortCut shortCut = TextToShortCut(text);
      if (shortCut == scNone && !text.empty())
        return;
      item->SetShortCut(shortCut);
      read = true;
    });
    if (!read)
      FKeptBindings.Keep(item->Name(),
                         [item, was = item->ShortCut()] { return item->ShortCut() == was; });
  }
}

void TKR4ExptDataModule::SaveSettings() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  // A key that cannot be opened (a damaged hive) is reported like a failed write: the
  // user's choices would otherwise be lost without a word.
  try {
    const String key = SettingsKeyName(ThisIDEVersion());
    // Settings read from an older IDE's key come over as they are stored, before this IDE's
    // key first takes them: a value kept as stored is not written below and would be lost.
    if (!FSettingsReadFrom.empty() && !SameText(FSettingsReadFrom, key)) {
      // MoveKey with false copies the key and leaves the source in place. Pointing
      // FSettingsReadFrom at the new key makes the copy happen once.
      reg.MoveKey(FSettingsReadFrom, key, false);
      FSettingsReadFrom = key;
    }
    // A key that can be neither opened nor created writes nothing and reports nothing.
    if (!reg.OpenKey(key, true))
      return;
    // A value kept as stored is not written; one written is the module's own from then on.
    const auto put = [&reg](TKeptValues &kept, const String &name, auto write) {
      if (kept.Keeps(name))
        return;
      write(reg, name);
      kept.Written(name);
    };
    const auto putBool = [&](const Char *name, bool value) {
      put(FKeptSettings, name, [value](TRegistry &r, const String &n) { r.WriteBool(n, value); });
    };
    putBool(u"AutoRefresh", AutoRefresh);
    putBool(u"WarnAutoRefresh", WarnAutoRefresh);
    putBool(u"LockRefreshOnRun", LockRefreshOnRun);
    putBool(u"ToolsMenuExpert", ToolsMenuExpert);
    putBool(u"ForeGndDelayed", ForeGndDelayed);
    put(FKeptSettings, u"ForeGndMode", [this](TRegistry &r, const String &n) {
      // ForeGndMode is written as a number text, which ReadStoredNumber reads back from a REG_SZ.
      r.WriteString(n, IntToStr(static_cast<Integer>(ForeGndMode)));
    });
    putBool(u"ForeGndFocusEditor", ForeGndFocusEditor);
    // Relative to the settings key just opened; each binding is stored as its shortcut text.
    if (reg.OpenKey(u"KeyBindings", true))
      for (TMenuItem *item : KeyBindingItems)
        put(FKeptBindings, item->Name(), [item](TRegistry &r, const String &n) {
          r.WriteString(n, ShortCutToText(item->ShortCut()));
        });
  } catch (const Exception &) {
    Application->HandleException(this);
  }
}

// ---- Menu placement -----------------------------------------------------------------------

bool TKR4ExptDataModule::FindToolsMenu(TMainMenu *&MainMenu, TMenuItem *&ToolsItem) {
  ToolsItem = nullptr;
  MainMenu = ServiceCast<INTAServices>(BorlandIDEServices)->MainMenu();
  if (!MainMenu)
    return false;
  // Searches the top-level items from the last one for the name "ToolsMenu", ignoring case.
  for (Integer i = MainMenu->Items()->Count() - 1; i >= 0; --i)
    if (SameText(MainMenu->Items()->Items(i)->Name(), u"ToolsMenu")) {
      ToolsItem = MainMenu->Items()->Items(i);
      return true;
    }
  return false;
}

void TKR4ExptDataModule::ToggleToolsMenu() {
  // The flag is the user's choice and is kept even when the menu cannot follow it.
  ToolsMenuExpert = !ToolsMenuExpert;
  TMainMenu *mainMenu = nullptr;
  TMenuItem *tools = nullptr;
  if (!FindToolsMenu(mainMenu, tools))
    return;
  // The item is taken from wherever it sits, the main menu or the Tools menu, before it is
  // inserted again, so it is never in two places.
  if (TMenuItem *parent = KRExptMainItem->Parent())
    parent->Remove(KRExptMainItem);
  // It becomes the first Tools entry, or else goes before the last two main-menu items, as in
  // DataModuleCreate.
  if (ToolsMenuExpert)
    tools->Insert(0, KRExptMainItem);
  else
    mainMenu->Items()->Insert(std::max(mainMenu->Items()->Count() - 2, 0), KRExptMainItem);
}

// ---- Commands: update handlers -------------------------------------------------------------

namespace {

// Any sender that is not an action is ignored.
void SetActionEnabled(TObject *Sender, bool Enabled) {
  if (auto *action = dynamic_cast<TCustomAction *>(Sender))
    action->SetEnabled(Enabled);
}

// The current editor, when it has unsaved changes.
IPtr<IOTASourceEditor> ModifiedCurrentEditor() {
  IPtr<IOTASourceEditor> editor;
  TToolsAPIUtils::GetCurrentEditor(editor);
  return editor && editor->Modified() ? editor : IPtr<IOTASourceEditor>();
}

} // namespace

void TKR4ExptDataModule::SingleFileKestruneActionUpdate(TObject *Sender) {
  // Enabled only when the proxy for the current file's language is connected.
  SetActionEnabled(Sender, Proxies->IsConnectedFor(TToolsAPIUtils::GetCurrentFileName()));
}

void TKR4ExptDataModule::AnyProxyConnectedActionUpdate(TObject *Sender) {
  SetActionEnabled(Sender, Proxies->FirstConnected().Connected());
}

void TKR4ExptDataModule::AddFilesActionUpdate(TObject *Sender) {
  SetActionEnabled(Sender, !Proxies->ConnectedLanguages().Empty());
}

void TKR4ExptDataModule::KRConvertProjectActionUpdate(TObject *Sender) {
  // Only the Pascal edition converts projects; outside a Delphi personality the test looks for
  // lanUndefined.
  SetActionEnabled(Sender, Proxies->ConnectedLanguages().Contains(
                               IsDelphiPersonality() ? lanPascal : lanUndefined));
}

// Enabled while there is a current source editor.
void TKR4ExptDataModule::EditorActionUpdate(TObject *Sender) {
  IPtr<IOTASourceEditor> editor;
  TToolsAPIUtils::GetCurrentEditor(editor);
  SetActionEnabled(Sender, editor != nullptr);
}

// ---- Commands: execute handlers ------------------------------------------------------------

void TKR4ExptDataModule::KRExptAddItemClick(TObject *) {
  // The current module is saved first so Kestrune reads what the editor shows. That save runs
  // Busy, so it sends no auto refresh of its own.
  SaveCurrentModule();
  Proxies->AddToModel(TToolsAPIUtils::GetCurrentFileName());
}

void TKR4ExptDataModule::KRExptConvertItemClick(TObject *) {
  SaveCurrentModule();
  Proxies->ConvertToModel(TToolsAPIUtils::GetCurrentFileName());
}

void TKR4ExptDataModule::KRExptRefreshItemClick(TObject *) {
  SaveCurrentModule();
  Proxies->RefreshInModel(TToolsAPIUtils::GetCurrentFileName());
}

void TKR4ExptDataModule::KRVisualizeModuleActionExecute(TObject *) {
  SaveCurrentModule();
  Proxies->VisualizeModule(TToolsAPIUtils::GetCurrentFileName());
}

void TKR4ExptDataModule::KRExptJumpItemClick(TObject *) {
  // The position is the one the user clicked at, also when the command goes later.
  const String fileName = TToolsAPIUtils::GetCurrentFileName();
  const Integer line = TToolsAPIUtils::GetCursorPosition();
  if (AutoRefreshAllowed()) {
    if (IPtr<IOTASourceEditor> editor = ModifiedCurrentEditor()) {
      // A save of the user's kind: its notification sends the auto refresh first, and the
      // jump follows from the delay timer.
      if (IPtr<IOTAModule> module = editor->Module())
        module->Save(false, false);
      // Stored for JumpDelayTimerTimer. A second jump before the timer fires overwrites them.
      FJumpFileName = fileName;
      FJumpLine = line;
      JumpDelayTimer->SetEnabled(true);
      return;
    }
  }
  SaveCurrentModule();
  Proxies->JumpToModel(fileName, line);
}

void TKR4ExptDataModule::JumpDelayTimerTimer(TObject *) {
  // Sends the stored position even if the cursor has moved since; it does not save again.
  Proxies->JumpToModel(FJumpFileName, FJumpLine);
}

void TKR4ExptDataModule::KRExptOpenModelItemClick(TObject *) {
  IPtr<IOTAProject> project;
  TToolsAPIUtils::GetActiveProject(project);
  // Without an active project the command does nothing.
  if (!project)
    return;
  Proxies->OpenModel(TToolsAPIUtils::GetCurrentFileName(),
                     TToolsAPIUtils::GetProjectSourceName(project.get()));
}

void TKR4ExptDataModule::KRInvokeModelSearchActionExecute(TObject *) {
  IPtr<IOTAEditView> view;
  TToolsAPIUtils::GetTopEditWindow(view);
  if (!view)
    return;
  IPtr<IOTAEditBuffer> buffer = view->Buffer();
  const String fileName = buffer ? buffer->FileName() : String();
  // Prefers the proxy for the buffer's language, then any connected one. With neither connected,
  // EnsureConnectedFor raises the "not running" message.
  TDotNetKRProxy *proxy = &Proxies->ProxyFor(fileName);
  if (!proxy->Connected())
    proxy = &Proxies->FirstConnected();
  if (!proxy->Connected())
    Proxies->EnsureConnectedFor(fileName);
  String text;
  TToolsAPIUtils::GetSelectedText(view.get(), text);
  // An empty selection raises before anything is sent.
  if (text.empty())
    throw EKRToolsException(SNoTextToSearch);
  proxy->InvokeModelSearch(text);
}

void TKR4ExptDataModule::KRSynchronizeModelActionExecute(TObject *) {
  IPtr<IOTAModuleServices> services;
  TToolsAPIUtils::GetModuleServices(services);
  // A failed or cancelled SaveAll sends nothing.
  if (services->SaveAll())
    Proxies->SynchronizeModel();
}

void TKR4ExptDataModule::KRExptRunKRPascalItemClick(TObject *) {
  // The file name carries the version, giving kr11.exe here and krcs11.exe for the C# edition.
  RunKestrune(Format(u"kr%d.exe", {KestruneVersion}));
}

void TKR4ExptDataModule::KRRunKestruneCSharpActionExecute(TObject *) {
  RunKestrune(Format(u"krcs%d.exe", {KestruneVersion}));
}

void TKR4ExptDataModule::RunKestrune(const String &ExeName) {
  const String dir = KestruneInstallDir(KestruneVersion);
  // An empty install directory stops the command with a message before any path is built.
  if (dir.empty()) {
    ShowMessage(SInstallationIncomplete);
    return;
  }
  const String path = IncludeTrailingPathDelimiter(dir) + u"bin/" + ExeName;
  if (!FileExists(path)) {
    ShowMessage(SExecutableMissing + path);
    return;
  }
  // A program that cannot be started is reported too, not passed over in silence.
  if (ShellExecuteW(0, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW) <= 32)
    ShowMessage(SExecutableNotStarted + path);
}

// ---- Commands: saving, personality, auto refresh -------------------------------------------

void TKR4ExptDataModule::SaveCurrentModule() {
  IPtr<IOTASourceEditor> editor = ModifiedCurrentEditor();
  if (!editor)
    return;
  IPtr<IOTAModule> module = editor->Module();
  if (!module)
    return;
  TBusyGuard busy(*this);
  module->Save(false, false);
}

bool TKR4ExptDataModule::IsDelphiPersonality() {
  const String personality = TToolsAPIUtils::GetActiveProjectString();
  // Matches two personality names, ignoring case; any other name, empty included, is not Delphi.
  return SameText(personality, u"Delphi.Personality") ||
         SameText(personality, u"DelphiDotNet.Personality");
}

// False while the module is Busy with its own saves or while auto refresh is off. With
// LockRefreshOnRun set, it is also false while the debugger holds a process.
bool TKR4ExptDataModule::AutoRefreshAllowed() {
  if (Busy || !AutoRefresh)
    return false;
  if (!LockRefreshOnRun)
    return true;
  IPtr<IOTADebuggerServices> debugger = ServiceCast<IOTADebuggerServices>(BorlandIDEServices);
  return debugger->ProcessCount() < 1;
}

void TKR4ExptDataModule::ModuleSaved(IOTAModule *Module) {
  // Saved by the user (the expert's own saves run Busy): the file is theirs now.
  if (Module && !Busy)
    for (Integer i = 0; i < Module->ModuleFileCount(); ++i)
      KestruneBound.Release(Module->ModuleFileEditors(i).get());
  // The expert's own saves send nothing here, because AutoRefreshAllowed is false while Busy.
  if (Module && AutoRefreshAllowed())
    Proxies->AutoRefresh(Module->FileName());
}

// ---- Batch import and the call stack ---------------------------------------------------------

String TKR4ExptDataModule::BatchFileName() {
  return ExpandFileName(LocalAppDataFolder(KestruneVersion) + u"KRPrjBatch.imp");
}

String TKR4ExptDataModule::StackTraceFileName() {
  return ExpandFileName(LocalAppDataFolder(KestruneVersion) + u"Auto-Sequence-Diagram.txt");
}

// The lines are joined into one text and split again: a name holding a line break would make
// rows of its own. A module whose name the batch file cannot carry (UncarriedNameReason) is not
// offered, since choosing it would fail the whole import; a project's row shows its line breaks
// written out.
String TKR4ExptDataModule::CollectImportCandidates() {
  TStringList lines;
  const auto addFile = [&lines](const String &name) {
    if (!UncarriedNameReason(name))
      lines.Add(u"file=" + name);
  };
  IPtr<IOTAProjectGroup> group;
  TToolsAPIUtils::GetMainProjectGroup(group);
  if (group)
    for (Integer i = 0; i < group->ProjectCount(); ++i) {
      IPtr<IOTAProject> project = group->Projects(i);
      if (!project)
        continue;
      const String source = TToolsAPIUtils::GetProjectSourceName(project.get());
      // A project row always appears, even when none of that project's files can be carried.
      lines.Add(u"project=" + (HoldsLineBreak(source) ? ShownFileName(source) : source));
      for (Integer j = 0; j < project->GetModuleCount(); ++j)
        if (IPtr<IOTAModuleInfo> info = project->GetModule(j))
          addFile(info->FileName());
    }
  // Editor files form the last group, holding every open module. A file may appear both under its
  // project and here; AddFiles lists it once.
  lines.Add(String(u"project=") + SEditorFiles);
  IPtr<IOTAModuleServices> services;
  TToolsAPIUtils::GetModuleServices(services);
  for (Integer i = 0; i < services->ModuleCount(); ++i)
    if (IPtr<IOTAModule> module = services->Modules(i))
      addFile(module->FileName());
  // The lines are joined with line breaks, the form FillList splits again.
  return lines.Text();
}

void TKR4ExptDataModule::KRExptAddMultipleItemClick(TObject *) {
  const TSourceLanguageKinds connected = Proxies->ConnectedLanguages();
  // With nothing connected, this raises the "not running" message.
  if (connected.Empty())
    Proxies->EnsureConnected(lanUndefined);
  TSourceLanguageKind language = lanUndefined;
  // When LanguageKindFromSet gives no language from the connected set, the personality decides:
  // Pascal for Delphi, none otherwise.
  if (!LanguageKindFromSet(connected, language))
    language = IsDelphiPersonality() ? lanPascal : lanUndefined;
  if (language == lanUndefined)
    throw Exception(SNoLanguage);
  TKRBatchCommand command;
  // Abort raises the silent exception, so a cancelled dialog ends the command without a message.
  if (!ImportUnitsDialog(CollectImportCandidates(), command, language))
    Abort();
  // Replaces any project row the dialog set with the active project's source.
  if (command.CreateNewModel)
    command.Project = TToolsAPIUtils::GetActiveProjectSource();
  // The batch is rewritten each time and handed to Kestrune by its path.
  command.SaveToFile(BatchFileName());
  Proxies->ImportBatch(BatchFileName(), language);
}

void TKR4ExptDataModule::KRExptConvertProjectItemClick(TObject *) {
  IPtr<IOTAModuleServices> services;
  TToolsAPIUtils::GetModuleServices(services);
  if (!services->SaveAll())
    return;
  IPtr<IOTAProject> project;
  TToolsAPIUtils::GetActiveProject(project);
  if (!project)
    throw Exception(SNoProjectToConvert);
  const TSourceLanguageKind language = IsDelphiPersonality() ? lanPascal : lanUndefined;
  if (language == lanUndefined)
    throw Exception(SNoProjectLanguage);
  Proxies->EnsureConnected(language);
  TKRBatchCommand command;
  command.Project = TToolsAPIUtils::GetProjectSourceName(project.get());
  command.CreateNewModel = true;
  // Only the project's files of the target language go into the batch.
  for (Integer i = 0; i < project->GetModuleCount(); ++i)
    if (IPtr<IOTAModuleInfo> info = project->GetModule(i))
      if (ModuleExplorerRegistry().LanguageOfFile(info->FileName()) == language)
        command.AddFile(info->FileName());
  command.SaveToFile(BatchFileName());
  Proxies->ImportBatch(BatchFileName(), language);
}

void TKR4ExptDataModule::CreateSequenceDiagramActionExecute(TObject *) {
  IPtr<IOTADebuggerServices> debugger = ServiceCast<IOTADebuggerServices>(BorlandIDEServices);
  IPtr<IOTAProcess> process = debugger->CurrentProcess();
  if (!process)
    throw EKRToolsException(SNoDebugProcess);
  IPtr<IOTAThread> thread = process->CurrentThread();
  // A missing thread counts as no calls.
  const Integer count = thread ? thread->GetCallCount() : 0;
  if (count < 1)
    throw EKRToolsException(SNoDebugProcess);
  if (count == 1)
    throw EKRToolsException(SSingleStackFrame);
  const String fileName = StackTraceFileName();
  bool append = false, send = true;
  if (!StackTraceDialog(fileName, append, send))
    return;
  TStringList lines;
  // Without append, or when there is no file yet, the trace starts a fresh file.
  if (append && FileExists(fileName))
    LoadStringsFromFile(lines, fileName);
  // Each trace starts with this header line, so appended traces stay apart.
  lines.Add(u"[BDS-STACKTRACE]");
  // The IDE numbers the calls from 0, the innermost first: the outermost caller comes first.
  for (Integer i = count - 1; i >= 0; --i)
    lines.Add(thread->GetCallHeader(i));
  // Written as UTF-8 whether or not it is then sent.
  SaveStringsToUtf8File(lines, fileName);
  if (send)
    Proxies->SendStackTrace(fileName);
}

void TKR4ExptDataModule::KRD4ExptIntegrationOptionsClick(TObject *) {
  std::unique_ptr<TKRIDEExpertOptionsForm> form(
      TCustomForm::Create<TKRIDEExpertOptionsForm>(nullptr));
  form->SetAutoRefresh(AutoRefresh);
  form->SetLockOnRun(LockRefreshOnRun);
  form->SetMenuAsToolsSubMenu(ToolsMenuExpert);
  form->SetForegroundMode(static_cast<Integer>(ForeGndMode));
  form->LoadKeyBindings(KeyBindingItems);
  if (!form->Execute())
    return;
  // The warning shows only when auto refresh is switched on here while WarnAutoRefresh is set.
  // Ticking the box stops it for later times.
  if (form->GetAutoRefresh() != AutoRefresh) {
    AutoRefresh = form->GetAutoRefresh();
    if (AutoRefresh && WarnAutoRefresh) {
      bool dontWarn = false;
      ConditionalMessageDlg(SAutoRefreshWarning, mtWarning, {mbOK}, dontWarn, SDontWarnAgain);
      WarnAutoRefresh = !dontWarn;
    }
  }
  LockRefreshOnRun = form->GetLockOnRun();
  // The combo box gives -1 without a choice: the first mode.
  ForeGndMode =
      ForeGndModeFromNumber(form->GetForegroundMode()).value_or(TForeGndMode::SimulateClick);
  form->StoreKeyBindings(KeyBindingItems);
  // ToggleToolsMenu flips the flag itself, so it is called only when the choice differs.
  if (form->GetMenuAsToolsSubMenu() != ToolsMenuExpert)
    ToggleToolsMenu();
  // Saved at once, not only at destruction.
  SaveSettings();
}

} // namespace krx
