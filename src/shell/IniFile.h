#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qi {

enum class TIniLoadStatus {
  Loaded,
  Missing,     // no file yet: start from defaults, writing is fine
  Unreadable,  // the file is there but could not be read: keep defaults, do not write over it
};

// Settings file held in memory: Load() once, read and write values, UpdateFile() to save.
// Section and key names compare case-insensitively (ASCII); the first spelling seen is kept.
class TMemIniFile {
 public:
  explicit TMemIniFile(std::filesystem::path fileName);

  const std::filesystem::path& FileName() const { return fFileName; }

  // Replaces the contents with the file's. On Unreadable the contents are empty and
  // LoadError() says why.
  TIniLoadStatus Load();
  const std::string& LoadError() const { return fLoadError; }

  // A missing key gives the default; a key written without "=" reads as "".
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal with optional sign, or hexadecimal after "$", "0x" or "0X" (up to 32 bits, so
  // "$FFFFFFFF" is -1). Anything else, or a decimal outside the 32-bit range, gives the default.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
  // Read as a whole number: non-zero is true.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Sets the value in place if the key exists, else appends it to its section (a new section
  // goes at the end).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // The file text: "[Name]", then "key=value" lines, then an empty line per section; CR LF.
  std::string Text() const;

  // Saves Text() atomically: a temporary file beside the target is written, synced and renamed
  // over it, so a failed save leaves the old file whole. Creates missing folders.
  // Throws std::runtime_error naming the path and the OS error.
  void UpdateFile() const;

 private:
  struct TEntry {
    std::string Key;
    std::optional<std::string> Value;  // empty optional: the line had no "="
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };

  void Parse(const std::string& text);
  const TEntry* FindEntry(const std::string& section, const std::string& key) const;

  std::filesystem::path fFileName;
  std::vector<TSection> fSections;
  std::string fLoadError;
};

}  // namespace qi
