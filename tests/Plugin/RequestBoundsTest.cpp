// The bound on the files Kestrune's requests open, and the refusals of one burst told in one
// message, as the expert meets them in the test IDE host: the real plug-in loaded into it,
// each burst of requests sent to its endpoint within this thread.
#include "PluginFixture.h"

#include "KR4expt/KestruneBound.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Shell/ShellApi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace krx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- The refusals of a burst ----------------------------------------------------------------

// The files the bound refuses within one burst are told in one message; the files it admits
// are opened.
TEST_F(RequestBursts, TheRefusalsOfABurstAreToldInOneMessage) {
  for (const char *name : {"X1", "X2", "X3"})
    fs::resize_file(File(name), Int64{300} << 20); // sparse, above the bound alone
  Burst({"1029 X1"});
  ASSERT_EQ(Shown.Requests().size(), 1u);
  const String alone = Shown.Requests()[0].Text;
  EXPECT_NE(alone.find(u"X1.pas"), String::npos) << StringToUtf8(alone);
  Burst({"1029 X1", "1029 A", "1032 X2 1 1", "1028 X3 class TShape \"\" \"\"", "1029 B"});
  EXPECT_EQ(Files("file.open"), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(Shown.Requests().size(), 2u);
  EXPECT_EQ(Shown.Requests()[1].Text,
            alone +
                u" For the same reason, these files that Kestrune asked for at the same time "
                u"were not opened either: \"" +
                Utf8ToString(File("X2")) + u"\", \"" + Utf8ToString(File("X3")) + u"\".");
}

// A name that is not absolute names no file of this system: a navigation request refuses it
// with its burst's refusals, in one message, and opens nothing for it.
TEST_F(RequestBursts, ANameOfAnotherSystemIsRefusedWithItsBurst) {
  const std::string foreign = "C:\\Work\\A.pas";
  const String why = u"names no file of this system.";
  Burst({"1029 A.pas"});
  ASSERT_EQ(Shown.Requests().size(), 1u);
  EXPECT_EQ(Shown.Requests()[0].Text,
            u"Kestrune's request 1029 (OpenFile) is refused: its FileName \"A.pas\" " + why);
  Burst({"1032 B 10 1", "1029 A.pas", "1032 " + foreign + " 3 1", "1029 " + foreign});
  EXPECT_EQ(Files("file.open"), (std::vector<std::string>{"B"}));
  EXPECT_EQ(Files("view.cursor"), (std::vector<std::string>{"B:10"}));
  ASSERT_EQ(Shown.Requests().size(), 2u);
  EXPECT_EQ(Shown.Requests()[1].Text,
            Shown.Requests()[0].Text +
                u" For the same reason, these files that Kestrune asked for at the same time "
                u"were not opened either: \"" +
                Utf8ToString(foreign) + u"\".");
  EXPECT_FALSE(fs::exists(foreign));
}

// ---- The bound on the files Kestrune's requests open --------------------------------------

constexpr Int64 kMax = TKestruneBound::MaxBytes, kCost = TKestruneBound::BufferCost;
const Int64 kUnitSize = static_cast<Int64>(RequestBursts::kUnit.size());

String RefusedByBytes(const std::string &file, Int64 heldMB, Int64 moreMB) {
  return Utf8ToString("The file \"" + file +
                      "\" was not opened: the files Kestrune's requests open stay open for it "
                      "until you change or close them, and may take at most 256 MB of memory in "
                      "all; they take " +
                      std::to_string(heldMB) + " MB now, and this file would take " +
                      std::to_string(moreMB) + " MB more.");
}

// The 2,001st file is refused for the count alone (a few small units are far from the byte
// bound); a request for a file already open is not, however many are.
TEST_F(RequestBursts, TheFileAfterTheLastThatMayBeOpenIsRefusedButAnOpenOneIsNot) {
  OpenUnits(TKestruneBound::MaxFiles);
  ASSERT_EQ(Count("file.open"), TKestruneBound::MaxFiles);
  ASSERT_TRUE(Shown.Requests().empty());
  Burst({"1029 " + File("F0"), "1029 A", "1032 " + File("F1999") + " 2 1"});
  EXPECT_EQ(Messages(), (std::vector<String>{Utf8ToString(
                            "The file \"" + File("A") +
                            "\" was not opened: the files Kestrune's requests open stay open for "
                            "it until you change or close them, and at most 2000 may be open at "
                            "once.")}));
}

// An open sizes the file it opens, never a buffer already counted: their sizes were taken when
// they took their text. What the IDE reads for the new file itself is not counted here.
TEST_F(RequestBursts, AnOpenReadsNoTextOfTheFilesOpenedBefore) {
  OpenUnits(50);
  const Int64 before = ReaderCalls();
  ASSERT_GT(before, 0); // each was measured once, when it opened
  Burst({"1029 A"});
  ASSERT_EQ(Count("file.open"), 51u);
  EXPECT_EQ(ReaderCalls() - before, IDE.FindBuffer(Utf8ToString(File("A")))->ReadCalls);
}

// A file at the very edge is admitted (the host then fails to read a file that large, which
// tells nothing), one byte more is refused: each counted buffer, the new one too, takes its
// fixed cost beside its text.
TEST_F(RequestBursts, TheBoundCountsTheNewFilesOwnCostToTheByte) {
  Burst({"1029 A"});
  const Int64 edge = kMax - kUnitSize - 2 * kCost;
  Burst({"1029 " + Sparse("E", edge)});
  EXPECT_TRUE(Messages().empty());
  Burst({"1029 " + Sparse("X", edge + 1)});
  EXPECT_EQ(Messages(), (std::vector<String>{RefusedByBytes(File("X"), 1, 256)}));
}

// A counted buffer whose text the IDE replaced (its own reload, which leaves no change of the
// user's) is measured again at the next open; one the user changed no longer counts.
TEST_F(RequestBursts, ABufferChangedThroughItsNotifierIsMeasuredAgain) {
  Burst({"1029 A"});
  IPtr<testide::THostBuffer> a = IDE.FindBuffer(Utf8ToString(File("A")));
  const Int64 grown = Int64{1} << 20;
  // Past the edge only once A's new text counts.
  const Int64 size = kMax - grown - 2 * kCost + 1;
  a->SetText(std::string(grown, 'x'), "reload");
  a->MarkModified(false);
  Burst({"1029 " + Sparse("X", size)});
  EXPECT_EQ(Messages(), (std::vector<String>{RefusedByBytes(File("X"), 2, 255)}));
  a->SetText(std::string(grown, 'y'), "typing"); // the user's: A is theirs now
  Burst({"1029 X"});
  EXPECT_EQ(Messages().size(), 1u);
}

// A buffer the IDE no longer holds leaves the count at the next open, whether or not the IDE
// told its close: the file at the edge is admitted either way.
TEST_F(RequestBursts, AClosedBufferNoLongerCountsEvenWhenItsCloseWasNotTold) {
  for (const bool told : {true, false}) {
    Burst({"1029 A"});
    ASSERT_TRUE(IDE.Close(Utf8ToString(File("A")), told));
    Burst({"1029 " + Sparse(told ? "E" : "F", kMax - kCost)});
    EXPECT_TRUE(Shown.Requests().empty()) << (told ? "told" : "not told");
  }
}

} // namespace
} // namespace krx::test
