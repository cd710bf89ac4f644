#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/UnitInit.h"

#include "support/KrxTest.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
  std::vector<std::string> env = {"KRX_EXIT_MARKER=" + marker};
  for (char **e = environ; *e; ++e)
    env.emplace_back(*e);
  std::vector<char *> envp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe",
              filter = "--gtest_filter=UnitGroups.AProgramEndingThroughExit*";
  char *argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "status " << status;
  EXPECT_EQ(test::ReadFileBytes(marker), "finalised first");
}

} // namespace
} // namespace krx
