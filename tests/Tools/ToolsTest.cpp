// The programs under tools/ and the benchmarks with a command line of their own, run as
// processes: what they do with inputs and arguments they cannot take (a folder, a FIFO, a device,
// a missing file, a name that is not UTF-8, a bad option value), their usage on --help, and,
// for krx-tokenize, a file that includes itself and where an error is placed.
#include "support/KrxTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace krx {
namespace {

namespace fs = std::filesystem;

struct TRun {
  int ExitCode;
  std::string Out;
  std::string Err;
};

// Runs a program built under the build folder (PROGRAM is its path there) with the desktop, the
// registry and the special folders inside `dir`.
TRun RunProgram(const std::string &program, const test::TempDir &dir, const std::string &args) {
  const fs::path path = fs::path(KRX_BINARY_DIR) / program;
  EXPECT_TRUE(fs::is_regular_file(path)) << path << " is not built";
  // Bounded, so that a program that hangs on its input fails the test instead of stopping it.
  const std::string command = "KRX_DESKTOP_DIR=" + (dir / "desktop").string() +
                              " KRX_REGISTRY_DIR=" + (dir / "registry").string() +
                              " KRX_SHELL_ROOT=" + (dir / "shell").string() + " timeout 60 " +
                              path.string() + " " + args + " </dev/null >" +
                              (dir / "out").string() + " 2>" + (dir / "err").string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          test::ReadFileBytes(dir / "out"), test::ReadFileBytes(dir / "err")};
}

TRun RunTool(const char *name, const test::TempDir &dir, const std::string &args) {
  return RunProgram(std::string("tools/") + name, dir, args);
}

TRun Tokenize(const test::TempDir &dir, const std::string &args) {
  return RunTool("krx-tokenize", dir, args);
}

// The tools that read a source file tell a file they cannot read in one wording and exit
// with one code.
TEST(SourceTools, AFileThatCannotBeReadIsToldAlikeByEveryTool) {
  test::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {dir.Path().string(), "is a folder"},
      {"/dev/zero", "is not a regular file"},
      {(dir / "missing.pas").string(), "No such file"}};
  for (const char *tool : {"krx-tokenize", "krx-explore", "krx-jump"})
    for (const auto &[input, message] : cases) {
      const TRun r = RunTool(tool, dir, input + (tool[4] == 'j' ? " class TA '' ''" : ""));
      EXPECT_EQ(r.ExitCode, 1) << tool << " " << input;
      EXPECT_NE(r.Err.find(std::string(tool) + ": cannot read " + input + ": " + message),
                std::string::npos)
          << r.Err;
    }
}

// An argument that is not UTF-8 is refused, naming it: a substitute character would make the
// tool read another file, here the one whose name holds U+FFFD.
TEST(SourceTools, AnArgumentThatIsNotUtf8IsRefusedNamingIt) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "bad\xEF\xBF\xBD.pas", "unit A; interface type TA = class end; end.");
  const std::string bad = (dir / "bad").string() + "\xFF.pas";
  for (const char *tool : {"krx-tokenize", "krx-explore", "krx-jump"}) {
    const TRun r = RunTool(tool, dir, "'" + bad + "'" + (tool[4] == 'j' ? " class TA '' ''" : ""));
    EXPECT_EQ(r.ExitCode, 2) << tool;
    EXPECT_EQ(r.Out, "") << tool;
    EXPECT_NE(r.Err.find(std::string(tool) + ": cannot take the argument \"" +
                         (dir / "bad").string() + "\\xFF.pas\": it is not valid UTF-8"),
              std::string::npos)
        << r.Err;
  }
}

// A FIFO would block the reader and /dev/zero never end; neither is opened.
TEST(ExploreTool, InputsThatCannotBeReadEndWithAMessage) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.pas").c_str(), 0600), 0);
  const std::string folder = dir.Path().string();
  const struct {
    std::string Args, Message;
  } cases[] = {{folder, folder + ": is a folder"},
               {"/dev/zero", "/dev/zero: is not a regular file"},
               {(dir / "fifo.pas").string(), folder + "/fifo.pas: is not a regular file"},
               {"--stats --files-from " + folder, folder + ": is a folder"}};
  for (const auto &c : cases) {
    const TRun r = RunTool("krx-explore", dir, c.Args);
    EXPECT_EQ(r.ExitCode, 1) << c.Args;
    EXPECT_NE(r.Err.find("krx-explore: cannot read " + c.Message), std::string::npos) << r.Err;
  }
}

TEST(TokenizeTool, ASelfIncludeIsNeverExpanded) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "Self.pas", "x {$I self.pas} {$I SELF.PAS}\n");
  const TRun r = Tokenize(dir, "--preprocess " + (dir / "Self.pas").string());
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "1:1 tkIdent x\n1:3 tkDirective {$I self.pas}\n1:17 tkDirective {$I SELF.PAS}\n");
}

TEST(TokenizeTool, ErrorsNameWhereTheDirectiveStarts) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "else.pas", "a\n\n\n  {$ELSE\n}\n");
  const TRun r = Tokenize(dir, "--preprocess " + (dir / "else.pas").string());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("else.pas:4:3: ECompilationConditionError: Unmatched ELSE at line 4; "
                       "column 3"),
            std::string::npos)
      << r.Err;
}

// A script is read as the source tools read a unit: what is no regular file, or has a name that
// is not UTF-8, is refused with the name and the reason, at once (a FIFO would block the reader,
// /dev/zero never end). The script that can be read runs.
TEST(ScriptTools, AScriptThatCannotBeReadIsRefusedWithTheReason) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::WriteFileBytes(dir / "script", "# nothing to do\n");
  const std::string folder = dir.Path().string(), plugin = KRX_BINARY_DIR "/KR_BDS22_Expt.so";
  const struct {
    std::string Name;
    int ExitCode;
    std::string Message;
  } cases[] = {{folder + "/script", 0, ""},
               {folder, 2, "cannot read " + folder + ": is a folder"},
               {folder + "/fifo", 2, "cannot read " + folder + "/fifo: is not a regular file"},
               {"/dev/zero", 2, "cannot read /dev/zero: is not a regular file"},
               {folder + "/missing", 2, "cannot read " + folder + "/missing: No such file"},
               {folder + "/bad\xFF", 2, "cannot take the argument \"" + folder + "/bad\\xFF\""}};
  const std::pair<const char *, std::string> programs[] = {
      {"tools/krx-dialog", "condmsg --script"},
      {"tools/testide/krx-ide", "--plugin " + plugin + " --script"}};
  for (const auto &[program, args] : programs)
    for (const auto &c : cases) {
      const TRun r = RunProgram(program, dir, args + " '" + c.Name + "'");
      EXPECT_EQ(r.ExitCode, c.ExitCode) << program << " " << c.Name << "\n" << r.Err;
      if (!c.Message.empty()) {
        EXPECT_NE(r.Err.find(": " + c.Message), std::string::npos) << r.Err;
      }
    }
}

// krx-ide's `dialog script FILE` reads FILE as the scripts are read.
TEST(ScriptTools, ADialogScriptOfTheTestIdeIsReadAsAScript) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "dialog", "key Escape\n");
  const std::string plugin = KRX_BINARY_DIR "/KR_BDS22_Expt.so";
  for (const auto &[file, exitCode] : {std::pair{dir / "dialog", 0}, std::pair{dir.Path(), 2}}) {
    test::WriteFileBytes(dir / "main.ide", "dialog script " + file.string() + "\n");
    const TRun r = RunProgram("tools/testide/krx-ide", dir,
                              "--plugin " + plugin + " --script " + (dir / "main.ide").string());
    EXPECT_EQ(r.ExitCode, exitCode) << file << "\n" << r.Err;
    if (exitCode != 0) {
      EXPECT_NE(r.Err.find("cannot read " + file.string() + ": is a folder"), std::string::npos)
          << r.Err;
    }
  }
}

// An option value or a file a program cannot take is refused with what is wrong; the value it
// can take is taken. A --stats run that read none of its files failed.
TEST(ProgramOptions, AValueThatCannotBeTakenIsRefusedSayingWhy) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::WriteFileBytes(dir / "A.pas", "unit A; interface implementation end.");
  const std::string folder = dir.Path().string();
  const struct {
    const char *Tool;
    std::string Args;
    int ExitCode;
    std::string Message;
  } cases[] = {
      {"krx-formdump", "--dpi 96", 0, ""},
      {"krx-formdump", "--dpi BAD", 2, "--dpi takes a whole number from 48 to 960, not BAD"},
      {"krx-link", "listen --serve-seconds 0 --version-index 1 --source-root " + folder, 0, ""},
      {"krx-link", "listen --serve-seconds 0 --version-index BAD", 2,
       "--version-index takes a whole number"},
      {"krx-link", "listen --serve-seconds 0 --source-root " + folder + "/missing", 2,
       "--source-root " + folder + "/missing: No such file"},
      {"krx-link", "listen --serve-seconds 0 --source-root " + folder + "/A.pas", 2,
       "--source-root " + folder + "/A.pas: is not a folder"},
      {"kestrune-standin", "--serve-seconds 0 --log " + folder + "/log", 0, ""},
      {"kestrune-standin", "--serve-seconds 0 --log " + folder, 2,
       "cannot write " + folder + ": Is a directory"},
      {"kestrune-standin", "--serve-seconds 0 --log " + folder + "/fifo", 2,
       "cannot write " + folder + "/fifo: It is not a regular file"},
      {"krx-explore", "--stats " + folder + "/A.pas " + folder, 0, ""},
      {"krx-explore", "--stats " + folder + "/missing " + folder, 1,
       "cannot read " + folder + ": is a folder"}};
  for (const auto &c : cases) {
    const TRun r = RunTool(c.Tool, dir, c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Tool << " " << c.Args << "\n" << r.Err;
    if (!c.Message.empty()) {
      EXPECT_NE(r.Err.find(std::string(c.Tool) + ": " + c.Message), std::string::npos) << r.Err;
    }
  }
}

// --help is the usage, on standard output, and no error; an unknown flag is one.
TEST(ProgramOptions, HelpPrintsTheUsageAndAnUnknownFlagIsRefused) {
  test::TempDir dir;
  std::vector<std::string> programs = {
      "tools/krx-tokenize",     "tools/krx-explore",      "tools/krx-jump",
      "tools/krx-formdump",     "tools/krx-dialog",       "tools/krx-link",
      "tools/kestrune-standin", "tools/krx-wintest-peer", "tools/testide/krx-ide"};
#ifdef KRX_BENCHMARKS_BUILT
  for (const char *bench : {"flood", "jump_burst", "open_bound", "reload_growth", "update_burst"})
    programs.push_back(std::string("bench/bench_plugin_") + bench);
  programs.push_back("bench/bench_win_send");
  EXPECT_EQ(RunProgram("bench/bench_code_model", dir, "--no-such-flag").ExitCode, 1);
#endif
  for (const std::string &program : programs) {
    const TRun r = RunProgram(program, dir, "--help");
    EXPECT_EQ(r.ExitCode, 0) << program << "\n" << r.Err;
    EXPECT_EQ(r.Out.rfind("usage: ", 0), 0u) << program << "\n" << r.Out;
  }
}

} // namespace
} // namespace krx
