// The system's fonts on Windows: the Chinese, Japanese and Korean fonts Windows installs, from
// its Fonts folder, those of the user's own language first.

#include <algorithm>
#include <span>

#include "platform/SystemFonts.h"
#include "platform/windows/WindowsText.h"

#include <shlobj.h>

namespace qi {
namespace {

struct TCandidate {
  const char* File;
  int Index;
  const char* Bold;  // the family's bold face, where Windows has one
  int BoldIndex;
};

// Each language's fonts, best first. A collection's first face is the family's proportional one.
constexpr TCandidate kSimplifiedChinese[] = {
    {"msyh.ttc", 0, "msyhbd.ttc", 0},  // Microsoft YaHei
    {"simsun.ttc", 0, nullptr, 0},     // SimSun
    {"simhei.ttf", 0, nullptr, 0},     // SimHei
};
constexpr TCandidate kTraditionalChinese[] = {
    {"msjh.ttc", 0, "msjhbd.ttc", 0},  // Microsoft JhengHei
    {"mingliu.ttc", 0, nullptr, 0},    // MingLiU
};
constexpr TCandidate kJapanese[] = {
    {"YuGothR.ttc", 0, "YuGothB.ttc", 0},  // Yu Gothic
    {"meiryo.ttc", 0, "meiryob.ttc", 0},   // Meiryo
    {"msgothic.ttc", 0, nullptr, 0},       // MS Gothic
};
constexpr TCandidate kKorean[] = {
    {"malgun.ttf", 0, "malgunbd.ttf", 0},  // Malgun Gothic
    {"gulim.ttc", 0, nullptr, 0},          // Gulim
};

bool Exists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FontsFolder() {
  std::string folder;
  PWSTR wide = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, KF_FLAG_DEFAULT, nullptr, &wide)) && wide)
    folder = Utf8FromWide(wide);
  CoTaskMemFree(wide);
  if (folder.empty()) {
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folder = Utf8FromWide(std::wstring_view(windows, n)) + "\\Fonts";
  }
  return folder;
}

}  // namespace

std::vector<TFallbackFont> FallbackFontsIn(const std::string& folder, std::uint16_t language) {
  std::vector<std::span<const TCandidate>> order{kSimplifiedChinese, kJapanese, kKorean, kTraditionalChinese};
  std::span<const TCandidate> own;
  switch (PRIMARYLANGID(language)) {
    case LANG_JAPANESE: own = kJapanese; break;
    case LANG_KOREAN: own = kKorean; break;
    case LANG_CHINESE:
      switch (SUBLANGID(language)) {
        case SUBLANG_CHINESE_TRADITIONAL:
        case SUBLANG_CHINESE_HONGKONG:
        case SUBLANG_CHINESE_MACAU: own = kTraditionalChinese; break;
        default: own = kSimplifiedChinese; break;
      }
      break;
    default: break;
  }
  if (!own.empty()) {
    std::erase_if(order, [&](std::span<const TCandidate> s) { return s.data() == own.data(); });
    order.insert(order.begin(), own);
  }
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  std::vector<TFallbackFont> fonts;
  for (std::span<const TCandidate> candidates : order)
    for (const TCandidate& c : candidates) {
      TFallbackFont font{base + c.File, c.Index, "", 0};
      if (!Exists(font.Path)) continue;
      if (c.Bold && Exists(base + c.Bold)) {
        font.BoldPath = base + c.Bold;
        font.BoldIndex = c.BoldIndex;
      }
      fonts.push_back(std::move(font));
    }
  return fonts;
}

// Windows gives no font by letter as fontconfig does; its fonts for the scripts the game's own
// lack are well known, and a letter none of them has shows as a box.
std::vector<TFallbackFont> SystemFallbackFonts(char32_t) {
  const std::string folder = FontsFolder();
  if (folder.empty()) return {};
  return FallbackFontsIn(folder, GetUserDefaultUILanguage());
}

}  // namespace qi
