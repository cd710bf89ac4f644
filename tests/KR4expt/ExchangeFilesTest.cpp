/*
 * Checks byte by byte the files the expert writes for the other side of the exchange.
 * WriteTransferFileList puts a counted list of names into an ini section, and SignalTransferReady
 * then sets TransferReady=1 in the [TransferControl] section, so the list is in place before its
 * mark. Both write a UTF-8 byte-order mark and CRLF lines, and TKRBatchCommand::SaveToFile writes
 * the batch file anew. The tests cover answers near MaxReadFileSize, links, file modes, folders
 * that take no new file, targets refused with a message and left unchanged, a file swapped in
 * during a write, and names with line breaks.
 */
#include "KR4expt/KRBatchCmds.h"
#include "KR4expt/TransferFiles.h"

#include "Common/KRX.Exceptions.h"
#include "Platform/Rtl/Files.h"

#include "support/KrxTest.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace krx {
namespace {

// The UTF-8 byte-order mark that each written file begins with.
const std::string BOM = "\xEF\xBB\xBF";

// Builds a list to pass as *Lines({...}); the temporary unique_ptr lives until the end of the full
// expression that holds the call.
std::unique_ptr<TStringList> Lines(std::initializer_list<String> items) {
  auto list = std::make_unique<TStringList>();
  for (auto &s : items)
    list->Add(s);
  return list;
}

// After FileCount the keys run File_0, File_1, the non-ASCII name is stored as UTF-8, and each
// section ends with an empty line. The mark is then added as a new section after the list, and the
// list's bytes stay as they were.
TEST(TransferFile, ListThenReadyMarkByteExact) {
  test::TempDir dir;
  const String f = dir.Str("transfer.ini");
  auto list = Lines({u"C:\\a b\\x.pas", u"D:\\\u00fcber\\y.pas"});
  WriteTransferFileList(f, u"ProjectFiles", *list);
  EXPECT_EQ(test::ReadFileBytes(dir / "transfer.ini"),
            BOM + "\r\n[ProjectFiles]\r\nFileCount=2\r\nFile_0=C:\\a b\\x.pas\r\n"
                  "File_1=D:\\\xC3\xBC"
                  "ber\\y.pas\r\n\r\n");
  SignalTransferReady(f);
  EXPECT_EQ(test::ReadFileBytes(dir / "transfer.ini"),
            BOM + "\r\n[ProjectFiles]\r\nFileCount=2\r\nFile_0=C:\\a b\\x.pas\r\n"
                  "File_1=D:\\\xC3\xBC"
                  "ber\\y.pas\r\n\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n");
}

TEST(TransferFile, EmptyListAndKeysOfAnEarlierAnswerStay) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "t.ini", "[EditorFiles]\r\nFileCount=6\r\nFile_5=old.pas\r\n");
  const String f = dir.Str("t.ini");
  // The earlier answer had FileCount=6 and a File_5 line. The empty list sets FileCount=0 and
  // leaves File_5 in place, while the rewrite adds the byte-order mark and the empty lines around
  // the section.
  WriteTransferFileList(f, u"EditorFiles", TStringList());
  SignalTransferReady(f);
  EXPECT_EQ(test::ReadFileBytes(dir / "t.ini"),
            BOM + "\r\n[EditorFiles]\r\nFileCount=0\r\n"
                  "File_5=old.pas\r\n\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n");
}

// A list whose answer comes within a few hundred bytes of the read bound still leaves room for
// the ready mark: one that would leave none is refused whole. Either way the file stays
// readable, and the next answer to it is taken.
TEST(TransferFile, AListNearTheReadBoundLeavesRoomForTheMarkAndTheNextAnswer) {
  // The list of names whose answer file has `size` bytes: the BOM, the blank line, the section
  // and its count, then lines "File_<i>=<name>" of about 1 KB, the last one taking the rest.
  const auto listOfSize = [](std::size_t size) {
    auto list = std::make_unique<TStringList>();
    const std::size_t count = size / 1013;
    std::size_t rest = size - (3 + 2 + 16 + 12 + IntToStr(Integer(count)).size() + 2);
    for (std::size_t i = 0; i < count; ++i) {
      rest -= 6 + IntToStr(Integer(i)).size() + 2;
      const std::size_t length = i + 1 < count ? 1000 : rest;
      list->Add(String(length, u'x'));
      rest -= length;
    }
    return list;
  };
  const struct {
    Int64 Below; // bytes the list's answer would stay below the bound
    bool Listed;
  } rows[] = {{300, true}, {10, false}};
  for (const auto &r : rows) {
    test::TempDir dir;
    const String f = dir.Str("t.ini");
    const std::size_t size = static_cast<std::size_t>(MaxReadFileSize - r.Below);
    try {
      WriteTransferFileList(f, u"ProjectFiles", *listOfSize(size));
      EXPECT_TRUE(r.Listed) << r.Below;
      ASSERT_EQ(std::filesystem::file_size(dir / "t.ini"), size);
      SignalTransferReady(f);
    } catch (const EKRXException &) {
      EXPECT_FALSE(r.Listed) << r.Below;
      SignalTransferReadyUnlisted(f, u"ProjectFiles", true);
    }
    // Either way the file stays within MaxReadFileSize, and a short next answer is written over it
    // and found.
    EXPECT_LE(std::filesystem::file_size(dir / "t.ini"), MaxReadFileSize) << r.Below;
    WriteTransferFileList(f, u"ProjectFiles", *Lines({u"next.pas"}));
    SignalTransferReady(f);
    const std::string bytes = test::ReadFileBytes(dir / "t.ini");
    EXPECT_NE(bytes.find("FileCount=1\r\nFile_0=next.pas\r\n"), std::string::npos) << r.Below;
  }
}

// A reader thread rereads the file while ten rounds rewrite it. A read that shows TransferReady=1
// without the list's last line counts as early, and no read may be early.
TEST(TransferFile, ReadyMarkIsNeverVisibleBeforeTheListIsComplete) {
  test::TempDir dir;
  const auto path = dir / "t.ini";
  const String f = dir.Str("t.ini");
  TStringList list;
  for (int i = 0; i < 800; ++i)
    list.Add(Format(u"C:\\project\\source\\unit_with_a_long_name_%d.pas", {i}));
  const std::string lastLine = "File_799=C:\\project\\source\\unit_with_a_long_name_799.pas";
  std::atomic<bool> done{false};
  std::atomic<int> early{0}, seenReady{0};
  std::thread reader([&] {
    // The last read comes after the last round, so at least one ready mark is seen.
    for (bool last = false; !last;) {
      last = done;
      std::string bytes = test::ReadFileBytes(path);
      if (bytes.find("TransferReady=1") != std::string::npos) {
        ++seenReady;
        if (bytes.find(lastLine) == std::string::npos)
          ++early;
      }
    }
  });
  for (int round = 0; round < 10; ++round) {
    // The requester prepares the file with the control section first, as it may (replacing
    // it whole, so that the reader never sees a mix of two rounds).
    test::WriteFileBytes(dir / "prepared", "[TransferControl]\r\nTransferReady=0\r\n");
    // Each round starts from a file whose [TransferControl] section comes first with
    // TransferReady=0. Any 1 the reader sees was therefore set by SignalTransferReady after a list
    // was written.
    std::filesystem::rename(dir / "prepared", path);
    WriteTransferFileList(f, u"ProjectFiles", list);
    SignalTransferReady(f);
  }
  done = true;
  reader.join();
  EXPECT_EQ(early, 0);
  EXPECT_GE(seenReady, 1);
  const std::string final = test::ReadFileBytes(path);
  EXPECT_NE(final.find("[TransferControl]\r\nTransferReady=1\r\n"), std::string::npos);
  EXPECT_NE(final.find(lastLine), std::string::npos);
}

// The folder does not exist, so both calls throw EFileStreamError, and the test folder is still
// empty afterwards.
TEST(TransferFile, UnwritableFileRaisesAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const String f = dir.Str("missing-folder/t.ini");
  EXPECT_THROW(WriteTransferFileList(f, u"ProjectFiles", *Lines({u"a"})), EFileStreamError);
  EXPECT_THROW(SignalTransferReady(f), EFileStreamError);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Writing through a symlink changes the target and keeps both the link and the target's 0640 mode.
// The target's existing control section keeps its place before the new list section, with
// TransferReady now 1.
TEST(TransferFile, ALinkStaysALinkAndTheFileKeepsItsMode) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "kestrune");
  test::WriteFileBytes(dir / "kestrune" / "t.ini", "[TransferControl]\r\nTransferReady=0\r\n");
  std::filesystem::permissions(dir / "kestrune" / "t.ini", std::filesystem::perms(0640));
  std::filesystem::create_symlink(dir / "kestrune" / "t.ini", dir / "link.ini");
  WriteTransferFileList(dir.Str("link.ini"), u"ProjectFiles", *Lines({u"a.pas"}));
  SignalTransferReady(dir.Str("link.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(test::ReadFileBytes(dir / "kestrune" / "t.ini"),
            BOM + "\r\n[TransferControl]\r\nTransferReady=1\r\n\r\n[ProjectFiles]\r\n"
                  "FileCount=1\r\nFile_0=a.pas\r\n\r\n");
  EXPECT_EQ(std::filesystem::status(dir / "kestrune" / "t.ini").permissions(),
            std::filesystem::perms(0640));
}

// The folder is made read-only (0555) inside the unprivileged run, while the file itself stays
// writable (0666), so the answer can only be rewritten in place. The result keeps the list before
// the mark and adds a byte-order mark.
TEST(TransferFile, AFolderThatTakesNoNewFileStillGetsTheListAndTheMark) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "locked");
  const auto path = dir / "locked" / "t.ini";
  test::WriteFileBytes(path, "[ProjectFiles]\r\nFileCount=0\r\n");
  std::filesystem::permissions(path, std::filesystem::perms(0666));
  // The lambda returns 0 after both calls; code is what RunWithoutPrivileges reports for that run.
  const int code = test::RunWithoutPrivileges(dir.Path(), [&] {
    std::filesystem::permissions(dir / "locked", std::filesystem::perms(0555));
    WriteTransferFileList(Utf8ToString(path.string()), u"ProjectFiles", *Lines({u"a.pas"}));
    SignalTransferReady(Utf8ToString(path.string()));
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ReadFileBytes(path), BOM + "\r\n[ProjectFiles]\r\n"
                                             "FileCount=1\r\nFile_0=a.pas\r\n\r\n"
                                             "[TransferControl]\r\nTransferReady=1\r\n\r\n");
}

// What stands under each name of a folder: the link target, "dir", "fifo" or the bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path &dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto &e : fs::directory_iterator(dir)) {
    // symlink_status records links by their target without following them, so a dangling or
    // looping link is still read with read_symlink. Comparing two snapshots shows whether any
    // name, link, folder or file content changed.
    const fs::file_status st = fs::symlink_status(e.path());
    out[e.path().filename().string()] = fs::is_symlink(st)
                                            ? "-> " + fs::read_symlink(e.path()).string()
                                        : fs::is_directory(st) ? "dir"
                                        : fs::is_fifo(st)      ? "fifo"
                                                               : test::ReadFileBytes(e.path());
  }
  return out;
}

// Each refused target gets the same message from CheckTransferTarget, WriteTransferFileList and
// SignalTransferReady, and the folder is unchanged afterwards. After that, new, blank and
// earlier-answer targets, including one reached through a link, take both the list and the mark.
TEST(TransferFile, OnlyANewFileOrAnEarlierAnswerTakesTheAnswer) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const std::string answer = "[TransferControl]\r\nTransferReady=0\r\n";
  test::WriteFileBytes(dir / "unit.pas", "unit A;\r\n[EditorFiles]\r\nend.\r\n");
  test::WriteFileBytes(dir / "hive.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                         "[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"1\"\r\n");
  // Even with an answer inside, a file with a comment line ahead of it is refused.
  test::WriteFileBytes(dir / "noted.ini", "; kept by hand\r\n" + answer);
  test::WriteFileBytes(dir / "plain.ini", "[TransferControl]\r\nno value here\r\n");
  test::WriteFileBytes(dir / "settings.ini", "[Options]\r\nA=1\r\n");
  test::WriteFileBytes(dir / "before.ini", "A=1\r\n" + answer); // a line the rewrite drops
  test::WriteFileBytes(dir / ".gitignore", "\r\n \n\t\n");      // blank lines, no mark
  test::WriteFileBytes(dir / "marked.ini", BOM + "\r\n[Options]\r\n");
  test::WriteFileBytes(dir / "wide.txt", std::string("\xFF\xFE\r\0\n\0x", 7)); // odd byte
  fs::create_directory(dir / "folder");
  // A link to a device, which the check follows to a file that is not regular.
  fs::create_symlink("/dev/null", dir / "device");
  test::MakeFifo(dir / "pipe");
  fs::create_symlink("missing.ini", dir / "dangling");
  // A link to itself, which never resolves.
  fs::create_symlink("loop", dir / "loop");
  {
    std::ofstream big(dir / "big.ini", std::ios::binary);
    big << answer;
  }
  fs::resize_file(dir / "big.ini", MaxReadFileSize + 1); // sparse: costs no disk
  const struct {
    const char *Name, *Why;
  } refused[] = {
      {"unit.pas", "holds something other than an earlier answer"},
      {"hive.reg", "holds something other than an earlier answer"},
      {"noted.ini", "holds something other than an earlier answer"},
      {"plain.ini", "holds something other than an earlier answer"},
      {"settings.ini", "holds something other than an earlier answer"},
      {"before.ini", "holds something other than an earlier answer"},
      {".gitignore", "holds something other than an earlier answer"},
      {"marked.ini", "holds something other than an earlier answer"},
      {"wide.txt", "holds something other than an earlier answer"},
      {"folder", "is a folder"},
      {"device", "is not a regular file (a FIFO, device or socket)"},
      {"pipe", "is not a regular file (a FIFO, device or socket)"},
      {"dangling", "is a link that does not resolve"},
      {"loop", "is a link that does not resolve"},
      {"big.ini", "is larger than 64 MB"},
  };
  const auto before = Snapshot(dir.Path());
  for (const auto &r : refused) {
    const String name = dir.Str(r.Name);
    // For example: The transfer file "<dir>/folder" is a folder; it is left as it is
    const String expected =
        u"The transfer file \"" + name + u"\" " + Utf8ToString(r.Why) + u"; it is left as it is";
    const std::function<void()> writes[] = {
        [&] { CheckTransferTarget(name); },
        [&] { WriteTransferFileList(name, u"ProjectFiles", *Lines({u"a.pas"})); },
        [&] { SignalTransferReady(name); }};
    // Each of the three calls must throw for each name; a call that returns is reported as a
    // failure under that name.
    for (const auto &write : writes) {
      try {
        write();
        ADD_FAILURE() << r.Name << ": no exception";
      } catch (const EKRXException &e) {
        EXPECT_EQ(e.Message(), expected);
      }
    }
  }
  EXPECT_EQ(Snapshot(dir.Path()), before);

  // A new file, an empty one (made ready by the requester; as ini writers save it, a byte-order
  // mark and blanks or line ends) and an earlier answer, also through a link, take it.
  test::WriteFileBytes(dir / "empty.ini", "");
  test::WriteFileBytes(dir / "mark.ini", BOM);
  test::WriteFileBytes(dir / "mark-line.ini", BOM + "\r\n");
  // UTF-16 files in either byte order that hold only blanks and line ends count as empty.
  test::WriteFileBytes(dir / "utf16le.ini", std::string("\xFF\xFE \0\r\0\n\0", 8));
  test::WriteFileBytes(dir / "utf16be.ini", std::string("\xFE\xFF\0\n\0\t", 6));
  test::WriteFileBytes(dir / "answer.ini", answer);
  fs::create_symlink("answer.ini", dir / "to-answer");
  for (const char *name : {"new.ini", "empty.ini", "mark.ini", "mark-line.ini", "utf16le.ini",
                           "utf16be.ini", "to-answer"}) {
    WriteTransferFileList(dir.Str(name), u"EditorFiles", *Lines({u"a.pas"}));
    SignalTransferReady(dir.Str(name));
    const std::string bytes = test::ReadFileBytes(dir / name);
    EXPECT_NE(bytes.find("FileCount=1\r\nFile_0=a.pas\r\n"), std::string::npos) << name;
    EXPECT_NE(bytes.find("TransferReady=1\r\n"), std::string::npos) << name;
  }
  // These blank files end byte for byte like the new file, so nothing of their content is kept.
  for (const char *name : {"mark.ini", "mark-line.ini", "utf16le.ini", "utf16be.ini"})
    EXPECT_EQ(test::ReadFileBytes(dir / name), test::ReadFileBytes(dir / "new.ini")) << name;
  EXPECT_TRUE(fs::is_symlink(dir / "to-answer"));
}

// What appears under the name between the look and the write stays: another file where a new
// answer was to go, or in place of the earlier answer.
TEST(TransferFile, AFileThatTakesTheNameMeanwhileIsLeftAsItIs) {
  test::TempDir dir;
  const std::string theirs = "theirs";
  // The hook gets the OS name after the check and before the write, and renames another file onto
  // that name. For both a new name and an earlier answer, the write then throws EWriteError and
  // the other file stays as it is.
  TFileMomentForTesting takeTheName([&](const std::string &osName) {
    test::WriteFileBytes(dir / "prepared", theirs);
    std::filesystem::rename(dir / "prepared", osName);
  });
  test::WriteFileBytes(dir / "earlier.ini", "[TransferControl]\r\nTransferReady=0\r\n");
  for (const char *name : {"new.ini", "earlier.ini"}) {
    EXPECT_THROW(WriteTransferFileList(dir.Str(name), u"ProjectFiles", *Lines({u"a.pas"})),
                 EWriteError)
        << name;
    EXPECT_EQ(test::ReadFileBytes(dir / name), theirs) << name;
  }
}

TEST(ExchangeFiles, NamesWithLineBreaksAreRefusedAndNothingIsWritten) {
  test::TempDir dir;
  const String t = dir.Str("t.ini"), b = dir.Str("KRPrjBatch.imp");
  // Both files are given known bytes, so the checks at the end show that no write reached either
  // of them.
  const std::string before = "[Kestrune]\r\nToken=42\r\n";
  test::WriteFileBytes(dir / "t.ini", before);
  test::WriteFileBytes(dir / "KRPrjBatch.imp", before);
  const struct {
    String Name;
    String Shown;
  } cases[] = {{u"a\nb.pas", u"a#10b.pas"},
               {u"c\r\n[TransferControl]", u"c#13#10[TransferControl]"}};
  for (const auto &c : cases) {
    try {
      WriteTransferFileList(t, u"ProjectFiles", *Lines({u"ok.pas", c.Name}));
      ADD_FAILURE() << "no exception";
    } catch (const EKRXException &e) {
      EXPECT_EQ(e.Message(), u"The file name \"" + c.Shown +
                                 u"\" holds a line break and cannot be written to \"" + t + u"\"");
    }
    TKRBatchCommand files, project;
    // The batch file refuses a line break in a file name and in the project name alike.
    files.AddFile(c.Name);
    project.Project = c.Name;
    EXPECT_THROW(files.SaveToFile(b), EKRXException);
    EXPECT_THROW(project.SaveToFile(b), EKRXException);
  }
  EXPECT_EQ(test::ReadFileBytes(dir / "t.ini"), before);
  EXPECT_EQ(test::ReadFileBytes(dir / "KRPrjBatch.imp"), before);
}

// The batch file is written anew each time: nothing a leftover holds is read or kept, not
// even one the ini reader refuses.
TEST(BatchFile, ByteExactAndWrittenAnewOverAnyLeftover) {
  test::TempDir dir;
  const String f = dir.Str("KRPrjBatch.imp");
  test::WriteFileBytes(dir / "KRPrjBatch.imp", "[Project]\r\nExtra=dropped\r\n");
  TKRBatchCommand batch;
  batch.CreateNewModel = true;
  batch.Project = u"C:\\p\\x.dproj";
  batch.AddFile(u"a.pas");
  batch.AddFile(u"b.pas");
  batch.AddFile(u"a.pas"); // duplicates stay
  EXPECT_EQ(batch.FileCount(), 3);
  batch.SaveToFile(f);
  // Booleans are written as 0 or 1, each section ends with an empty line, and Count counts all
  // three entries.
  EXPECT_EQ(test::ReadFileBytes(dir / "KRPrjBatch.imp"),
            BOM + "\r\n[Project]\r\nCreateNewModel=1\r\nVisualizeModules=0\r\n"
                  "Project=C:\\p\\x.dproj\r\n\r\n[Files]\r\nCount=3\r\nFile_0=a.pas\r\n"
                  "File_1=b.pas\r\nFile_2=a.pas\r\n\r\n");
  test::WriteFileBytes(dir / "KRPrjBatch.imp", std::string("\xFF\xFE\0\0[\0\0\0", 8)); // UTF-32
  TKRBatchCommand second;
  second.VisualizeModules = true;
  second.AddFile(u"z.pas");
  second.SaveToFile(f);
  // Unset, CreateNewModel is written as 0 and the project as an empty Project= value.
  EXPECT_EQ(test::ReadFileBytes(dir / "KRPrjBatch.imp"),
            BOM + "\r\n[Project]\r\nCreateNewModel=0\r\nVisualizeModules=1\r\n"
                  "Project=\r\n\r\n[Files]\r\nCount=1\r\nFile_0=z.pas\r\n\r\n");
}

} // namespace
} // namespace krx
