// The system's fonts through fontconfig: for each letter asked about, the font fontconfig would
// choose for sans-serif text that has it (in the user's language where several do).

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/SystemFonts.h"

namespace qi {
namespace {

using TPattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

std::string StringOf(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  return FcPatternGetString(p, object, 0, &s) == FcResultMatch && s ? reinterpret_cast<const char*>(s) : "";
}

int IntOf(FcPattern* p, const char* object, int otherwise) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : otherwise;
}

bool Has(FcPattern* p, char32_t c) {
  FcCharSet* set = nullptr;
  return FcPatternGetCharSet(p, FC_CHARSET, 0, &set) == FcResultMatch && set && FcCharSetHasChar(set, c);
}

// The font fontconfig matches to a sans-serif pattern that asks for c (in `family` and at `weight`
// where given); null when nothing matches.
TPattern Match(FcConfig* config, char32_t c, const std::string& family, int weight) {
  TPattern pattern{FcPatternCreate(), FcPatternDestroy};
  if (!pattern) return {nullptr, FcPatternDestroy};
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  if (FcCharSet* set = FcCharSetCreate()) {
    FcCharSetAddChar(set, c);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, set);
    FcCharSetDestroy(set);
  }
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (weight >= 0) FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return {FcFontMatch(config, pattern.get(), &result), FcPatternDestroy};
}

std::optional<TFallbackFont> FontFor(FcConfig* config, char32_t c) {
  const TPattern regular = Match(config, c, "", -1);
  if (!regular || !Has(regular.get(), c)) return std::nullopt;
  FcBool scalable = FcFalse;
  if (FcPatternGetBool(regular.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return std::nullopt;
  TFallbackFont font;
  font.Path = StringOf(regular.get(), FC_FILE);
  // The upper bits number a variable font's named instances; the face is in the lower ones.
  font.Index = IntOf(regular.get(), FC_INDEX, 0) & 0xFFFF;
  if (font.Path.empty()) return std::nullopt;
  const std::string family = StringOf(regular.get(), FC_FAMILY);
  // fontconfig answers with the regular face marked for emboldening where the family has no bold
  // one; the text engine makes that bold itself.
  FcBool embolden = FcFalse;
  if (const TPattern bold = Match(config, c, family, FC_WEIGHT_BOLD);
      bold && Has(bold.get(), c) && StringOf(bold.get(), FC_FAMILY) == family &&
      IntOf(bold.get(), FC_WEIGHT, 0) >= FC_WEIGHT_DEMIBOLD &&
      !(FcPatternGetBool(bold.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)) {
    font.BoldPath = StringOf(bold.get(), FC_FILE);
    font.BoldIndex = IntOf(bold.get(), FC_INDEX, 0) & 0xFFFF;
    if (font.BoldPath == font.Path && font.BoldIndex == font.Index) font.BoldPath.clear();
  }
  return font;
}

}  // namespace

std::vector<TFallbackFont> SystemFallbackFonts(char32_t missing) {
  std::vector<TFallbackFont> fonts;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return fonts;
  // The letter met, then one of each of the scripts names are most often written in that the
  // game's fonts lack: Han, kana, Hangul.
  for (const char32_t c : {missing, U'\u65E5', U'\u3042', U'\uD55C'}) {
    const std::optional<TFallbackFont> font = FontFor(config, c);
    if (font && std::find_if(fonts.begin(), fonts.end(), [&](const TFallbackFont& f) {
                  return f.Path == font->Path && f.Index == font->Index;
                }) == fonts.end())
      fonts.push_back(*font);
  }
  FcConfigDestroy(config);
  return fonts;
}

}  // namespace qi
