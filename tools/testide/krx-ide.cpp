// The test IDE host as a program: loads a plug-in into an IDE over plain data, runs a script
// against it and prints every effect as one JSON line.
//
//   krx-ide --plugin FILE [--script FILE]
//
// The script language is the table of verbs below (TScriptRunner::kVerbs), which --help prints
// with the exit codes.
#include "PluginHost.h"
#include "TestIDE.h"
#include "common/Arguments.h"
#include "common/DialogScript.h"

#include "Platform/PlatformUnits.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Rtl/Encoding.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Shell/Dialogs.h"
#include "Platform/Shell/ShellApi.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Loads a plug-in into a TTestIDE, runs an optional script against it, unloads it and returns an
// exit code, while the IDE's log echoes each event to standard output. Each script line is split
// by SplitWords and matched against the kVerbs table in order, and the first row whose name, word
// count and keyword fit runs its function. A nonzero result or a thrown std::exception ends the
// script with that code. For the IDE's lifetime, shell execution and message boxes are hooked so
// that they are logged instead of acting, and the hooks are restored when that block ends. A
// failed unload, or registrations left behind, turn a zero code into 1.
extern char **environ;

namespace krx::testide {
namespace {

// Splits at blanks and tabs outside double quotes, and an unquoted # ends the line. Example: the
// line type "a ""b"" c" # x gives the two words type and a "b" c. A quote left open at the end of
// the line still yields the word collected so far.
std::vector<std::string> SplitWords(const std::string &line) {
  std::vector<std::string> words;
  std::string word;
  // Needed because an empty word alone can't tell "no word" from a quoted empty word: "" sets any,
  // so it yields an empty word.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The i + 1 bound keeps the look-ahead inside the line, so a quote at the very end only closes
    // quoting.
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"'; // a doubled quote inside quotes stands for one
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any)
        words.push_back(word);
      word.clear();
      any = false;
    } else if (!quoted && c == '#') {
      break;
    } else {
      word += c;
      any = true;
    }
  }
  // Pushes the last word, which has no blank after it.
  if (any)
    words.push_back(word);
  return words;
}

// Passes the time limit and the optional stop condition to PumpMessages; without a condition only
// the time limit ends the pumping.
void Pump(int milliseconds, const std::function<bool()> &until = nullptr) {
  PumpMessages(std::chrono::milliseconds(milliseconds), until);
}

using TWords = std::vector<std::string>;

class TScriptRunner {
public:
  TScriptRunner(TTestIDE &ide, TPluginLoader &loader, std::string plugin, std::string self)
      : FIDE(ide), FLoader(loader), FPlugin(std::move(plugin)), FSelf(std::move(self)) {}

  // Returns the exit code.
  int Run(std::istream &in) {
    // lineNo counts every line read, blank and comment lines included, so error messages point at
    // the file's real line.
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      const auto w = SplitWords(line);
      if (w.empty())
        continue;
      try {
        // The first nonzero code ends the script at once; later lines are not read.
        const int rc = Verb(w);
        if (rc != 0)
          return rc;
      } catch (const std::exception &e) {
        std::cerr << "krx-ide: line " << lineNo << ": " << e.what() << "\n";
        return 2;
      }
    }
    return 0;
  }

  // The verbs' lines of the help text, in the table's order.
  static void PrintVerbs(std::ostream &out);

private:
  // A word as a text, exactly: a substitute character would make a file name name another file.
  static String S(const std::string &s) {
    String text;
    if (!TryUtf8ToString(s, text))
      throw Exception(Utf8ToString("the word \"" + ShownOSName(s) + "\" " + OSNameProblem(s) +
                                   ", and words are taken exactly or not at all"));
    return text;
  }
  // Used for every numeric word: line, column, milliseconds, seconds and the number after dword:.
  static Integer N(const std::string &s) { return StrToInt(Utf8ToString(s)); }

  // Throws when the IDE has no top view; otherwise casts it to the host's own view type so verbs
  // can reach host-only members.
  IPtr<THostView> CurrentView() {
    IPtr<IOTAEditView> view = FIDE.TopView();
    if (!view)
      throw Exception(u"no open buffer");
    return IPtr<THostView>(dynamic_cast<THostView *>(view.get()));
  }

  // Each line is prefixed with its kind, e.g. "registry: KEY\NAME = VALUE". The flush makes these
  // lines appear promptly beside the log's echo on the same stream.
  void Print(const std::string &what, const std::vector<std::string> &lines) {
    for (const auto &l : lines)
      std::cout << what << ": " << l << "\n";
    std::cout.flush();
  }

  // One script verb: the words it takes (the verb included, at most kAnyCount: no limit; the
  // second word one of Keyword's "|"-separated words when Keyword is set), what it does, and
  // its line of the help text (Arguments as shown beside the verb; Help's further lines are
  // indented under the first).
  struct TVerb {
    const char *Name;
    const char *Arguments;
    // Counts include the verb itself, so "cursor LINE COL" needs 3 words.
    std::size_t MinWords;
    std::size_t MaxWords;
    // With a keyword list, several rows can share a Name and still be told apart, as the two
    // "dialog" rows are.
    const char *Keyword;
    // The table's lambdas capture nothing, so each converts to this plain function pointer and the
    // table can be a static constant array.
    int (*Run)(TScriptRunner &r, const TWords &w);
    const char *Help;
    bool ListsDialogActions = false; // the dialog scripts' actions follow its help

    // The size test runs before w[1] is read, and every row with a Keyword has a MinWords of at
    // least 2, so the keyword test never reads past the line.
    bool Takes(const TWords &w) const {
      return w[0] == Name && w.size() >= MinWords && w.size() <= MaxWords &&
             (Keyword == nullptr || OneOf(w[1], Keyword));
    }
  };
  // The largest size_t, so w.size() <= MaxWords always holds for such rows.
  static constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);
  static const TVerb kVerbs[];

  // Compares the word with each whole piece between bars. When no bar is left, npos - start makes
  // substr take the rest. Example: for "on|off" and "off", the piece "on" fails, start becomes 3,
  // and "off" matches; "o" matches neither piece.
  static bool OneOf(const std::string &word, std::string_view words) {
    for (std::size_t start = 0;;) {
      const std::size_t bar = words.find('|', start);
      if (words.substr(start, bar - start) == word)
        return true;
      if (bar == std::string_view::npos)
        return false;
      start = bar + 1;
    }
  }

  // The first verb that takes the line runs it; its result is the exit code (0 goes on).
  int Verb(const TWords &w);

  // Turns the cursor's edit position into a character position and then a linear offset. The
  // word's bytes are inserted at that offset in the buffer's UTF-8 text, and the whole text is
  // replaced under the label "type".
  int Type(const TWords &w) {
    IPtr<THostView> view = CurrentView();
    IPtr<IOTAEditBuffer> buffer = view->Buffer();
    auto *hb = dynamic_cast<THostBuffer *>(buffer.get());
    TOTAEditPos cursor = view->CursorPos();
    TOTACharPos pos;
    view->ConvertPos(true, cursor, pos);
    // A negative offset is clamped to the start of the text.
    const Integer at = std::max(view->CharPosToPos(pos), 0);
    std::string text = hb->Utf8();
    text.insert(static_cast<std::size_t>(at), w[1]);
    hb->SetText(std::move(text), "type");
    return 0;
  }

  int Menu(const TWords &w) {
    if (w.size() == 1) {
      Print("menu", FIDE.NTA->MenuLines());
      return 0;
    }
    // The caption path is one word, so a path with blanks has to be quoted in the script.
    TMenuItem *item = FIDE.NTA->FindByCaptionPath(S(w[1]));
    if (!item)
      throw Exception(u"no menu item " + S(w[1]));
    // Logged before the click, so the event is recorded even when the click raises.
    FIDE.Log.Add("menu.click", {{"path", S(w[1])}});
    // An Exception from the click's handler goes to the application's handler instead of ending
    // the script.
    Guarded([&] { item->Click(); });
    return 0;
  }

  int Actions(const TWords &) {
    // One line per registered action: its name, its quoted caption, its image index and the image
    // list's name for that index.
    std::vector<std::string> lines;
    for (TCustomAction *a : FIDE.NTA->Actions())
      lines.push_back(StringToUtf8(a->Name() + u" \"" + a->Caption() + u"\" image " +
                                   IntToStr(a->ImageIndex()) + u" " +
                                   FIDE.NTA->ImageList()->GetNameByIndex(a->ImageIndex())));
    Print("action", lines);
    return 0;
  }

  int Keys(const TWords &w) {
    // A result of 0 means the text was not understood as a shortcut.
    const TShortCut sc = TextToShortCut(S(w[1]));
    if (sc == 0)
      throw Exception(u"no shortcut " + S(w[1]));
    Word key = 0;
    TShiftState shift;
    ShortCutToKey(sc, key, shift);
    FIDE.Log.Add("keys", {{"shortcut", S(w[1])}});
    PressKey(*FIDE.NTA->MainForm(), key, shift);
    return 0;
  }

  // "stop" stops the processes. Any other first word starts a process whose calls are the words
  // from the third on, and every first word except "nothread" asks for a current thread.
  int Debug(const TWords &w) {
    if (w[1] == "stop") {
      FIDE.StopProcesses();
      return 0;
    }
    std::vector<String> calls;
    for (std::size_t i = 2; i < w.size(); ++i)
      calls.push_back(S(w[i]));
    FIDE.StartProcess(calls, w[1] != "nothread");
    return 0;
  }

  int DialogAnswer(const TWords &w) {
    // Any word but "ok" answers Escape, and the keyword row admits only ok or cancel.
    const Word key = w[1] == "ok" ? VK_RETURN : VK_ESCAPE;
    // The old scripted modal is destroyed before the new one is constructed, so the two never
    // exist at once.
    FModal.reset();
    FModal = std::make_unique<TScriptedModal>(
        std::vector<TScriptedModal::TStep>{[key](TCustomForm &f) { PressKey(f, key); }});
    return 0;
  }

  int DialogScripts(const TWords &w) {
    std::vector<TScriptedModal::TStep> steps;
    // Every file is read and parsed before the pending modal is touched, so an unreadable file
    // throws and leaves the previous answer in place.
    for (std::size_t i = 2; i < w.size(); ++i) {
      std::string bytes, error;
      if (!tool::ReadRegularFileBytes(S(w[i]), bytes, error))
        throw Exception(u"cannot read " + S(w[i]) + u": " + Utf8ToString(error));
      std::istringstream in(std::move(bytes));
      // Each step captures the parsed lines and this, and runs later, when a modal form reaches
      // that step.
      steps.push_back(
          [this, lines = tool::ReadDialogScript(in)](TCustomForm &f) { DialogScript(f, lines); });
    }
    FModal.reset();
    FModal = std::make_unique<TScriptedModal>(std::move(steps));
    return 0;
  }

  int Expect(const TWords &w) {
    // Without TEXT, any logged event of that name passes. With TEXT, the event's line must contain
    // it as a substring. Words after the third are ignored.
    for (const auto &line : FIDE.Log.Find(w[1]))
      if (w.size() < 3 || line.find(w[2]) != std::string::npos)
        return 0;
    std::cerr << "krx-ide: expected event " << w[1] << (w.size() > 2 ? " with " + w[2] : "")
              << "\n";
    // Returning 1 ends the script, giving exit code 1.
    return 1;
  }

  int OnStep(const TWords &w) {
    static const std::pair<const char *, TTestIDE::TReloadStep> kSteps[] = {
        {"reading", TTestIDE::TReloadStep::Reading},  {"taking", TTestIDE::TReloadStep::Taking},
        {"reload", TTestIDE::TReloadStep::Reload},    {"save", TTestIDE::TReloadStep::Save},
        {"saved", TTestIDE::TReloadStep::Saved},      {"putback", TTestIDE::TReloadStep::PutBack},
        {"retiming", TTestIDE::TReloadStep::Retiming}};
    std::function<void()> act;
    // FROM and TO are captured by value because the action runs later, during the IDE's reload,
    // after this line's words are gone.
    if (w[2] == "move")
      act = [from = w[3], to = w[4]] { std::filesystem::rename(from, to); };
    else if (w[2] == "copy")
      act = [from = w[3], to = w[4]] {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
      };
    else if (w[2] == "rewrite")
      act = [from = w[3], to = w[4]] { Rewrite(from, to); };
    else
      throw Exception(u"unknown action " + S(w[2]));
    // The keyword row guarantees that exactly one name matches, so act is moved from only once.
    for (const auto &[name, step] : kSteps)
      if (w[1] == name)
        FIDE.ArmStep(step, std::move(act));
    return 0;
  }

  // Another program's write in place that keeps the file's last-write time: with FROM of
  // TO's size, only the change time tells that TO was written.
  static void Rewrite(const std::string &from, const std::string &to) {
    // Reads FROM whole and saves TO's last-write time first, then opens TO without O_CREAT or
    // O_TRUNC, so TO must already exist and keeps its contents until they are overwritten.
    std::ifstream in(from, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TFileTime time;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    if (!in || !FileGetLastWriteTime(S(to), time) || fd < 0)
      throw Exception(u"cannot rewrite " + S(to));
    // Writing at offset 0 before truncating to the new length means TO is never left empty between
    // the two calls, unlike an open that truncates. A short write counts as a failure.
    const bool written =
        ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    ::close(fd);
    // Putting the saved time back is what leaves only the change time as a sign of the write.
    if (!written || !FileSetLastWriteTime(S(to), time))
      throw Exception(u"cannot rewrite " + S(to));
  }

  int Dump(const TWords &w) {
    IPtr<THostBuffer> buffer = FIDE.FindBuffer(S(w[1]));
    if (!buffer)
      throw Exception(u"no buffer of " + S(w[1]));
    // Writing to TO.part and then renaming it means a watcher such as "pump MS TO" only sees TO
    // once it is whole.
    const std::string part = w[2] + ".part";
    std::ofstream(part, std::ios::binary) << buffer->Utf8();
    std::filesystem::rename(part, w[2]);
    return 0;
  }

  int Unload(const TWords &w) {
    // "destroyed-first" passes true to the loader. Any other word, or none, passes false. Either a
    // loader failure or leftover registrations gives exit code 1.
    if (!FLoader.Unload(w.size() > 1 && w[1] == "destroyed-first") ||
        FIDE.RegistrationCount() > 0) {
      std::cerr << "krx-ide: the plug-in did not unload cleanly\n";
      return 1;
    }
    return 0;
  }

  int Load(const TWords &w) {
    // Without FILE, the path given by --plugin is loaded again. A loader failure throws, which
    // becomes exit code 2.
    const std::string &file = w.size() > 1 ? w[1] : FPlugin;
    if (!FLoader.Load(file))
      throw Exception(u"cannot load " + S(file) + u": " + FLoader.Error());
    return 0;
  }

  // Runs a dialog script in a modal form of the plug-in and logs what it did.
  void DialogScript(TCustomForm &Form, const std::vector<String> &Lines) {
    tool::TDialogScriptRun run;
    tool::RunDialogScript(Form, Lines, run);
    // Each hint is logged with its painted texts joined by newlines. The run's failed lines are
    // then joined with "; " into a single summary event, together with the form's caption, the
    // focused control and the modal result.
    for (const tool::TDialogHint &h : run.Hints) {
      String painted;
      for (const THintText &t : h.Result.Painted)
        painted += (painted.empty() ? u"" : u"\n") + t.Text;
      FIDE.Log.Add("dialog.hint",
                   {{"control", h.Control}, {"shown", h.Result.Shown}, {"painted", painted}});
    }
    String errors;
    for (const String &e : run.Errors)
      errors += (errors.empty() ? u"" : u"; ") + e;
    FIDE.Log.Add("dialog", {{"caption", Form.Caption()},
                            {"focused", run.Focused},
                            {"result", Int64{Form.ModalResult()}},
                            {"errors", errors}});
  }

  // Only Exception is caught and handed to Application->HandleException; any other exception
  // reaches Run and ends the script.
  template <class F> void Guarded(F f) {
    try {
      f();
    } catch (const Exception &) {
      Application->HandleException(nullptr);
    }
  }

  int Request(const std::vector<std::string> &w, const char *how) {
    // The default path is built from the program's own path. Example: argv[0] "out/bin/krx-ide"
    // gives "out/bin/../kestrune-standin". KRX_STANDIN, when set, replaces it.
    const std::string standin = FSelf.substr(0, FSelf.rfind('/')) + "/../kestrune-standin";
    const char *env = std::getenv("KRX_STANDIN");
    // The arguments are the program, the mode flag, then every word after the verb, with ID first.
    std::vector<std::string> args{env ? env : standin, how};
    args.insert(args.end(), w.begin() + 1, w.end());
    // argv points into the strings in args, which must outlive posix_spawn.
    std::vector<char *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
      throw Exception(u"cannot start " + S(args[0]));
    int status = 0;
    bool done = false;
    // The stand-in's send waits for this process to take the call: pump meanwhile.
    Pump(15000, [&] {
      done = waitpid(pid, &status, WNOHANG) == pid;
      return done;
    });
    // A child still running is killed and then reaped with a blocking wait, so no child is left
    // behind.
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // The result is the child's exit status, or -1 when it was killed or did not exit normally.
    FIDE.Log.Add(
        "request",
        {{"id", S(w[1])}, {"result", Int64{done && WIFEXITED(status) ? WEXITSTATUS(status) : -1}}});
    Pump(50); // the queued call runs from the endpoint's next message
    return 0;
  }

  // Writes under HKEY_CURRENT_USER unless the key starts with "HKLM\", which switches the root and
  // drops those 5 characters. OpenKey's true creates a missing key. Example: "dword:7" writes the
  // integer 7, and any other value is written as a string, exactly.
  void RegSet(String key, const String &name, const std::string &value) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (StartsText(u"HKLM\\", key)) {
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      key.erase(0, 5);
    }
    if (!reg.OpenKey(key, true))
      throw Exception(u"cannot open " + key);
    if (value.rfind("dword:", 0) == 0)
      reg.WriteInteger(name, N(value.substr(6)));
    else
      reg.WriteString(name, S(value));
  }

  // Each word changes one answer of the shared simulation. "reset" restores its state but carries
  // the OnCall callback across, so the IDE's hook into the simulation survives.
  void Foreground(const std::string &word) {
    TForegroundSimulation &sim = ForegroundSimulation();
    if (word == "reset") {
      auto onCall = sim.OnCall;
      ResetForegroundSimulation();
      ForegroundSimulation().OnCall = onCall;
    } else if (word == "locked" || word == "unlocked") {
      sim.SetForegroundSucceeds = word == "unlocked";
    } else if (word == "attach-fails") {
      sim.AttachSucceeds = false;
    } else if (word == "iconic") {
      // Marks the IDE's parent window as minimised.
      sim.Iconic.insert(FIDE.GetParentHandle());
    } else if (word == "elsewhere") {
      // Makes the edit window's form the foreground window, so the IDE's main window is not in
      // front.
      sim.Foreground = FIDE.EditWindow->Form()->Handle();
    } else {
      throw Exception(u"unknown foreground word " + S(word));
    }
  }

  // Opens the key read-only under HKEY_CURRENT_USER only. A missing key prints a single
  // "(missing)" line.
  void Registry(const String &key) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    std::vector<std::string> lines;
    if (!reg.OpenKeyReadOnly(key)) {
      lines.push_back("(missing) " + StringToUtf8(key));
    } else {
      std::vector<String> names;
      reg.GetValueNames(names);
      for (const String &name : names) {
        String value;
        // Each value is read as a string first; if that throws, it is read as an integer instead.
        try {
          value = u"\"" + reg.ReadString(name) + u"\"";
        } catch (const Exception &) {
          value = IntToStr(reg.ReadInteger(name));
        }
        lines.push_back(StringToUtf8(key + u"\\" + name + u" = " + value));
      }
    }
    Print("registry", lines);
  }

  TTestIDE &FIDE;
  TPluginLoader &FLoader;
  std::string FPlugin;
  std::string FSelf;
  // The pending answer for the next modal dialog. It is replaced by each "dialog" line and lives
  // as long as the runner.
  std::unique_ptr<TScriptedModal> FModal;
  // Non-null only while a grain above 0 is set. It is created and dropped here and nowhere else.
  std::unique_ptr<TFileTimeGrainForTesting> FTimeGrain;
};

// In the order of the help text; a verb of several forms has a row for each.
const TScriptRunner::TVerb TScriptRunner::kVerbs[] = {
    {"open", "FILE [form]", 2, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // A third word of "form" asks the IDE to open the file together with its form; words after
       // that are ignored.
       if (!r.FIDE.Open(S(w[1]), w.size() > 2 && w[2] == "form"))
         throw Exception(u"cannot open " + S(w[1]));
       return 0;
     },
     "open a file (with a form: first reported under its form file)"},
    {"cursor", "LINE COL", 3, 3, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // The position takes the column first: "cursor 3 5" builds {5, 3}.
       r.CurrentView()->SetCursorPos({N(w[2]), N(w[1])});
       return 0;
     },
     "move the current view's cursor"},
    {"select", "L1 C1 L2 C2", 5, 5, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // Both ends are given as LINE COL in the script and become column-first positions, as with
       // cursor.
       r.CurrentView()->Select({N(w[2]), N(w[1])}, {N(w[4]), N(w[3])});
       return 0;
     },
     "select a block in the current view"},
    {"type", "TEXT", 2, 2, nullptr, [](TScriptRunner &r, const TWords &w) { return r.Type(w); },
     "insert text at the cursor of the current buffer"},
    {"save", "[FILE]", 1, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // A named module is looked up by file; with no name, the IDE's current module is saved.
       IPtr<IOTAModule> m = w.size() > 1 ? r.FIDE.FindModule(S(w[1])) : r.FIDE.CurrentModule();
       if (!m)
         throw Exception(u"no module to save");
       m->Save(false, false);
       return 0;
     },
     "save a module (the current one)"},
    {"close", "FILE", 2, 2, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       r.FIDE.Close(S(w[1]));
       return 0;
     },
     "close a module"},
    {"copy", "FROM TO", 3, 3, nullptr,
     [](TScriptRunner &, const TWords &w) {
       // Overwrites an existing TO.
       std::filesystem::copy_file(w[1], w[2], std::filesystem::copy_options::overwrite_existing);
       return 0;
     },
     "copy a file on disk (as another program rewriting TO)"},
    {"move", "FROM TO", 3, 3, nullptr,
     [](TScriptRunner &, const TWords &w) {
       std::filesystem::rename(w[1], w[2]);
       return 0;
     },
     "rename anything on disk over TO (as another program replacing\nit)"},
    {"rewrite", "FROM TO", 3, 3, nullptr,
     [](TScriptRunner &, const TWords &w) {
       Rewrite(w[1], w[2]);
       return 0;
     },
     "write FROM's bytes into TO in place, keeping TO's last-write\ntime (as a program that keeps file times)"},
    {"chmod", "MODE FILE", 3, 3, nullptr,
     [](TScriptRunner &, const TWords &w) {
       // MODE is parsed in base 8, so "644" is 0644, which is 420. A word that isn't octal makes
       // std::stoi throw, and Run then reports that line.
       std::filesystem::permissions(w[2], std::filesystem::perms(std::stoi(w[1], nullptr, 8)));
       return 0;
     },
     "set a file's permissions (octal MODE)"},
    {"on", "STEP move|copy|rewrite FROM TO", 5, 5, "reading|taking|reload|save|saved|putback|retiming",
     [](TScriptRunner &r, const TWords &w) { return r.OnStep(w); },
     "one of the three at a step of the IDE's next reload of a\n"
     "file: reading (the next whole file read begins: the\n"
     "plug-in's own read), taking (the IDE is asked to take the\n"
     "text: the plug-in read the file), reload (the buffer took it), save (a save\n"
     "begins, before the IDE looks at the file), saved (the save\n"
     "wrote it), putback (the next replace after that save, just\n"
     "before its file goes in), retiming (the next setting of a\n"
     "file's time back, just before the time is set)"},
    {"project", "FILE PERSONALITY TYPE [FILE...]", 4, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       std::vector<String> files;
       for (std::size_t i = 4; i < w.size(); ++i)
         files.push_back(S(w[i]));
       r.FIDE.AddProject(S(w[1]), S(w[2]), S(w[3]), files);
       return 0;
     },
     "open a project and make it active"},
    {"timegrain", "SECONDS", 2, 2, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // The old grain is dropped first, so "timegrain 0", or a negative number, leaves no grain
       // at all.
       r.FTimeGrain.reset();
       if (const Int64 seconds = N(w[1]); seconds > 0)
         r.FTimeGrain = std::make_unique<TFileTimeGrainForTesting>(seconds);
       return 0;
     },
     "file times as a file system of that grain keeps them (0: as\nthis one does)"},
    {"savecheck", "on|off", 2, 2, "on|off",
     [](TScriptRunner &r, const TWords &w) {
       r.FIDE.SaveChecksFile = w[1] == "on";
       return 0;
     },
     "whether a save leaves a file another program wrote since the\n"
     "buffer took its text (on at the start)"},
    {"nogroup", "", 1, 1, nullptr,
     [](TScriptRunner &r, const TWords &) {
       // Nothing in the script sets this flag back.
       r.FIDE.GroupMissing = true;
       return 0;
     },
     "the IDE answers no main project group from now on"},
    {"menu", "[PATH]", 1, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Menu(w); },
     "print the main menu, or click the item of a caption path"},
    {"actions", "", 1, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Actions(w); },
     "print the IDE's registered actions"},
    {"keys", "SHORTCUT", 2, 2, nullptr, [](TScriptRunner &r, const TWords &w) { return r.Keys(w); },
     "press a shortcut (\"Ctrl+Shift+Alt+R\") in the main form"},
    {"request", "ID [ARG...]", 2, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Request(w, "--send"); },
     "Kestrune's request through the link (kestrune-standin --send)"},
    {"request-text", "ID TEXT", 3, 3, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Request(w, "--send-text"); },
     "a call with TEXT as its argument text, unchecked (--send-text)"},
    {"debug", "start|nothread [CALL...] | debug stop", 2, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Debug(w); },
     "a debug process whose thread has these\ncalls (nothread: one without a current thread)"},
    {"theme", "NAME", 2, 2, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       r.FIDE.Theming.ChangeTheme(S(w[1]));
       return 0;
     },
     "switch the IDE theme"},
    {"dialog", "ok|cancel", 2, 2, "ok|cancel",
     [](TScriptRunner &r, const TWords &w) { return r.DialogAnswer(w); },
     "how the next modal dialog is answered"},
    {"dialog", "script FILE...", 3, kAnyCount, "script",
     [](TScriptRunner &r, const TWords &w) { return r.DialogScripts(w); },
     "each FILE is a script run in the next modal dialog (a nested\n"
     "one takes the next FILE; without one left it is cancelled),\n"
     "logged as \"dialog\" (caption, focused control, modal result,\n"
     "failed lines) and \"dialog.hint\"; a script holds one action a\n"
     "line:",
     true},
    {"pump", "MS [FILE]", 2, 3, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // Modules are settled before pumping; with FILE, pumping ends early once FILE exists.
       r.FIDE.SettleModules();
       if (w.size() > 2)
         Pump(N(w[1]), [&] { return std::filesystem::exists(w[2]); });
       else
         Pump(N(w[1]));
       return 0;
     },
     "handle messages (timers, requests) for MS milliseconds, or\nuntil FILE exists"},
    {"dump", "FILE TO", 3, 3, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Dump(w); },
     "write the text of FILE's buffer to TO (UTF-8, whole when TO\nappears)"},
    {"registry", "KEY", 2, 2, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       r.Registry(S(w[1]));
       return 0;
     },
     "print the values of a key under HKEY_CURRENT_USER"},
    {"regset", "KEY NAME VALUE", 4, 4, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // VALUE is passed as raw bytes so that the dword: prefix can be checked before any
       // conversion.
       r.RegSet(S(w[1]), S(w[2]), w[3]);
       return 0;
     },
     "write a value (KEY \"HKLM\\...\" for HKEY_LOCAL_MACHINE; VALUE\n"
     "\"dword:N\" for a REG_DWORD, else a string)"},
    {"foreground", "WORD...", 2, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) {
       // Words are applied in order, so "reset locked" resets the simulation first and then locks
       // it.
       for (std::size_t i = 1; i < w.size(); ++i)
         r.Foreground(w[i]);
       return 0;
     },
     "the foreground simulation's answers: reset, locked (the IDE\n"
     "may not take the foreground), unlocked, attach-fails, iconic\n"
     "(the IDE's window is minimised), elsewhere (another window is\n"
     "in front)"},
    {"expect", "EVENT [TEXT]", 2, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Expect(w); },
     "fail (exit 1) unless a logged event of that name holds TEXT"},
    {"unload", "[destroyed-first]", 1, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Unload(w); },
     "unload the plug-in (exit 1 unless it is gone and left nothing\nregistered)"},
    {"load", "[FILE]", 1, kAnyCount, nullptr,
     [](TScriptRunner &r, const TWords &w) { return r.Load(w); },
     "load the plug-in (or FILE) again; refused (exit 2) while one\nis loaded"},
};

// Table order decides: rows that share a name are told apart by their keyword or their word count.
// A line that no row takes throws, which becomes exit code 2.
int TScriptRunner::Verb(const TWords &w) {
  for (const TVerb &verb : kVerbs)
    if (verb.Takes(w))
      return verb.Run(*this, w);
  throw Exception(u"unknown or incomplete line: " + S(w[0]));
}

void TScriptRunner::PrintVerbs(std::ostream &out) {
  // The column where the verbs' explanations start.
  constexpr std::size_t kColumn = 29;
  // Continuation lines of a help text start at the same column as its first line.
  const std::string indent(kColumn, ' ');
  for (const TVerb &verb : kVerbs) {
    // The head is two spaces, the name and the arguments. Example: "  open FILE [form]" is 18
    // characters, so 11 spaces pad it to column 29. A head of 29 characters or more is followed by
    // three spaces instead.
    std::string head = std::string("  ") + verb.Name;
    if (*verb.Arguments)
      head = head + " " + verb.Arguments;
    out << head << (head.size() < kColumn ? std::string(kColumn - head.size(), ' ') : "   ");
    const std::string_view help = verb.Help;
    // Prints the help one line per newline. The last piece comes from npos - start, which covers
    // the rest of the text.
    for (std::size_t start = 0;;) {
      const std::size_t end = help.find('\n', start);
      out << help.substr(start, end - start) << "\n";
      if (end == std::string_view::npos)
        break;
      out << indent;
      start = end + 1;
    }
    if (verb.ListsDialogActions)
      for (const char *line = tool::kDialogScriptHelp; *line;) {
        const char *end = std::strchr(line, '\n');
        out << "    " << std::string(line, end) << "\n";
        line = end + 1;
      }
  }
}

constexpr const char *kUsage = "usage: krx-ide --plugin FILE [--script FILE]\n";

constexpr const char *kHelp =
    "\nAn IDE over plain data that loads the plug-in FILE through its wizard entry, runs the\n"
    "script (if any), unloads the plug-in and prints every effect as one JSON line. The\n"
    "desktop, registry and special folders follow KRX_DESKTOP_DIR, KRX_REGISTRY_DIR and\n"
    "KRX_SHELL_ROOT; `request` starts KRX_STANDIN (default: the kestrune-standin built\n"
    "beside this program).\n\n"
    "Script lines (words split at blanks, \"double quotes\" group, \"\" inside them is one quote;\n"
    "# starts a comment):\n";

// Printed after the verbs.
constexpr const char *kHelpAfterVerbs =
    "Programs the plug-in starts and message boxes it shows are logged (\"shell.execute\",\n"
    "\"message\"), not started or shown.\n"
    "Exit code: 0 when the script ran, 1 for a failed expect or a plug-in that did not unload\n"
    "cleanly, 2 for a usage or load error or a script line that failed.\n";

int Main(int argc, char **argv) {
  std::string plugin, script;
  // --help or -h is honoured only as the sole argument. A repeated --plugin or --script keeps the
  // last value. Any other argument prints the usage and gives exit code 2.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--help" || a == "-h") && argc == 2) {
      std::cout << kUsage << kHelp;
      TScriptRunner::PrintVerbs(std::cout);
      std::cout << kHelpAfterVerbs;
      return 0;
    }
    if (a == "--plugin" && i + 1 < argc)
      plugin = argv[++i];
    else if (a == "--script" && i + 1 < argc)
      script = argv[++i];
    else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (plugin.empty()) {
    std::cerr << "usage: krx-ide --plugin FILE [--script FILE]\n";
    return 2;
  }
  // The script is read whole before the plug-in loads, as the tools read their files: a
  // folder, a FIFO or a device is refused instead of read as empty, waited on or read forever.
  std::string scriptBytes;
  if (!script.empty() && !tool::ReadArgumentFile("krx-ide", script, scriptBytes))
    return 2;
  // With no script, the stream is empty and is never read.
  std::istringstream scriptIn(std::move(scriptBytes));
  int rc = 0;
  {
    // The block ends loader, restore and ide, in that order, before Main returns, including on the
    // early return, and so before main finalizes the units.
    TTestIDE ide;
    ide.Log.SetEcho(&std::cout);
    // Programs are not started and message boxes not shown: the IDE records them (a message
    // box answers its default button).
    TShellExecuteHook previousShell = SetShellExecuteHook([&](const TShellExecuteRequest &r) {
      ide.Log.Add("shell.execute", {{"operation", r.Operation},
                                    {"file", r.File},
                                    {"parameters", r.Parameters},
                                    {"directory", r.Directory}});
      return static_cast<HINSTANCE>(42);
    });
    TMessageService previousMessages = SetMessageService([&](const TMessageRequest &r) {
      ide.Log.Add("message", {{"text", r.Text}, {"caption", r.Caption}, {"flags", Int64{r.Flags}}});
      // The message box's default answer is returned as if the user had chosen it.
      return r.DefaultAnswer;
    });
    // The destructor puts the previous hooks back on every exit from the block.
    struct TRestore {
      TShellExecuteHook &Shell;
      TMessageService &Messages;
      ~TRestore() {
        SetShellExecuteHook(std::move(Shell));
        SetMessageService(std::move(Messages));
      }
    } restore{previousShell, previousMessages};
    TPluginLoader loader(ide);
    // Set only while the plug-in loads, then cleared.
    SplashScreenServices = &ide; // while the IDE starts
    const bool loaded = loader.Load(plugin);
    SplashScreenServices = nullptr;
    if (!loaded) {
      std::cerr << "krx-ide: cannot load " << plugin << ": " << StringToUtf8(loader.Error())
                << "\n";
      return 2;
    }
    Pump(400); // the expert's start-up timer reads its settings
    if (!script.empty()) {
      TScriptRunner runner(ide, loader, plugin, argv[0]);
      rc = runner.Run(scriptIn);
    }
    // Runs only when a plug-in is still loaded, since the script may already have unloaded it. A
    // nonzero code from the script is kept over 1.
    if (loader.Loaded() && (!loader.Unload() || ide.RegistrationCount() > 0)) {
      std::cerr << "krx-ide: the plug-in did not unload cleanly\n";
      rc = rc ? rc : 1;
    }
  }
  return rc;
}

} // namespace
} // namespace krx::testide

// A failure while initializing the units gives exit code 2 without finalizing them. An exception
// escaping Main leaves rc at 2, and the units are still finalized.
int main(int argc, char **argv) {
  try {
    krx::InitializeUnits(krx::PlatformUnits());
  } catch (const std::exception &e) {
    std::cerr << "krx-ide: " << e.what() << "\n";
    return 2;
  }
  int rc = 2;
  try {
    rc = krx::testide::Main(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << "krx-ide: " << e.what() << "\n";
  }
  krx::FinalizeUnits(krx::PlatformUnits());
  return rc;
}
