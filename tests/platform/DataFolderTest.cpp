/*
 * Builds small install trees in a temporary folder and checks which of two places DataFolder
 * picks: the executable's own folder first, then share/quorple-invader next to bin. The
 * table-driven suite covers layouts where at least one place has data, and the two fallback tests
 * cover what is logged when neither has any and when verbose output is on. A LogCapture has to
 * exist before DataFolder is called, because the log is part of the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/KnownFolders.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace qi::test {
namespace {

using ::testing::HasSubstr;

// An installed layout in miniature: PREFIX/bin/ holds the executable, PREFIX/share/quorple-invader/
// the installed data.
struct DataLayoutCase {
  const char* Name;
  const char* OwnFile;     // data beside the executable, or null
  const char* SharedFile;  // data under ../share/quorple-invader, or null
  const char* Expected;    // "bin" or "share"
};

class DataFolderLookup : public ::testing::TestWithParam<DataLayoutCase> {};

TEST_P(DataFolderLookup, PicksTheFirstFolderThatHoldsTheData) {
  const DataLayoutCase& c = GetParam();
  TempDir prefix;
  // Rows with no OwnFile write nothing here, so the folder is made by hand: the executable's
  // folder exists even when it holds no data.
  prefix.MakeDir("bin");
  if (c.OwnFile) prefix.Write(std::string("bin/") + c.OwnFile, "x");
  if (c.SharedFile) prefix.Write(std::string("share/quorple-invader/") + c.SharedFile, "x");
  const std::string bin = prefix.Folder("bin");
  const std::string share = prefix.Folder("share/quorple-invader");

  LogCapture log(false);
  const std::string found = DataFolder(bin);
  // Just the word "bin" selects the first path; whatever else a row says counts as share.
  EXPECT_EQ(found, std::string(c.Expected) == "bin" ? bin : share);
  EXPECT_EQ(log.Stop(), "") << "finding the data is no news";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DataFolderLookup,
    ::testing::Values(DataLayoutCase{"LevelsBesideTheExecutable", "Levels/1/AlienBug1.png", nullptr, "bin"},
                      DataLayoutCase{"MenuMusicBesideTheExecutable", "music.wav", nullptr, "bin"},
                      DataLayoutCase{"BothPlacesPreferTheExecutablesOwn", "Levels/1/x", "Levels/1/x", "bin"},
                      DataLayoutCase{"InstalledLevels", nullptr, "Levels/1/AlienBug1.png", "share"},
                      DataLayoutCase{"InstalledMenuMusicOnly", nullptr, "music.wav", "share"},
                      DataLayoutCase{"UnrelatedFilesBesideTheExecutable", "readme.txt", "Levels/2/x",
                                     "share"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DataFolderFallback, WithoutDataAnywhereOneWarningNamesBothPlaces) {
  TempDir prefix;
  prefix.MakeDir("bin");
  const std::string bin = prefix.Folder("bin");
  LogCapture log(false);
  EXPECT_EQ(DataFolder(bin), bin);
  const auto lines = log.LinesWith("QuorpleInvader");
  // Stops the test here on a wrong count, since the checks below index lines[0].
  ASSERT_EQ(lines.size(), 1u) << log.Stop();
  EXPECT_THAT(lines[0], HasSubstr("[app] warning"));
  EXPECT_THAT(lines[0], HasSubstr(bin));
  EXPECT_THAT(lines[0], HasSubstr(prefix.Folder("share/quorple-invader")));
}

TEST(DataFolderFallback, VerboseNamesTheFolderFound) {
  TempDir prefix;
  prefix.Write("share/quorple-invader/music.wav", "x");
  // bin stays empty, so the search has to move on to share, and the debug line must name that
  // folder.
  prefix.MakeDir("bin");
  LogCapture log(true);
  DataFolder(prefix.Folder("bin"));
  EXPECT_EQ(log.LinesWith("[app] debug: Data folder: " + prefix.Folder("share/quorple-invader")).size(), 1u)
      << log.Stop();
}

}  // namespace
}  // namespace qi::test
