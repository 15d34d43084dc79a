/*
 * Checks two questions asked about a path: KindOfFile, which follows links and keeps a missing
 * file apart from a failed lookup, and FileIdentityOf, which tells whether a path still leads to
 * the same file. The first runs over a table whose rows each build their own small folder, plus a
 * test for a folder that cannot be searched. Both need a system with mkfifo, symbolic links and
 * permission bits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/FileSystem.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

// Saving and reading whole files are tried through the settings file (tests/shell/IniFile*);
// these are the questions about a path that the other callers ask.

namespace qi::test {
namespace {

namespace fs = std::filesystem;

struct KindCase {
  const char* Name;
  std::function<void(const TempDir&)> Make;  // makes "it" in the folder (or not)
  std::string Asked;                          // relative to the folder
  TFileKind Kind;
};

// Lets gtest print the row's name; it has no useful way to print the std::function in it.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.Name;
}

class FileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKind, FollowsLinksAndTellsMissingFromBroken) {
  const KindCase& c = GetParam();
  TempDir dir;
  c.Make(dir);
  // Starts out set, so the check below shows that KindOfFile clears an old error and does not just
  // leave it.
  std::error_code error = std::make_error_code(std::errc::io_error);
  EXPECT_EQ(KindOfFile((dir.Path() / c.Asked).string(), error), c.Kind);
  EXPECT_FALSE(error) << error.message();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileKind,
    ::testing::Values(
        KindCase{"Nothing", [](const TempDir&) {}, "it", TFileKind::Missing},
        KindCase{"Regular", [](const TempDir& d) { d.Write("it", "x"); }, "it", TFileKind::Regular},
        KindCase{"Folder", [](const TempDir& d) { d.MakeDir("it"); }, "it", TFileKind::Directory},
        KindCase{"Fifo", [](const TempDir& d) { ASSERT_EQ(mkfifo((d.Path() / "it").c_str(), 0600), 0); }, "it",
                 TFileKind::Other},
        KindCase{"LinkToAFile",
                 [](const TempDir& d) {
                   d.Write("real", "x");
                   fs::create_symlink("real", d.Path() / "it");
                 },
                 "it", TFileKind::Regular},
        KindCase{"DanglingLink", [](const TempDir& d) { fs::create_symlink("gone", d.Path() / "it"); }, "it",
                 TFileKind::Missing},
        KindCase{"UnderAFile", [](const TempDir& d) { d.Write("file", "x"); }, "file/it", TFileKind::Missing}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FileKindError, AFolderThatMayNotBeSearchedIsAnErrorNotMissing) {
  TempDir dir;
  dir.Write("locked/it", "x");
  fs::permissions(dir.Path() / "locked", fs::perms::none);
  // Root may search a folder whatever its mode, so the lookup runs without privileges. Missing is
  // returned here too: just the error tells this case from a file that is not there.
  EXPECT_EQ(RunUnprivileged([&] {
              std::error_code error;
              EXPECT_EQ(KindOfFile((dir.Path() / "locked" / "it").string(), error), TFileKind::Missing);
              EXPECT_EQ(error, std::errc::permission_denied);
            }),
            0);
  // Gives access back so that the folder can be emptied and removed.
  fs::permissions(dir.Path() / "locked", fs::perms::owner_all);
}

TEST(FileIdentity, NamesTheFileNotThePath) {
  TempDir dir;
  const std::string a = dir.Write("a", "one").string();
  const std::string b = dir.Write("b", "two").string();
  const std::string link = (dir.Path() / "link").string();
  fs::create_symlink("a", link);

  const auto first = FileIdentityOf(a);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(FileIdentityOf(link), first) << "a link names the file it ends at";
  EXPECT_NE(FileIdentityOf(b), first);
  EXPECT_EQ(FileIdentityOf(a), first) << "asking again changes nothing";

  // A sync tool's way: a new file renamed over the old one.
  fs::rename(b, a);
  // The path is unchanged but now leads to what was b, so the identity has to differ.
  EXPECT_NE(FileIdentityOf(a), first);
  fs::remove(a);
  EXPECT_EQ(FileIdentityOf(a), std::nullopt);
  // The link itself still exists, but its target is gone, which gives no identity.
  EXPECT_EQ(FileIdentityOf(link), std::nullopt);
}

}  // namespace
}  // namespace qi::test
