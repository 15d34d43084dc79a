/*
 * Runs the game's file services against real files and checks the outcome through direct Win32
 * calls, so a fault in the services cannot hide itself. Each test gets its own temporary folder
 * with a name in several scripts, and listing that folder afterwards shows whether a save left
 * anything behind. The Documents tests build on the same fixture and also redirect the current
 * user's Documents entry in the registry, putting it back afterwards. That entry and the current
 * folder are shared state, so these tests must not run side by side under one user account.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "highscores/HighScoreStore.h"
#include "platform/FileSystem.h"
#include "platform/windows/WindowsText.h"
#include "support/TempDir.h"

#include <shlobj.h>

// The Windows side of the file services: names in any script at every call, the replace call
// keeping what Windows keeps of a file, and the two ways Windows refuses a save (a read-only file,
// a file another program holds open) failing with a plain reason and losing nothing.

namespace qi::test {
namespace {

// A folder named in several scripts, under a fresh temporary folder; paths in UTF-8 as the game
// keeps them, with the system's separator.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Folder ends in a backslash, so tests append a file name directly.
    Folder = Utf8FromWide(Dir.Path().wstring()) + "\\Zoë 日本 Ελλάδα\\";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(Folder).c_str(), nullptr));
  }

  // Share mode 0 keeps others out until the handle is closed, and CREATE_ALWAYS empties a file
  // that is already there. The ASSERT leaves only this helper, not the test that called it.
  void Write(const std::string& path, const std::string& bytes) const {
    const HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }

  // The file's bytes as the system reads them, or nothing.
  std::optional<std::string> Read(const std::string& path) const {
    // Opening fails for a missing file, and also for one that another handle holds without
    // sharing, so tests close such handles before they call this.
    const HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // At most 4096 bytes are read, which is ample for these tests; longer content would come back
    // cut. An empty file gives an empty string, not nullopt.
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    bytes.resize(got);
    return bytes;
  }

  DWORD Attributes(const std::string& path) const { return GetFileAttributesW(WideFromUtf8(path).c_str()); }

  // Every name in the folder, "." and ".." aside.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideFromUtf8(Folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so it is handled before the next one
    // is asked for. Hidden files are listed too.
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  // Built anew for each test and destroyed after TearDown, which removes the folder with all it
  // holds; handles still open by then would get in the way.
  TempDir Dir;
  std::string Folder;
};

TEST_F(WindowsFiles, SavesReadsAndAsksUnderANameInAnyScript) {
  const std::string path = Folder + "Réglages 設定.ini";
  // The result is an error code, so false means that the save worked.
  ASSERT_FALSE(ReplaceFile(path, "[Settings]\r\nMusic=1\r\n"));
  EXPECT_EQ(Read(path), "[Settings]\r\nMusic=1\r\n");

  std::string bytes;
  EXPECT_FALSE(ReadRegularFile(path, 1000, bytes));
  EXPECT_EQ(bytes, "[Settings]\r\nMusic=1\r\n");
  // The file has 21 bytes: within the limit of 1000 above, beyond the limit of 5 here.
  EXPECT_EQ(ReadRegularFile(path, 5, bytes), TFileError::TooLarge);

  std::error_code error;
  EXPECT_EQ(KindOfFile(path, error), TFileKind::Regular);
  EXPECT_EQ(KindOfFile(Folder, error), TFileKind::Directory);
  EXPECT_EQ(KindOfFile(Folder + "nothing.ini", error), TFileKind::Missing);
  // Windows has one error for a missing file and another for a missing folder on the way to it;
  // both must count as Missing, and neither as an error.
  EXPECT_EQ(KindOfFile(Folder + "nothing\\below.ini", error), TFileKind::Missing);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(ReadRegularFile(Folder, 1000, bytes), std::errc::is_a_directory);
  EXPECT_EQ(ReadRegularFile(Folder + "nothing.ini", 1000, bytes), std::errc::no_such_file_or_directory);
  // One name in the folder also proves that the save left no temporary file.
  EXPECT_EQ(Names(), std::vector<std::string>{"Réglages 設定.ini"});
}

TEST_F(WindowsFiles, MakesMissingFoldersOnTheWay) {
  // Two levels are missing here, so making just the last folder would not be enough.
  const std::string path = Folder + "ünter\\ordner\\x.ini";
  ASSERT_FALSE(ReplaceFile(path, "x"));
  EXPECT_EQ(Read(path), "x");
}

TEST_F(WindowsFiles, ADeviceNameIsNoRegularFile) {
  std::error_code error;
  // Windows takes NUL as the null device, whatever the current folder is.
  EXPECT_EQ(KindOfFile("NUL", error), TFileKind::Other);
  std::string bytes;
  EXPECT_EQ(ReadRegularFile("NUL", 1000, bytes), TFileError::NotRegular);
}

TEST_F(WindowsFiles, IdentityFollowsTheFileNotTheName) {
  const std::string a = Folder + "ä.ini", b = Folder + "ö.ini";
  Write(a, "one");
  Write(b, "two");
  const auto first = FileIdentityOf(a);
  ASSERT_TRUE(first);
  // Asking twice gives the same identity; a save under the same name gives another, so a changed
  // identity tells that the file was replaced. A missing file has none.
  EXPECT_EQ(FileIdentityOf(a), first);
  EXPECT_NE(FileIdentityOf(b), first);
  ASSERT_FALSE(ReplaceFile(a, "three"));
  EXPECT_NE(FileIdentityOf(a), first);
  EXPECT_FALSE(FileIdentityOf(Folder + "nothing"));
}

TEST_F(WindowsFiles, AReplacedFileKeepsItsAttributes) {
  const std::string path = Folder + "kept.ini";
  Write(path, "old");
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_FALSE(ReplaceFile(path, "new"));
  EXPECT_EQ(Read(path), "new");
  // Only the hidden bit is checked: Windows sets the archive bit itself on files that are written,
  // so finding it would prove nothing.
  EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.ini"});
}

TEST_F(WindowsFiles, AReadOnlyFileIsRefusedWithAPlainReasonAndKept) {
  const std::string path = Folder + "locked.ini";
  Write(path, "old");
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::error_code error = ReplaceFile(path, "new");
  EXPECT_EQ(error, std::errc::permission_denied);
  EXPECT_EQ(error.message(), "Permission denied");
  EXPECT_EQ(Read(path), "old");
  EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_READONLY);
  // A refused save must clear away its own temporary file as well.
  EXPECT_EQ(Names(), std::vector<std::string>{"locked.ini"});
  // Windows refuses to delete a read-only file by the plain call, and TempDir adds permissions to
  // its top folder only, so the attribute is taken off here.
  SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFiles, AFileAnotherProgramHoldsOpenIsRefusedAndKept) {
  const std::string path = Folder + "busy.ini";
  Write(path, "old");
  // As an editor or a backup program may: open, sharing nothing.
  const HANDLE held = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const std::error_code saving = ReplaceFile(path, "new");
  EXPECT_EQ(saving, std::errc::device_or_resource_busy) << saving.message();
  EXPECT_EQ(saving.message(), "Another program has the file open");
  std::string bytes;
  const std::error_code reading = ReadRegularFile(path, 1000, bytes);
  EXPECT_EQ(reading, std::errc::device_or_resource_busy) << reading.message();
  std::error_code asking;
  // What kind of file it is can still be told while its content is out of reach.
  EXPECT_EQ(KindOfFile(path, asking), TFileKind::Regular);
  EXPECT_EQ(Names(), std::vector<std::string>{"busy.ini"});

  // Released before Read, which could not open the file either. The same save then succeeds, so
  // the refusal came from the open handle alone.
  CloseHandle(held);
  EXPECT_EQ(Read(path), "old");
  ASSERT_FALSE(ReplaceFile(path, "new"));
  EXPECT_EQ(Read(path), "new");
}

TEST_F(WindowsFiles, LeftoversOfAKilledSaveGoAndALiveSavesFileStays) {
  const std::string path = Folder + "s.ini";
  Write(path, "old");
  // Three candidates for the clean-up: a name with 16 hex digits that nobody holds, which must go;
  // one of the same form held open below, which must stay; and one whose middle part is not of
  // that form, which must stay too.
  Write(Folder + ".s.ini.0123456789abcdef.tmp", "killed midway");
  Write(Folder + ".s.ini.fedcba9876543210.tmp", "being written");
  Write(Folder + ".s.ini.notours.tmp", "someone else's");
  const HANDLE live = CreateFileW(WideFromUtf8(Folder + ".s.ini.fedcba9876543210.tmp").c_str(), GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  ASSERT_FALSE(ReplaceFile(path, "new"));
  // Closed only after the save, so the file counts as live during the clean-up, but before Read,
  // which would otherwise report it as missing.
  CloseHandle(live);
  EXPECT_EQ(Read(path), "new");
  EXPECT_FALSE(Read(Folder + ".s.ini.0123456789abcdef.tmp"));
  EXPECT_TRUE(Read(Folder + ".s.ini.fedcba9876543210.tmp"));
  EXPECT_TRUE(Read(Folder + ".s.ini.notours.tmp"));
}

// Documents moved elsewhere (another drive, OneDrive) or named in the user's language: the
// system's known-folder call says where, and the settings and the table go there.
class MovedDocuments : public WindowsFiles {
 protected:
  // The value "Personal" under this key holds the current user's Documents path.
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

  // The base SetUp comes first because Moved lies inside Folder, and the old value is read before
  // PointTo overwrites it. RRF_NOEXPAND keeps variables such as %USERPROFILE% as written, so
  // TearDown can put back the same text. Without an old value, Old stays empty.
  void SetUp() override {
    WindowsFiles::SetUp();
    wchar_t old[1024];
    DWORD size = sizeof old;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, old, &size) == ERROR_SUCCESS)
      Old = old;
    Moved = Folder + "Dokumente Zoë 日本";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(Moved).c_str(), nullptr));
    PointTo(Moved);
  }

  // The Documents folder is redirected to path, as a policy or a sync program does.
  void PointTo(const std::string& path) {
    const std::wstring value = WideFromUtf8(path);
    // The size counts bytes and includes the closing zero: a path of 22 characters takes 23 * 2 =
    // 46 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Personal", REG_EXPAND_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  // Runs even when an ASSERT has ended the test early, so the account does not keep pointing at a
  // temporary folder. A value that was not there before is deleted rather than left empty.
  void TearDown() override {
    if (Old) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Personal", REG_EXPAND_SZ, Old->c_str(),
                      static_cast<DWORD>((Old->size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"Personal");
    }
  }

  std::optional<std::wstring> Old;
  std::string Moved;
};

TEST_F(MovedDocuments, TheSettingsAndTheTableGoWhereTheSystemSays) {
  const std::string docs = DocumentsFolder();
  ASSERT_EQ(docs, Moved + "\\");

  ASSERT_FALSE(ReplaceFile(docs + "QuorpleInvader.ini", "[Settings]\r\nMusic=0\r\n"));
  EXPECT_EQ(Read(docs + "QuorpleInvader.ini"), "[Settings]\r\nMusic=0\r\n");

  {
    // The block destroys the store before the file is checked and the temporary folder removed.
    THighScoreStore store;
    store.Open(docs + "HighScores.s3db");
    store.Insert("山田 Zoë", 4200);
    EXPECT_EQ(store.ReadAll(), (std::vector<THighScoreRow>{{"山田 Zoë", 4200}}));
  }
  // Looking the database up by its wide name shows that it was made in the moved folder, not under
  // a garbled name elsewhere.
  EXPECT_NE(Attributes(docs + "HighScores.s3db"), INVALID_FILE_ATTRIBUTES);
}

// Redirected to a folder that is not there: the one the system names is made where the folder it
// lives in is there; else the files go to one fixed folder of the game's under the local
// application data, and the player is told, never to whatever folder the game was started from.
TEST_F(MovedDocuments, AMissingFolderIsMadeWhereItsParentIsThere) {
  const std::string missing = Folder + "Neue Dokumente";
  PointTo(missing);
  EXPECT_EQ(DocumentsFolder(), missing + "\\");
  const TPlayerFilesFolder files = PlayerFilesFolder("QuorpleInvader");
  EXPECT_EQ(files.Path, missing + "\\");
  // An empty notice means there is nothing to tell the player: the files are where the system
  // says.
  EXPECT_EQ(files.Notice, "");
  EXPECT_TRUE(Attributes(missing) != INVALID_FILE_ATTRIBUTES &&
              (Attributes(missing) & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(MovedDocuments, UnreachableFilesGoToTheGamesOwnFolderAndThePlayerIsTold) {
  wchar_t here[MAX_PATH];
  ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, here));
  // The current folder becomes the watched one, so a file saved under a relative path would show
  // up in Names at the end.
  ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(Folder).c_str()));
  // Goes back on every way out, a failed ASSERT included. Windows does not remove a folder that is
  // a process's current one, so this must happen before Dir is destroyed.
  struct TBack {
    const wchar_t* Folder;
    ~TBack() { SetCurrentDirectoryW(Folder); }
  } back{here};
  PWSTR local = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  // The name belongs to this test alone, which keeps a real game folder of the user out of it. The
  // system's string is copied here before it is freed.
  const std::string own = Utf8FromWide(local) + "\\QuorpleInvader Test Zoë\\";
  CoTaskMemFree(local);
  // Clears an empty folder left by an earlier run; when there is none, the call fails without
  // harm.
  RemoveDirectoryW(WideFromUtf8(own).c_str());

  // First a path whose parent folder is missing, then one on a drive expected not to exist. The
  // second round also finds the game's own folder and its settings file already there.
  for (const std::string& gone : {Folder + "gone\\Dokumente", std::string("Q:\\Users\\Zoë\\Documents")}) {
    SCOPED_TRACE(gone);
    PointTo(gone);
    const TPlayerFilesFolder files = PlayerFilesFolder("QuorpleInvader Test Zoë");
    EXPECT_EQ(files.Path, own);
    EXPECT_TRUE(Attributes(own) != INVALID_FILE_ATTRIBUTES && (Attributes(own) & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_NE(files.Notice.find(gone), std::string::npos) << files.Notice;
    EXPECT_NE(files.Notice.find(own), std::string::npos) << files.Notice;
    EXPECT_EQ(Attributes(gone), INVALID_FILE_ATTRIBUTES) << "nothing made on the way to the missing folder";
    EXPECT_FALSE(ReplaceFile(files.Path + "QuorpleInvader.ini", "[Settings]\r\n"));
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"Dokumente Zoë 日本"})
      << "nothing lands in the folder the game was started from";
  // RemoveDirectoryW takes only empty folders, so the settings file goes first.
  DeleteFileW(WideFromUtf8(own + "QuorpleInvader.ini").c_str());
  RemoveDirectoryW(WideFromUtf8(own).c_str());
}

}  // namespace
}  // namespace qi::test
