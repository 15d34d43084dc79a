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
  auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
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
  for (std::size_t semi = line.find(';'); semi != std::string_view::npos; semi = line.find(';', semi + 1)) {
    const std::string_view head = Trim(line.substr(0, semi));
    if (head.size() >= 2 && head.back() == ']') return Trim(head.substr(1, head.size() - 2));
  }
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
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return false;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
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
  fSections.clear();
  fSectionIndex.clear();
  fEncoding = TEncoding::Plain;
  fLoadError.clear();

  std::string bytes;
  std::string reason;
  const std::error_code read = ReadRegularFile(Utf8FromPath(fFileName), kMaxFileBytes, bytes);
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
    fEncoding = TEncoding::Plain;
    fLoadError = "Cannot read settings file '" + Utf8FromPath(fFileName) + "': " + reason;
    return TIniLoadStatus::Unreadable;
  }
  Parse(text);
  return TIniLoadStatus::Loaded;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) {
  auto found = fSectionIndex.find(LowerName(name));
  return found == fSectionIndex.end() ? nullptr : &fSections[found->second];
}

void TMemIniFile::Parse(std::string_view text) {
  std::size_t current = 0;
  bool inSection = false;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty() || line.front() == ';') continue;
    if (const auto name = SectionName(line)) {
      auto [found, added] = fSectionIndex.try_emplace(LowerName(*name), fSections.size());
      if (added) fSections.push_back({std::string(*name), {}});
      current = found->second;
      inSection = true;
      continue;
    }
    if (!inSection) continue;
    std::vector<TEntry>& entries = fSections[current].Entries;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      entries.push_back({std::string(line), std::nullopt});
    } else {
      entries.push_back({std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1)))});
    }
  }
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const std::string& section, const std::string& key) const {
  auto found = fSectionIndex.find(LowerName(section));
  if (found == fSectionIndex.end()) return nullptr;
  for (const TEntry& e : fSections[found->second].Entries) {
    if (SameName(e.Key, key)) return &e;
  }
  return nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const TEntry* entry = FindEntry(section, key);
  if (!entry) return defaultValue;
  return entry->Value.value_or(std::string());
}

int32_t TMemIniFile::ReadInteger(const std::string& section, const std::string& key,
                                 int32_t defaultValue) const {
  const TEntry* entry = FindEntry(section, key);
  if (!entry || !entry->Value) return defaultValue;
  return ParseInteger(*entry->Value).value_or(defaultValue);
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  TSection* s = FindSection(section);
  if (!s) {
    fSectionIndex.emplace(LowerName(section), fSections.size());
    fSections.push_back({section, {}});
    s = &fSections.back();
  }
  auto e = std::find_if(s->Entries.begin(), s->Entries.end(),
                        [&](const TEntry& x) { return SameName(x.Key, key); });
  if (e == s->Entries.end()) {
    s->Entries.push_back({key, value});
  } else {
    e->Value = value;
  }
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string TMemIniFile::Text() const {
  std::string text;
  for (const TSection& s : fSections) {
    text += "[" + s.Name + "]\r\n";
    for (const TEntry& e : s.Entries) {
      text += e.Key;
      if (e.Value) text += "=" + *e.Value;
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

std::string TMemIniFile::EncodedText() const {
  switch (fEncoding) {
    case TEncoding::Utf8Mark:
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
  const std::error_code error = bytes.size() > kMaxFileBytes ? make_error_code(TFileError::TooLarge)
                                                              : ReplaceFile(Utf8FromPath(fFileName), bytes);
  if (error)
    throw std::runtime_error("Cannot write settings file '" + Utf8FromPath(fFileName) + "': " + FileReason(error));
}

}  // namespace qi
