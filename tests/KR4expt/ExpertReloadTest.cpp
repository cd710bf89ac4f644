// The reload (request 1026) as the expert does it in the real IDE host: which file it takes,
// when it skips one that nothing wrote, what it keeps of Kestrune's bytes and times, how it
// meets writes that land during it, files it cannot read, saves that fail, and the bound on
// Kestrune's files that a grown file meets. Script runs (ExpertRequests), writes raced from
// threads of this process (ReloadRace), and reloads sent from this process (ExpertBounds).
#include "ExpertFixture.h"

#include "KR4expt/KR4ExptDM.h"
#include "Platform/Rtl/Files.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace krx::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST_F(ExpertRequests, AReloadTakesTheFileIntoTheBufferAndLeavesItsBytesAndTime) {
  // Kestrune wrote the file in the ANSI code page, in UTF-8 with a byte-order mark or in UTF-16.
  // A unit alone is reloaded by the IDE; a unit
  // with a form takes the text through a writer (decoded to the editor's UTF-8), so that its
  // form is not reloaded. Either way the file keeps Kestrune's bytes and its last-write time.
  const std::string ansi = "unit A; // Gr\xF6\xDF"
                           "e\n";
  const std::string bom = "\xEF\xBB\xBF" + std::string("unit A; // Gr\xC3\xB6\xC3\x9F"
                                                       "e\n"),
                    utf16 = std::string("\xFF\xFEu\0n\0i\0t\0 \0\xF6\0\n\0", 16);
  struct TCase {
    std::string Bytes, Open, Change;
  };
  for (const TCase &c :
       {TCase{ansi, "", "\"how\":\"reload\""},
        TCase{ansi, " form", "\"how\":\"writer\",\"bytes\":" + std::to_string(ansi.size() + 2)},
        TCase{bom, "", "\"how\":\"reload\""},
        TCase{bom, " form", "\"how\":\"writer\",\"bytes\":" + std::to_string(bom.size() - 3)},
        TCase{utf16, "", "\"how\":\"reload\""},
        TCase{utf16, " form", "\"how\":\"writer\",\"bytes\":8"}}) {
    test::WriteFileBytes(Unit, c.Bytes);
    const TFileTime old{1000000000, 5};
    ASSERT_TRUE(FileSetLastWriteTime(Utf8ToString(Unit), old));
    const auto events =
        RunIDE("open " + Quoted(Unit) + c.Open + "\nrequest 1026 " + Quoted(Unit) + "\n");
    const auto changes = Named(events, "buffer.change");
    ASSERT_EQ(changes.size(), 1u) << Joined(events);
    EXPECT_THAT(changes[0], HasSubstr(c.Change));
    const auto saves = Named(events, "module.save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_THAT(saves[0], HasSubstr("\"written\":true"));
    EXPECT_EQ(test::ReadFileBytes(Unit), c.Bytes);
    TFileTime now;
    ASSERT_TRUE(FileGetLastWriteTime(Utf8ToString(Unit), now));
    EXPECT_EQ(now, old);
  }
}

// A 1026 for a file Kestrune did not write since its last completed reload does nothing; every
// other is reloaded: a same-size write in place that keeps the whole stamp (a file system whose
// times have a grain of decades), a rename, and Kestrune's bytes written again after the user
// edited and saved the unit.
TEST_F(ExpertRequests, AReloadIsSkippedOnlyWhileFileAndEditorAreAsTheLastOneLeftThem) {
  const std::string first = "unit A; // first\nend.\n", next = "unit A; // again\nend.\n",
                    renamed = "unit A; // renamed over it\nend.\n";
  ASSERT_EQ(first.size(), next.size());
  const std::string kfirst = (Dir / "first").string(), knext = (Dir / "next").string(),
                    krenamed = (Dir / "renamed").string();
  const struct {
    const char *Label;
    std::string Between, Text;
    std::size_t Changes;
  } rows[] = {
      {"nothing written", "", first, 1},
      {"same size and stamp", "rewrite " + Quoted(knext) + " " + Quoted(Unit) + "\n", next, 2},
      {"renamed over it", "move " + Quoted(krenamed) + " " + Quoted(Unit) + "\n", renamed, 2},
      {"the user's save, then the same bytes",
       "type \"// mine \"\nsave " + Quoted(Unit) + "\ncopy " + Quoted(kfirst) + " " + Quoted(Unit) +
           "\n",
       first, 3}};
  for (const auto &row : rows) {
    test::WriteFileBytes(Unit, first);
    test::WriteFileBytes(kfirst, first);
    test::WriteFileBytes(knext, next);
    test::WriteFileBytes(krenamed, renamed);
    const std::string request = "request 1026 " + Quoted(Unit) + "\n";
    const auto events =
        RunIDE("timegrain 1073741824\nopen " + Quoted(Unit) + "\n" + request + row.Between +
               request + "dump " + Quoted(Unit) + " " + Quoted((Dir / "text").string()) + "\n");
    EXPECT_EQ(Named(events, "buffer.change").size(), row.Changes) << row.Label << Joined(events);
    EXPECT_EQ(test::ReadFileBytes(Dir / "text"), row.Text) << row.Label;
  }
}

// A reload that sets the file's time back takes for its own only the bytes it left: another
// program's same-size write in place just before the time is set, which keeps the whole stamp
// on a coarse clock, is reloaded by the next 1026.
TEST_F(ExpertRequests, AWriteInPlaceAsTheReloadSetsTheTimeBackIsReloadedNext) {
  const std::string first = "unit A; // first\nend.\n", next = "unit A; // again\nend.\n";
  ASSERT_EQ(first.size(), next.size());
  const std::string knext = (Dir / "next").string();
  const struct {
    const char *Label;
    std::string During, Text;
    std::size_t Changes;
  } rows[] = {{"nothing written", "", first, 1},
              {"written in place",
               "on retiming rewrite " + Quoted(knext) + " " + Quoted(Unit) + "\n", next, 2}};
  for (const auto &row : rows) {
    test::WriteFileBytes(Unit, first);
    test::WriteFileBytes(knext, next);
    const std::string request = "request 1026 " + Quoted(Unit) + "\n";
    const auto events =
        RunIDE("timegrain 1073741824\nopen " + Quoted(Unit) + "\n" + row.During + request +
               request + "dump " + Quoted(Unit) + " " + Quoted((Dir / "text").string()) + "\n");
    EXPECT_EQ(Named(events, "buffer.change").size(), row.Changes) << row.Label << Joined(events);
    EXPECT_EQ(test::ReadFileBytes(Dir / "text"), row.Text) << row.Label;
  }
}

// Once a 1026 has found its buffer, it reads the file of the buffer's own name, once, and
// hands the IDE that name, however the request spelled it: through "." or a linked folder, or
// a hard link, the first time. A file another program puts under the request's name after the
// match is never taken; one put under the buffer's own name stops the reload without a word,
// and the buffer keeps its text (the next 1026 reloads it).
TEST_F(ExpertRequests, AReloadActsOnTheFileItMatched) {
  namespace fs = std::filesystem;
  fs::create_directories(Dir / "p");
  fs::create_directory_symlink(Dir / "p", Dir / "link");
  const std::string own = (Dir / "p" / "U.pas").string(), hard = (Dir / "H.pas").string(),
                    other = (Dir / "W.pas").string(), kestrunes = (Dir / "K.pas").string();
  const std::string original = "unit U; // opened\nend.\n",
                    written = "unit U; // Kestrune's\nend.\n";
  const struct {
    const char *Label;
    std::string Request, During, Text;
    bool Reloaded;
  } rows[] = {{"dot", (Dir / "p" / "." / "U.pas").string(), "", written, true},
              {"linked folder", (Dir / "link" / "U.pas").string(), "", written, true},
              {"hard link", hard, "", written, true},
              {"swapped under the request's name", hard,
               "on reading move " + Quoted(other) + " " + Quoted(hard) + "\n", written, true},
              {"swapped under the buffer's name", own,
               "on reading move " + Quoted(other) + " " + Quoted(own) + "\n", original, false}};
  for (const auto &row : rows) {
    fs::remove(hard);
    test::WriteFileBytes(own, original);
    fs::create_hard_link(own, hard);
    test::WriteFileBytes(kestrunes, written);
    test::WriteFileBytes(other, "unit W; // another program's\nend.\n");
    const auto events =
        RunIDE("open " + Quoted(own) + "\nrewrite " + Quoted(kestrunes) + " " + Quoted(own) + "\n" +
               row.During + "request 1026 " + Quoted(row.Request) + "\ndump " + Quoted(own) + " " +
               Quoted((Dir / "text").string()) + "\n");
    std::vector<String> reloaded;
    for (const std::string &e : Named(events, "action.reloadfile"))
      reloaded.push_back(Field(e, "file"));
    EXPECT_EQ(reloaded,
              row.Reloaded ? std::vector<String>{Utf8ToString(own)} : std::vector<String>{})
        << row.Label << Joined(events);
    EXPECT_EQ(test::ReadFileBytes(Dir / "text"), row.Text) << row.Label;
    EXPECT_THAT(Named(events, "message"), IsEmpty()) << row.Label;
  }
}

// How Kestrune writes a unit: as a careful writer does, beside the file and renamed over it;
// or in place with the same size, keeping the file's last-write time (a writer that keeps file
// times; two quick writes on a file system with coarse times look the same). Written in place,
// a file that the IDE replaced between the open and the write is written again, as its own
// write went into the file taken out.
struct TKestruneWrite {
  const char *Name;
  bool InPlace;
};
const TKestruneWrite kRenamed{"Renamed", false}, kInPlace{"InPlaceKeepingItsTime", true};
// Writes the bytes to the unit as Kestrune does; the last-write time the unit then has.
TFileTime WriteAsKestrune(const TKestruneWrite &how, const std::string &unit,
                          const std::string &bytes) {
  TFileTime time;
  while (how.InPlace) {
    const int fd = ::open(unit.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st {
    }, now{};
    ::fstat(fd, &st);
    const timespec keep[2] = {{0, UTIME_OMIT}, st.st_mtim};
    const bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()) &&
                         ::futimens(fd, keep) == 0 && ::stat(unit.c_str(), &now) == 0 &&
                         now.st_ino == st.st_ino;
    ::close(fd);
    if (written)
      return {static_cast<Int64>(st.st_mtim.tv_sec), static_cast<Integer>(st.st_mtim.tv_nsec)};
  }
  test::WriteFileBytes(unit + ".next", bytes);
  FileGetLastWriteTime(Utf8ToString(unit + ".next"), time);
  std::filesystem::rename(unit + ".next", unit);
  return time;
}

struct TRaceCase {
  bool Form;
  TKestruneWrite Write;
};
void PrintTo(const TRaceCase &c, std::ostream *out) {
  *out << (c.Form ? "with a form, " : "alone, ") << c.Write.Name;
}
class ReloadRace : public ExpertRequests, public ::testing::WithParamInterface<TRaceCase> {};

// Kestrune writes a unit in bursts and sends 1026 after each write. A second write landing at
// any moment of the first reload (1 MB with a byte-order mark, so that the reload puts
// Kestrune's bytes back after its save) keeps its bytes and its time; after both reloads the
// buffer holds the second text without changes of its own, so the user's save keeps it too.
TEST_P(ReloadRace, ASecondWriteDuringAReloadIsNeverUndone) {
  const TRaceCase c = GetParam();
  const std::string unit = (Dir / "Burst.pas").string(),
                    standin = test::ToolPath("kestrune-standin").string();
  // Every version of one size when written in place.
  const auto version = [&](int k) {
    return "\xEF\xBB\xBF" + kUnit + "{" +
           std::string((1 << 20) + (c.Write.InPlace ? 0 : 13 * k), char('a' + k % 26)) + "}\n";
  };
  const auto send = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {standin, "--send"});
    EXPECT_EQ(test::RunTool(args, Dir.Path(), 20s), 1) << args[2];
  };
  constexpr int kTrials = 24;
  // After each trial the test lets the IDE go on: the user saves, and the buffer's text is
  // written out for the test to compare.
  test::WriteFileBytes(unit, version(0));
  std::string script = "open " + Quoted(unit) + (c.Form ? " form\n" : "\n");
  for (int trial = 1; trial <= kTrials; ++trial) {
    const std::string n = std::to_string(trial);
    script += "pump 60000 " + Quoted((Dir / ("go" + n)).string()) + "\nsave " + Quoted(unit) +
              "\ndump " + Quoted(unit) + " " + Quoted((Dir / ("text" + n)).string()) + "\n";
  }
  test::WriteFileBytes(Dir / "burst.ide", script);
  test::TChildProcess ide(
      {kIDE, "--plugin", KRX_PLUGIN_FILE, "--script", (Dir / "burst.ide").string()},
      Dir / "ide.out", Dir / "ide.err");
  const auto events = [&](const std::string &name) {
    return Named(test::Lines(ide.Output()), name);
  };
  const auto waitFor = [&](const std::function<bool()> &done) {
    for (int i = 0; i < 2000 && !done(); ++i)
      std::this_thread::sleep_for(10ms);
  };
  // Each trial's requests end with a 1032, whose cursor event shows that the reloads ran.
  std::size_t shown = 0;
  const auto showAndWait = [&] {
    send({"1032", unit, "1", "1"});
    ++shown;
    waitFor([&] { return events("view.cursor").size() >= shown; });
  };
  waitFor([&] { return !events("file.open").empty(); });
  // How long a reload takes to be sent and done: the second write lands anywhere in it.
  const auto start = std::chrono::steady_clock::now();
  send({"1026", unit});
  showAndWait();
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::mt19937 random(20240611);
  int lost = 0;
  for (int trial = 1; trial <= kTrials; ++trial) {
    WriteAsKestrune(c.Write, unit, version(2 * trial));
    const std::string second = version(2 * trial + 1);
    TFileTime written;
    std::thread kestrune([&, delay = random() % span.count()] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      written = WriteAsKestrune(c.Write, unit, second);
    });
    send({"1026", unit});
    kestrune.join();
    send({"1026", unit});
    showAndWait();
    test::WriteFileBytes(Dir / ("go" + std::to_string(trial)), "");
    const std::filesystem::path dumped = Dir / ("text" + std::to_string(trial));
    waitFor([&] { return std::filesystem::exists(dumped); });
    TFileTime now;
    FileGetLastWriteTime(Utf8ToString(unit), now);
    // The file as Kestrune wrote it last, and the editor holding it, also after the save. The
    // time is Kestrune's too, except where a write in place lands between the last look at the
    // file and the re-timing of the first reload, which nothing the IDE can see marks.
    lost += test::ReadFileBytes(unit) != second || !std::filesystem::exists(dumped) ||
            test::ReadFileBytes(dumped) != second.substr(3) ||
            (!c.Write.InPlace && !(now == written));
  }
  EXPECT_EQ(lost, 0) << "of " << kTrials << " trials";
  EXPECT_THAT(events("message"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(UnitAloneOrWithAForm, ReloadRace,
                         ::testing::Values(TRaceCase{false, kRenamed}, TRaceCase{true, kRenamed},
                                           TRaceCase{false, kInPlace}, TRaceCase{true, kInPlace}),
                         [](const ::testing::TestParamInfo<TRaceCase> &info) {
                           return std::string(info.param.Form ? "WithAForm" : "Alone") +
                                  info.param.Write.Name;
                         });

// A reload that did not take the new text saves nothing: the editor's old text would go over
// the file Kestrune wrote. A FIFO in the unit's place, or a file past the read bound.
TEST_F(ExpertRequests, AReloadThatCannotTakeTheNewFileLeavesItAndSaysWhy) {
  namespace fs = std::filesystem;
  // What comes in the unit's place: a FIFO, or a file past the read bound (sparse).
  const auto fifo = [&] { test::MakeFifo(Dir / "new.pas"); };
  const auto big = [&] {
    test::WriteFileBytes(Dir / "new.pas", kUnit);
    fs::resize_file(Dir / "new.pas", MaxReadFileSize + 1);
  };
  const struct TCase {
    std::string Open, Why;
    std::function<void()> Prepare;
  } cases[] = {{"", "it is not a regular file", fifo},
               {"", "it is larger than 64 MB", big},
               {" form", "it is larger than 64 MB", big}};
  for (const TCase &c : cases) {
    test::WriteFileBytes(Unit, kUnit);
    c.Prepare();
    const auto events =
        RunIDE("open " + Quoted(Unit) + c.Open + "\nmove " + Quoted((Dir / "new.pas").string()) +
               " " + Quoted(Unit) + "\nrequest 1026 " + Quoted(Unit) + "\n");
    EXPECT_THAT(Named(events, "module.save"), IsEmpty()) << Joined(events);
    EXPECT_THAT(Named(events, "buffer.change"), IsEmpty());
    const auto messages = Named(events, "message");
    ASSERT_EQ(messages.size(), 1u) << Joined(events);
    EXPECT_EQ(Field(messages[0], "text"),
              u"The file \"" + Utf8ToString(Unit) + u"\" was not reloaded: " + Utf8ToString(c.Why) +
                  u". The editor keeps its text, and the file is left as it is.");
    EXPECT_TRUE(c.Why == "it is not a regular file"
                    ? fs::is_fifo(Unit)
                    : fs::file_size(Unit) == std::uintmax_t(MaxReadFileSize + 1))
        << c.Why;
    fs::remove(Unit);
  }
}

// Kestrune's file could not be read at first (a FIFO in its place) but was whole when the IDE
// reloaded it: what the IDE then saved stands, and nothing is put back over it.
TEST_F(ExpertRequests, AFileUnreadableAtFirstButReloadedKeepsWhatTheIDESaved) {
  const std::string newer = "unit A; // newer\n", next = (Dir / "new.pas").string();
  test::WriteFileBytes(next, newer);
  test::MakeFifo(Dir / "fifo");
  const auto events = RunIDE("open " + Quoted(Unit) + "\nmove " + Quoted((Dir / "fifo").string()) +
                             " " + Quoted(Unit) + "\non taking move " + Quoted(next) + " " +
                             Quoted(Unit) + "\nrequest 1026 " + Quoted(Unit) + "\n");
  ASSERT_EQ(Named(events, "module.save").size(), 1u) << Joined(events);
  EXPECT_EQ(test::ReadFileBytes(Unit), newer);
}

// The ordinary road of a reload that stops: a unit with a form that nobody may write (nor its
// folder). The editor takes Kestrune's text, the save fails, and the buffer is left holding
// that text without changes of its own; once the unit may be written, the user's edit and save
// write Kestrune's text with the user's line.
TEST_F(ExpertRequests, AReloadWhoseSaveFailsLeavesKestrunesTextForTheUsersNextSave) {
  namespace fs = std::filesystem;
  fs::create_directory(Dir / "ro");
  const std::string unit = (Dir / "ro" / "Form1.pas").string(),
                    kestrunes = (Dir / "kestrune.pas").string();
  const std::string text = "unit Form1; // as Kestrune wrote it\ninterface\nimplementation\nend.\n";
  test::WriteFileBytes(unit, kUnit);
  test::WriteFileBytes(kestrunes, text);
  bool ok = false;
  const std::vector<std::string> unprivileged = test::UnprivilegedCommand(Dir.Path(), ok);
  ASSERT_TRUE(ok);
  const std::string ro = (Dir / "ro").string();
  const auto events =
      RunIDE("open " + Quoted(unit) + " form\ncopy " + Quoted(kestrunes) + " " + Quoted(unit) +
                 "\nchmod 444 " + Quoted(unit) + "\nchmod 555 " + Quoted(ro) + "\nrequest 1026 " +
                 Quoted(unit) + "\ndump " + Quoted(unit) + " " + Quoted(kestrunes + ".editor") +
                 "\nchmod 755 " + Quoted(ro) + "\nchmod 644 " + Quoted(unit) +
                 "\ntype \"// mine \"\nsave\n",
             unprivileged);
  EXPECT_EQ(test::ReadFileBytes(kestrunes + ".editor"), text);
  const auto marks = Named(events, "buffer.modified");
  ASSERT_EQ(marks.size(), 1u) << Joined(events);
  EXPECT_THAT(marks[0], HasSubstr("\"modified\":false"));
  const auto saves = Named(events, "module.save");
  ASSERT_EQ(saves.size(), 2u) << Joined(events);
  EXPECT_THAT(saves[0], HasSubstr("\"failed\":true"));
  EXPECT_EQ(test::ReadFileBytes(unit), "// mine " + text);
}

// Kestrune's second write placed exactly in each window of a reload: after the expert's read,
// after the buffer took the text, as the save begins, after the save, and just before the
// bytes are put back; renamed over the unit, or written in place with the unit's size and
// last-write time (which only the change time tells). And a first read that failed (a FIFO
// stood under the name) followed by two writes. After the second 1026 and the user's save the
// file and the buffer hold the second write.
TEST_F(ExpertRequests, AWriteInAnyStepOfAReloadIsKeptAndReloadedNext) {
  const std::string bom = "\xEF\xBB\xBF";
  const auto body = [](char letter) { return kUnit + "{" + std::string(4000, letter) + "}\n"; };
  struct TRow {
    const char *Step, *Action;
    bool Form, Fifo;
  };
  std::vector<TRow> rows;
  for (bool form : {false, true}) {
    for (const char *step : {"taking", "reload", "save", "saved", "putback"})
      for (const char *action : {"move", "rewrite"})
        // As a save begins, only the IDE can tell that a unit it reloaded itself was written
        // since; the text of a unit with a form came from the expert, so the IDE saves it over
        // the file as it finds it then.
        if (!(form && std::string(step) == "save"))
          rows.push_back({step, action, form, false});
    for (const char *action : {"move", "rewrite"})
      rows.push_back({"reload", action, form, true});
  }
  std::string script;
  std::vector<std::string> units, seconds;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TRow &r = rows[i];
    const std::string unit = (Dir / ("U" + std::to_string(i) + ".pas")).string();
    // Before the save the unit holds Kestrune's bytes (with the mark); after it, the editor's.
    const bool saved = r.Step == std::string("saved") || r.Step == std::string("putback");
    units.push_back(unit);
    seconds.push_back((saved ? "" : bom) + body('b'));
    test::WriteFileBytes(unit, bom + body('a'));
    test::WriteFileBytes(unit + ".second", seconds.back());
    // Only the IDE can keep a write that lands as its save begins; in every other window the
    // expert's own checks keep it, also in an IDE that saves without a look at the file.
    script += std::string("savecheck ") + (r.Step == std::string("save") ? "on" : "off") +
              "\nopen " + Quoted(unit) + (r.Form ? " form\n" : "\n");
    if (r.Fifo) {
      test::WriteFileBytes(unit + ".first", bom + body('a'));
      test::MakeFifo(unit + ".fifo");
      script += "move " + Quoted(unit + ".fifo") + " " + Quoted(unit) + "\non taking move " +
                Quoted(unit + ".first") + " " + Quoted(unit) + "\n";
    }
    script += std::string("on ") + r.Step + " " + r.Action + " " + Quoted(unit + ".second") + " " +
              Quoted(unit) + "\nrequest 1026 " + Quoted(unit) + "\nrequest 1026 " + Quoted(unit) +
              "\nsave " + Quoted(unit) + "\ndump " + Quoted(unit) + " " + Quoted(unit + ".text") +
              "\n";
  }
  const auto events = RunIDE(script);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string second = seconds[i];
    EXPECT_TRUE(test::ReadFileBytes(units[i]) == second &&
                test::ReadFileBytes(units[i] + ".text") == second.substr(second.find('u')))
        << rows[i].Step << " " << rows[i].Action << (rows[i].Form ? " form" : "")
        << (rows[i].Fifo ? " after a FIFO" : "");
  }
  EXPECT_THAT(Named(events, "message"), IsEmpty());
}

// ---- The reload and the bound on Kestrune's files ------------------------------------------

// A file Kestrune's request opened counts against the bound with the text a reload gives it,
// read once: a file that grows past what the bound leaves between the bound's look and the
// read is refused, unread, with the bound's message; one that grows within it is reloaded.
TEST_F(ExpertRequests, AReloadOfACountedFileThatGrowsPastTheBoundIsRefused) {
  namespace fs = std::filesystem;
  std::string script;
  for (int i = 0; i < 4; ++i) {
    const fs::path held = Dir / ("Held" + std::to_string(i) + ".pas");
    test::WriteFileBytes(held, kUnit);
    fs::resize_file(held, std::uintmax_t{60} << 20);
    script += "request 1029 " + Quoted(held.string()) + "\n";
  }
  const std::string grown = (Dir / "G.pas").string(), next = (Dir / "next.pas").string();
  script += "request 1029 " + Quoted(grown) + "\non reading copy " + Quoted(next) + " " +
            Quoted(grown) + "\nrequest 1026 " + Quoted(grown) + "\n";
  const struct {
    const char *Label;
    std::uintmax_t Size;
    std::size_t Changes, Messages;
  } rows[] = {{"within the bound", std::uintmax_t{1} << 20, 1, 0},
              {"past the bound", std::uintmax_t{20} << 20, 0, 1}};
  for (const auto &row : rows) {
    test::WriteFileBytes(grown, kUnit);
    test::WriteFileBytes(next, kUnit);
    fs::resize_file(next, row.Size);
    const auto events = RunIDE(script);
    EXPECT_EQ(Named(events, "buffer.change").size(), row.Changes) << row.Label << Joined(events);
    const auto messages = Named(events, "message");
    ASSERT_EQ(messages.size(), row.Messages) << row.Label;
    for (const std::string &m : messages)
      EXPECT_THAT(StringToUtf8(Field(m, "text")),
                  HasSubstr("G.pas\" was not reloaded: the files Kestrune's requests open stay "
                            "open for it"));
  }
}

// The files opened for Kestrune count with the text the editor holds now. A reload (1026) of
// one that grew modestly goes ahead; one that would take them past the bound is refused with
// the bound's message: the editor keeps its older text, and the file is left as it is. Twenty
// empty units grown to 60 MB each: the first four are reloaded, the others refused, and the
// IDE's peak stays below twice the bound above its resting size.
TEST_F(ExpertBounds, AReloadOfAGrownFileStaysWithinTheBound) {
  test::EnvGuard quarantine("ASAN_OPTIONS", ResidentSizeAsanOptions());
  const std::vector<String> files = Units("Grow", 20, 0);
  auto ide = StartIDE("");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  SendOneByOne(kestrune, files, 1029, "action.openfile");
  const long resting = ide->PeakRssKb();
  std::filesystem::resize_file(StringToUtf8(files[0]), 200 << 10);
  SendOneByOne(kestrune, {files[0]}, 1026, "action.reloadfile");
  EXPECT_EQ(Count("action.reloadfile"), 1u);
  EXPECT_EQ(Count("message"), 0u);

  struct stat grown[20];
  for (int i = 0; i < 20; ++i) {
    std::filesystem::resize_file(StringToUtf8(files[i]), std::uintmax_t{60} << 20);
    ASSERT_EQ(::stat(StringToUtf8(files[i]).c_str(), &grown[i]), 0);
  }
  for (const String &file : files)
    ASSERT_EQ(kestrune.ReloadFile(file), 1);
  ASSERT_TRUE(WaitHandled("action.reloadfile", 21)) << ide->Error();
  EXPECT_EQ(Count("action.reloadfile"), 5u);
  const auto messages = Events("message");
  ASSERT_EQ(messages.size(), 16u);
  EXPECT_THAT(messages[0], HasSubstr("Grow4.pas\\\" was not reloaded: the files Kestrune's "
                                     "requests open stay open for it"));
  EXPECT_THAT(messages[15], HasSubstr("Grow19.pas\\\" was not reloaded"));
  EXPECT_THAT(messages[15], HasSubstr("may take at most 256 MB of memory in all; with the "
                                      "file's new text they would take 301 MB. The editor "
                                      "keeps its text, and the file is left as it is."));
  for (int i = 4; i < 20; ++i) {
    struct stat now {};
    ASSERT_EQ(::stat(StringToUtf8(files[i]).c_str(), &now), 0);
    EXPECT_EQ(now.st_size, grown[i].st_size);
    EXPECT_EQ(now.st_mtim.tv_nsec, grown[i].st_mtim.tv_nsec);
    EXPECT_EQ(now.st_mtim.tv_sec, grown[i].st_mtim.tv_sec);
  }
  const long peak = ide->PeakRssKb();
  std::cout << "IDE resident size " << resting / 1024 << " MiB at rest, peak " << peak / 1024
            << " MiB over the reloads\n";
  EXPECT_LT(peak - resting, 2 * (TKestruneBound::MaxBytes >> 10));
  // Near the bound, a held unit that Kestrune rewrites a little larger is still reloaded: only
  // what it grows by counts, not its whole text a second time.
  std::filesystem::resize_file(StringToUtf8(files[0]), (std::uintmax_t{60} << 20) + (100 << 10));
  SendOneByOne(kestrune, {files[0]}, 1026, "action.reloadfile");
  EXPECT_EQ(Count("action.reloadfile"), 6u);
  EXPECT_EQ(Events("message").size(), 16u);
  ide->Stop(20s);
}

// Kestrune sends 1026 for a unit again and again without writing it: the first reload takes
// the text and saves, and the others do nothing at all. A real rewrite is reloaded again, also
// one in place that kept the unit's size and last-write time.
TEST_F(ExpertBounds, ReloadsOfAnUnchangedUnitSaveItOnce) {
  const std::string unitPath = (Dir / "Burst.pas").string(), bom = "\xEF\xBB\xBF";
  const String unit = Utf8ToString(unitPath);
  test::WriteFileBytes(unitPath, bom + kUnit); // saved without the mark, then put back
  auto ide = StartIDE("open " + unitPath + "\n");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  const auto written = [&] {
    std::size_t n = 0;
    for (const std::string &e : Events("module.save"))
      n += e.find("\"written\":true") != std::string::npos;
    return n;
  };
  // Each 1026 is followed by a 1032 and runs before the next is sent: none waits in the queue
  // beside another.
  std::size_t shown = 0;
  const auto reload = [&] {
    ASSERT_EQ(kestrune.ReloadFile(unit), 1);
    ASSERT_EQ(kestrune.GotoLine(unit, 1 + shown % 10, 1), 1);
    ++shown;
    for (int i = 0; i < 3000 && Events("view.cursor").size() < shown; ++i)
      std::this_thread::sleep_for(2ms);
  };
  for (int i = 0; i < 200; ++i)
    reload();
  EXPECT_EQ(written(), 1u);
  EXPECT_EQ(Events("buffer.change").size(), 1u);
  // Rewritten by a rename, then in place with the same size and last-write time.
  test::WriteFileBytes(Dir / "next", bom + kUnit + "{a}\n");
  std::filesystem::rename(Dir / "next", unitPath);
  reload();
  EXPECT_EQ(written(), 2u);
  TFileTime time;
  ASSERT_TRUE(FileGetLastWriteTime(unit, time));
  std::FILE *f = std::fopen(unitPath.c_str(), "r+b");
  std::fwrite((bom + kUnit + "{b}\n").data(), 1, bom.size() + kUnit.size() + 4, f);
  std::fclose(f);
  ASSERT_TRUE(FileSetLastWriteTime(unit, time));
  reload();
  reload();
  EXPECT_EQ(written(), 3u);
  EXPECT_EQ(test::ReadFileBytes(unitPath), bom + kUnit + "{b}\n");
  const auto changes = Events("buffer.change");
  ASSERT_EQ(changes.size(), 3u);
  ide->Stop(20s);
}

} // namespace
} // namespace krx::test
