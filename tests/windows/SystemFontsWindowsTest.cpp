#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/SystemFonts.h"
#include "platform/TextEngine.h"
#include "platform/windows/WindowsText.h"
#include "support/TempDir.h"

// Windows' fallback fonts for the letters the game's fonts lack: the Chinese, Japanese and Korean
// fonts of its Fonts folder, those of the user's language first, with their bold faces; and the
// text engine drawing a name from them.

namespace qi::test {
namespace {

namespace fs = std::filesystem;

// A Debian CJK font (fonts-wqy-microhei), seen through Wine's drive for the whole file system.
const fs::path kCjkFont = "Z:/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::string Utf8(const fs::path& p) {
  return Utf8FromWide(p.wstring());
}

struct TOrderCase {
  const char* Name;
  std::uint16_t Language;
  std::vector<std::string> Files;     // what the Fonts folder holds
  std::vector<std::string> Expected;  // the fonts given, best first
  std::vector<std::string> Bold;      // each one's bold face, or ""
};
void PrintTo(const TOrderCase& c, std::ostream* os) {
  *os << c.Name;
}

class WindowsFallbackOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(WindowsFallbackOrder, PutsTheUsersLanguageFirst) {
  TempDir dir;
  for (const std::string& file : GetParam().Files) dir.Write(file, "font");
  const std::string folder = Utf8(dir.Path());
  const std::vector<TFallbackFont> fonts = FallbackFontsIn(folder, GetParam().Language);
  std::vector<std::string> got, bold;
  for (const TFallbackFont& f : fonts) {
    EXPECT_EQ(f.Index, 0);
    got.push_back(fs::path(WideFromUtf8(f.Path)).filename().string());
    bold.push_back(f.BoldPath.empty() ? "" : fs::path(WideFromUtf8(f.BoldPath)).filename().string());
    EXPECT_EQ(f.Path.rfind(folder, 0), 0u) << f.Path << " lies in the folder asked about";
  }
  EXPECT_EQ(got, GetParam().Expected);
  EXPECT_EQ(bold, GetParam().Bold);
}

const std::vector<std::string> kSome{"msyh.ttc", "msyhbd.ttc", "YuGothR.ttc", "malgun.ttf", "msjh.ttc", "arial.ttf"};

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsFallbackOrder,
    ::testing::Values(
        TOrderCase{"English", 0x0409, kSome, {"msyh.ttc", "YuGothR.ttc", "malgun.ttf", "msjh.ttc"},
                   {"msyhbd.ttc", "", "", ""}},
        TOrderCase{"Japanese", 0x0411, kSome, {"YuGothR.ttc", "msyh.ttc", "malgun.ttf", "msjh.ttc"},
                   {"", "msyhbd.ttc", "", ""}},
        TOrderCase{"Korean", 0x0412, kSome, {"malgun.ttf", "msyh.ttc", "YuGothR.ttc", "msjh.ttc"},
                   {"", "msyhbd.ttc", "", ""}},
        TOrderCase{"TraditionalChinese", 0x0404, kSome, {"msjh.ttc", "msyh.ttc", "YuGothR.ttc", "malgun.ttf"},
                   {"", "msyhbd.ttc", "", ""}},
        TOrderCase{"SimplifiedChinese", 0x0804, {"simsun.ttc", "meiryo.ttc", "meiryob.ttc", "gulim.ttc"},
                   {"simsun.ttc", "meiryo.ttc", "gulim.ttc"}, {"", "meiryob.ttc", ""}},
        TOrderCase{"NoneInstalled", 0x0411, {"arial.ttf", "segoeui.ttf"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A Korean name drawn from a font found in a Fonts folder named in another script: real letters
// as wide as that font draws them, not the game font's boxes.
TEST(WindowsFallbackFonts, DrawAKoreanName) {
  TempDir dir;
  const fs::path folder = dir.Path() / fs::path(u8"Schriftarten 日本");
  fs::create_directories(folder);
  std::error_code copied;
  fs::copy_file(kCjkFont, folder / "malgun.ttf", copied);
  ASSERT_FALSE(copied) << "fonts-wqy-microhei is installed by scripts/install-deps: " << copied.message();
  ASSERT_EQ(TTF_Init(), 0);
  text::SetFallbackLookup([&](char32_t) { return FallbackFontsIn(Utf8(folder), 0x0412); });
  // The engine lets go of the font again, so the folder can be removed.
  struct TRestore {
    ~TRestore() {
      text::SetFallbackLookup(nullptr);
      TTF_Quit();
    }
  } restore;

  TFontHandle cjk{TTF_OpenFontIndex(Utf8(folder / "malgun.ttf").c_str(), 28, 0)};
  ASSERT_TRUE(cjk);
  TTF_SetFontDirection(cjk.get(), TTF_DIRECTION_LTR);
  int w = 0, h = 0;
  TTF_SizeUTF8(cjk.get(), "김민준", &w, &h);
  cjk.reset();
  TTextSettings s;
  s.FontSize = 28;
  EXPECT_NEAR(MeasureText("김민준", s).Width, w, 1);
  const text::TTextFont font = text::FontAt(TFace::Regular, 28);
  ASSERT_TRUE(font.Font);
  const TSurfaceHandle drawn = text::RenderLayout(font, text::LayoutText(font, "김민준", 0), TTextAlign::Leading);
  ASSERT_TRUE(drawn);
  EXPECT_NEAR(drawn->w, w, 1);

  int boxes = 0;
  TTF_SizeUTF8(font.Font, "김민준", &boxes, &h);
  EXPECT_NE(boxes, w) << "the game font's boxes are another width";
}

}  // namespace
}  // namespace qi::test
