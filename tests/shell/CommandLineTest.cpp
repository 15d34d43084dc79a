/*
 * Feeds argument lists to ParseCommandLine and checks both the parsed result and what
 * AnswerCommandLine does with it. The answer goes to two streams passed in by the test, so
 * temporary files stand in for stdout and stderr and are read back afterwards. The exit code tells
 * the outcomes apart: -1 leaves the work to the caller, 0 means help or version was printed, 1
 * that it could not be written, and 2 that the arguments were wrong. The remaining tests cover the
 * options for play, the usage text and the version's format.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "shell/CommandLine.h"

namespace qi {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads a stream that has just been written. The rewind is needed both to start at the beginning
// and because C requires repositioning or flushing between writing and reading. The character is
// kept in an int so that EOF stays distinct from a byte of 0xFF.
std::string ReadBack(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

struct CommandLineCase {
  const char* Name;
  // Without the program's name, which the tests put in front as argv[0].
  std::vector<const char*> Args;
  int ExitCode;  // -1: the game runs
  bool Verbose;
  const char* Out;  // what stdout starts with ("" for nothing)
  const char* Err;  // what stderr starts with ("" for nothing)
};

class CommandLineAnswers : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineAnswers, PrintsAndExitsAsAsked) {
  const CommandLineCase& c = GetParam();
  std::vector<const char*> argv{"QuorpleInvader"};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  // Parsing prints nothing into these files; whatever they hold afterwards comes from this call.
  EXPECT_EQ(AnswerCommandLine(line, out, err), c.ExitCode);
  EXPECT_EQ(line.Verbose, c.Verbose);
  // Both files must be read before they are closed, since closing a tmpfile deletes it.
  const std::string outText = ReadBack(out), errText = ReadBack(err);
  std::fclose(out);
  std::fclose(err);
  // An empty prefix would match any text, so a stream that should stay silent is compared exactly
  // instead.
  if (*c.Out)
    EXPECT_THAT(outText, StartsWith(c.Out));
  else
    EXPECT_EQ(outText, "");
  if (*c.Err) {
    EXPECT_THAT(errText, StartsWith(c.Err));
    EXPECT_THAT(errText, HasSubstr(UsageText())) << "a mistake shows how it is done";
  } else {
    EXPECT_EQ(errText, "");
  }
}

// The cases also fix which argument wins. An unknown option beats help and replay commands
// wherever it stands, a replay command beats help, and of help and version the first counts. For
// replay commands -1 says only that nothing was printed and the caller has to act. --force and
// --verify may come before the command they belong to, so whether they fit cannot be decided at
// the moment they are read. --export-replay takes the next word as its place even if it starts
// with a dash, so '-1' is reported as a bad place, not as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAnswers,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, -1, false, "", ""},
        CommandLineCase{"Verbose", {"--verbose"}, -1, true, "", ""},
        CommandLineCase{"Help", {"--help"}, 0, false, "Usage: QuorpleInvader", ""},
        CommandLineCase{"ShortHelp", {"-h"}, 0, false, "Usage: QuorpleInvader", ""},
        CommandLineCase{"Version", {"--version"}, 0, false, "QuorpleInvader ", ""},
        CommandLineCase{
            "FirstOfHelpAndVersionWins", {"--version", "--help"}, 0, false, "QuorpleInvader ", ""},
        CommandLineCase{"VerboseWithHelp", {"--verbose", "--help"}, 0, true, "Usage: QuorpleInvader", ""},
        CommandLineCase{"Unknown", {"--fly"}, 2, false, "", "QuorpleInvader: unknown option '--fly'\n"},
        CommandLineCase{
            "UnknownBeatsHelp", {"--help", "-x"}, 2, false, "", "QuorpleInvader: unknown option '-x'\n"},
        CommandLineCase{
            "FirstUnknownIsNamed", {"a", "b"}, 2, false, "", "QuorpleInvader: unknown option 'a'\n"},
        CommandLineCase{"EmptyArgument", {""}, 2, false, "", "QuorpleInvader: unknown option ''\n"},
        CommandLineCase{"VerifyReplays", {"--verify-replays"}, -1, false, "", ""},
        CommandLineCase{"ExportReplay", {"--export-replay", "3", "game.qir"}, -1, false, "", ""},
        CommandLineCase{"ReplayAndVerify", {"--verify", "--replay", "game.qir"}, -1, false, "", ""},
        CommandLineCase{"ExportOverAFile", {"--force", "--export-replay", "3", "game.qir"}, -1, false, "", ""},
        CommandLineCase{"ForceAlone", {"--force"}, 2, false, "",
                        "QuorpleInvader: --force goes with --export-replay N FILE\n"},
        CommandLineCase{"ForceWithReplay", {"--replay", "f", "--force"}, 2, false, "",
                        "QuorpleInvader: --force goes with --export-replay N FILE\n"},
        CommandLineCase{"ReplayCommandBeatsHelp", {"--help", "--verify-replays"}, -1, false, "", ""},
        CommandLineCase{"ExportWithoutFile", {"--export-replay", "3"}, 2, false, "",
                        "QuorpleInvader: --export-replay needs the score's place in the list and a file name\n"},
        CommandLineCase{"ExportNotANumber", {"--export-replay", "-1", "f"}, 2, false, "",
                        "QuorpleInvader: --export-replay: '-1' is not a place in the list (1, 2, ...)\n"},
        CommandLineCase{"ExportZero", {"--export-replay", "0", "f"}, 2, false, "",
                        "QuorpleInvader: --export-replay: '0' is not a place in the list"},
        CommandLineCase{"ReplayWithoutFile", {"--replay"}, 2, false, "", "QuorpleInvader: --replay needs a file name\n"},
        CommandLineCase{"WatchAReplay", {"--replay", "f"}, -1, false, "", ""},
        CommandLineCase{"VerifyAlone", {"--verify"}, 2, false, "", "QuorpleInvader: --verify goes with --replay FILE\n"},
        CommandLineCase{"TwoReplayCommands", {"--verify-replays", "--replay", "f", "--verify"}, 2, false, "",
                        "QuorpleInvader: '--replay' cannot go with another replay command\n"},
        CommandLineCase{"UnknownBeatsAReplayCommand", {"--verify-replays", "--fly"}, 2, false, "",
                        "QuorpleInvader: unknown option '--fly'\n"},
        CommandLineCase{"FrameLogWithoutItsFile",
                        {"--frame-log"},
                        2,
                        false,
                        "",
                        "QuorpleInvader: option '--frame-log' needs a file name\n"},
        CommandLineCase{"FrameLogWithAnEmptyName",
                        {"--frame-log="},
                        2,
                        false,
                        "",
                        "QuorpleInvader: option '--frame-log' needs a file name\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Help or version that never reached its reader (a full disk) is not a success.
class UnwritableAnswer : public ::testing::TestWithParam<const char*> {};

// Uses the Linux device on which every write fails for lack of space. The same arguments give 0
// when the stream can be written, as the cases above show.
TEST_P(UnwritableAnswer, SaysSoAndExitsNonZero) {
  std::vector<const char*> argv{"QuorpleInvader", GetParam()};
  const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  std::FILE* full = std::fopen("/dev/full", "w");
  // Skipped where the device does not exist, and before the second file is opened, so nothing is
  // left open.
  if (!full) GTEST_SKIP() << "no /dev/full here";
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(err);
  // A stdio stream is buffered, so a short text may fail only when it is flushed. The code 1 must
  // be known before the fclose below, so the answer cannot rely on closing to find the error.
  EXPECT_EQ(AnswerCommandLine(line, full, err), 1);
  std::fclose(full);
  const std::string errText = ReadBack(err);
  std::fclose(err);
  // Then the reason, in the C library's own words (on Linux, "No space left on device").
  const std::string said = "QuorpleInvader: cannot write to standard output: ";
  EXPECT_THAT(errText, StartsWith(said));
  // The extra 1 allows for a line end: a message with nothing but a newline after the colon does
  // not pass.
  EXPECT_GT(errText.size(), said.size() + 1);
}

// Adding 2 skips the dashes, giving "help" and "version"; GoogleTest does not accept dashes in
// test names.
INSTANTIATE_TEST_SUITE_P(Answers, UnwritableAnswer, ::testing::Values("--help", "--version"),
                         [](const auto& info) { return std::string(info.param + 2); });

struct PlayOptionsCase {
  const char* Name;
  std::vector<const char*> Args;
  // Smooth is on by default, so the cases switch it off with --no-smooth.
  bool Smooth;
  // The file's name, or empty when no frame log was asked for.
  const char* FrameLog;
};

class PlayOptions : public ::testing::TestWithParam<PlayOptionsCase> {};

TEST_P(PlayOptions, AreTakenForTheGame) {
  const PlayOptionsCase& c = GetParam();
  std::vector<const char*> argv{"QuorpleInvader"};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // The options for play must leave the action at Run, alone or combined.
  EXPECT_EQ(line.Action, TCommandLine::TAction::Run);
  EXPECT_EQ(line.Smooth, c.Smooth);
  EXPECT_EQ(line.FrameLog, c.FrameLog);
}

// The file may follow as a word of its own or be joined with an equals sign; both spellings must
// give the same kind of result.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayOptions,
    ::testing::Values(
        PlayOptionsCase{"Defaults", {}, true, ""}, PlayOptionsCase{"NoSmooth", {"--no-smooth"}, false, ""},
        PlayOptionsCase{"FrameLogFollowedByItsFile", {"--frame-log", "frames.log"}, true, "frames.log"},
        PlayOptionsCase{"FrameLogJoinedToItsFile", {"--frame-log=/tmp/f"}, true, "/tmp/f"},
        // The word after the option is its file, whatever it looks like.
        PlayOptionsCase{
            "FileNamedLikeAnOption", {"--frame-log", "--verbose", "--no-smooth"}, false, "--verbose"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Looks for each option together with its operands, so a change to the syntax in the help has to
// be made here too.
TEST(UsageText, NamesThePlayOptions) {
  EXPECT_THAT(UsageText(), HasSubstr("--no-smooth"));
  EXPECT_THAT(UsageText(), HasSubstr("--frame-log FILE"));
  EXPECT_THAT(UsageText(), HasSubstr("--export-replay N FILE [--force]"));
}

// Every key of play is in the help, the level-skip key too (a replay may show a level skipped).
TEST(UsageText, NamesTheKeysOfPlay) {
  // Each entry must appear in the help exactly as spelled, including the slashes, so rewording a
  // key's line there breaks this test.
  for (const char* key : {"Left/Right or A/D", "Space/Up/W/Z", "P or Pause", "Escape", "Shift+J skips the level"})
    EXPECT_THAT(UsageText(), HasSubstr(key));
}

// regex_match has to cover the whole string: "1.2.3" passes, while "1.2" or "1.2.3-beta" fails.
TEST(GameVersion, IsTheProjectsDottedVersion) {
  // The standard library's regex: GoogleTest's own on Windows knows no bracket expressions.
  EXPECT_TRUE(std::regex_match(GameVersion(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << GameVersion();
}

}  // namespace
}  // namespace qi
