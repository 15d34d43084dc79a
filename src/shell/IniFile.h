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
// Every line of the file is kept as it was (comments, blank lines, spacing, line ends, lines the
// game does not understand): a save changes only the lines of the values written, and adds the
// keys and sections that were not there.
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

  // Whether the section holds the key (with or without a value).
  bool ValueExists(const std::string& section, const std::string& key) const;
  // A missing key gives the default; a key written without "=" reads as "".
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal with optional sign, or hexadecimal after "$", "0x" or "0X" (up to 32 bits, so
  // "$FFFFFFFF" is -1). Anything else, or a decimal outside the 32-bit range, gives the default.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
  // Read as a whole number: non-zero is true.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Sets the value in its line if the key exists (what stands before the value stays as it was),
  // else adds "key=value" after the section's last key (a new section goes at the end, after a
  // blank line, and is followed by one).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // The file text: the lines read, with what was written. Added lines end in LF when every line
  // of the file did, else in CR LF (so a new file has CR LF).
  std::string Text() const;

  // Saves the file's text (in its encoding: a byte-order mark and UTF-16 are kept; a new file is
  // plain text) through ReplaceFile (platform/FileSystem.h): atomic, through links, keeping the
  // file's permissions, never over anything but a regular file. Text over kMaxFileBytes is refused.
  // Throws std::runtime_error naming the path and the reason.
  void UpdateFile() const;

 private:
  enum class TLineKind { Other, Header, Entry };
  struct TLine {
    std::string Text;  // as in the file, without its end
    std::string End;   // CR LF, LF, CR, or nothing on a last line without one
    TLineKind Kind = TLineKind::Other;
    std::size_t Section = 0;  // of a header or an entry: its index in fSectionNames
    std::string Key;
    std::optional<std::string> Value;  // empty optional: the line had no "="
  };

  enum class TEncoding { Plain, Utf8Mark, Utf16LE, Utf16BE };

  void Parse(std::string_view text);
  std::optional<std::size_t> FindSection(std::string_view name) const;
  std::optional<std::size_t> FindEntryLine(const std::string& section, const std::string& key) const;
  const TLine* FindEntry(const std::string& section, const std::string& key) const;
  // Appends a line, giving the line before it an end if it had none.
  void AppendLine(TLine line);
  std::string EncodedText() const;

  std::filesystem::path fFileName;
  std::vector<TLine> fLines;
  std::vector<std::string> fSectionNames;  // first spelling of each section, in order of appearance
  // Lower-cased section name -> index in fSectionNames, so a file of many sections reads in linear time.
  std::unordered_map<std::string, std::size_t> fSectionIndex;
  std::string fNewLineEnd = "\r\n";
  TEncoding fEncoding = TEncoding::Plain;
  std::string fLoadError;
};

}  // namespace qi
