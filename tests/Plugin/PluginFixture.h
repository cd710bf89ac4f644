// The in-process harness of the plug-in tests: the real plug-in library loaded into the test IDE
// host in this process, a folder of the test's own, and the message boxes the expert shows,
// answered by script. TPluginFixture loads the plug-in when a test asks (with stored settings
// first, when given); RequestBursts loads it for every test and sends Kestrune's requests to
// its endpoint in bursts, each burst queued whole before the first call runs.
#pragma once

#include "testide/PluginHost.h"

#include "Platform/Registry/Registry.h"
#include "Platform/Shell/Dialogs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace krx::test {

class TPluginFixture : public ::testing::Test {
protected:
  // The test's folder is made in the temporary folder under a name beginning with `prefix`.
  explicit TPluginFixture(const std::string &prefix) : Dir(NewDir(prefix)) {}

  void SetUp() override {
    ASSERT_FALSE(Dir.empty());
    TRegistry reg;
    reg.DeleteKey(u"Software\\Kestrune");
  }
  void TearDown() override {
    if (Loader.Loaded()) {
      EXPECT_TRUE(Loader.Unload());
    }
    std::filesystem::remove_all(Dir);
  }

  // Loads the plug-in, once the settings (when given) are stored in its key, and lets its
  // start-up timer read them and set the default shortcuts.
  void Load(const std::function<void(TRegistry &)> &settings = nullptr) {
    if (settings) {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(u"Software\\Kestrune\\Kestrune\\11.0\\BDS22Expert", true));
      settings(reg);
    }
    ASSERT_TRUE(Loader.Load(KRX_PLUGIN_FILE));
    testide::PumpMessages(std::chrono::milliseconds(400));
  }
  // The texts of the message boxes shown so far.
  std::vector<String> Messages() const {
    std::vector<String> texts;
    for (const TMessageRequest &r : Shown.Requests())
      texts.push_back(r.Text);
    return texts;
  }

  std::filesystem::path Dir;
  testide::TTestIDE IDE;
  testide::TPluginLoader Loader{IDE};
  TScriptedMessages Shown;

private:
  static std::filesystem::path NewDir(const std::string &prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
  }
};

class RequestBursts : public TPluginFixture {
public:
  // Twenty lines; the class TShape is declared on line 4.
  static inline const std::string kUnit =
      "unit U;\ninterface\ntype\n  TShape = class\n  end;\nimplementation\nend.\n" +
      std::string(13, '\n');

protected:
  RequestBursts() : TPluginFixture("krx-bursts-") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TPluginFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(Load()); // the start-up timer reads the settings
    Endpoint = FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT");
    ASSERT_NE(Endpoint, nullptr);
  }

  // A unit of that name in the test's folder, made on first use.
  std::string File(const std::string &name) {
    const std::filesystem::path path = Dir / (name + ".pas");
    if (!std::filesystem::exists(path))
      std::ofstream(path, std::ios::binary) << kUnit;
    return path.string();
  }
  // Queues the calls ("1032 A 10 1": id, then arguments; a capital with at most one digit
  // names a unit of the folder) as one burst, then runs them.
  void Burst(const std::vector<std::string> &calls) {
    for (const std::string &call : calls) {
      std::istringstream words(call);
      std::string id, word, args;
      words >> id;
      while (words >> word)
        args += (args.empty() ? "" : ",") +
                (word.size() <= 2 && std::isupper(static_cast<unsigned char>(word[0])) ? File(word)
                                                                                       : word);
      const String text = Utf8ToString("@0" + id + ":" + args);
      ASSERT_EQ(SendMessageW(Endpoint, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())), 1);
    }
    testide::PumpMessages(std::chrono::milliseconds(300));
  }
  // The files of the events of that name, as the names of the folder's units ("A"), with the
  // cursor line of a cursor event ("A:10").
  std::vector<std::string> Files(const std::string &event) const {
    std::vector<std::string> out;
    for (const std::string &line : IDE.Log.Find(event)) {
      const std::size_t at = line.find(Dir.string() + "/") + Dir.string().size() + 1;
      std::string entry = line.substr(at, line.find(".pas", at) - at);
      if (const std::size_t l = line.find("\"line\":"); l != std::string::npos)
        entry += ":" + std::to_string(std::stoi(line.substr(l + 7)));
      out.push_back(entry);
    }
    return out;
  }
  std::size_t Count(const std::string &event, const std::string &text = {}) const {
    std::size_t n = 0;
    for (const std::string &line : IDE.Log.Find(event))
      n += line.find(text) != std::string::npos;
    return n;
  }
  std::size_t FrontSwitches() const { return Count("foreground", "SetForegroundWindow"); }
  // Opens n units of the folder ("F0", "F1", ...) for Kestrune, 200 requests to a burst, each
  // burst once the one before has run.
  void OpenUnits(std::size_t n) {
    for (std::size_t from = 0; from < n; from += 200) {
      std::vector<std::string> calls;
      for (std::size_t i = from; i < std::min(n, from + 200); ++i)
        calls.push_back("1029 " + File("F" + std::to_string(i)));
      const std::size_t opened = Count("file.open");
      Burst(calls);
      for (int wait = 0; wait < 600 && Count("file.open") < opened + calls.size(); ++wait)
        testide::PumpMessages(std::chrono::milliseconds(100));
    }
  }
  // The reader calls of every open buffer so far.
  Int64 ReaderCalls() {
    Int64 calls = 0;
    for (Integer i = 0; i < IDE.ModuleCount(); ++i)
      calls += IDE.FindBuffer(IDE.Modules(i)->FileName())->ReadCalls;
    return calls;
  }
  // A sparse file of that size in the test's folder.
  std::string Sparse(const std::string &name, Int64 size) {
    const std::string path = File(name);
    std::filesystem::resize_file(path, size);
    return path;
  }

  HWND Endpoint = nullptr;
};

} // namespace krx::test
