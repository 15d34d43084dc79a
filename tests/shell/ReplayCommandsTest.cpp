/*
 * Plays real games through the form to fill the high-score table, then runs the replay commands on
 * that table and checks the exit code, both output streams and the files left behind. PlayAndSave
 * makes the scores, Sql changes the table behind the game's back, Run passes an argument list
 * through the real parser, and Slurp reads files for comparison byte by byte. The table has to
 * exist before Sql or an export can use it, so PlayAndSave comes first in those tests. An idle
 * game ends at 200 points, the number many of the expected texts rest on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/Replay.h"
#include "highscores/FrameHighScores.h"
#include "shell/ReplayCommands.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What one command left behind: its exit code, 0 or 1 in these tests, and the full text of its two
// streams.
struct CommandRun {
  int Code;
  std::string Out, Err;
};

std::string ReadAllOf(std::FILE* f) {
  // The command leaves the stream at its end; rewinding also makes it legal to read after writing.
  std::rewind(f);
  std::string text;
  // c is an int so that EOF stays distinct from a byte of value 0xFF.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// The table of a run in which games were played and saved, and the commands run on it.
class ReplayCommands : public GameFixture {
 protected:
  // The idle ship's game, saved under `name`.
  void PlayAndSave(const std::string& name) {
    StartGame();
    // The limit of 10000 ticks turns a game that never ends into a failed assertion below instead
    // of a hang.
    for (int t = 0; Form->CurrentStage == stPlaying && t < 10000; ++t) Tick();
    ASSERT_EQ(Form->CurrentStage, stHighScores);
    Form->HighScoresFrame->InputEdit->SetText(name);
    // These three handlers lead from the name entry back to the main menu, so a test can call
    // PlayAndSave again.
    Form->HighScoresFrameOkayBTNClick(nullptr);
    Form->HighScoresFrameContinueBTNClick(nullptr);
    Form->GameOverFrameMainMenuBTNClick(nullptr);
  }

  // The pointers are not copied into strings here. A temporary such as file.string().c_str() in a
  // call lives until that call's full expression ends, which is long enough for the command to
  // run.
  CommandRun Run(std::vector<const char*> args) {
    // The parser expects the program's name in slot 0, as main receives it.
    args.insert(args.begin(), "QuorpleInvader");
    const TCommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Braced initialisers are evaluated from left to right, so the command has finished writing
    // before either stream is read. With parentheses the order would not be guaranteed.
    CommandRun run{RunReplayCommand(line, Docs.Folder(), out, err), ReadAllOf(out), ReadAllOf(err)};
    std::fclose(out);
    std::fclose(err);
    return run;
  }

  void Sql(const std::string& statement) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a file that is missing, so calling this before a game is saved would
    // leave an empty database without the tables the statement needs.
    ASSERT_EQ(sqlite3_open((Docs.Path() / "HighScores.s3db").string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  std::string Slurp(const std::filesystem::path& p) {
    // Binary mode keeps line ends and other bytes as they are. A file that cannot be opened reads
    // as an empty string.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ReplayCommands, EveryStoredGameIsVerifiedAndATamperedScoreIsAMismatch) {
  PlayAndSave("Ann");
  // The name carries an ESC byte followed by [2J, the terminal sequence that clears the screen.
  // Just the ESC is replaced in the output, giving Bob?[2J.
  PlayAndSave("Bob\x1b[2J");
  Sql("INSERT INTO HighScores VALUES ('Old', 50)");  // saved before recordings were kept

  // Three scores are listed, but Old has no recording and counts neither as checked nor as failed:
  // 2 of 2, exit code 0.
  CommandRun run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
  EXPECT_THAT(run.Out, HasSubstr(": stored 200, replayed 200, ok\n"));
  EXPECT_THAT(run.Out, HasSubstr("Bob?[2J: stored")) << "a name cannot steer the terminal";
  EXPECT_THAT(run.Out, HasSubstr("3. Old: stored 50, no replay\n"));
  EXPECT_THAT(run.Out, HasSubstr("2 of 2 replays ok\n"));

  // Only the stored score changes. The recording still plays out to 200, so Ann no longer matches
  // while Bob does: 1 of 2, and one mismatch is enough for exit code 1.
  Sql("UPDATE HighScores SET Score = 90000 WHERE Name = 'Ann'");
  run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Out, HasSubstr("1. Ann: stored 90000, replayed 200, mismatch (the table holds another score"));
  EXPECT_THAT(run.Out, HasSubstr("1 of 2 replays ok\n"));

  // SQLite's substr counts from 1, so this keeps the first 20 bytes of each recording. Unreadable
  // recordings are reported as mismatches with their own reason.
  Sql("UPDATE Replays SET Recording = substr(Recording, 1, 20)");
  run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Out, HasSubstr("mismatch (The replay is cut short"));
}

TEST_F(ReplayCommands, AnExportedReplayVerifiesFromItsFile) {
  PlayAndSave("Ann");
  const auto file = Docs.Path() / "ann.qir";
  // The argument 1 is the place in the score list, counted from 1, as the listing shows it.
  CommandRun run = Run({"--export-replay", "1", file.string().c_str()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("Wrote the replay of score number 1 (Ann, 200)"));
  const std::string bytes = Slurp(file);
  EXPECT_EQ(ReadReplay(bytes).Score, 200);

  run = Run({"--replay", file.string().c_str(), "--verify"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("ann.qir: reached 200 in "));
  EXPECT_THAT(run.Out, HasSubstr("; recorded 200: ok\n"));

  // The temporary stream truncates the file, writes half of the bytes and closes at the end of the
  // statement, so the next command sees the short file complete on disk.
  std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  run = Run({"--replay", file.string().c_str(), "--verify"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("The replay is cut short"));
}

TEST_F(ReplayCommands, WhatCannotBeDoneIsSaidPlainly) {
  const std::string table = (Docs.Path() / "HighScores.s3db").string();
  // A fresh install: nothing to check is no failure.
  CommandRun run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, "No scores are stored yet (there is no high-score table at " + table +
                         "): no replays to check\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_FALSE(std::filesystem::exists(table)) << "checking leaves no empty table behind";
  // The same missing table is a failure here, since a particular replay was asked for.
  run = Run({"--export-replay", "1", (Docs.Path() / "x.qir").string().c_str()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, "QuorpleInvader: there is no high-score table at " + table + "\n");

  PlayAndSave("Ann");
  // Old's 50 ranks below Ann's 200, so it becomes number 2. Number 3 is then past the end of the
  // list, while number 2 exists but has nothing to export.
  Sql("INSERT INTO HighScores VALUES ('Old', 50)");
  const std::string file = (Docs.Path() / "x.qir").string();
  run = Run({"--export-replay", "3", file.c_str()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, "QuorpleInvader: there is no score number 3 (the list holds 2)\n");
  run = Run({"--export-replay", "2", file.c_str()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, "QuorpleInvader: score number 2 (Old, 50) has no replay\n");
  // Neither refusal may have created the target on the way.
  EXPECT_FALSE(std::filesystem::exists(file));

  run = Run({"--replay", (Docs.Path() / "missing.qir").string().c_str(), "--verify"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("missing.qir could not be read: "));
  // A file that can be read but holds something else, here the table itself, gets a different
  // message from a missing one.
  run = Run({"--replay", table.c_str(), "--verify"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("This is not a Quorple Invader replay."));
}

// Writing a recording out never costs the player a file: the game's own files are refused
// however the path reaches them, an existing file is replaced only with --force, and no folder
// is made on the way.
struct ExportTargetCase {
  const char* Name;
  // Returns the path to export to, and first makes any link it needs in scratch.
  std::function<fs::path(const fs::path& docs, const fs::path& scratch)> Target;
  const char* Refusal;  // the end of the message on err
};

void PrintTo(const ExportTargetCase& c, std::ostream* os) {
  *os << c.Name;
}

class ExportTarget : public ReplayCommands, public ::testing::WithParamInterface<ExportTargetCase> {};

TEST_P(ExportTarget, IsRefusedAndLeftAsItWas) {
  PlayAndSave("Ann");
  // Gives the settings case a real file to protect. The stream closes within the statement, so the
  // snapshot below sees all of the text.
  std::ofstream(Docs.Path() / "QuorpleInvader.ini") << "[Settings]\nMusicEnabled=0\n";
  const fs::path scratch = Docs.Path() / "scratch";
  fs::create_directories(scratch);
  std::ofstream(scratch / "notes.txt") << "my notes";
  const fs::path table = Docs.Path() / "HighScores.s3db";
  const std::string tableBefore = Slurp(table), iniBefore = Slurp(Docs.Path() / "QuorpleInvader.ini");

  // Called only now because a hard link can be made only to a table that already exists.
  const fs::path target = GetParam().Target(Docs.Path(), scratch);
  const CommandRun run = Run({"--export-replay", "1", target.string().c_str()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Out, "");
  // The message names the path as it was given, not where it leads.
  EXPECT_THAT(run.Err, HasSubstr("QuorpleInvader: the replay is not written to " + target.string() + ": "));
  EXPECT_THAT(run.Err, HasSubstr(GetParam().Refusal));
  EXPECT_EQ(Slurp(table), tableBefore);
  EXPECT_EQ(Slurp(Docs.Path() / "QuorpleInvader.ini"), iniBefore);
  EXPECT_EQ(Slurp(scratch / "notes.txt"), "my notes");
  EXPECT_FALSE(fs::exists(Docs.Path() / "new")) << "no folder is made";
  EXPECT_EQ(Run({"--verify-replays"}).Code, 0) << "the table still holds its scores and replays";
}

// Built in a function so that the link cases can be added by platform.
std::vector<ExportTargetCase> ExportTargetCases() {
  std::vector<ExportTargetCase> cases{
      {"TheTable", [](const fs::path& d, const fs::path&) { return d / "HighScores.s3db"; },
       "it is the high-score table ("},
      {"TheTableThroughDotDot",
       [](const fs::path& d, const fs::path&) { return d / "scratch" / ".." / "HighScores.s3db"; },
       "it is the high-score table ("},
      {"TheSettings", [](const fs::path& d, const fs::path&) { return d / "QuorpleInvader.ini"; },
       "it is the game's settings file ("},
      {"AnExistingFile", [](const fs::path&, const fs::path& s) { return s / "notes.txt"; },
       "the file exists already (add --force to replace it)\n"},
      {"AFolder", [](const fs::path&, const fs::path& s) { return s; }, "it is a folder\n"},
      {"AMissingFolder", [](const fs::path& d, const fs::path&) { return d / "new" / "a.qir"; },
       "there is no folder "}};
#ifndef _WIN32
  // Links, which a Windows user rarely meets and Wine makes only in part.
  cases.push_back({"TheTableThroughALink",
                   [](const fs::path& d, const fs::path& s) {
                     // The link's own path has nothing in common with the table's, so comparing
                     // the texts of paths would miss it; the link has to be followed.
                     fs::create_symlink(d / "HighScores.s3db", s / "link.qir");
                     return s / "link.qir";
                   },
                   "it is the high-score table ("});
  cases.push_back({"TheTableByASecondName",
                   [](const fs::path& d, const fs::path& s) {
                     // Following links does not help here: a hard link is an equal name for the
                     // same file, so only the identity of the file gives it away.
                     fs::create_hard_link(d / "HighScores.s3db", s / "hard.qir");
                     return s / "hard.qir";
                   },
                   "it is the high-score table ("});
  cases.push_back({"ALinkToNothing",
                   [](const fs::path& d, const fs::path& s) {
                     // An existence check follows the link and finds nothing, so the target would
                     // pass for a new file unless the link itself is looked at.
                     fs::create_symlink(d / "new" / "a.qir", s / "dangling.qir");
                     return s / "dangling.qir";
                   },
                   "it is a link to a file that does not exist\n"});
#endif
  return cases;
}

// The list is built when the tests are registered, but each Target runs later inside its test,
// when the folders are there.
INSTANTIATE_TEST_SUITE_P(Cases, ExportTarget, ::testing::ValuesIn(ExportTargetCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The game's own files are refused even when the player says --force; another existing file is
// replaced whole through a temporary file, which leaves nothing beside it.
TEST_F(ReplayCommands, ForceReplacesAnOrdinaryFileButNeverTheTable) {
  PlayAndSave("Ann");
  const fs::path table = Docs.Path() / "HighScores.s3db";
  const std::string tableBefore = Slurp(table);
  // The flag stands last here and first in the export below; both orders must be understood.
  CommandRun run = Run({"--export-replay", "1", table.string().c_str(), "--force"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("it is the high-score table"));
  EXPECT_EQ(Slurp(table), tableBefore);

  const fs::path file = Docs.Path() / "old.qir";
  std::ofstream(file) << "an older export";
  run = Run({"--force", "--export-replay", "1", file.string().c_str()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(ReadReplay(Slurp(file)).Score, 200);
  std::vector<std::string> names;
  // The whole folder is compared, so a leftover temporary file, under whatever name, fails the
  // test.
  for (const auto& entry : fs::directory_iterator(Docs.Path())) names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("HighScores.s3db", "old.qir"));
}

#ifndef _WIN32
// A recording may come through a pipe (`--replay /dev/stdin`, a FIFO): it is read to its end.
TEST_F(ReplayCommands, ARecordingIsReadFromAPipe) {
  PlayAndSave("Ann");
  const fs::path file = Docs.Path() / "ann.qir";
  ASSERT_EQ(Run({"--export-replay", "1", file.string().c_str()}).Code, 0);
  const std::string bytes = Slurp(file);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // One thread both fills and drains the pipe, so a write larger than the pipe's capacity would
  // block for good before Run could start reading.
  ASSERT_LT(bytes.size(), 16384u) << "the fixture writes the whole recording before it is read";
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The reader sees the end of the data only once no write end is open; left open, the command
  // would wait forever.
  close(ends[1]);
  // This path names the process's own descriptor, so ends[0] must stay open until the command has
  // returned.
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  const CommandRun run = Run({"--replay", path.c_str(), "--verify"});
  close(ends[0]);
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr(": reached 200 in "));

  // A source without an end: the command has to give up with an error rather than read on.
  const CommandRun device = Run({"--replay", "/dev/zero", "--verify"});
  EXPECT_EQ(device.Code, 1);
  EXPECT_THAT(device.Err, HasSubstr("/dev/zero could not be read: "));
}
#endif

}  // namespace
}  // namespace qi::test
