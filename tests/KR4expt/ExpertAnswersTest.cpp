// Kestrune's requests answered by the real expert in the test IDE host: the lists of project
// and editor files (requests 1030 and 1033) and where they may be written, the project update
// (1034), the names no ini file carries, how a request's file name finds its file, and the
// refusal of malformed requests. Each test runs a krx-ide script to its end.
#include "ExpertFixture.h"

#include "Platform/Rtl/Files.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace krx::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST_F(ExpertRequests, EveryRequestHasItsEffectInTheIDE) {
  const std::string second = (Dir / "Zweite, \"Datei\".pas").string();
  test::WriteFileBytes(second, "unit Zweite;\ninterface\nimplementation\nend.\n");
  const std::string transferP = (Dir / "project, files.ini").string();
  const std::string transferE = (Dir / "editor files.ini").string();
  // Kestrune adds one file and renames another to a new name; the second document names a
  // project the IDE does not have.
  test::WriteFileBytes(Dir / "update.xml",
                       "<Files language=\"Object Pascal\">"
                       "<File operation=\"add\" name=\"/x/Neu, \xC3\xA4.pas\"/>"
                       "<File operation=\"add\" name=\"" +
                           Unit.substr(0, Unit.find('"')) +
                           "&quot;one&quot;, two.pas\"/>"
                           "<File operation=\"rename\" name=\"/x/a.pas\" newname=\"/x/b.pas\"/>"
                           "<File operation=\"remove\" name=\"/x/c.pas\"/>"
                           "</Files>");
  test::WriteFileBytes(Dir / "other.xml",
                       "<Files language=\"Object Pascal\" project=\"/no/P.dproj\">"
                       "<File operation=\"add\" name=\"/x/z.pas\"/></Files>");
  const std::string d = Dir.Path().string();
  const auto events = RunIDE(
      "regset \"HKLM\\Software\\Embarcadero\\BDS\\22.0\" RootDir /opt/bds\n"
      "regset \"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\dexplore.exe\" "
      "\"\" /opt/dexplore\n"
      "project " +
      d + "/P.dproj Delphi.Personality Application " + Quoted(Unit) + " " + d + "/Form1.dfm " + d +
      "/read.txt\n"
      "request 1032 " +
      Quoted(Unit) +
      " 9 3\n"
      "request 1032 " +
      Quoted(Unit) +
      " 0 0\n"
      "request 1029 " +
      Quoted(second) +
      "\n"
      "request 1029 " +
      Quoted(d + "/missing.pas") +
      "\n"
      "type x\n"
      "request 1033 " +
      Quoted(transferE) +
      "\n"
      "request 1030 " +
      Quoted(transferP) +
      "\n"
      "request 1031 1\nrequest 1031 3\nrequest 1031 7\n"
      "request 1027 TStringList\n"
      "request 1026 " +
      Quoted(second) +
      "\n"
      "request 1034 " +
      Quoted(d + "/update.xml") +
      "\n"
      "request 1034 " +
      Quoted(d + "/other.xml") +
      "\n"
      "pump 200\n");
  const String unit = Utf8ToString(Unit);

  // 1032: the cursor at the line and column, the line before at the top; 0, 0 is 1, 1.
  const auto cursors = Named(events, "view.cursor");
  ASSERT_EQ(cursors.size(), 2u) << Joined(events);
  EXPECT_EQ(Field(cursors[0], "file"), unit);
  EXPECT_THAT(cursors[0], HasSubstr("\"line\":9,\"col\":3"));
  EXPECT_THAT(cursors[1], HasSubstr("\"line\":1,\"col\":1"));
  const auto tops = Named(events, "view.top");
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_THAT(tops[0], HasSubstr("\"line\":8,\"col\":1"));
  EXPECT_THAT(tops[1], HasSubstr("\"line\":1,\"col\":1"));

  // 1029: the existing file is opened, the missing one is not.
  const auto opened = Named(events, "file.open");
  ASSERT_EQ(opened.size(), 2u) << Joined(opened);
  EXPECT_EQ(Field(opened[1], "file"), Utf8ToString(second));

  // 1033 and 1030: the lists, then the ready mark last.
  const auto answer = [](const std::string &section, const std::string &file) {
    return "\xEF\xBB\xBF\r\n[" + section + "]\r\nFileCount=1\r\nFile_0=" + file +
           "\r\n\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n";
  };
  EXPECT_EQ(test::ReadFileBytes(transferE), answer("EditorFiles", second));
  EXPECT_EQ(test::ReadFileBytes(transferP), answer("ProjectFiles", Unit));

  // 1031: build, then make for mode 3; mode 7 builds nothing.
  const auto builds = Named(events, "project.build");
  ASSERT_EQ(builds.size(), 2u);
  EXPECT_EQ(Field(builds[0], "mode"), u"build");
  EXPECT_EQ(Field(builds[1], "mode"), u"make");

  // 1027: the IDE's help in Document Explorer.
  const auto shell = Named(events, "shell.execute");
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(Field(shell[0], "file"), u"/opt/dexplore");
  EXPECT_EQ(Field(shell[0], "parameters").rfind(u"/helpcol ms-help://", 0), 0u);

  // 1026 for the buffer with the user's own change: nothing reloaded, nothing saved.
  EXPECT_THAT(Named(events, "module.save"), IsEmpty());
  EXPECT_EQ(Named(events, "buffer.change").size(), 1u); // the typing

  // 1034: the added files the project does not hold yet, and the new name of the rename.
  const auto added = Named(events, "project.addfile");
  ASSERT_EQ(added.size(), 2u) << Joined(events);
  EXPECT_EQ(Field(added[0], "file"), u"/x/Neu, \u00E4.pas");
  EXPECT_EQ(Field(added[1], "file"), u"/x/b.pas");
  const auto messages = Named(events, "message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Field(messages[0], "text"),
            u"Unable to update project file. Project file not found/no/P.dproj");
}

TEST_F(ExpertRequests, AProjectOfNoKnownLanguageAndAMissingProjectGroup) {
  const std::string transfer = (Dir / "files.ini").string();
  test::WriteFileBytes(Dir / "update.xml",
                       "<Files language=\"Object Pascal\" project=\"/p/P.dproj\">"
                       "<File operation=\"add\" name=\"/x/z.pas\"/></Files>");
  const auto events =
      RunIDE("project /p/P.dproj CBuilder.Personality Application " + Quoted(Unit) +
             " /p/Main.cpp\nrequest 1030 " + Quoted(transfer) + "\nnogroup\nrequest 1034 " +
             Quoted((Dir / "update.xml").string()) + "\n");
  // The project's files that no explorer claims; not its Pascal unit.
  EXPECT_EQ(test::ReadFileBytes(transfer),
            "\xEF\xBB\xBF\r\n[ProjectFiles]\r\nFileCount=1\r\nFile_0=/p/Main.cpp\r\n\r\n"
            "[TransferControl]\r\nTransferReady=1\r\n\r\n");
  const auto messages = Named(events, "message");
  ASSERT_EQ(messages.size(), 1u) << Joined(events);
  EXPECT_EQ(Field(messages[0], "text"),
            u"Unable to update project file. Project file not found/p/P.dproj");
  EXPECT_THAT(Named(events, "project.addfile"), IsEmpty());
}

// Kestrune may name any path for an answer: only a new file or an earlier answer takes it.
// Anything else stays as it was: the unit open in the editor, a file of blank lines, a file
// holding an answer's section beside another one, a FIFO, a folder, a device, a link that
// leads nowhere or to itself.
TEST_F(ExpertRequests, AnAnswerNamedAtAnythingButAnEarlierAnswerLeavesItAndSaysWhy) {
  namespace fs = std::filesystem;
  const std::pair<std::string, std::string> users[] = {
      {(Dir / ".gitignore").string(), "\n\n"},
      {(Dir / "mixed.ini").string(), "[Options]\r\nA=1\r\n[EditorFiles]\r\nFileCount=0\r\n"}};
  for (const auto &[name, bytes] : users)
    test::WriteFileBytes(name, bytes);
  test::MakeFifo(Dir / "fifo");
  fs::create_directory(Dir / "folder");
  fs::create_symlink("/dev/null", Dir / "device");
  fs::create_symlink("missing.ini", Dir / "dangling");
  fs::create_symlink("loop", Dir / "loop");
  const std::pair<std::string, std::string> cases[] = {
      {Unit, "holds something other than an earlier answer"},
      {users[0].first, "holds something other than an earlier answer"},
      {users[1].first, "holds something other than an earlier answer"},
      {(Dir / "fifo").string(), "is not a regular file (a FIFO, device or socket)"},
      {(Dir / "folder").string(), "is a folder"},
      {(Dir / "device").string(), "is not a regular file (a FIFO, device or socket)"},
      {(Dir / "dangling").string(), "is a link that does not resolve"},
      {(Dir / "loop").string(), "is a link that does not resolve"}};
  std::string script = "project " + Dir.Path().string() +
                       "/P.dproj Delphi.Personality Application " + Quoted(Unit) + "\nopen " +
                       Quoted(Unit) + "\n";
  for (const auto &[name, why] : cases)
    script += "request 1030 " + Quoted(name) + "\nrequest 1033 " + Quoted(name) + "\n";
  const auto messages = Named(RunIDE(script), "message");
  ASSERT_EQ(messages.size(), 2 * std::size(cases)) << Joined(messages);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (std::size_t request = 0; request < 2; ++request)
      EXPECT_EQ(Field(messages[2 * i + request], "text"),
                Utf8ToString("The transfer file \"" + cases[i].first + "\" " + cases[i].second +
                             "; it is left as it is."));
  EXPECT_EQ(test::ReadFileBytes(Unit), kUnit);
  for (const auto &[name, bytes] : users)
    EXPECT_EQ(test::ReadFileBytes(name), bytes) << name;
  EXPECT_TRUE(fs::is_fifo(Dir / "fifo"));
  EXPECT_TRUE(fs::is_empty(Dir / "folder"));
  EXPECT_EQ(fs::read_symlink(Dir / "device"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(Dir / "dangling"), "missing.ini");
  EXPECT_EQ(fs::read_symlink(Dir / "loop"), "loop");
  EXPECT_FALSE(fs::exists(Dir / "missing.ini"));
}

// ---- Answers that cannot be written whole --------------------------------------------------

// An earlier answer's list in a transfer file, and that file as a request that wrote no list
// of its own leaves it: the count 0 with the mark, never the old list under the mark.
std::string EarlierAnswer(const std::string &section) {
  return "[" + section +
         "]\r\nFileCount=2\r\nFile_0=/old/a.pas\r\nFile_1=/old/b.pas\r\n"
         "[TransferControl]\r\nTransferReady=0\r\n";
}
std::string EarlierAnswerMarkedEmpty(const std::string &section) {
  return "\xEF\xBB\xBF\r\n[" + section +
         "]\r\nFileCount=0\r\nFile_0=/old/a.pas\r\n"
         "File_1=/old/b.pas\r\n\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n";
}

// With nothing to list (no project open, no buffer modified) an answer still marks the file
// ready, and the list an earlier answer left there is not offered under the mark.
TEST_F(ExpertRequests, AnAnswerWithNothingToListLeavesNoEarlierList) {
  const std::pair<std::string, std::string> requests[] = {{"1030", "ProjectFiles"},
                                                          {"1033", "EditorFiles"}};
  std::string script;
  for (const auto &[id, section] : requests) {
    test::WriteFileBytes(Dir / section, EarlierAnswer(section));
    script += "request " + id + " " + Quoted((Dir / section).string()) + "\n";
  }
  const auto events = RunIDE(script);
  EXPECT_THAT(Named(events, "message"), IsEmpty()) << Joined(events);
  for (const auto &[id, section] : requests)
    EXPECT_EQ(test::ReadFileBytes(Dir / section), EarlierAnswerMarkedEmpty(section)) << id;
}

// A full disk, as a limit on the size of the files the IDE writes (SIGXFSZ ignored, so writes
// past it fail with EFBIG): the long list cannot be written, the short mark can.
TEST_F(ExpertRequests, AFullDiskNeverLeavesAnEarlierListMarkedReady) {
  const std::string d = Dir.Path().string(), transfer = d + "/files.ini";
  test::WriteFileBytes(transfer, EarlierAnswer("ProjectFiles"));
  std::string project = "project " + d + "/P.dproj Delphi.Personality Application";
  for (int i = 0; i < 400; ++i)
    project +=
        " " + d + "/unit_with_a_name_long_enough_to_fill_the_disk_" + std::to_string(i) + ".pas";
  const auto messages =
      Named(RunIDE(project + "\nrequest 1030 " + Quoted(transfer) + "\n",
                   {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=16384 -- \"$@\"", "sh"}),
            "message");
  ASSERT_EQ(messages.size(), 1u) << Joined(messages);
  EXPECT_EQ(Field(messages[0], "text"), Utf8ToString("Cannot write file \"" + transfer + "\". ") +
                                            SysErrorMessage(EFBIG) +
                                            u" The file is left as it was.");
  EXPECT_EQ(test::ReadFileBytes(transfer), EarlierAnswerMarkedEmpty("ProjectFiles"));
}

// Where the folder takes no new file, the answer can only be rewritten in place, and a file
// of several names would change under the user's other name too. Permissions bind the host
// (as root it runs as "nobody").
TEST_F(ExpertRequests, AnAnswerFileWithAnotherNameIsNotRewrittenInPlace) {
  namespace fs = std::filesystem;
  fs::create_directory(Dir / "locked");
  const std::string transfer = (Dir / "locked" / "files.ini").string();
  test::WriteFileBytes(transfer, EarlierAnswer("EditorFiles"));
  fs::permissions(transfer, fs::perms(0666));
  fs::create_hard_link(transfer, Dir / "users.ini");
  bool ok = false;
  const std::vector<std::string> unprivileged = test::UnprivilegedCommand(Dir.Path(), ok);
  ASSERT_TRUE(ok);
  fs::permissions(Dir / "locked", fs::perms(0555));
  const auto messages =
      Named(RunIDE("open " + Quoted(Unit) + "\ntype x\nrequest 1033 " + Quoted(transfer) + "\n",
                   unprivileged),
            "message");
  ASSERT_EQ(messages.size(), 1u) << Joined(messages);
  EXPECT_EQ(StringToUtf8(Field(messages[0], "text")),
            "Cannot write file \"" + transfer +
                "\". It has another name (a hard link) that a rewrite would change too, and its "
                "folder takes no new file; it is left as it is.");
  EXPECT_EQ(test::ReadFileBytes(Dir / "users.ini"), EarlierAnswer("EditorFiles"));
}

// Temporary files have one length beside every file: a name of 255 bytes and a path just
// under the length limit get whole answers, and a unit of such a name is saved and reloaded.
TEST_F(ExpertRequests, NamesAndPathsAtTheLengthLimitsGetWholeAnswersAndSaves) {
  namespace fs = std::filesystem;
  const std::string unit = (Dir / (std::string(251, 'u') + ".pas")).string();
  test::WriteFileBytes(unit, kUnit);
  const std::string kestrunes = "unit Rewritten;\ninterface\nimplementation\nend.\n";
  test::WriteFileBytes(Dir / "kestrune.pas", kestrunes);
  const std::string named = (Dir / std::string(255, 't')).string();
  fs::path deep = Dir.Path();
  while (deep.string().size() + 201 < 4080)
    deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const std::string nested = (deep / std::string(4089 - deep.string().size(), 't')).string();
  ASSERT_EQ(nested.size(), 4090u); // the limit is 4095 bytes
  const auto events =
      RunIDE("project " + Dir.Path().string() + "/P.dproj Delphi.Personality Application " +
             Quoted(unit) + "\nopen " + Quoted(unit) + "\ntype x\nrequest 1033 " + Quoted(named) +
             "\nrequest 1030 " + Quoted(nested) + "\nsave " + Quoted(unit) + "\ncopy " +
             Quoted((Dir / "kestrune.pas").string()) + " " + Quoted(unit) + "\nrequest 1026 " +
             Quoted(unit) + "\n");
  const auto answer = [&](const std::string &section) {
    return "\xEF\xBB\xBF\r\n[" + section + "]\r\nFileCount=1\r\nFile_0=" + unit +
           "\r\n\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n";
  };
  EXPECT_EQ(test::ReadFileBytes(named), answer("EditorFiles"));
  EXPECT_EQ(test::ReadFileBytes(nested), answer("ProjectFiles"));
  const auto saves = Named(events, "module.save");
  ASSERT_EQ(saves.size(), 2u) << Joined(events);
  for (const std::string &save : saves)
    EXPECT_THAT(save, HasSubstr("\"written\":true")) << save;
  EXPECT_EQ(test::ReadFileBytes(unit), kestrunes);
  EXPECT_THAT(Named(events, "message"), IsEmpty());
}

// ---- Names no ini file carries --------------------------------------------------------------

// Names that every ini reader trims would come back as other names: they are named, and every
// other modified file is listed. A list that would pass the read bound could not take its mark.
TEST_F(ExpertRequests, NamesNoIniFileCarriesAreNamedAndTheOthersListed) {
  const std::string d = Dir.Path().string();
  const std::pair<std::string, std::string> names[] = {{"/blank.pas ", "/blank.pas "},
                                                       {"/tab.pas\t", "/tab.pas#9"},
                                                       {"/ctl.pas\x1F", "/ctl.pas#31"}};
  std::string script = "open " + Quoted(Unit) + "\ntype x\n";
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string unit = d + names[i].first, transfer = d + "/t" + std::to_string(i);
    test::WriteFileBytes(unit, kUnit);
    test::WriteFileBytes(transfer, EarlierAnswer("EditorFiles"));
    script += "open " + Quoted(unit) + "\ntype x\nrequest 1033 " + Quoted(transfer) + "\nsave " +
              Quoted(unit) + "\n";
  }
  // An earlier answer 40 bytes under the bound, which the list would push past it (in lines
  // of 1 KB, which cost the reader less than one line of 64 MB).
  const std::string big = d + "/big";
  std::string earlier = "[TransferControl]\r\nTransferReady=0\r\n[EditorFiles]\r\n";
  const std::size_t size = static_cast<std::size_t>(MaxReadFileSize) - 40;
  for (int i = 0; earlier.size() + 1100 < size; ++i)
    earlier += "Old_" + std::to_string(i) + "=" + std::string(1000, 'x') + "\r\n";
  earlier += "Pad=" + std::string(size - earlier.size() - 6, 'y') + "\r\n";
  test::WriteFileBytes(big, earlier);
  script += "request 1033 " + Quoted(big) + "\n";

  const auto messages = Named(RunIDE(script), "message");
  ASSERT_EQ(messages.size(), std::size(names) + 1) << Joined(messages);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string transfer = d + "/t" + std::to_string(i);
    EXPECT_EQ(StringToUtf8(Field(messages[i], "text")),
              "Not listed as modified in \"" + transfer +
                  "\" (no ini file carries a file name that holds a line break or begins or ends "
                  "with a blank or control character): \"" +
                  d + names[i].second + "\"");
    EXPECT_EQ(test::ReadFileBytes(transfer),
              "\xEF\xBB\xBF\r\n[EditorFiles]\r\nFileCount=1\r\nFile_0=" + Unit +
                  "\r\nFile_1=/old/b.pas\r\n\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n")
        << i;
  }
  EXPECT_EQ(StringToUtf8(Field(messages.back(), "text")),
            "The list of 1 files would make the transfer file \"" + big +
                "\" larger than 64 MB; it is not written, and the answer lists no files.");
  const std::string bytes = test::ReadFileBytes(big);
  EXPECT_LT(bytes.size(), static_cast<std::size_t>(MaxReadFileSize));
  const std::string marked = "\xEF\xBB\xBF\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n";
  EXPECT_EQ(bytes.substr(0, marked.size()), marked);
  EXPECT_EQ(bytes.substr(bytes.size() - 17), "\r\nFileCount=0\r\n\r\n");
}

// A project file whose name no ini file carries (a line break, a blank at its end) is left out
// of the answer and named; the project's other files are listed, and the answer is marked ready.
TEST_F(ExpertRequests, AProjectNameNoIniFileCarriesLeavesTheOthersListed) {
  const std::string transfer = (Dir / "files.ini").string();
  const auto messages = Named(RunIDE("project /p/P.dproj Delphi.Personality Application "
                                     "\"/p/a\rb.pas\" /p/ok.pas \" /p/c.pas\"\nrequest 1030 " +
                                     Quoted(transfer) + "\n"),
                              "message");
  ASSERT_EQ(messages.size(), 1u) << Joined(messages);
  EXPECT_EQ(StringToUtf8(Field(messages[0], "text")),
            "Not listed among the project's files in \"" + transfer +
                "\" (no ini file carries a file name that holds a line break or begins or ends "
                "with a blank or control character): \"/p/a#13b.pas\", \" /p/c.pas\"");
  EXPECT_EQ(test::ReadFileBytes(transfer),
            "\xEF\xBB\xBF\r\n[ProjectFiles]\r\nFileCount=1\r\nFile_0=/p/ok.pas\r\n\r\n"
            "[TransferControl]\r\nTransferReady=1\r\n\r\n");
}

// A name no ini file carries (a line break, a blank or control character at either end) would
// make every later answer listing the project's files fail.
TEST_F(ExpertRequests, AnUpdateRefusesNamesNoIniFileCarriesAndTheProjectStaysListable) {
  const std::string d = Dir.Path().string(), transfer = (Dir / "files.ini").string();
  // Five such names, then a sixth: a message names five at most.
  std::string refused = "<File operation=\"add\" name=\"/x/b&#10;c.pas\"/>"
                        "<File operation=\"rename\" name=\"/x/r.pas\" newname=\"/x/d&#13;.pas\"/>";
  for (const char *name : {"/x/f.pas ", " /x/g.pas", "/x/h.pas&#9;"})
    refused += "<File operation=\"add\" name=\"" + std::string(name) + "\"/>";
  const std::string a = "<File operation=\"add\" name=\"/x/a.pas\"/>",
                    e = "<File operation=\"add\" name=\"/x/e.pas\"/>";
  test::WriteFileBytes(Dir / "five.xml",
                       "<Files language=\"Object Pascal\">" + a + refused + e + "</Files>");
  test::WriteFileBytes(Dir / "six.xml", "<Files language=\"Object Pascal\">" + a + refused +
                                            "<File operation=\"add\" name=\"/x/i&#10;.pas\"/>" + e +
                                            "</Files>");
  // The second project, made active, holds none of the names the first one took.
  const auto events = RunIDE(
      "project " + d + "/P.dproj Delphi.Personality Application\nrequest 1034 " +
      Quoted(d + "/five.xml") + "\nproject " + d + "/Q.dproj Delphi.Personality Application\n" +
      "request 1034 " + Quoted(d + "/six.xml") + "\nrequest 1030 " + Quoted(transfer) + "\n");
  std::vector<String> added;
  for (const std::string &line : Named(events, "project.addfile"))
    added.push_back(Field(line, "file"));
  EXPECT_EQ(added, (std::vector<String>{u"/x/a.pas", u"/x/e.pas", u"/x/a.pas", u"/x/e.pas"}))
      << Joined(events);
  const auto messages = Named(events, "message");
  ASSERT_EQ(messages.size(), 2u) << Joined(events);
  const String names = u"\"/x/b#10c.pas\", \"/x/d#13.pas\", \"/x/f.pas \", \" /x/g.pas\", "
                       u"\"/x/h.pas#9\"";
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Field(messages[i], "text"),
              u"Not added to the project \"" + Utf8ToString(d) + (i == 0 ? u"/P" : u"/Q") +
                  u".dproj\" (no ini file carries a file name that holds a line break or begins "
                  u"or ends with a blank or control character): " +
                  names + (i == 0 ? u"" : u" and 1 more."));
  EXPECT_THAT(test::ReadFileBytes(transfer), HasSubstr("FileCount=2\r\nFile_0=/x/a.pas\r\n"
                                                       "File_1=/x/e.pas\r\n\r\n"
                                                       "[TransferControl]\r\nTransferReady=1"));
}

// ---- The names and the form of a request --------------------------------------------------

// "UNIT1.pas" is another file than the user's open "Unit1.pas" on this file system: a reload
// for it leaves the user's unit alone, a jump shows it, an update adds it to a project that
// holds "Unit1.pas".
TEST_F(ExpertRequests, ANameOfAnotherFileReachesOnlyThatFile) {
  const std::string user = (Dir / "Unit1.pas").string(), other = (Dir / "UNIT1.pas").string();
  test::WriteFileBytes(user, kUnit);
  test::WriteFileBytes(other, "unit UNIT1;\ninterface\nimplementation\nend.\n");
  test::WriteFileBytes(Dir / "update.xml", "<Files language=\"Object Pascal\"><File "
                                           "operation=\"add\" name=\"" +
                                               other + "\"/></Files>");
  const auto events =
      RunIDE("project " + Quoted((Dir / "P.dproj").string()) + " Delphi.Personality Application " +
             Quoted(user) + "\nopen " + Quoted(user) + "\nrequest 1026 " + Quoted(other) +
             "\nrequest 1034 " + Quoted((Dir / "update.xml").string()) + "\nrequest 1032 " +
             Quoted(other) + " 2 1\n");
  EXPECT_THAT(Named(events, "buffer.change"), IsEmpty()) << Joined(events);
  EXPECT_THAT(Named(events, "module.save"), IsEmpty());
  EXPECT_EQ(test::ReadFileBytes(user), kUnit);
  const auto added = Named(events, "project.addfile");
  ASSERT_EQ(added.size(), 1u) << Joined(events);
  EXPECT_EQ(Field(added[0], "file"), Utf8ToString(other));
  const auto cursors = Named(events, "view.cursor");
  ASSERT_EQ(cursors.size(), 1u);
  EXPECT_EQ(Field(cursors[0], "file"), Utf8ToString(other));
}

// A request finds the user's open unit however the peer spells its name: with "." or ".."
// segments, a doubled delimiter, through a linked folder either way, or exactly. A 1026 reloads
// the buffer, a 1029 opens no second one, and a 1034 adds no second project entry. A relative
// name is refused as a request's argument, naming the request, and matched inside a document.
TEST_F(ExpertRequests, ARequestFindsTheOpenFileHoweverItsNameIsSpelled) {
  namespace fs = std::filesystem;
  const std::string p = (Dir / "p").string(), link = (Dir / "link").string();
  fs::create_directories(Dir / "p" / "sub");
  fs::create_directory_symlink(Dir / "p", Dir / "link");
  test::WriteFileBytes(Dir / "kestrune.pas", "unit U; // as Kestrune wrote it\nend.\n");
  const std::string relative = fs::relative(p + "/U.pas", fs::current_path()).string();
  const struct {
    std::string Open, Request;
  } rows[] = {{p + "/U.pas", p + "/./U.pas"},
              {p + "/U.pas", p + "//U.pas"},
              {p + "/U.pas", p + "/sub/../U.pas"},
              {link + "/U.pas", p + "/U.pas"},
              {p + "/U.pas", link + "/U.pas"},
              {p + "/U.pas", p + "/U.pas"},
              {p + "/U.pas", relative}};
  for (const auto &row : rows) {
    const bool refused = row.Request == relative;
    test::WriteFileBytes(Dir / "p" / "U.pas", kUnit);
    test::WriteFileBytes(Dir / "update.xml", "<Files language=\"Object Pascal\"><File "
                                             "operation=\"add\" name=\"" +
                                                 row.Request + "\"/></Files>");
    const auto events = RunIDE(
        "project " + Quoted((Dir / "P.dproj").string()) + " Delphi.Personality Application " +
        Quoted(row.Open) + "\nopen " + Quoted(row.Open) + "\ncopy " +
        Quoted((Dir / "kestrune.pas").string()) + " " + Quoted(row.Open) + "\nrequest 1026 " +
        Quoted(row.Request) + "\nrequest 1029 " + Quoted(row.Request) + "\nrequest 1034 " +
        Quoted((Dir / "update.xml").string()) + "\n");
    const std::string shown = row.Open + " as " + row.Request + "\n" + Joined(events);
    EXPECT_EQ(Named(events, "buffer.change").size(), refused ? 0u : 1u) << shown;
    EXPECT_EQ(Named(events, "file.open").size(), 1u) << shown;
    EXPECT_THAT(Named(events, "project.addfile"), IsEmpty()) << shown;
    std::vector<String> messages;
    for (const std::string &m : Named(events, "message"))
      messages.push_back(Field(m, "text"));
    const String why = u"\"" + Utf8ToString(relative) + u"\" names no file of this system.";
    if (refused)
      EXPECT_THAT(
          messages,
          ElementsAre(u"Kestrune's request 1026 (ReloadFile) is refused: its FileName " + why,
                      u"Kestrune's request 1029 (OpenFile) is refused: its FileName " + why));
    else
      EXPECT_THAT(messages, IsEmpty()) << shown;
  }
}

// A name the file system cannot take exactly is refused, naming the request, and never
// carried as another name: two transfer names that differ only in their unpaired surrogates
// would land in the one file that a substitute character names, and an open request would
// open that file.
TEST_F(ExpertRequests, ANameWithoutAnExactFormIsRefusedNamingTheRequest) {
  namespace fs = std::filesystem;
  const std::string d = Dir.Path().string();
  test::WriteFileBytes(d + "/u\xEF\xBF\xBD.pas", kUnit); // the name with U+FFFD
  const auto events = RunIDE("request 1030 " + Quoted(d + "/a\xED\xA0\x80.ini") +
                             "\nrequest 1033 " + Quoted(d + "/a\xED\xB0\x80.ini") +
                             "\nrequest 1029 " + Quoted(d + "/u\xED\xA0\x80.pas") + "\n");
  const auto messages = Named(events, "message");
  ASSERT_EQ(messages.size(), 3u) << Joined(events);
  const String dir = Utf8ToString(d);
  const std::pair<const char16_t *, String> refused[] = {
      {u"1030 (RequestProjectFiles) is refused: its TransferFile", dir + u"/a\xD800.ini"},
      {u"1033 (RequestEditorFiles) is refused: its TransferFile", dir + u"/a\xDC00.ini"},
      {u"1029 (OpenFile) is refused: its FileName", dir + u"/u\xD800.pas"}};
  for (std::size_t i = 0; i < std::size(refused); ++i)
    EXPECT_EQ(Field(messages[i], "text"),
              u"Kestrune's request " + String(refused[i].first) + u" \"" + refused[i].second +
                  u"\" holds an unpaired surrogate (U+" + (i == 1 ? u"DC00" : u"D800") +
                  u"), which no file name on this system can hold.");
  EXPECT_FALSE(fs::exists(d + "/a\xEF\xBF\xBD.ini"));
  EXPECT_THAT(Named(events, "file.open"), IsEmpty());
}

// Malformed calls from Kestrune are refused in words that name the request; no internal
// check, and with it no build path, reaches the user.
TEST_F(ExpertRequests, AMalformedRequestIsRefusedNamingTheRequestAndTheFault) {
  std::string script;
  for (int id = 1026; id <= 1034; ++id)
    script += "request-text " + std::to_string(id) + " \"\"\n";
  script += "request-text 1032 \"x.pas,one,2\"\nrequest-text 1031 7x\n";
  const auto messages = Named(RunIDE(script), "message");
  ASSERT_EQ(messages.size(), 11u) << Joined(messages);
  const char *const names[] = {
      "ReloadFile",   "ShowHelp", "JumpToLocation",     "OpenFile",          "RequestProjectFiles",
      "BuildProject", "GotoLine", "RequestEditorFiles", "UpdateProjectFiles"};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(StringToUtf8(Field(messages[i], "text"))
                  .rfind("Kestrune's request " + std::to_string(1026 + i) + " (" + names[i] +
                             ") is refused: it takes ",
                         0),
              0u)
        << messages[i];
  EXPECT_EQ(Field(messages[9], "text"),
            u"Kestrune's request 1032 (GotoLine) is refused: its Line \"one\" is not a number.");
  EXPECT_EQ(Field(messages[10], "text"),
            u"Kestrune's request 1031 (BuildProject) is refused: its Mode \"7x\" is not a number.");
  for (const std::string &m : messages)
    EXPECT_THAT(m, Not(HasSubstr(KRX_SOURCE_DIR)));
}

// An empty file name is no relative one: each request that names a file does nothing for it,
// without a message.
TEST_F(ExpertRequests, AnEmptyFileNameDoesNothingWithoutAWord) {
  const auto events = RunIDE("request 1026 \"\"\nrequest 1029 \"\"\nrequest 1032 \"\" 3 1\n"
                             "request 1028 \"\" class TShape \"\" \"\"\n");
  EXPECT_THAT(Named(events, "message"), IsEmpty()) << Joined(events);
  EXPECT_THAT(Named(events, "file.open"), IsEmpty()) << Joined(events);
}

// Requests with nothing to work on: no project, no modified buffer, a file not open, a file
// that does not exist.
TEST_F(ExpertRequests, RequestsWithNothingToWorkOnChangeNothing) {
  const std::string transfer = (Dir / "editor.ini").string();
  test::WriteFileBytes(Dir / "update.xml", "<Files language=\"Object Pascal\">"
                                           "<File operation=\"add\" name=\"/x/z.pas\"/></Files>");
  const auto events =
      RunIDE("request 1034 " + Quoted((Dir / "update.xml").string()) + "\nrequest 1033 " +
             Quoted(transfer) + "\nrequest 1026 " + Quoted(Unit) + "\nrequest 1028 " +
             Quoted((Dir / "missing.pas").string()) + " class TShape \"\" \"\"\n");
  const auto messages = Named(events, "message");
  ASSERT_EQ(messages.size(), 1u) << Joined(events);
  EXPECT_EQ(Field(messages[0], "text"), u"Unable to update project file. No active project");
  EXPECT_EQ(test::ReadFileBytes(transfer), "\xEF\xBB\xBF\r\n[EditorFiles]\r\nFileCount=0\r\n\r\n"
                                           "[TransferControl]\r\nTransferReady=1\r\n\r\n");
  for (const char *effect : {"project.addfile", "file.open", "buffer.change", "module.save",
                             "view.cursor", "foreground"})
    EXPECT_THAT(Named(events, effect), IsEmpty()) << effect;
  EXPECT_EQ(test::ReadFileBytes(Unit), kUnit);
}

} // namespace
} // namespace krx::test
