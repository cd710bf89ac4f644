#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/UnitInit.h"

#include "support/KrxTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace krx {
namespace {

std::string gLog;

void InitA() { gLog += "+a"; }
void FinA() { gLog += "-a"; }
void InitB() { gLog += "+b"; }
void FinB() { gLog += "-b"; }
void InitFails() { throw Exception(u"no"); }

constexpr TUnitEntry kHalfOne[] = {{"A", InitA, FinA}, {"B", InitB, FinB}};
constexpr TUnitEntry kHalfTwo[] = {{"B", InitB, FinB}};
constexpr TUnitEntry kFailing[] = {{"A", InitA, FinA}, {"X", InitFails, FinB}};

// The two halves of the list (platform, system) start and end independently, as a plug-in
// that is unloaded finalises only its own half.
TEST(UnitGroups, EachListIsFinalisedOnItsOwn) {
  gLog.clear();
  InitializeUnits(kHalfOne);
  InitializeUnits(kHalfTwo);
  InitializeUnits(kHalfOne); // already running: not run twice
  FinalizeUnits(kHalfOne);
  EXPECT_TRUE(UnitsInitialized(kHalfTwo));
  EXPECT_FALSE(UnitsInitialized(kHalfOne));
  FinalizeUnits(kHalfTwo);
  FinalizeUnits(kHalfTwo); // not running: nothing
  EXPECT_EQ(gLog, "+a+b+b-b-a-b");
}

TEST(UnitGroups, AFailingStartFinalisesOnlyItsOwnGroup) {
  gLog.clear();
  InitializeUnits(kHalfTwo);
  EXPECT_THROW(InitializeUnits(kFailing), Exception);
  EXPECT_FALSE(UnitsInitialized(kFailing));
  EXPECT_TRUE(UnitsInitialized(kHalfTwo));
  FinalizeUnits(kHalfTwo);
  EXPECT_EQ(gLog, "+b+a-a-b");
}

// The marker unit of the child below: writes whether other groups were still running when
// it was finalised.
std::string gMarkerFile;
void WriteMarker() {
  std::ofstream(gMarkerFile) << (UnitsInitialized() ? "finalised first" : "finalised last");
}
constexpr TUnitEntry kMarker[] = {{"Marker", nullptr, WriteMarker}};

// A program that ends through exit() with its units running (a library's help text, an error
// path) ends, its units finalised, the group started last first. The child is this test
// program again, its platform and system halves started as in every test, killed when it
// does not end in time.
TEST(UnitGroups, AProgramEndingThroughExitEndsWithItsUnitsFinalised) {
  if (const char *marker = std::getenv("KRX_EXIT_MARKER")) {
    gMarkerFile = marker;
    InitializeUnits(kMarker);
    std::exit(7);
  }
  test::TempDir dir;
  const std::string marker = (dir / "marker").string();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int status = 0;
  test::RunCommand("KRX_EXIT_MARKER='" + marker + "' timeout -s KILL 60 '" + self +
                       "' --gtest_filter='UnitGroups.AProgramEndingThroughExit*' >/dev/null 2>&1",
                   status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "status " << status;
  EXPECT_EQ(test::ReadFileBytes(marker), "finalised first");
}

} // namespace
} // namespace krx
