#pragma once

// A disk that fills up on cue, for the high-score tests: an SQLite file layer over the real one
// whose writes fail with SQLITE_FULL once a budget of writes is spent. While installed it is the
// default, so the code under test opens its files through it unchanged.

#include <sqlite3.h>

#include <climits>

namespace qi::test {

class FullDisk {
 public:
  FullDisk() {
    Real = sqlite3_vfs_find(nullptr);
    Vfs = *Real;
    Vfs.iVersion = 1;  // no shared memory or memory mapping: every byte goes through xWrite
    Vfs.szOsFile = static_cast<int>(sizeof(TFile)) + Real->szOsFile;
    Vfs.zName = "qi-full-disk";
    Vfs.pAppData = this;
    Vfs.pNext = nullptr;
    Vfs.xOpen = &Open;
    sqlite3_vfs_register(&Vfs, 1);
  }
  // Connections opened through the disk must be closed first.
  ~FullDisk() { Uninstall(); }
  // Puts the real file layer back as the default; connections already open keep using this one.
  void Uninstall() {
    if (!Installed) return;
    sqlite3_vfs_unregister(&Vfs);
    sqlite3_vfs_register(Real, 1);
    Installed = false;
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // After `writes` more successful writes, every write fails until Unlimited().
  void FailAfter(int writes) { WritesLeft = writes; }
  void Unlimited() { WritesLeft = INT_MAX; }
  int FailedWrites() const { return Failed; }

 private:
  struct TFile {
    sqlite3_file Base;
    sqlite3_file* Inner;
    FullDisk* Disk;
  };

  static sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<TFile*>(f)->Inner; }

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* disk = static_cast<FullDisk*>(vfs->pAppData);
    auto* f = reinterpret_cast<TFile*>(file);
    f->Base.pMethods = nullptr;
    f->Inner = reinterpret_cast<sqlite3_file*>(f + 1);
    f->Disk = disk;
    const int rc = disk->Real->xOpen(disk->Real, name, f->Inner, flags, outFlags);
    if (rc == SQLITE_OK) f->Base.pMethods = &Methods;
    return rc;
  }

  static int Close(sqlite3_file* f) { return Inner(f)->pMethods->xClose(Inner(f)); }
  static int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return Inner(f)->pMethods->xRead(Inner(f), buffer, amount, offset);
  }
  static int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    FullDisk* disk = reinterpret_cast<TFile*>(f)->Disk;
    if (disk->WritesLeft <= 0) {
      ++disk->Failed;
      return SQLITE_FULL;
    }
    if (disk->WritesLeft != INT_MAX) --disk->WritesLeft;
    return Inner(f)->pMethods->xWrite(Inner(f), buffer, amount, offset);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Inner(f)->pMethods->xTruncate(Inner(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) { return Inner(f)->pMethods->xSync(Inner(f), flags); }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Inner(f)->pMethods->xFileSize(Inner(f), size);
  }
  static int Lock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xLock(Inner(f), level); }
  static int Unlock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xUnlock(Inner(f), level); }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return Inner(f)->pMethods->xFileControl(Inner(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) {
    return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f));
  }

  static constexpr sqlite3_io_methods Methods = {1,
                                                 &Close,
                                                 &Read,
                                                 &Write,
                                                 &Truncate,
                                                 &Sync,
                                                 &FileSize,
                                                 &Lock,
                                                 &Unlock,
                                                 &CheckReservedLock,
                                                 &FileControl,
                                                 &SectorSize,
                                                 &DeviceCharacteristics,
                                                 nullptr,  // version 1 ends here: no shared memory
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr};

  sqlite3_vfs* Real = nullptr;
  sqlite3_vfs Vfs{};
  bool Installed = true;
  int WritesLeft = INT_MAX;
  int Failed = 0;
};

}  // namespace qi::test
