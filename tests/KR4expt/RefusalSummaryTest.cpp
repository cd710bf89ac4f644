// The refusals of a burst summed up as one message, within fixed bounds however long the burst
// runs. The summary's clock is the test's; what it tells on its own reaches the message box
// service through the application's exception handler.
#include "KR4expt/KestruneBursts.h"

#include "Platform/Rtl/Files.h"
#include "Platform/Shell/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace krx {
namespace {

namespace fs = std::filesystem;

const String kTail = u" For the same reason, these files that Kestrune asked for at the same time "
                     u"were not opened either: ";

class RefusalSummary : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "krx-refusals-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // A file of the test's folder, made on first use.
  String File(std::size_t i) {
    const fs::path path = Dir / ("F" + std::to_string(i) + ".pas");
    if (!fs::exists(path))
      std::ofstream(path) << "unit U;";
    return Utf8ToString(path.string());
  }
  std::vector<String> Told() const {
    std::vector<String> texts;
    for (const TMessageRequest &r : Shown.Requests())
      texts.push_back(r.Text);
    return texts;
  }

  fs::path Dir;
  TScriptedMessages Shown;
  DWORD Now = 0;
  TRefusalSummary Summary{[this] { return Now; }};
};

// Each refusal's message names its file; the first is told whole, five others by name, and the
// rest by their count. A file refused again is named once.
TEST_F(RefusalSummary, ABurstIsToldInOneMessageNamingFiveAndCountingTheRest) {
  const auto quoted = [&](std::size_t from, std::size_t to) {
    String names;
    for (std::size_t i = from; i < to; ++i)
      names += (i > from ? u", \"" : u"\"") + File(i) + u"\"";
    return names;
  };
  struct TCase {
    std::size_t Refusals;
    String Expected;
  };
  const std::vector<TCase> cases = {
      {1, u"M0"},
      {3, u"M0" + kTail + quoted(1, 3) + u"."},
      {8, u"M0" + kTail + quoted(1, 6) + u" and 2 others."},
      {2000, u"M0" + kTail + quoted(1, 6) + u" and 1994 others."},
  };
  for (const TCase &c : cases) {
    for (std::size_t i = 0; i < c.Refusals; ++i) {
      Summary.AddRefusal(u"M" + IntToStr(static_cast<Integer>(i)), File(i));
      Summary.AddRefusal(u"again", File(i));
    }
    ASSERT_TRUE(Summary.HasRefusals());
    EXPECT_EQ(Summary.TakeRefusalsMessage(), c.Expected) << c.Refusals;
    EXPECT_FALSE(Summary.HasRefusals());
  }
  EXPECT_TRUE(Told().empty()); // every one was left to the burst's last request
}

// A long name is shown by its start and end; a short one whole.
TEST_F(RefusalSummary, ALongNameIsShownCut) {
  const String longName = File(0) + String(2000, u'x') + u".pas";
  Summary.AddRefusal(u"M0", File(1));
  Summary.AddRefusal(u"M1", longName);
  const std::size_t half = TRefusalSummary::ShownNameLength / 2;
  EXPECT_EQ(Summary.TakeRefusalsMessage(), u"M0" + kTail + u"\"" + longName.substr(0, half) +
                                               u"..." + longName.substr(longName.size() - half) +
                                               u"\".");
}

// A cut never parts a surrogate pair: the name of faces stays a name of whole faces.
TEST_F(RefusalSummary, ACutKeepsSurrogatePairsWhole) {
  String faces;
  for (int i = 0; i < 300; ++i)
    faces += u"\U0001F600";
  Summary.AddRefusal(u"M0", File(1));
  Summary.AddRefusal(u"M1", u"/" + faces);
  const String message = Summary.TakeRefusalsMessage();
  for (std::size_t i = 0; i < message.size(); ++i) {
    const bool high = message[i] >= 0xD800 && message[i] <= 0xDBFF;
    const bool low = message[i] >= 0xDC00 && message[i] <= 0xDFFF;
    ASSERT_FALSE(low) << "a low half without its high one at " << i;
    if (high) {
      ASSERT_TRUE(i + 1 < message.size() && message[i + 1] >= 0xDC00 && message[i + 1] <= 0xDFFF)
          << "a high half without its low one at " << i;
      ++i;
    }
  }
}

// 60,000 refusals of 5,000 files under ever longer names: the summary keeps at most its fixed
// number of names and identities, and is told each time it reaches its count.
TEST_F(RefusalSummary, SixtyThousandRefusalsKeepTheSummaryBounded) {
  constexpr std::size_t kFiles = 5000, kRefusals = 60000;
  std::vector<String> files;
  for (std::size_t i = 0; i < kFiles; ++i)
    files.push_back(File(i));
  std::size_t most = 0;
  String padding;
  for (std::size_t i = 0; i < kRefusals; ++i) {
    if (i > 0 && i % kFiles == 0)
      padding += u"./";
    const String &file = files[i % kFiles];
    const String name =
        Utf8ToString(Dir.string()) + u"/" + padding + file.substr(file.rfind('/') + 1);
    Summary.AddRefusal(u"M", name);
    most = std::max(most, Summary.KeptEntries());
  }
  EXPECT_EQ(most, TRefusalSummary::ShownNames + TRefusalSummary::KeptIdentities);
  // Those past the kept identities are counted at each repeat: the count is reached once.
  EXPECT_EQ(Told().size(), 1u);
}

// Past the fixed time the summary is told at the next refusal and starts afresh; within it,
// nothing is told before the burst ends.
TEST_F(RefusalSummary, ARefusalPastTheFixedTimeTellsTheSummary) {
  Summary.AddRefusal(u"M0", File(0));
  Now = TRefusalSummary::TellAfterMs - 1;
  Summary.AddRefusal(u"M1", File(1));
  EXPECT_TRUE(Told().empty());
  Now = TRefusalSummary::TellAfterMs;
  Summary.AddRefusal(u"M2", File(2));
  EXPECT_EQ(Told(),
            (std::vector<String>{u"M0" + kTail + u"\"" + File(1) + u"\", \"" + File(2) + u"\"."}));
  EXPECT_FALSE(Summary.HasRefusals());
}

} // namespace
} // namespace krx
