/*
 * Checks stored recordings by playing them again, copies one out of the high-score table to a
 * file, and hands a recording file to the form to be watched. RunReplayCommand picks one of three
 * helpers by the command line's action, and each turns its failures into a message and an exit
 * code. The table is opened only after a check that it exists, and its entries are read in one
 * order, so the number printed while checking is the number the export takes. An export has its
 * target vetted before a byte is written.
 */
#include "shell/ReplayCommands.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "game/GameForm.h"
#include "game/Replay.h"
#include "game/ReplayDriver.h"
#include "highscores/HighScoreStore.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace qi {

namespace {

// The name is appended as it stands, so documentsFolder must already end in a separator.
std::string TablePath(const std::string& documentsFolder) {
  return documentsFolder + "HighScores.s3db";
}

bool TableExists(const std::string& documentsFolder) {
  // The error is dropped on purpose of the answer alone: whatever is not reported as a regular
  // file, a folder of that name included, counts as no table.
  std::error_code ec;
  return KindOfFile(TablePath(documentsFolder), ec) == TFileKind::Regular;
}

// The table, opened only when it exists: checking must not leave a new empty file behind.
bool OpenTable(THighScoreStore& store, const std::string& documentsFolder, std::FILE* err) {
  const std::string path = TablePath(documentsFolder);
  if (!TableExists(documentsFolder)) {
    std::fprintf(err, "QuorpleInvader: there is no high-score table at %s\n", path.c_str());
    return false;
  }
  // Whatever Open throws ends here as a message on err, so callers need only pass the failure on
  // as exit code 1.
  try {
    store.Open(path);
  } catch (const std::exception& e) {
    std::fprintf(err, "QuorpleInvader: %s\n", e.what());
    return false;
  }
  return true;
}

int VerifyAll(const std::string& documentsFolder, std::FILE* out, std::FILE* err) {
  // A fresh install has stored no game yet: nothing to check is no failure.
  if (!TableExists(documentsFolder)) {
    std::fprintf(out, "No scores are stored yet (there is no high-score table at %s): no replays to check\n",
                 TablePath(documentsFolder).c_str());
    return 0;
  }
  THighScoreStore store;
  if (!OpenTable(store, documentsFolder, err)) return 1;
  std::vector<THighScoreEntry> entries;
  try {
    entries = store.ReadEntries();
  } catch (const std::exception& e) {
    std::fprintf(err, "QuorpleInvader: %s\n", e.what());
    return 1;
  }
  // Entries without a replay enter neither count. With five entries, one without a replay and one
  // mismatch, checked is 4 and bad is 1: the last line reads "3 of 4 replays ok" and the result is
  // 1. With no replays at all it reads "0 of 0" and the result is 0.
  int bad = 0, checked = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const THighScoreEntry& e = entries[i];
    std::fprintf(out, "%zu. %s: stored %lld, ", i + 1, PrintableName(e.Row.Name).c_str(),
                 static_cast<long long>(e.Row.Score));
    if (!e.HasReplay) {
      std::fputs("no replay\n", out);
      continue;
    }
    ++checked;
    // The try sits inside the loop so that one unreadable recording counts as bad and the rest are
    // still checked. It also finishes the line begun above.
    try {
      const TReplayOutcome outcome = VerifyReplay(store.ReadReplay(e));
      // The game must reach the score the table holds, as well as the end its recording says.
      const bool ok = outcome.Matched && outcome.Score == e.Row.Score;
      std::fprintf(out, "replayed %lld, %s", static_cast<long long>(outcome.Score), ok ? "ok" : "mismatch");
      if (!outcome.Matched)
        std::fprintf(out, " (%s)", outcome.Problem.c_str());
      else if (!ok)
        std::fputs(" (the table holds another score than the game reached)", out);
      std::fputs("\n", out);
      if (!ok) ++bad;
    } catch (const std::exception& x) {
      std::fprintf(out, "mismatch (%s)\n", x.what());
      ++bad;
    }
  }
  std::fprintf(out, "%d of %d replays ok\n", checked - bad, checked);
  return bad == 0 ? 0 : 1;
}

// The files of the game's own that a recording must never replace, found by what they are, not by
// how the path spells them (through "..", a link or a second name of the same file).
struct TOwnFile {
  std::string Path;
  // Not owned: it points at a string literal, which outlives the struct.
  const char* What;
};

// The suffixes go after the whole file name, as in HighScores.s3db-wal. A name added here is
// refused as an export target with no other change.
std::vector<TOwnFile> OwnFiles(const std::string& documentsFolder) {
  const std::string table = TablePath(documentsFolder);
  return {{table, "the high-score table"},
          {table + "-journal", "the high-score table's journal"},
          {table + "-wal", "the high-score table's journal"},
          {table + "-shm", "the high-score table's journal"},
          {documentsFolder + "QuorpleInvader.ini", "the game's settings file"}};
}

// Why the recording may not be written to path; empty when it may. An existing file is replaced
// only when asked (--force), and no folder is made on the way.
std::string RefusedTarget(const std::string& path, bool force, const std::string& documentsFolder) {
  // This comes before force is looked at, so --force cannot replace one of these files. An own
  // file that does not exist yields no identity and so cannot equal the target's.
  if (const std::optional<TFileIdentity> id = FileIdentityOf(path)) {
    for (const TOwnFile& own : OwnFiles(documentsFolder))
      if (FileIdentityOf(own.Path) == id) return std::string("it is ") + own.What + " (" + own.Path + ")";
  }
  std::error_code ec;
  switch (KindOfFile(path, ec)) {
    case TFileKind::Directory:
      return "it is a folder";
    case TFileKind::Other:
      return "it is not a regular file";
    case TFileKind::Regular:
      return force ? std::string() : "the file exists already (add --force to replace it)";
    case TFileKind::Missing:
      break;
  }
  // Missing with an error set means the look itself failed, so the path is not taken as free.
  if (ec) return ec.message();
  const std::filesystem::path target = PathFromUtf8(path);
  std::error_code linkError;
  // symlink_status looks at the link itself instead of following it, which is how a link with no
  // target is told from a path where nothing stands.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, linkError)))
    return "it is a link to a file that does not exist";
  const std::filesystem::path parent = target.parent_path();
  // A bare "game.rep" has an empty parent and means the current folder, "."; "out/game.rep" gives
  // "out".
  const std::string folder = parent.empty() ? std::string(".") : Utf8FromPath(parent);
  if (KindOfFile(folder, ec) != TFileKind::Directory) return "there is no folder " + folder;
  return {};
}

int Export(const TCommandLine& line, const std::string& documentsFolder, std::FILE* out, std::FILE* err) {
  THighScoreStore store;
  if (!OpenTable(store, documentsFolder, err)) return 1;
  try {
    const std::vector<THighScoreEntry> entries = store.ReadEntries();
    // Scores are numbered from 1: with two entries, number 2 is entries[1] and number 3 is
    // refused. The index below relies on the number being at least 1.
    if (static_cast<std::size_t>(line.ScoreNumber) > entries.size()) {
      std::fprintf(err, "QuorpleInvader: there is no score number %d (the list holds %zu)\n", line.ScoreNumber,
                   entries.size());
      return 1;
    }
    const THighScoreEntry& e = entries[static_cast<std::size_t>(line.ScoreNumber - 1)];
    // An empty recording is treated like none, so no empty file is ever written.
    const std::string recording = e.HasReplay ? store.ReadReplay(e) : std::string();
    if (recording.empty()) {
      std::fprintf(err, "QuorpleInvader: score number %d (%s, %lld) has no replay\n", line.ScoreNumber,
                   PrintableName(e.Row.Name).c_str(), static_cast<long long>(e.Row.Score));
      return 1;
    }
    if (const std::string refused = RefusedTarget(line.ReplayFile, line.Force, documentsFolder);
        !refused.empty()) {
      std::fprintf(err, "QuorpleInvader: the replay is not written to %s: %s\n", line.ReplayFile.c_str(),
                   refused.c_str());
      return 1;
    }
    // The error code is true on failure, so this branch is the failed write.
    if (const std::error_code ec = ReplaceFile(line.ReplayFile, recording)) {
      std::fprintf(err, "QuorpleInvader: the replay could not be written to %s: %s\n", line.ReplayFile.c_str(),
                   ec.message().c_str());
      return 1;
    }
    std::fprintf(out, "Wrote the replay of score number %d (%s, %lld) to %s (%zu bytes)\n", line.ScoreNumber,
                 PrintableName(e.Row.Name).c_str(), static_cast<long long>(e.Row.Score), line.ReplayFile.c_str(),
                 recording.size());
    return 0;
  } catch (const std::exception& x) {
    std::fprintf(err, "QuorpleInvader: %s\n", x.what());
    return 1;
  }
}

// Compares the recording only with what it says of itself; the high-score table plays no part.
// Only TReplayError is caught here, so any other exception goes on to the caller.
int VerifyFile(const TCommandLine& line, std::FILE* out, std::FILE* err) {
  std::string bytes;
  // The size limit is handed to the read itself, and going over it comes back as TooLarge, which
  // gets its own wording.
  if (const std::error_code ec = ReadFileOrPipe(line.ReplayFile, kMaxReplayBytes, bytes)) {
    std::fprintf(err, "QuorpleInvader: the replay %s could not be read: %s\n", line.ReplayFile.c_str(),
                 ec == TFileError::TooLarge ? "it is larger than any recording" : ec.message().c_str());
    return 1;
  }
  try {
    const TReplay replay = ReadReplay(bytes);
    const TReplayOutcome outcome = VerifyReplay(replay);
    std::fprintf(out, "%s: reached %lld in %llu ticks; recorded %lld: %s", line.ReplayFile.c_str(),
                 static_cast<long long>(outcome.Score), static_cast<unsigned long long>(outcome.Ticks),
                 static_cast<long long>(replay.Score), outcome.Matched ? "ok" : "mismatch");
    if (!outcome.Matched) std::fprintf(out, " (%s)", outcome.Problem.c_str());
    std::fputs("\n", out);
    return outcome.Matched ? 0 : 1;
  } catch (const TReplayError& e) {
    std::fprintf(err, "QuorpleInvader: %s: %s\n", line.ReplayFile.c_str(), e.what());
    return 1;
  }
}

}  // namespace

void WatchReplayFile(TGameForm& form, const std::string& path) {
  std::string bytes;
  if (const std::error_code ec = ReadFileOrPipe(path, kMaxReplayBytes, bytes)) {
    form.ShowMsgBox("The replay " + path + " could not be read: " +
                    (ec == TFileError::TooLarge ? std::string("it is larger than any recording") : ec.message()) + ".");
    return;
  }
  // The title is what follows the last slash of either kind: "games/a.rep" gives "a.rep". With no
  // slash, npos + 1 wraps to 0 and the whole path is kept.
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  // No stored score goes along, so at the end the game is compared with its recording alone. Bytes
  // that are no valid recording are reported by WatchReplay itself.
  form.WatchReplay(bytes, name, std::nullopt);
}

// Works byte by byte and keeps the length: "A\tB" becomes "A?B". The cast to unsigned char matters
// where char is signed, since the bytes of a UTF-8 letter such as "é" would be negative there and
// be replaced too.
std::string PrintableName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

int RunReplayCommand(const TCommandLine& line, const std::string& documentsFolder, std::FILE* out,
                     std::FILE* err) {
  switch (line.Action) {
    case TCommandLine::TAction::VerifyReplays:
      return VerifyAll(documentsFolder, out, err);
    case TCommandLine::TAction::ExportReplay:
      return Export(line, documentsFolder, out, err);
    case TCommandLine::TAction::Replay:
      return VerifyFile(line, out, err);
    default:
      // An action not handled here gets 2, which keeps it apart from the 1 of a mismatch or
      // failure.
      return 2;
  }
}

}  // namespace qi
