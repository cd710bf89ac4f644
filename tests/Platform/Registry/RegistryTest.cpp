/*
 * Checks TRegistry against hive files in a fresh temporary folder, which the fixture selects by
 * pointing KRX_REGISTRY_DIR at it. Some tests write through TRegistry and inspect the raw text of
 * the .reg file. Others write .reg text by hand, or load it with reghive::LoadHive, and read it
 * back through TRegistry. Forked children cover concurrent writers and a writer killed mid-write.
 * Several tests make sure a refused or failed operation leaves the hive file byte for byte as it
 * was.
 */
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryHive.h"
#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/Encoding.h"
#include "Platform/Rtl/Files.h"
#include "support/KrxTest.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace krx {
namespace {

using test::EnvGuard;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class RegistryTest : public ::testing::Test {
protected:
  TempDir Dir;
  // Members are initialized in declaration order, so Dir exists before Env reads its path;
  // swapping the two lines would read an unconstructed TempDir.
  EnvGuard Env{"KRX_REGISTRY_DIR", Dir.Path().string()};

  // RegistryHiveFile resolves from the environment, so inside this fixture the path falls under
  // Dir; each root has its own file.
  std::filesystem::path Hive(HKEY root = HKEY_CURRENT_USER) { return RegistryHiveFile(root); }
};

// Waits for a child process, killing it after the time-out; returns its exit code.
int WaitChild(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs, so the loop polls every 5 ms
  // instead of blocking past the deadline.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal also yields -1, so a crashed child fails any EXPECT_EQ against 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryTest, ValuesPersistInTheRegFileFormat) {
  {
    TRegistry reg;
    // A leading backslash makes the path absolute from the root key rather than relative to an
    // open key.
    ASSERT_TRUE(reg.OpenKey(u"\\Software\\Kestrune\\Kestrune\\11.0", true));
    reg.WriteString(u"InstallDir", u"C:\\Program Files\\Kestrune \"11\"");
    reg.WriteInteger(u"Count", 10);
    reg.WriteInteger(u"Minus", -1);
    reg.WriteBool(u"AutoRefresh", true);
    reg.WriteString(u"", u"default");
    reg.WriteString(u"Text", u"Größe ☃ 😀");
    reg.WriteString(u"Odd\\Name \"q\"", u"x"); // a value name may hold both
  }
  std::string text = ReadFileBytes(Hive());
  // rfind with position 0 only matches at the start, so this asserts the header is the file's
  // first line, with CRLF endings.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kestrune\\Kestrune\\11.0]\r\n"),
            std::string::npos);
  // In the file, backslashes and quotes in string data are escaped with a backslash.
  EXPECT_NE(text.find("\"InstallDir\"=\"C:\\\\Program Files\\\\Kestrune \\\"11\\\"\"\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:0000000a\r\n"), std::string::npos);
  // -1 is stored as its 32-bit two's complement, ffffffff, and reads back as -1.
  EXPECT_NE(text.find("\"Minus\"=dword:ffffffff\r\n"), std::string::npos);
  // The empty value name is written as @, the default value.
  EXPECT_NE(text.find("@=\"default\"\r\n"), std::string::npos);

  TRegistry reg;
  // The path is given in another case and without the leading backslash; key and value lookups
  // ignore case.
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\KESTRUNE\\kestrune\\11.0"));
  EXPECT_EQ(reg.ReadString(u"installdir"), u"C:\\Program Files\\Kestrune \"11\"");
  EXPECT_EQ(reg.ReadInteger(u"COUNT"), 10);
  EXPECT_EQ(reg.ReadInteger(u"Minus"), -1);
  EXPECT_TRUE(reg.ReadBool(u"AutoRefresh"));
  EXPECT_EQ(reg.ReadString(u""), u"default");
  EXPECT_EQ(reg.ReadString(u"Text"), u"Größe ☃ 😀");
  // Names keep the case they were created with.
  std::vector<String> names;
  reg.GetValueNames(names);
  // Value names come back in creation order, unsorted, unlike key names.
  EXPECT_EQ(names, (std::vector<String>{u"InstallDir", u"Count", u"Minus", u"AutoRefresh", u"",
                                        u"Text", u"Odd\\Name \"q\""}));
}

TEST_F(RegistryTest, ReadsOfMissingOrMistypedValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Test", true));
  reg.WriteInteger(u"Number", 5);
  reg.WriteString(u"Text", u"5");
  // A missing string reads as empty, but missing integers and booleans raise, as does reading a
  // value of another type.
  EXPECT_EQ(reg.ReadString(u"Missing"), u"");
  EXPECT_THROW(reg.ReadString(u"Number"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger(u"Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger(u"Text"), ERegistryException);
  EXPECT_THROW(reg.ReadBool(u"Text"), ERegistryException);
  EXPECT_THROW(reg.ReadBool(u"Missing"), ERegistryException);
  reg.WriteInteger(u"Number", 7);
  // Any nonzero integer reads as true.
  EXPECT_TRUE(reg.ReadBool(u"Number"));
  reg.WriteBool(u"Number", false);
  EXPECT_FALSE(reg.ReadBool(u"Number"));
  // A value changes type when written with another type.
  reg.WriteString(u"Number", u"now text");
  EXPECT_EQ(reg.ReadString(u"Number"), u"now text");
  EXPECT_TRUE(reg.ValueExists(u"NUMBER"));
  EXPECT_TRUE(reg.DeleteValue(u"number"));
  EXPECT_FALSE(reg.DeleteValue(u"number"));
  EXPECT_FALSE(reg.ValueExists(u"Number"));
}

TEST_F(RegistryTest, OpeningKeysAbsoluteAndRelative) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(u"Software\\A\\B", false));
  // A failed open leaves no key open.
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_FALSE(reg.OpenKeyReadOnly(u"Software\\A"));
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\A", true));
  EXPECT_EQ(reg.CurrentPath(), u"Software\\A");
  ASSERT_TRUE(reg.OpenKey(u"B\\C", true)); // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), u"Software\\A\\B\\C");
  EXPECT_TRUE(reg.KeyExists(u"\\Software\\A\\B"));
  EXPECT_FALSE(reg.KeyExists(u"B")); // relative to ...\B\C
  ASSERT_TRUE(reg.OpenKey(u"\\software\\a\\", false));
  // CurrentPath keeps the spelling given, trailing backslash included, once the leading one is
  // dropped.
  EXPECT_EQ(reg.CurrentPath(), u"software\\a\\");
  EXPECT_TRUE(reg.KeyExists(u"B"));
  EXPECT_FALSE(reg.OpenKey(u"\\Software\\\\A", true)); // empty key name
  EXPECT_FALSE(reg.OpenKey(u"\\Software\\Bad\nName", true));
  // Each "\\k" adds one level: 513 levels are refused, and the first 1024 characters give 512
  // levels, which are taken.
  String deep;
  for (int i = 0; i < 513; ++i)
    deep += u"\\k";
  EXPECT_FALSE(reg.OpenKey(deep, true)); // deeper than keys nest
  EXPECT_TRUE(reg.OpenKey(deep.substr(0, 2 * 512), true));
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), u"");
  // After CloseKey no key is open, so value writes raise.
  EXPECT_THROW(reg.WriteString(u"x", u"y"), ERegistryException); // no key open
  // KeyExists with no key open resolves from the root.
  EXPECT_TRUE(reg.KeyExists(u"Software\\A\\B\\C"));

  // The two hives are separate.
  TRegistry machine;
  // HKEY_LOCAL_MACHINE has its own file, so keys of one root never show in the other.
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists(u"Software\\A"));
  ASSERT_TRUE(machine.OpenKey(u"Software\\M", true));
  machine.WriteString(u"v", u"m");
  EXPECT_TRUE(std::filesystem::exists(Hive(HKEY_LOCAL_MACHINE)));
  EXPECT_FALSE(reg.KeyExists(u"Software\\M"));
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWrites) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(u"Software\\RO", true));
  writer.WriteString(u"v", u"1");

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\RO"));
  // An object opened with OpenKeyReadOnly reports KEY_READ.
  EXPECT_EQ(reg.Access(), KEY_READ);
  EXPECT_THROW(reg.WriteString(u"v", u"2"), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue(u"v"));
  EXPECT_FALSE(reg.OpenKey(u"Sub", true)); // cannot create below a read-only key
  EXPECT_EQ(reg.ReadString(u"v"), u"1");
  // Access stays read-only for later opens of the same object, as in the class library.
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\RO", true));
  EXPECT_THROW(reg.WriteString(u"v", u"2"), ERegistryException);
}

TEST_F(RegistryTest, KeyNamesDeletionAndVanishedKeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Tree", true));
  for (const Char *name : {u"beta", u"Alpha", u"gamma", u"ALPHA2"})
    reg.CreateKey(name);
  ASSERT_TRUE(reg.OpenKey(u"gamma\\deep\\deeper", true));
  reg.WriteString(u"x", u"y");
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\Tree", false));
  std::vector<String> keys;
  reg.GetKeyNames(keys);
  // Key names are sorted without regard to case: Alpha, ALPHA2, beta, gamma.
  EXPECT_EQ(keys, (std::vector<String>{u"Alpha", u"ALPHA2", u"beta", u"gamma"}));

  TRegistry other;
  ASSERT_TRUE(other.OpenKey(u"Software\\Tree\\gamma\\deep", false));
  // DeleteKey matches the name in any case and removes the whole subtree; a second delete and an
  // empty name both return false.
  EXPECT_TRUE(reg.DeleteKey(u"GAMMA")); // with everything below it
  EXPECT_FALSE(reg.DeleteKey(u"gamma"));
  EXPECT_FALSE(reg.DeleteKey(u""));
  EXPECT_FALSE(reg.KeyExists(u"\\Software\\Tree\\gamma\\deep\\deeper"));
  // A key deleted while another object has it open takes no more values.
  EXPECT_FALSE(other.ValueExists(u"x"));
  EXPECT_THROW(other.WriteString(u"x", u"y"), ERegistryException);
  EXPECT_FALSE(reg.KeyExists(u"\\Software\\Tree\\gamma"));
  TStringList list; // the class library's form
  list.Add(u"stale");
  reg.GetKeyNames(list);
  // The list's "stale" entry is gone, so the list is cleared before filling; Alpha, ALPHA2, beta
  // leave beta at index 2.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], u"beta");
}

// A key moves or is copied with its sub-keys and values as they are stored, types the class
// library cannot read included; an existing target, a missing source or a copy deeper than a
// hive nests is left alone.
TEST_F(RegistryTest, MoveKeyCopiesEverythingAsStoredOrNothing) {
  // The hand-written hive holds a hex(7) value, which TRegistry cannot read, to show that a copy
  // keeps raw types.
  WriteFileBytes(Hive(), "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Old]\r\n\"Odd\"=hex(7):41,00,00,00\r\n"
                         "\"N\"=dword:00000007\r\n"
                         "[HKEY_CURRENT_USER\\Old\\Sub]\r\n\"S\"=\"text\"\r\n"
                         "[HKEY_CURRENT_USER\\Taken]\r\n");
  TRegistry reg;
  reg.MoveKey(u"Old", u"New\\Copy", false);
  // Onto an existing key nothing moves, and a move that placed no copy keeps the old key.
  for (const bool deleteOld : {false, true})
    reg.MoveKey(u"Old", u"Taken", deleteOld);
  reg.MoveKey(u"Missing", u"Other", false);
  auto root = reghive::LoadHive(HKEY_CURRENT_USER);
  for (const std::vector<String> &path :
       {std::vector<String>{u"Old"}, std::vector<String>{u"New", u"Copy"}}) {
    reghive::TKey *key = root->Find(path);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->FindValue(u"Odd")->Type, 7u);
    EXPECT_EQ(key->FindValue(u"Odd")->Raw, (TBytes{0x41, 0, 0, 0}));
    EXPECT_EQ(key->FindValue(u"N")->Number, 7u);
    EXPECT_EQ(key->FindSubKey(u"Sub")->FindValue(u"S")->Text, u"text");
  }
  // The existing target got none of Old's values.
  EXPECT_TRUE(root->Find({u"Taken"})->Values().empty());
  EXPECT_EQ(root->Find({u"Other"}), nullptr);

  reg.MoveKey(u"\\New\\Copy", u"Moved", true);
  EXPECT_FALSE(reg.KeyExists(u"New\\Copy"));
  EXPECT_TRUE(reg.KeyExists(u"Moved\\Sub"));
  // Moved into its own subtree, a key would go with the old one: nothing moves.
  reg.MoveKey(u"Moved", u"moved\\Sub\\Inner", true);
  EXPECT_TRUE(reg.KeyExists(u"Moved\\Sub"));
  EXPECT_FALSE(reg.KeyExists(u"Moved\\Sub\\Inner"));

  // deep reaches kMaxKeyDepth levels; copying it below X would need one more, so the file must
  // stay unchanged.
  String deep = u"D";
  for (std::size_t i = 1; i < reghive::kMaxKeyDepth; ++i)
    deep += u"\\D";
  ASSERT_TRUE(reg.CreateKey(deep));
  const std::string before = ReadFileBytes(Hive());
  reg.MoveKey(u"D", u"X\\D", false);
  EXPECT_EQ(ReadFileBytes(Hive()), before);
}

TEST_F(RegistryTest, UnusualDataSurvivesRewrites) {
  // A file as another tool may leave it: other value types, continuation lines, comments.
  WriteFileBytes(Hive(), "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                         "; kept by hand\n"
                         "[HKEY_CURRENT_USER\\Software\\Odd]\n"
                         "\"Bin\"=hex:01,02,ff\n"
                         "\"Multi\"=hex(7):41,00,00,00,\\\n"
                         "  42,00,00,00,00,00\n"
                         "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                         "\"Empty\"=hex:\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Odd", false));
  // A hex(2) value reads as text, unexpanded: the bytes 25,00,41,00,25,00 with a terminating 00,00
  // give "%A%".
  EXPECT_EQ(reg.ReadString(u"Expand"), u"%A%");
  EXPECT_EQ(reg.ReadString(u"Empty"), u"");
  // Binary data is not text, so ReadString raises.
  EXPECT_THROW(reg.ReadString(u"Bin"), ERegistryException);
  reg.WriteString(u"Lines", u"one\r\ntwo\ttab");
  // An unpaired surrogate, 0xD800, has no UTF-8 form, yet it has to round-trip exactly.
  const String broken = String(u"lone ") + Char(0xD800) + u" surrogate";
  reg.WriteString(u"Broken", broken);

  TRegistry again;
  ASSERT_TRUE(again.OpenKey(u"Software\\Odd", false));
  EXPECT_EQ(again.ReadString(u"Lines"), u"one\r\ntwo\ttab");
  EXPECT_EQ(again.ReadString(u"Broken"), broken);
  auto root = reghive::LoadHive(HKEY_CURRENT_USER);
  reghive::TKey *key = root->Find({u"Software", u"Odd"});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->FindValue(u"Bin")->Raw, (TBytes{1, 2, 0xFF}));
  EXPECT_EQ(key->FindValue(u"Multi")->Type, 7u);
  // The continuation line joins the byte list into ten bytes.
  EXPECT_EQ(key->FindValue(u"Multi")->Raw, (TBytes{0x41, 0, 0, 0, 0x42, 0, 0, 0, 0, 0}));
  // The file stays parseable by the same rules, byte lists included.
  std::string text = ReadFileBytes(Hive());
  EXPECT_NE(text.find("\"Bin\"=hex:01,02,ff\r\n"), std::string::npos);
  // Text with control characters is stored as hex(1) bytes, not as a quoted string.
  EXPECT_NE(text.find("\"Lines\"=hex(1):"), std::string::npos);
}

TEST_F(RegistryTest, ReadsUtf16FilesAsTheEditorExportsThem) {
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Exported]\r\n"
                     "\"Name\"=\"Wert\"\r\n";
  // The editor's export form: the FF FE byte order mark followed by UTF-16LE text.
  TBytes bytes = EncodeUtf16LE(Utf8ToString(utf8));
  std::string file = "\xFF\xFE";
  file.append(bytes.begin(), bytes.end());
  WriteFileBytes(Hive(), file);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\Exported"));
  EXPECT_EQ(reg.ReadString(u"Name"), u"Wert");
}

TEST_F(RegistryTest, DamagedFilesRaiseAndAreNotOverwritten) {
  // Each entry breaks a different rule: header, value outside a section, unterminated string,
  // dword overflow, bad hex, wrong root, open bracket, unknown escape, dangling continuation,
  // deletion marker, invalid UTF-8, empty key name.
  const char *damaged[] = {
      "Not a registry file\n",
      "Windows Registry Editor Version 5.00\n\"orphan\"=\"value\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"unterminated\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:123456789\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:1,zz\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"bad \\escape\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\\\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=-\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"\xC3\x28\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\\\\B]\n",
  };
  for (const char *content : damaged) {
    SCOPED_TRACE(content);
    WriteFileBytes(Hive(), content);
    TRegistry reg;
    try {
      // Merely opening without create must raise, and the message names the file.
      reg.OpenKey(u"A", false);
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException &e) {
      EXPECT_NE(e.Message().find(u"is damaged"), String::npos);
      EXPECT_NE(e.Message().find(Utf8ToString(Hive().string())), String::npos);
    }
    // Creating a key raises too, and the damaged content is never rewritten.
    EXPECT_THROW(reg.CreateKey(u"B"), ERegistryException);
    EXPECT_EQ(ReadFileBytes(Hive()), content);
  }
  // 600 levels are beyond the nesting limit, so even KeyExists raises.
  std::string deep = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER";
  for (int i = 0; i < 600; ++i)
    deep += "\\k";
  WriteFileBytes(Hive(), deep + "]\n");
  EXPECT_THROW(TRegistry().KeyExists(u"k"), ERegistryException);
  WriteFileBytes(Hive(), damaged[2]);
  TRegistry reg;
  try {
    reg.KeyExists(u"A");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException &e) {
    // damaged[2] opens its string on the third line, and the message points there.
    EXPECT_NE(e.Message().find(u"line 3"), String::npos) << e.what();
  }
}

TEST_F(RegistryTest, TwoProcessesWritingKeepEachOthersKeys) {
  constexpr int kKeys = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    // In the child, _exit ends the process without running the test framework's exit handlers; any
    // exception becomes exit code 3.
    if (children[c] == 0) {
      int rc = 0;
      try {
        TRegistry reg;
        for (int i = 0; i < kKeys; ++i) {
          reg.OpenKey(Format(u"\\Software\\P%d\\K%d", {c, i}), true);
          reg.WriteInteger(u"i", i);
          reg.OpenKey(u"\\Software\\Shared", true);
          // Both children write to the same Shared key, so a write that lost the other child's
          // values would leave fewer than 80.
          reg.WriteString(Format(u"P%dV%d", {c, i}), u"x");
        }
      } catch (...) {
        rc = 3;
      }
      ::_exit(rc);
    }
  }
  EXPECT_EQ(WaitChild(children[0]), 0);
  EXPECT_EQ(WaitChild(children[1]), 0);
  TRegistry reg;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kKeys; ++i) {
      ASSERT_TRUE(reg.OpenKeyReadOnly(Format(u"\\Software\\P%d\\K%d", {c, i})));
      EXPECT_EQ(reg.ReadInteger(u"i"), i);
    }
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\Software\\Shared"));
  std::vector<String> names;
  reg.GetValueNames(names);
  // 2 children × 40 values gives 80; any lost update shows as fewer.
  EXPECT_EQ(names.size(), 2u * kKeys);
}

TEST_F(RegistryTest, AWriterKilledMidWayLeavesAWholeFile) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child writes 200-character values without end, until it is killed.
  if (child == 0) {
    try {
      TRegistry reg;
      reg.OpenKey(u"Software\\Killed", true);
      for (int i = 0;; ++i)
        reg.WriteString(Format(u"V%d", {i}), String(200, u'x'));
    } catch (...) {
    }
    ::_exit(3);
  }
  // Kill it once it is busy writing (bounded wait: a loaded machine starts it late).
  for (int i = 0; i < 3000 && ReadFileBytes(Hive()).find("\"V5\"") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Once V5 appears (waiting at most 3000 × 10 ms), the extra 50 ms lets the kill land in the
  // middle of a write.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(child, SIGKILL);
  WaitChild(child);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Killed", false));
  std::vector<String> names;
  reg.GetValueNames(names);
  // The file must still parse, and it must hold a gapless prefix V0…Vn-1, never a partial value.
  ASSERT_FALSE(names.empty());
  // Every value written before the last one that made it is there.
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i], Format(u"V%d", {static_cast<int>(i)}));
  // If the dead writer's lock still held, this write could not go through.
  reg.WriteString(u"After", u"ok"); // the lock died with the writer
  EXPECT_EQ(reg.ReadString(u"After"), u"ok");
}

TEST_F(RegistryTest, AWriteThatWouldMakeTheHiveUnreadableIsRefused) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Big", true));
  reg.WriteString(u"Kept", u"value");
  const std::string before = ReadFileBytes(Hive());
  // Control characters are stored as UTF-16 bytes in hexadecimal: over 6 bytes of file for
  // each character, so this text passes the size a hive may have.
  const String huge(11u << 20, u'\x01');
  try {
    reg.WriteString(u"Huge", huge);
    FAIL() << "no exception";
  } catch (const ERegistryException &e) {
    EXPECT_NE(e.Message().find(u"larger than 64 MB"), String::npos);
  }
  // The refused write leaves the file unchanged, and the earlier value stays readable.
  EXPECT_EQ(ReadFileBytes(Hive()), before);
  EXPECT_EQ(reg.ReadString(u"Kept"), u"value");
}

TEST_F(RegistryTest, TemporaryFilesOfKilledWritersAreSweptUnderTheLock) {
  const std::filesystem::path dir = Hive().parent_path();
  std::filesystem::create_directories(dir);
  const std::string current = ReplaceTempPrefix(Hive().string());
  // fresh adds a 12-character suffix and .tmp to the prefixed hive name, matching no stale name's
  // spelling exactly.
  const std::string fresh = std::filesystem::path(current).filename().string() + "0123456789ab.tmp";
  const char *stale[] = {".HKEY_CURRENT_USER.reg.123456.tmp", ".HKEY_CURRENT_USER.reg.Ab12Cd",
                         fresh.c_str()};
  const char *others[] = {".HKEY_LOCAL_MACHINE.reg.1.tmp", "notes.txt"};
  for (const char *name : stale)
    WriteFileBytes(dir / name, "half a hive");
  for (const char *name : others)
    WriteFileBytes(dir / name, "x");
  TRegistry reg;
  // Opening with create sweeps this hive's leftovers; another root's temporary file and unrelated
  // files stay.
  reg.OpenKey(u"Software\\Swept", true);
  for (const char *name : stale)
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const char *name : others)
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST_F(RegistryTest, APipeInPlaceOfTheHiveIsRefusedNotWaitedOn) {
  std::filesystem::create_directories(Hive().parent_path());
  // Reading a FIFO would block until a writer appears, so it must be refused by its type before
  // any read.
  test::MakeFifo(Hive());
  TRegistry reg;
  try {
    reg.OpenKeyReadOnly(u"Software");
    FAIL() << "no exception";
  } catch (const ERegistryException &e) {
    EXPECT_NE(e.Message().find(Utf8ToString(Hive().string()) + u"\": It is not a regular file"),
              String::npos);
  }
  EXPECT_THROW(reg.OpenKey(u"Software", true), ERegistryException);
}

TEST_F(RegistryTest, HiveFolderFollowsXdgWithoutOverride) {
  TempDir config;
  // With the override empty, the folder comes from XDG_CONFIG_HOME, under krx/registry, one file
  // per root.
  EnvGuard noOverride("KRX_REGISTRY_DIR", "");
  EnvGuard xdg("XDG_CONFIG_HOME", config.Path().string());
  EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE),
            config.Path() / "krx" / "registry" / "HKEY_LOCAL_MACHINE.reg");
  // An unknown root raises in RegistryHiveFile, but through TRegistry it only makes OpenKey return
  // false.
  EXPECT_THROW(RegistryHiveFile(0x80000000u), ERegistryException);
  TRegistry reg;
  reg.SetRootKey(0x80000000u); // a root that is not kept opens nothing
  EXPECT_FALSE(reg.OpenKey(u"Software", true));
}

} // namespace
} // namespace krx
