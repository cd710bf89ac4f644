// What an open costs per file open already, counted: the test host's own lookup of a module or
// buffer by name, and the plug-in's requests that open a file (1028, 1029, 1032), in looks at
// the disk and listings of the open buffers. A request lists the buffers to match its name and
// once more to find what it opened; each open file is looked at once per request.
#include "testide/PluginHost.h"

#include "Platform/Registry/Registry.h"
#include "Platform/Rtl/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace krx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testide::TTestIDE;

constexpr Int64 kOpen = 30;

class OpenCost : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "krx-opencost-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // A unit of that name in the test's folder, made on first use.
  String File(const std::string &name) {
    const fs::path path = Dir / (name + ".pas");
    if (!fs::exists(path))
      std::ofstream(path, std::ios::binary)
          << "unit " << name
          << ";\ninterface\ntype\n  TShape = class\n  end;\nimplementation\nend.\n";
    return Utf8ToString(path.string());
  }

  fs::path Dir;
  TTestIDE IDE;
};

// The host finds a module or buffer named as it holds it without a look at the disk, and one
// named otherwise, or not open, with one look at each open file.
TEST_F(OpenCost, TheHostLooksAtEachOpenFileOnceAndNotAtAllForItsOwnName) {
  for (Int64 i = 0; i < kOpen; ++i)
    ASSERT_TRUE(IDE.Open(File("F" + std::to_string(i))));
  const String last = File("F" + std::to_string(kOpen - 1));
  const struct {
    String Name;
    bool Found;
    Int64 Looks;
  } cases[] = {
      {last, true, 0},
      {Utf8ToString((Dir / "." / ("F" + std::to_string(kOpen - 1) + ".pas")).string()), true,
       kOpen + 1},
      {File("New"), false, kOpen + 1},
  };
  for (const auto &c : cases) {
    Int64 before = FileIdentityLooks();
    IPtr<testide::THostModule> module = IDE.FindHostModule(c.Name);
    EXPECT_LE(FileIdentityLooks() - before, c.Looks) << StringToUtf8(c.Name);
    EXPECT_EQ(module && module->RealFileName() == last, c.Found) << StringToUtf8(c.Name);
    before = FileIdentityLooks();
    IPtr<testide::THostBuffer> buffer = IDE.FindBuffer(c.Name);
    EXPECT_LE(FileIdentityLooks() - before, c.Looks) << StringToUtf8(c.Name);
    EXPECT_EQ(buffer && buffer->FileName() == last, c.Found) << StringToUtf8(c.Name);
  }
}

// Each request that opens a file lists the open buffers once to match its name (and to keep
// the bound), and once more only when it opened the file; it looks at each open file once.
TEST_F(OpenCost, ARequestListsTheOpenBuffersOnceToMatchAndOnceToFindWhatItOpened) {
  TRegistry reg;
  reg.DeleteKey(u"Software\\Kestrune");
  testide::TPluginLoader loader(IDE);
  ASSERT_TRUE(loader.Load(KRX_PLUGIN_FILE));
  testide::PumpMessages(400ms); // the start-up timer reads the settings
  const HWND endpoint = FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT");
  ASSERT_NE(endpoint, nullptr);
  const auto send = [&](const String &call) {
    const Integer modules = IDE.ModuleCount();
    const std::size_t cursors = IDE.Log.Find("view.cursor").size();
    SendMessageW(endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(call.c_str()));
    testide::PumpMessages(1s, [&] {
      return IDE.ModuleCount() > modules || IDE.Log.Find("view.cursor").size() > cursors;
    });
  };
  for (Int64 i = 0; i < kOpen; ++i)
    send(u"@01029:" + File("F" + std::to_string(i)));
  ASSERT_EQ(IDE.ModuleCount(), kOpen);
  const struct {
    String Call;
    Int64 Listings;
  } cases[] = {
      {u"@01029:" + File("A"), 2},
      // The jump's reading of the unit's text lists them twice more.
      {u"@01028:" + File("B") + u",class,TShape,\"\",\"\"", 4},
      {u"@01032:" + File("C") + u",3,1", 2},
      {u"@01029:" + File("F3"), 1}, // open already: nothing more to find
  };
  for (const auto &c : cases) {
    const Int64 listings = IDE.BufferListings, looks = FileIdentityLooks();
    send(c.Call);
    EXPECT_LE(IDE.BufferListings - listings, c.Listings) << StringToUtf8(c.Call);
    EXPECT_LE(FileIdentityLooks() - looks, IDE.ModuleCount() + 10) << StringToUtf8(c.Call);
  }
  EXPECT_EQ(IDE.ModuleCount(), kOpen + 3);
  EXPECT_TRUE(loader.Unload());
}

} // namespace
} // namespace krx::test
