#include <gtest/gtest.h>

#include <string>

#include "platform/windows/ConsoleCompanion.h"

// The console companion's two translations: the command line it hands the game, and the game's
// UTF-8 output as it reaches a console in pieces.

namespace qi::test {
namespace {

TEST(ConsoleCompanion, StartsTheExeBesideItself) {
  EXPECT_EQ(ProgramBeside(L"C:\\Spiele\\Zoë\\QuorpleInvader.com"), L"C:\\Spiele\\Zoë\\QuorpleInvader.exe");
  EXPECT_EQ(ProgramBeside(L"C:\\v1.0\\QuorpleInvader"), L"C:\\v1.0\\QuorpleInvader.exe");
}

TEST(ConsoleCompanion, PassesTheArgumentsOnExactlyAsTyped) {
  const std::wstring game = L"C:\\Program Files\\Q\\QuorpleInvader.exe";
  struct Case {
    const wchar_t* Typed;
    const wchar_t* Arguments;
  } cases[] = {
      {L"QuorpleInvader --verify-replays", L" --verify-replays"},
      {L"QuorpleInvader", L""},
      {L"\"C:\\Program Files\\Q\\QuorpleInvader.com\" --replay \"D:\\my games\\Zoë 日本.qir\" --verify",
       L" --replay \"D:\\my games\\Zoë 日本.qir\" --verify"},
      // Quotes, backslashes and blanks inside the arguments keep their meaning for the game.
      {L"Q.com\t--export-replay 1 \"a \\\"b\\\" c\\\\\"  x", L"\t--export-replay 1 \"a \\\"b\\\" c\\\\\"  x"},
      {L"\"unclosed name --help", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Typed)));
    EXPECT_EQ(CommandLineFor(game, c.Typed), L"\"" + game + L"\"" + c.Arguments);
  }
}

TEST(ConsoleCompanion, TextCutAnywhereReachesTheConsoleWhole) {
  // One, two, three and four bytes a character, and a line end.
  const std::string text = "Zoë Ελένη 山田 🎮 ok\r\n";
  const std::wstring whole = L"Zoë Ελένη 山田 \U0001F3AE ok\r\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    TUtf8Pieces pieces;
    std::wstring got = pieces.Take(text.substr(0, cut));
    got += pieces.Take(text.substr(cut));
    got += pieces.Finish();
    EXPECT_EQ(got, whole);
  }
  TUtf8Pieces bytewise;
  std::wstring got;
  for (char c : text) got += bytewise.Take(std::string(1, c));
  EXPECT_EQ(got + bytewise.Finish(), whole);
}

TEST(ConsoleCompanion, BytesThatAreNoTextShowAsReplacements) {
  TUtf8Pieces pieces;
  EXPECT_EQ(pieces.Take(std::string("a\xff") + "b"), L"a\uFFFDb");
  EXPECT_EQ(pieces.Take("c\xe6\x97"), L"c") << "an unfinished character waits";
  const std::wstring rest = pieces.Finish();
  EXPECT_FALSE(rest.empty()) << "and shows at the end";
  EXPECT_EQ(rest.find_first_not_of(L'\uFFFD'), std::wstring::npos) << "as replacements";
}

}  // namespace
}  // namespace qi::test
