// krx-formdump [--dpi N] [--no-theme]
// Builds a sample dialog of the toolkit (an extended form with a frame, read from a form
// description), reports an IDE theme to it, moves its monitor to N pixels per inch (144 by
// default) and prints, as one JSON object, the control tree with bounds, visibility and
// fonts, and the events recorded on the way (theme requests, DPI events, hooks).
// Exits 2 on a usage error.
#include "../common/Arguments.h"
#include "../common/LinkTool.h"
#include "Controls/FormEx.h"
#include "Controls/KRX.Base.Frame.h"
#include "Controls/KRX.StyleSupport.h"
#include "Platform/Vcl/FormDescription.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using namespace krx;

namespace {

// Entries are appended in the order things happen: by the frame's and form's overrides, by the
// message subscribers and by the host steps in ToolMain. The snapshot taken after the DPI change
// is printed as "events".
std::vector<String> gEvents;

// Its three overrides only record that the frame was told of an image list, style or scale change.
// Its layout comes from Description.
class TSampleFrame : public TBaseFrame {
public:
  using TBaseFrame::TBaseFrame;

protected:
  // KeyList is anchored on all four sides, so it follows the frame's size. Duplicates carries a
  // bold font, so the dump shows a style being kept or scaled. Both class names used here must be
  // registered before a form that embeds this frame is created.
  String Description() const override {
    return uR"(object SampleFrame: TSampleFrame
  Height = 120
  object KeyList: TWinControl
    Left = 8
    Top = 8
    Width = 304
    Height = 80
    Anchors = [akLeft, akTop, akRight, akBottom]
    TabStop = True
  end
  object Duplicates: TWinControl
    Left = 8
    Top = 96
    Width = 200
    Height = 16
    Font.Style = [fsBold]
  end
end)";
  }
  void ImageListChanged() override { gEvents.push_back(u"frame: image list changed"); }
  void StyleChanged() override { gEvents.push_back(u"frame: style changed"); }
  void ScaleChanged() override { gEvents.push_back(u"frame: scale changed"); }
};

// The frame is aligned to the top and the Buttons panel to the bottom. OK and Cancel are anchored
// right and bottom, so the bounds in the dump show how alignment and anchors react to the DPI
// change.
class TSampleDialog : public TFormEx {
public:
  using TFormEx::TFormEx;

protected:
  String Description() const override {
    return uR"(object SampleDialog: TSampleDialog
  Left = 200
  Top = 150
  Width = 420
  Height = 240
  Caption = 'Options'
  Position = poDesigned
  object Frame: TSampleFrame
    Align = alTop
  end
  object Buttons: TWinControl
    Align = alBottom
    Width = 420
    Height = 41
    object OK: TWinControl
      Left = 240
      Top = 8
      Width = 75
      Height = 25
      Anchors = [akRight, akBottom]
      TabStop = True
    end
    object Cancel: TWinControl
      Left = 328
      Top = 8
      Width = 75
      Height = 25
      Anchors = [akRight, akBottom]
      TabStop = True
    end
  end
end)";
  }
  // Both handlers record the old and the new pixels per inch as passed. For o = 96 and n = 144 the
  // entry reads "form: before DPI change 96 -> 144".
  void InitForm() override {
    OnBeforeMonitorDpiChanged = [](TObject *, Integer o, Integer n) {
      gEvents.push_back(u"form: before DPI change " + IntToStr(o) + u" -> " + IntToStr(n));
    };
    OnAfterMonitorDpiChanged = [](TObject *, Integer o, Integer n) {
      gEvents.push_back(u"form: after DPI change " + IntToStr(o) + u" -> " + IntToStr(n));
    };
  }
  void StyleChanged() override { gEvents.push_back(u"form: style changed"); }
  void ScaleChanged() override { gEvents.push_back(u"form: scale changed"); }
};

// Every style index from 0 through TFontStyleLast inclusive is tested. A font without styles gives
// "style":[].
std::string FontJson(const TFont &f) {
  std::string styles;
  for (Integer i = 0; i <= TFontStyleLast; ++i)
    if (f.Style().Contains(static_cast<TFontStyle>(i)))
      styles += (styles.empty() ? "" : ",") + tool::JsonString(TFontStyleNames[i]);
  return "{\"name\":" + tool::JsonString(f.Name()) + ",\"height\":" + std::to_string(f.Height()) +
         ",\"size\":" + std::to_string(f.Size()) +
         ",\"pixelsPerInch\":" + std::to_string(f.PixelsPerInch()) + ",\"style\":[" + styles + "]}";
}

// Each nesting level adds two spaces of indent. Only a windowed control with at least one child
// gets a "children" array. Siblings are separated by commas, with none after the last.
std::string ControlJson(const TControl *c, const std::string &indent) {
  std::string out =
      indent + "{\"name\":" + tool::JsonString(c->Name()) +
      ",\"class\":" + tool::JsonString(c->ClassName()) + ",\"bounds\":" +
      tool::JsonArray({Int64(c->Left()), Int64(c->Top()), Int64(c->Width()), Int64(c->Height())}) +
      ",\"visible\":" + (c->Visible() ? "true" : "false") +
      ",\"ppi\":" + std::to_string(c->CurrentPPI()) + ",\"font\":" + FontJson(c->Font());
  if (const auto *w = dynamic_cast<const TWinControl *>(c); w && w->ControlCount() > 0) {
    out += ",\"children\":[\n";
    for (Integer i = 0; i < w->ControlCount(); ++i)
      out +=
          ControlJson(w->Controls(i), indent + "  ") + (i + 1 < w->ControlCount() ? ",\n" : "\n");
    out += indent + "]";
  }
  return out + "}";
}

constexpr const char *kUsage = "usage: krx-formdump [--dpi N] [--no-theme]\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

int ToolMain(int argc, char **argv) {
  if (tool::AsksForHelp(argc, argv)) {
    std::cout << kUsage;
    return 0;
  }
  // The default is 144. A value that does not parse, or falls outside 48 to 960, ends the run with
  // status 2.
  Integer dpi = 144;
  bool theme = true;
  for (int i = 1; i < argc; ++i) {
    // A "--dpi" given as the last argument has no value, so it falls through to Usage.
    if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
      Integer v = 0;
      if (!TryStrToInt(Utf8ToString(argv[++i]), v) || v < 48 || v > 960) {
        std::cerr << "krx-formdump: --dpi takes a whole number from 48 to 960, not " << argv[i]
                  << "\n";
        return 2;
      }
      dpi = v;
    } else if (std::strcmp(argv[i], "--no-theme") == 0) {
      theme = false;
    } else {
      return Usage();
    }
  }
  // These registrations must come before the dialog is created, because the form descriptions name
  // these classes. They are undone at the end of ToolMain.
  RegisterComponentClass<TWinControl>(u"TWinControl");
  RegisterComponentClass(u"TSampleFrame", [](TComponent *owner) -> TComponent * {
    return TCustomFrame::Create<TSampleFrame>(owner);
  });
  // The IDE side: answers the theme requests by recording them.
  auto &messages = TMessageManager::DefaultManager();
  // The subscription ids are kept so both handlers can be unsubscribed once the output is built.
  const Integer applyId =
      messages.SubscribeToMessage<TApplyThemeMessage>([](const TObject *, const TMessageBase &m) {
        gEvents.push_back(u"ide: apply theme to " +
                          static_cast<const TApplyThemeMessage &>(m).Value()->Name());
      });
  const Integer registerId =
      messages.SubscribeToMessage<TRegisterFormMessage>([](const TObject *, const TMessageBase &m) {
        gEvents.push_back(u"ide: register form class " +
                          static_cast<const TRegisterFormMessage &>(m).Value()->ClassName());
      });
  // With the theme, "IDE Dark" is made current before the dialog exists, so the dialog is created
  // under it. Without it, ideStyle stays null and unregistering is skipped.
  TCustomStyleServices *ideStyle = nullptr;
  if (theme) {
    ideStyle =
        TStyleManager::RegisterStyle(std::make_unique<TCustomStyleServices>(u"IDE Dark", true));
    UpdateStyleServices(ideStyle);
  }

  // This is made current later in the block, and it lives on the stack.
  // UpdateStyleServices(nullptr) below clears that reference before the object is destroyed.
  TCustomStyleServices changed(u"IDE Light", true); // the theme the IDE changes to
  std::string result;
  {
    // The result is built inside this scope. The dialog is therefore destroyed before printing,
    // and nothing recorded during its destruction reaches the output.
    std::unique_ptr<TSampleDialog> dialog(TCustomForm::Create<TSampleDialog>(nullptr));
    dialog->Show();
    if (theme) {
      gEvents.push_back(u"host: IDE theme changed");
      UpdateStyleServices(&changed);
    }
    gEvents.push_back(u"host: monitor at " + IntToStr(dpi) + u" pixels per inch");
    // The events this step triggers are recorded before the snapshot on the next line.
    Screen->SetMonitorPixelsPerInch(dialog->Monitor()->MonitorNum(), dpi);
    std::vector<tool::JsonValue> events(gEvents.begin(), gEvents.end());
    result = "{\"form\":\n" + ControlJson(dialog.get(), "") +
             ",\n\"events\":" + tool::JsonArray(events) + "}\n";
  }
  std::cout << result;
  // Teardown runs after printing: the style reference is cleared, then the subscriptions, the
  // registered style and the component classes are removed.
  UpdateStyleServices(nullptr);
  messages.Unsubscribe<TApplyThemeMessage>(applyId);
  messages.Unsubscribe<TRegisterFormMessage>(registerId);
  if (ideStyle)
    TStyleManager::UnregisterStyle(ideStyle);
  UnregisterComponentClass(u"TSampleFrame");
  UnregisterComponentClass(u"TWinControl");
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  return tool::RunTool("krx-formdump", ToolMain, argc, argv, tool::TStopSignals::Default);
}
