/*
 * Reads a settings file into a list of lines, answers lookups from that list and writes it back.
 * Load works out the encoding, brings the text to UTF-8 and gives it to Parse, which marks each
 * line as header, entry or other and indexes the sections by lower-cased name. Reads and writes
 * find their line through the same lookup. Writes change only the lines in memory, and nothing
 * reaches the disk before UpdateFile joins and encodes them. After an Unreadable load the contents
 * are empty, so saving then would replace the file with an almost empty one.
 */
#include "shell/IniFile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

namespace qi {

namespace {

std::string_view Trim(std::string_view s) {
  // Control characters and tabs count as blanks too. Without the cast, UTF-8 bytes from 0x80 up
  // would be negative where char is signed and would be trimmed away.
  auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// "[Name]", or "[Name]" followed by a ";" comment; the name is trimmed.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // A name may itself hold ";", so each one is tried until the text before it ends in "]". In
  // "[a;b] ; note" the first leaves "[a" and is passed over; the second leaves "[a;b]" and gives
  // "a;b".
  for (std::size_t semi = line.find(';'); semi != std::string_view::npos; semi = line.find(';', semi + 1)) {
    const std::string_view head = Trim(line.substr(0, semi));
    if (head.size() >= 2 && head.back() == ']') return Trim(head.substr(1, head.size() - 2));
  }
  // Tried only after the loop, so "[a] ; x]" is named "a" and not "a] ; x".
  if (line.back() == ']') return Trim(line.substr(1, line.size() - 2));
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<int32_t> ParseInteger(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '$' || (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
    s.remove_prefix(s.front() == '$' ? 1 : 2);
    // Eight digits fill 32 bits, so the sum below cannot overflow; a ninth digit is refused even
    // if it is a leading zero.
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : s) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  bool negative = s.front() == '-';
  if (s.front() == '-' || s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at every digit, so a long run of digits cannot overflow the 64-bit sum. The limit is
    // one above the largest int32_t to let "-2147483648" through; the check after the sign is
    // applied refuses 2147483648 itself.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// UTF-16 (after its mark) to UTF-8; false when the bytes are not well-formed UTF-16.
bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? static_cast<uint32_t>(a << 8 | b) : static_cast<uint32_t>(b << 8 | a);
  };
  // A false return further down can leave out partly filled, so the caller must not use it then.
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    // A low surrogate is valid only after a high one, and those are consumed in pairs below.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return false;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(out, c);
  }
  return true;
}

// The code point of UTF-8 text at byte i, with i moved past it; a byte that starts no valid
// sequence reads as U+FFFD and is passed alone. (NextCodePoint in platform/Utf8.h only steps.)
uint32_t DecodeCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  uint32_t c = 0;
  // The smallest code point that needs this many bytes. It rejects overlong forms: C0 80 decodes
  // to 0, which is below 0x80.
  uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return 0xFFFD;
  }
  // Each failure returns with i just past the lead byte, so the bytes after it are read afresh: E2
  // 41 gives U+FFFD and then "A".
  if (i + extra > text.size()) return 0xFFFD;
  for (std::size_t k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  i += extra;
  return c;
}

std::string EncodeUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  // ASCII is the worst case, two bytes out for one in; the other 2 are the byte-order mark.
  out.reserve(2 * text.size() + 2);
  auto put = [&](uint32_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  put(0xFEFF);
  for (std::size_t i = 0; i < text.size();) {
    const uint32_t c = DecodeCodePoint(text, i);
    if (c >= 0x10000) {
      // For 0x1F600 the offset is 0xF600: its top bits 0x3D give D83D and its low ten bits 0x200
      // give DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

std::string TooLargeText() {
  return "it is too large for a settings file (over " + std::to_string(TMemIniFile::kMaxFileBytes >> 20) +
         " MB)";
}

std::string FileReason(std::error_code error) {
  return error == TFileError::TooLarge ? TooLargeText() : error.message();
}

}  // namespace

TMemIniFile::TMemIniFile(std::filesystem::path fileName) : fFileName(std::move(fileName)) {}

TIniLoadStatus TMemIniFile::Load() {
  // Everything is reset before reading, so a second Load that finds no file or fails keeps nothing
  // of the first.
  fLines.clear();
  fSectionNames.clear();
  fSectionIndex.clear();
  fNewLineEnd = "\r\n";
  fEncoding = TEncoding::Plain;
  fLoadError.clear();

  std::string bytes;
  std::string reason;
  const std::error_code read = ReadRegularFile(Utf8FromPath(fFileName), kMaxFileBytes, bytes);
  // A missing file is no error: LoadError stays empty, and a later save creates the file.
  if (read == std::errc::no_such_file_or_directory) return TIniLoadStatus::Missing;
  if (read) reason = FileReason(read);

  std::string_view text = bytes;
  std::string decoded;
  if (!read) {
    if (text.starts_with("\xEF\xBB\xBF")) {
      fEncoding = TEncoding::Utf8Mark;
      text.remove_prefix(3);
    } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
      const bool bigEndian = text.front() == '\xFE';
      fEncoding = bigEndian ? TEncoding::Utf16BE : TEncoding::Utf16LE;
      if (DecodeUtf16(text.substr(2), bigEndian, decoded)) {
        text = decoded;
      } else {
        reason = "it is not valid UTF-16 text";
      }
    }
  }
  if (!reason.empty()) {
    // The encoding was set before the UTF-16 was found to be malformed, so it is put back to match
    // the empty contents.
    fEncoding = TEncoding::Plain;
    fLoadError = "Cannot read settings file '" + Utf8FromPath(fFileName) + "': " + reason;
    return TIniLoadStatus::Unreadable;
  }
  // The view points into bytes or decoded, which end with this call; Parse copies what it keeps.
  Parse(text);
  return TIniLoadStatus::Loaded;
}

std::optional<std::size_t> TMemIniFile::FindSection(std::string_view name) const {
  auto found = fSectionIndex.find(LowerName(name));
  if (found == fSectionIndex.end()) return std::nullopt;
  return found->second;
}

void TMemIniFile::Parse(std::string_view text) {
  std::optional<std::size_t> current;
  bool onlyLineFeeds = true;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    TLine line;
    line.Text = std::string(text.substr(0, end));
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // CR LF has to count as one end, or each such line would be followed by a false blank one.
      const std::size_t endLength = text.substr(end).starts_with("\r\n") ? 2 : 1;
      line.End = std::string(text.substr(end, endLength));
      if (line.End != "\n") onlyLineFeeds = false;
      text.remove_prefix(end + endLength);
    }

    const std::string_view trimmed = Trim(line.Text);
    if (trimmed.empty() || trimmed.front() == ';') {
      // a blank line or a comment: kept as it is
    } else if (const auto name = SectionName(trimmed)) {
      // A section that appears again gets the index of its first header, so its parts act as one
      // section.
      auto [found, added] = fSectionIndex.try_emplace(LowerName(*name), fSectionNames.size());
      if (added) fSectionNames.emplace_back(*name);
      current = found->second;
      line.Kind = TLineKind::Header;
      line.Section = found->second;
    } else if (current) {
      // Keys before the first section belong to none; they are kept but never read.
      line.Kind = TLineKind::Entry;
      line.Section = *current;
      // Only the first "=" divides: "a=b=c" is key "a" with value "b=c".
      const std::size_t eq = trimmed.find('=');
      if (eq == std::string_view::npos) {
        line.Key = std::string(trimmed);
      } else {
        line.Key = std::string(Trim(trimmed.substr(0, eq)));
        line.Value = std::string(Trim(trimmed.substr(eq + 1)));
      }
    }
    fLines.push_back(std::move(line));
  }
  // Sized by hand: GCC 12's -Wrestrict takes assigning a literal here for an overlapping copy.
  if (onlyLineFeeds && !fLines.empty() && !fLines.front().End.empty()) fNewLineEnd.assign(1, '\n');
}

std::optional<std::size_t> TMemIniFile::FindEntryLine(const std::string& section,
                                                      const std::string& key) const {
  const auto index = FindSection(section);
  if (!index) return std::nullopt;
  // In file order, so the first of several equal keys is the one both read and written.
  for (std::size_t i = 0; i < fLines.size(); ++i) {
    const TLine& line = fLines[i];
    if (line.Kind == TLineKind::Entry && line.Section == *index && SameName(line.Key, key)) return i;
  }
  return std::nullopt;
}

const TMemIniFile::TLine* TMemIniFile::FindEntry(const std::string& section, const std::string& key) const {
  const auto at = FindEntryLine(section, key);
  // Points into fLines, so it holds only until a line is added or the file is loaded again.
  return at ? &fLines[*at] : nullptr;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindEntry(section, key) != nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const TLine* entry = FindEntry(section, key);
  if (!entry) return defaultValue;
  return entry->Value.value_or(std::string());
}

int32_t TMemIniFile::ReadInteger(const std::string& section, const std::string& key,
                                 int32_t defaultValue) const {
  const TLine* entry = FindEntry(section, key);
  // Without "=" the result is the default, not 0. An empty value ends the same way, as
  // ParseInteger refuses empty text.
  if (!entry || !entry->Value) return defaultValue;
  return ParseInteger(*entry->Value).value_or(defaultValue);
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // Words are not understood: "true" or "yes" is no number and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::AppendLine(TLine line) {
  if (!fLines.empty() && fLines.back().End.empty()) fLines.back().End = fNewLineEnd;
  line.End = fNewLineEnd;
  fLines.push_back(std::move(line));
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  const auto index = FindSection(section);
  if (!index) {
    // Taken before the name is pushed, so it is the index that name is about to get.
    const std::size_t added = fSectionNames.size();
    fSectionIndex.emplace(LowerName(section), added);
    fSectionNames.push_back(section);
    // A blank line is added only if the last line is not blank already, so sections added in a row
    // stay one blank line apart.
    if (!fLines.empty() && !Trim(fLines.back().Text).empty()) AppendLine({});
    AppendLine({"[" + section + "]", "", TLineKind::Header, added, "", std::nullopt});
    AppendLine({key + "=" + value, "", TLineKind::Entry, added, key, value});
    AppendLine({});
    return;
  }
  if (const auto at = FindEntryLine(section, key)) {
    TLine& entry = fLines[*at];
    // Writing the same value leaves the line untouched, even its trailing blanks. A key without
    // "=" has no value and differs from "", so writing "" still gives it its "=".
    if (entry.Value == value) return;
    // What stands before the value (indentation, the key's spelling, blanks around "=") stays.
    const std::size_t eq = entry.Value ? entry.Text.find('=') : std::string::npos;
    if (eq == std::string::npos) {
      entry.Text.resize(entry.Text.find_last_not_of(" \t") + 1);
      entry.Text += "=";
    } else {
      // With "Key = 5" and a new value 12, the text is cut at index 6 to "Key = " and becomes "Key
      // = 12". If only blanks follow the "=", the search gives npos and the minimum keeps the
      // whole text.
      entry.Text.resize(std::min(entry.Text.size(), entry.Text.find_first_not_of(" \t", eq + 1)));
    }
    entry.Text += value;
    entry.Value = value;
    return;
  }
  // After the section's last key, so that comments and blank lines before the next section stay
  // with it.
  std::size_t after = 0;
  // The header counts too, so a section without keys gets its first one right below it; a section
  // in several parts gets the key in its last part.
  for (std::size_t i = 0; i < fLines.size(); ++i) {
    const TLine& line = fLines[i];
    if (line.Kind != TLineKind::Other && line.Section == *index) after = i;
  }
  // The last line may lack an end, which AppendLine supplies. Any earlier line has one, so the
  // insertion below needs no such care.
  if (after + 1 == fLines.size()) {
    AppendLine({key + "=" + value, "", TLineKind::Entry, *index, key, value});
    return;
  }
  fLines.insert(fLines.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                TLine{key + "=" + value, fNewLineEnd, TLineKind::Entry, *index, key, value});
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string TMemIniFile::Text() const {
  std::string text;
  for (const TLine& line : fLines) {
    text += line.Text;
    text += line.End;
  }
  return text;
}

std::string TMemIniFile::EncodedText() const {
  switch (fEncoding) {
    case TEncoding::Utf8Mark:
      // Load took the mark off before parsing, so it has to be put back here.
      return "\xEF\xBB\xBF" + Text();
    case TEncoding::Utf16LE:
      return EncodeUtf16(Text(), false);
    case TEncoding::Utf16BE:
      return EncodeUtf16(Text(), true);
    case TEncoding::Plain:
      break;
  }
  return Text();
}

void TMemIniFile::UpdateFile() const {
  const std::string bytes = EncodedText();
  // The limit applies to the encoded bytes, as it does when loading: 1.5 MB of ASCII text fits a
  // plain file but takes 3 MB as UTF-16 and is refused.
  const std::error_code error = bytes.size() > kMaxFileBytes ? make_error_code(TFileError::TooLarge)
                                                              : ReplaceFile(Utf8FromPath(fFileName), bytes);
  // The lines in memory are unchanged by a failure, so the caller can try again.
  if (error)
    throw std::runtime_error("Cannot write settings file '" + Utf8FromPath(fFileName) + "': " + FileReason(error));
}

}  // namespace qi
