#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/Replay.h"
#include "highscores/FrameHighScores.h"
#include "shell/ReplayCommands.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using ::testing::HasSubstr;

struct CommandRun {
  int Code;
  std::string Out, Err;
};

std::string ReadAllOf(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// The table of a run in which games were played and saved, and the commands run on it.
class ReplayCommands : public GameFixture {
 protected:
  // The idle ship's game, saved under `name`.
  void PlayAndSave(const std::string& name) {
    StartGame();
    for (int t = 0; Form->CurrentStage == stPlaying && t < 10000; ++t) Tick();
    ASSERT_EQ(Form->CurrentStage, stHighScores);
    Form->HighScoresFrame->InputEdit->SetText(name);
    Form->HighScoresFrameOkayBTNClick(nullptr);
    Form->HighScoresFrameContinueBTNClick(nullptr);
    Form->GameOverFrameMainMenuBTNClick(nullptr);
  }

  CommandRun Run(std::vector<const char*> args) {
    args.insert(args.begin(), "QuorpleInvader");
    const TCommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandRun run{RunReplayCommand(line, Docs.Folder(), out, err), ReadAllOf(out), ReadAllOf(err)};
    std::fclose(out);
    std::fclose(err);
    return run;
  }

  void Sql(const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Docs.Path() / "HighScores.s3db").string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ReplayCommands, EveryStoredGameIsVerifiedAndATamperedScoreIsAMismatch) {
  PlayAndSave("Ann");
  PlayAndSave("Bob\x1b[2J");
  Sql("INSERT INTO HighScores VALUES ('Old', 50)");  // saved before recordings were kept

  CommandRun run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
  EXPECT_THAT(run.Out, HasSubstr(": stored 200, replayed 200, ok\n"));
  EXPECT_THAT(run.Out, HasSubstr("Bob?[2J: stored")) << "a name cannot steer the terminal";
  EXPECT_THAT(run.Out, HasSubstr("3. Old: stored 50, no replay\n"));
  EXPECT_THAT(run.Out, HasSubstr("2 of 2 replays ok\n"));

  Sql("UPDATE HighScores SET Score = 90000 WHERE Name = 'Ann'");
  run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Out, HasSubstr("1. Ann: stored 90000, replayed 200, mismatch (the table holds another score"));
  EXPECT_THAT(run.Out, HasSubstr("1 of 2 replays ok\n"));

  Sql("UPDATE Replays SET Recording = substr(Recording, 1, 20)");
  run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Out, HasSubstr("mismatch (The replay is cut short"));
}

TEST_F(ReplayCommands, AnExportedReplayVerifiesFromItsFile) {
  PlayAndSave("Ann");
  const auto file = Docs.Path() / "ann.qir";
  CommandRun run = Run({"--export-replay", "1", file.string().c_str()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("Wrote the replay of score number 1 (Ann, 200)"));
  const std::string bytes = Slurp(file);
  EXPECT_EQ(ReadReplay(bytes).Score, 200);

  run = Run({"--replay", file.string().c_str(), "--verify"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("ann.qir: reached 200 in "));
  EXPECT_THAT(run.Out, HasSubstr("; recorded 200: ok\n"));

  std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  run = Run({"--replay", file.string().c_str(), "--verify"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("The replay is cut short"));
}

TEST_F(ReplayCommands, WhatCannotBeDoneIsSaidPlainly) {
  const std::string table = (Docs.Path() / "HighScores.s3db").string();
  CommandRun run = Run({"--verify-replays"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, "QuorpleInvader: there is no high-score table at " + table + "\n");
  EXPECT_FALSE(std::filesystem::exists(table)) << "checking leaves no empty table behind";

  PlayAndSave("Ann");
  Sql("INSERT INTO HighScores VALUES ('Old', 50)");
  const std::string file = (Docs.Path() / "x.qir").string();
  run = Run({"--export-replay", "3", file.c_str()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, "QuorpleInvader: there is no score number 3 (the list holds 2)\n");
  run = Run({"--export-replay", "2", file.c_str()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, "QuorpleInvader: score number 2 (Old, 50) has no replay\n");
  EXPECT_FALSE(std::filesystem::exists(file));

  run = Run({"--replay", (Docs.Path() / "missing.qir").string().c_str(), "--verify"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("missing.qir could not be read: "));
  run = Run({"--replay", table.c_str(), "--verify"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("This is not a Quorple Invader replay."));
}

}  // namespace
}  // namespace qi::test
