// The bound on the files Kestrune's requests open, as the real IDE host meets it: krx-ide runs
// the plug-in, and this process plays Kestrune. Ordinary units open however many come one
// after another; large ones past the bound are refused with the bound's message; files the user
// changed or closed no longer count, and a closed one frees its text at once.
#include "ExpertFixture.h"

#include "Platform/Rtl/Files.h"

#include <gmock/gmock.h>

#include <thread>

namespace krx::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Files opened at Kestrune's requests stay open for it within a bound on the memory they
// take. A user clicking through a large model opens a thousand ordinary units (100 KB each),
// one after another, and every one of them opens.
TEST_F(ExpertBounds, AThousandOrdinaryUnitsOpenOneAfterAnother) {
  const std::vector<String> files = Units("U", 1000, 100 << 10);
  auto ide = StartIDE("");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  SendOneByOne(kestrune, files, 1029, "action.openfile");
  EXPECT_EQ(Count("file.open"), files.size());
  EXPECT_EQ(Count("message"), 0u);
  ide->Stop(20s);
}

// Large files beyond the bound are refused, each with a message naming the file and the bound,
// and open nothing: four files of 60 MB fit in 256 MB, the fifth to the twentieth do not.
// Files that were open already cost nothing more.
TEST_F(ExpertBounds, LargeFilesBeyondTheBoundAreRefused) {
  const std::vector<String> files = Units("Big", 20, std::uintmax_t{60} << 20);
  auto ide = StartIDE("");
  TKestrune kestrune;
  ASSERT_TRUE(kestrune.Connected()) << ide->Error();
  SendOneByOne(kestrune, files, 1029, "action.openfile");
  kestrune.GotoLine(files[0], 2, 1); // open already
  ASSERT_TRUE(WaitForEvent("view.cursor", "\"line\":2")) << ide->Error();
  EXPECT_EQ(Count("file.open"), 4u);
  const auto messages = Events("message");
  ASSERT_EQ(messages.size(), 16u);
  EXPECT_THAT(messages[0], HasSubstr("Big4.pas\\\" was not opened"));
  EXPECT_THAT(messages[15], HasSubstr("Big19.pas\\\" was not opened"));
  EXPECT_THAT(messages[15], HasSubstr("may take at most 256 MB of memory in all"));
  ide->Stop(20s);
}

// A file the user changed is theirs and no longer counts, whether it is still changed or was
// saved since; nor does one they closed.
TEST_F(ExpertBounds, AFileTheUserChangedOrClosedNoLongerCounts) {
  const std::vector<String> files = Units("Big", 7, std::uintmax_t{60} << 20);
  std::string request[7];
  for (int i = 0; i < 7; ++i)
    request[i] = "request 1029 " + StringToUtf8(files[i]) + "\n";
  // Four files hold 240 MB: the fifth is refused. Once the user changed the fourth and saved
  // it, the fifth fits; once they changed the fifth, the sixth does; once they closed the
  // sixth, the seventh does.
  test::WriteFileBytes(Dir / "script.ide",
                       request[0] + request[1] + request[2] + request[3] + request[4] +
                           "type x\nsave\n" + request[4] + "type y\n" + request[5] + "close " +
                           StringToUtf8(files[5]) + "\n" + request[6] + "pump 100\n");
  test::TChildProcess ide(
      {kIDE, "--plugin", KRX_PLUGIN_FILE, "--script", (Dir / "script.ide").string()},
      Dir / "ide.out", Dir / "ide.err");
  ASSERT_EQ(ide.Wait(120s), 0) << ide.Error();
  EXPECT_EQ(Events("file.open").size(), 7u);
  const auto messages = Events("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("Big4.pas\\\" was not opened"));
}

// A file opened for Kestrune that the user closes is let go at once, with its text: the IDE's
// resident size falls without waiting for Kestrune's next request.
TEST_F(ExpertBounds, ClosingAFileOpenedForKestruneFreesItsText) {
  test::EnvGuard quarantine("ASAN_OPTIONS", ResidentSizeAsanOptions());
  const std::vector<String> files = Units("Big", 4, std::uintmax_t{60} << 20);
  std::string opens, closes;
  for (const String &file : files) {
    opens += "request 1029 " + StringToUtf8(file) + "\n";
    closes += "close " + StringToUtf8(file) + "\n";
  }
  auto ide = StartIDE(opens + closes);
  ASSERT_TRUE(WaitForEvent("file.close", "Big3.pas")) << ide->Error();
  ASSERT_EQ(Count("file.open"), 4u);
  long resident = ide->RssKb();
  for (int i = 0; i < 100 && resident > 100 << 10; ++i, resident = ide->RssKb())
    std::this_thread::sleep_for(50ms);
  EXPECT_LT(resident, 100 << 10) << "KiB resident after closing 240 MB";
  ide->Stop(20s);
}

} // namespace
} // namespace krx::test
