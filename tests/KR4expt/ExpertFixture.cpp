// The process harness of the expert's tests: the test's own roots, running and starting krx-ide
// with the plug-in, and reading the event lines it prints.
#include "ExpertFixture.h"

#include "Platform/Rtl/Files.h"
#include "Platform/Win/Desktop.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace krx::test {

using namespace std::chrono_literals;

namespace {

// A unit whose name holds a space, quotes, a comma and a non-ASCII letter.
const std::string kUnitName = "\xC3\x9Cnit \"one\", two.pas";
// The key WriteSettings opens, creating it if it does not exist, before handing the registry to
// the caller's function.
const String kSettings = u"Software\\Kestrune\\Kestrune\\11.0\\BDS22Expert";

} // namespace

// Wraps s in double quotes and doubles each quote inside, so a"b becomes "a""b".
std::string Quoted(const std::string &s) {
  std::string out = "\"";
  for (char c : s)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Keeps lines that begin exactly with {"event":"name". The closing quote after the name means
// "file" matches no "file.open" line.
std::vector<std::string> Named(const std::vector<std::string> &events, const std::string &name) {
  std::vector<std::string> out;
  for (const std::string &e : events)
    if (e.rfind("{\"event\":\"" + name + "\"", 0) == 0)
      out.push_back(e);
  return out;
}

// Ends every line with a newline, the last one included. An empty list gives an empty string.
std::string Joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &l : lines)
    all += l + "\n";
  return all;
}

String Field(const std::string &line, const std::string &name) {
  return ParseJson(line)[name].Str();
}

// Adds to any ASAN_OPTIONS already set, joined by ':'. Turning the sanitizer's quarantine off lets
// freed text leave the resident size, which the closing test measures.
std::string ResidentSizeAsanOptions() {
  const char *now = std::getenv("ASAN_OPTIONS");
  return (now && *now ? std::string(now) + ":" : std::string()) +
         "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

// Points three environment variables at directories under the test's Dir.
TExpertProcess::TExpertProcess()
    : FDesktop("KRX_DESKTOP_DIR", (Dir / "desktop").string()),
      FRegistry("KRX_REGISTRY_DIR", (Dir / "registry").string()),
      FShell("KRX_SHELL_ROOT", (Dir / "shell").string()) {}

std::vector<std::string> TExpertProcess::IDECommand(const std::filesystem::path &script) {
  return {kIDE, "--plugin", KRX_PLUGIN_FILE, "--script", script.string()};
}

// Places the unit in a folder whose name holds a space, so paths with spaces, quotes, commas and
// non-ASCII letters are exercised together.
ExpertRequests::ExpertRequests() {
  std::filesystem::create_directories(Dir / "Mein Ordner");
  Unit = (Dir / "Mein Ordner" / kUnitName).string();
  WriteFileBytes(Unit, kUnit);
}

// The prefix words come before the IDE command. The IDE must exit with 0 within 120 s, and only
// output lines starting with {"event": are returned.
std::vector<std::string> ExpertRequests::RunIDE(const std::string &script,
                                                std::vector<std::string> prefix) {
  WriteFileBytes(Dir / "script.ide", script);
  for (const std::string &word : IDECommand(Dir / "script.ide"))
    prefix.push_back(word);
  TChildProcess ide(prefix, Dir / "ide.out", Dir / "ide.err");
  EXPECT_EQ(ide.Wait(120s), 0) << ide.Error();
  std::vector<std::string> events;
  for (const std::string &line : Lines(ide.Output()))
    if (line.rfind("{\"event\":", 0) == 0)
      events.push_back(line);
  return events;
}

// If the key cannot be opened, the failed ASSERT returns early, so f is never called.
void ExpertRequests::WriteSettings(const std::function<void(TRegistry &)> &f) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  f(reg);
}

ExpertBounds::ExpertBounds() { ReopenDesktop(); }
ExpertBounds::~ExpertBounds() { ReopenDesktop(); }

// The trailing pump keeps the IDE running while the test drives it. The loop waits up to 400 × 50
// ms = 20 s for the endpoint window, but returns even without it, so callers check the connection
// themselves.
std::unique_ptr<TChildProcess> ExpertBounds::StartIDE(const std::string &script) {
  WriteFileBytes(Dir / "script.ide", script + "pump 120000\n");
  auto ide = std::make_unique<TChildProcess>(IDECommand(Dir / "script.ide"), Dir / "ide.out",
                                             Dir / "ide.err");
  for (int i = 0; i < 400 && !FindWindowW(UtilWindowClass, u"_KR_BDS19_ENDPOINT"); ++i)
    std::this_thread::sleep_for(50ms);
  return ide;
}

// Rereads the whole output file on every call.
std::vector<std::string> ExpertBounds::Events(const std::string &name) const {
  return Named(Lines(ReadFileBytes(Dir / "ide.out")), name);
}

// Reads on from byte offset FRead and tallies every event name into FCounts, so each line is
// counted once across calls. The eof test leaves a last line with no newline, which may still be
// being written, for a later call. The +1 is its newline. For {"event":"file.open",...} the name
// runs to the next quote: "file.open".
std::size_t ExpertBounds::Count(const std::string &name) {
  std::ifstream in(Dir / "ide.out", std::ios::binary);
  in.seekg(FRead);
  const std::string prefix = "{\"event\":\"";
  for (std::string line; std::getline(in, line) && !in.eof();) {
    FRead += static_cast<std::streamoff>(line.size() + 1);
    if (const auto end = line.find('"', prefix.size()); line.rfind(prefix, 0) == 0)
      ++FCounts[line.substr(prefix.size(), end - prefix.size())];
  }
  return FCounts[name];
}

// Refusal messages count as handled too, so a refused file ends the wait as an opened one does.
bool ExpertBounds::WaitHandled(const std::string &done, std::size_t n) {
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < 120s; std::this_thread::sleep_for(1ms))
    if (Count(done) + Count("message") >= n)
      return true;
  return false;
}

// Takes a new baseline before each request and waits for exactly one more outcome, so requests
// never overlap.
void ExpertBounds::SendOneByOne(TKestrune &kestrune, const std::vector<String> &files, Integer id,
                                const std::string &done) {
  for (const String &file : files) {
    const std::size_t handled = Count(done) + Count("message");
    ASSERT_EQ(kestrune.Call(id, {file}), 1);
    ASSERT_TRUE(WaitHandled(done, handled + 1)) << StringToUtf8(file);
  }
}

// resize_file pads each copy of kUnit to size, never below kUnit's own length. With 100 << 10 that
// is 102400 bytes, named stem0.pas onward.
std::vector<String> ExpertBounds::Units(const std::string &stem, int count, std::uintmax_t size) {
  std::vector<String> files;
  for (int i = 0; i < count; ++i) {
    const auto path = Dir / (stem + std::to_string(i) + ".pas");
    WriteFileBytes(path, kUnit);
    std::filesystem::resize_file(path, std::max<std::uintmax_t>(size, kUnit.size()));
    files.push_back(Utf8ToString(path.string()));
  }
  return files;
}

// Polls every 20 ms for up to 60 s for an event of that name containing text.
bool ExpertBounds::WaitForEvent(const std::string &name, const std::string &text) const {
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < 60s; std::this_thread::sleep_for(20ms))
    for (const std::string &e : Events(name))
      if (e.find(text) != std::string::npos)
        return true;
  return false;
}

} // namespace krx::test
