#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // A settings file is a few lines; anything larger is not one, and is not read into memory.
  // Nothing larger is written either, so a saved file always reads back.
  static constexpr std::size_t kMaxFileBytes = 2 << 20;

  explicit TMemIniFile(std::filesystem::path fileName);

  const std::filesystem::path& FileName() const { return fFileName; }

  // Replaces the contents with the file's. Lines end in CR, LF or CR LF; a UTF-8 byte-order
  // mark is skipped and UTF-16 with its mark is read. Only a regular file of at most
  // kMaxFileBytes is read: anything else, or malformed UTF-16, is Unreadable, with empty
  // contents and LoadError() saying why. Never blocks on a FIFO or device.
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

  // Saves the file's text (in its encoding: a byte-order mark and UTF-16 are kept; a new file is
  // plain text) through ReplaceFile (platform/FileSystem.h): atomic, through links, keeping the
  // file's permissions, never over anything but a regular file. Text over kMaxFileBytes is refused.
  // Throws std::runtime_error naming the path and the reason.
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

  enum class TEncoding { Plain, Utf8Mark, Utf16LE, Utf16BE };

  void Parse(std::string_view text);
  TSection* FindSection(std::string_view name);
  const TEntry* FindEntry(const std::string& section, const std::string& key) const;
  std::string EncodedText() const;

  std::filesystem::path fFileName;
  std::vector<TSection> fSections;
  // Lower-cased section name -> index in fSections, so a file of many sections reads in linear time.
  std::unordered_map<std::string, std::size_t> fSectionIndex;
  TEncoding fEncoding = TEncoding::Plain;
  std::string fLoadError;
};

}  // namespace qi
