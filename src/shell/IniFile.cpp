#include "shell/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qi {

namespace {

namespace fs = std::filesystem;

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

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

[[noreturn]] void ThrowWriteError(const fs::path& path, const std::string& reason) {
  throw std::runtime_error("Cannot write settings file '" + path.string() + "': " + reason);
}

std::string ReadWholeFile(const fs::path& path, std::string& error) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (!file) {
    error = ErrnoText(errno);
    return {};
  }
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  if (std::ferror(file)) error = ErrnoText(errno);
  std::fclose(file);
  return text;
}

fs::path UniqueTempPath(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
  return target.parent_path() / ("." + target.filename().string() + suffix);
}

// Opens a file that did not exist before, so a clash with another writer cannot clobber it.
std::FILE* CreateTempFile(const fs::path& target, fs::path& tempPath) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    tempPath = UniqueTempPath(target);
    if (std::FILE* file = std::fopen(tempPath.string().c_str(), "wbx")) return file;
    if (errno != EEXIST) break;
  }
  ThrowWriteError(target, ErrnoText(errno));
}

bool SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

}  // namespace

TMemIniFile::TMemIniFile(std::filesystem::path fileName) : fFileName(std::move(fileName)) {}

TIniLoadStatus TMemIniFile::Load() {
  fSections.clear();
  fLoadError.clear();

  std::error_code ec;
  fs::file_status status = fs::status(fFileName, ec);
  if (status.type() == fs::file_type::not_found) return TIniLoadStatus::Missing;
  std::string reason;
  if (ec) {
    reason = ec.message();
  } else if (status.type() == fs::file_type::directory) {
    reason = std::make_error_code(std::errc::is_a_directory).message();
  }
  std::string text;
  if (reason.empty()) text = ReadWholeFile(fFileName, reason);
  if (!reason.empty()) {
    fLoadError = "Cannot read settings file '" + fFileName.string() + "': " + reason;
    return TIniLoadStatus::Unreadable;
  }
  Parse(text);
  return TIniLoadStatus::Loaded;
}

void TMemIniFile::Parse(const std::string& text) {
  TSection* current = nullptr;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);

    if (line.empty() || line.front() == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = Trim(line.substr(1, line.size() - 2));
      auto found = std::find_if(fSections.begin(), fSections.end(),
                                [&](const TSection& s) { return SameName(s.Name, name); });
      if (found == fSections.end()) {
        fSections.push_back({std::string(name), {}});
        current = &fSections.back();
      } else {
        current = &*found;
      }
      continue;
    }
    if (!current) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      current->Entries.push_back({std::string(line), std::nullopt});
    } else {
      current->Entries.push_back(
          {std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1)))});
    }
  }
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const std::string& section, const std::string& key) const {
  for (const TSection& s : fSections) {
    if (!SameName(s.Name, section)) continue;
    for (const TEntry& e : s.Entries) {
      if (SameName(e.Key, key)) return &e;
    }
    return nullptr;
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
  auto s = std::find_if(fSections.begin(), fSections.end(),
                        [&](const TSection& x) { return SameName(x.Name, section); });
  if (s == fSections.end()) {
    fSections.push_back({section, {}});
    s = std::prev(fSections.end());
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

void TMemIniFile::UpdateFile() const {
  const fs::path& target = fFileName;
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) ThrowWriteError(target, ec.message());
  }

  fs::path tempPath;
  std::FILE* file = CreateTempFile(target, tempPath);
  const std::string text = Text();
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
                 SyncToDisk(file);
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) {
    fs::rename(tempPath, target, ec);
    if (!ec) return;
  }
  std::error_code ignored;
  fs::remove(tempPath, ignored);
  ThrowWriteError(target, written ? ec.message() : ErrnoText(error));
}

}  // namespace qi
