#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/windows/ConsoleWindows.h"
#include "platform/windows/WindowsText.h"
#include "support/TempDir.h"

// The log of a run started without a console: each run begins its own, the one before stays as
// the old log, and a second copy started while the first still runs never wipes the first's lines.

namespace qi::test {
namespace {

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = Dir.Path().wstring() + L"\\Zoë 日本";
    ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr));
  }

  std::wstring Path(const wchar_t* name) const { return Folder + L"\\" + name; }

  // Adds text as the game's streams do: the C runtime's append mode (binary here, so the bytes compare).
  void Append(const std::wstring& path, const std::string& text) const {
    std::FILE* f = _wfopen(path.c_str(), L"ab");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  std::optional<std::string> Read(const std::wstring& path) const {
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
  }

  TempDir Dir;
  std::wstring Folder;
};

TEST_F(RunLog, EachRunBeginsItsOwnAndKeepsTheOneBefore) {
  const std::wstring log = PrepareRunLog(Folder, L"QuorpleInvader");
  ASSERT_EQ(log, Path(L"QuorpleInvader.log"));
  EXPECT_FALSE(Read(Path(L"QuorpleInvader.old.log"))) << "a first run has nothing to keep";
  Append(log, "first run\n");
  Append(log, "first run, later\n");

  EXPECT_EQ(PrepareRunLog(Folder, L"QuorpleInvader"), log);
  EXPECT_FALSE(Read(log)) << "the second run starts an empty log";
  EXPECT_EQ(Read(Path(L"QuorpleInvader.old.log")), "first run\nfirst run, later\n");
  Append(log, "second run\n");

  PrepareRunLog(Folder, L"QuorpleInvader");
  EXPECT_EQ(Read(Path(L"QuorpleInvader.old.log")), "second run\n") << "only the run before is kept";
}

TEST_F(RunLog, ACopyStartedWhileAnotherRunsAddsToItsLog) {
  const std::wstring log = PrepareRunLog(Folder, L"QuorpleInvader");
  Append(Path(L"QuorpleInvader.old.log"), "an earlier run\n");
  // The first copy holds its log open for the whole run, as its redirected streams do.
  std::FILE* first = _wfopen(log.c_str(), L"ab");
  ASSERT_NE(first, nullptr);
  std::fputs("first copy\n", first);
  std::fflush(first);

  EXPECT_EQ(PrepareRunLog(Folder, L"QuorpleInvader"), log);
  Append(log, "second copy\n");
  std::fputs("first copy, later\n", first);
  std::fclose(first);

  EXPECT_EQ(Read(log), "first copy\nsecond copy\nfirst copy, later\n");
  EXPECT_EQ(Read(Path(L"QuorpleInvader.old.log")), "an earlier run\n");
}

}  // namespace
}  // namespace qi::test
