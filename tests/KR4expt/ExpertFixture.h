// The process harness of the expert's tests: krx-ide, the test IDE host, runs the real plug-in
// as a child process on a desktop, registry and special-folder root of the test's own. Two
// fixtures share it: ExpertRequests runs a krx-ide script to its end, each of whose requests
// the Kestrune stand-in, a process of its own, sends; ExpertBounds starts krx-ide and plays
// Kestrune from this process, sending as Kestrune's sender does (each send waits until the IDE
// took the call). Effects are read from the event lines the host prints, one JSON object a
// line, from the files the expert writes and from the registry.
#pragma once

#include "ProcessSupport.h"

#include "KR4expt/CustomIDEPS.h"
#include "Platform/Registry/Registry.h"
#include "support/KrxTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace krx::test {

// A word of a krx-ide script: in double quotes, inner quotes doubled.
std::string Quoted(const std::string &s);
// The event lines of one event name.
std::vector<std::string> Named(const std::vector<std::string> &events, const std::string &name);
// The lines, each ended by a line break: for a failure's message.
std::string Joined(const std::vector<std::string> &lines);
// The text of a JSON string field of an event line.
String Field(const std::string &line, const std::string &name);

// Kestrune's side of the link, as its sender calls the IDE.
class TKestrune : public TCustomIDEProxy {
public:
  TKestrune() { SetRemoteName(u"_KR_BDS19_ENDPOINT"); }
  String DisplayName() const override { return u"IDE"; }
  void ShowHelp(const String &keyword) override { SendShowHelp(keyword); }
};

// What the host's environment gives AddressSanitizer when a test measures its resident size:
// the quarantine of freed memory would otherwise count as text the host still holds.
std::string ResidentSizeAsanOptions();

// A folder of the test's own (the stored-settings tests use it alone), holding the desktop,
// registry and special-folder roots of every process the test starts.
class TExpertProcess : public ::testing::Test {
protected:
  TExpertProcess();

  static inline const std::string kIDE = ToolPath("testide/krx-ide").string();
  // The command line of krx-ide running the plug-in on that script.
  static std::vector<std::string> IDECommand(const std::filesystem::path &script);

  TempDir Dir;

private:
  EnvGuard FDesktop, FRegistry, FShell;
};

// Each test runs krx-ide on a script to its end. The folder holds a unit whose name and folder
// name hold blanks, quotes, a comma and non-ASCII letters.
class ExpertRequests : public TExpertProcess {
protected:
  ExpertRequests();

  static inline const std::string kUnit = "unit Demo;\n"
                                          "\n"
                                          "interface\n"
                                          "\n"
                                          "type\n"
                                          "  TShape = class\n"
                                          "  private\n"
                                          "    FName: string;\n"
                                          "  public\n"
                                          "    constructor Create(const AName: string);\n"
                                          "    procedure Draw(Canvas: TObject); overload;\n"
                                          "    procedure Draw(X, Y: Integer); overload;\n"
                                          "    property Name: string read FName;\n"
                                          "  end;\n"
                                          "\n"
                                          "implementation\n"
                                          "\n"
                                          "constructor TShape.Create(const AName: string);\n"
                                          "begin\n"
                                          "  FName := AName;\n"
                                          "end;\n"
                                          "\n"
                                          "procedure TShape.Draw(Canvas: TObject);\n"
                                          "begin\n"
                                          "end;\n"
                                          "\n"
                                          "procedure TShape.Draw(X, Y: Integer);\n"
                                          "begin\n"
                                          "  Draw(nil);\n"
                                          "end;\n"
                                          "\n"
                                          "end.\n";

  // Runs krx-ide with the plug-in on the script (through the command `prefix`, when given);
  // the event lines it printed.
  std::vector<std::string> RunIDE(const std::string &script, std::vector<std::string> prefix = {});
  // Writes the expert's settings key of the registry.
  static void WriteSettings(const std::function<void(TRegistry &)> &f);

  std::string Unit;
};

// Each test starts krx-ide and sends Kestrune's requests from this process, reading the host's
// event log while it runs.
class ExpertBounds : public TExpertProcess {
protected:
  ExpertBounds();
  ~ExpertBounds() override;

  static inline const std::string kUnit = "unit Burst;\n"
                                          "interface\n"
                                          "type\n"
                                          "  TShape = class\n"
                                          "    procedure Draw(Canvas: TObject); overload;\n"
                                          "    procedure Draw(X, Y: Integer); overload;\n"
                                          "  end;\n"
                                          "implementation\n"
                                          "procedure TShape.Draw(Canvas: TObject);\n"
                                          "begin\n"
                                          "end;\n"
                                          "procedure TShape.Draw(X, Y: Integer);\n"
                                          "begin\n"
                                          "end;\n"
                                          "end.\n";

  // Starts krx-ide on the script (followed by a long pump) and waits for its endpoint.
  std::unique_ptr<TChildProcess> StartIDE(const std::string &script);
  // The host's event lines of that name so far.
  std::vector<std::string> Events(const std::string &name) const;
  // How many events of that name the host logged so far. Reads only what is new since the
  // last call: a run of a thousand requests would otherwise read the log a thousand times.
  std::size_t Count(const std::string &name);
  // Waits (two minutes at most) until the host has handled `n` requests: each did `done` or
  // was refused with a message.
  bool WaitHandled(const std::string &done, std::size_t n);
  // Sends the request for each file once the one before was handled, as a user clicking
  // through a model does.
  void SendOneByOne(TKestrune &kestrune, const std::vector<String> &files, Integer id,
                    const std::string &done);
  // Files of that name pattern, the unit followed by zeros up to `size` (sparse).
  std::vector<String> Units(const std::string &stem, int count, std::uintmax_t size);
  // Waits (a minute at most) until the host logged an event of that name holding `text`.
  bool WaitForEvent(const std::string &name, const std::string &text) const;

private:
  std::streamoff FRead = 0;
  std::map<std::string, std::size_t> FCounts;
};

} // namespace krx::test
