/*
 * Key events pass through here in two layers. Free functions map an SDL key, its scancode and the
 * modifier bits to a key code, a character or a shift state, with 0 meaning no match, so lookups
 * can be chained. TKeyTranslator::Translate picks between code and character, and KeyDown
 * remembers the outcome per scancode until KeyUp takes it back. That map is the only state;
 * everything else depends on its arguments alone.
 */
#include <algorithm>
#include <utility>

#include "platform/Input.h"

namespace qi {

namespace {

// Windows key codes for the punctuation keys of a US keyboard.
constexpr std::uint16_t kOem1 = 0xBA;       // ;
constexpr std::uint16_t kOemPlus = 0xBB;    // =
constexpr std::uint16_t kOemComma = 0xBC;   // ,
constexpr std::uint16_t kOemMinus = 0xBD;   // -
constexpr std::uint16_t kOemPeriod = 0xBE;  // .
constexpr std::uint16_t kOem2 = 0xBF;       // /
constexpr std::uint16_t kOem3 = 0xC0;       // `
constexpr std::uint16_t kOem4 = 0xDB;       // [
constexpr std::uint16_t kOem5 = 0xDC;       // backslash
constexpr std::uint16_t kOem6 = 0xDD;       // ]
constexpr std::uint16_t kOem7 = 0xDE;       // '
constexpr std::uint16_t kOem102 = 0xE2;     // the extra key left of Z on ISO keyboards

// Takes the unshifted key. Letters use their upper-case ASCII value as code, so 'q' (0x71) gives
// 0x51, and digits stand for themselves. Characters outside the list give 0, which sends the
// caller on to the scancode.
std::uint16_t VirtualKeyFromAscii(SDL_Keycode sym) {
  if (sym >= 'a' && sym <= 'z') return static_cast<std::uint16_t>(sym - 'a' + 'A');
  if (sym >= '0' && sym <= '9') return static_cast<std::uint16_t>(sym);
  switch (sym) {
    case ' ':
      return vk::Space;
    case ';':
      return kOem1;
    case '=':
      return kOemPlus;
    case ',':
      return kOemComma;
    case '-':
      return kOemMinus;
    case '.':
      return kOemPeriod;
    case '/':
      return kOem2;
    case '`':
      return kOem3;
    case '[':
      return kOem4;
    case '\\':
      return kOem5;
    case ']':
      return kOem6;
    case '\'':
      return kOem7;
    default:
      return 0;
  }
}

// Goes by the key's position on a US keyboard, whatever the layout prints on it.
std::uint16_t VirtualKeyFromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return static_cast<std::uint16_t>('A' + (sc - SDL_SCANCODE_A));
  // SDL numbers the digit keys 1 to 9 and then 0, so 0 needs its own case below; inside this range
  // it would come out as '1' + 9, a colon.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return static_cast<std::uint16_t>('1' + (sc - SDL_SCANCODE_1));
  switch (sc) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_SEMICOLON:
      return kOem1;
    case SDL_SCANCODE_EQUALS:
      return kOemPlus;
    case SDL_SCANCODE_COMMA:
      return kOemComma;
    case SDL_SCANCODE_MINUS:
      return kOemMinus;
    case SDL_SCANCODE_PERIOD:
      return kOemPeriod;
    case SDL_SCANCODE_SLASH:
      return kOem2;
    case SDL_SCANCODE_GRAVE:
      return kOem3;
    case SDL_SCANCODE_LEFTBRACKET:
      return kOem4;
    case SDL_SCANCODE_BACKSLASH:
      return kOem5;
    case SDL_SCANCODE_RIGHTBRACKET:
      return kOem6;
    case SDL_SCANCODE_APOSTROPHE:
      return kOem7;
    // Reachable by position only, since no character in VirtualKeyFromAscii leads to this code.
    case SDL_SCANCODE_NONUSBACKSLASH:
      return kOem102;
    default:
      return 0;
  }
}

char16_t UsShifted(char16_t c) {
  switch (c) {
    case '1':
      return '!';
    case '2':
      return '@';
    case '3':
      return '#';
    case '4':
      return '$';
    case '5':
      return '%';
    case '6':
      return '^';
    case '7':
      return '&';
    case '8':
      return '*';
    case '9':
      return '(';
    case '0':
      return ')';
    case '-':
      return '_';
    case '=':
      return '+';
    case '[':
      return '{';
    case ']':
      return '}';
    case '\\':
      return '|';
    case ';':
      return ':';
    case '\'':
      return '"';
    case ',':
      return '<';
    case '.':
      return '>';
    case '/':
      return '?';
    case '`':
      return '~';
    default:
      return c;
  }
}

// Upper case for ASCII and Latin-1 letters; other scripts keep what the layout gave.
char16_t ToUpper(char16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<char16_t>(c - 'a' + 'A');
  // Latin-1 capitals lie 0x20 below their small letters: 0xE9 becomes 0xC9. 0xF7 is the division
  // sign, and 0xFF is left out because its capital is not in Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

// True for small letters only, over the same ranges ToUpper converts; change the two together, or
// Caps Lock will act on characters that have no capital here.
bool IsLetter(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

}  // namespace

bool IsAltGr(std::uint16_t mod) {
  if (mod & (KMOD_MODE | KMOD_RALT)) return true;
  // Each mask covers the left and the right key, so the two are tested apart; a single test
  // against both masks combined would accept Ctrl alone.
  return (mod & KMOD_CTRL) && (mod & KMOD_ALT);
}

unsigned ShiftStateFromMod(std::uint16_t mod) {
  unsigned s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  // Translate refuses characters while Alt or Ctrl is set, so leaving both out here is what lets
  // AltGr combinations type.
  if (!IsAltGr(mod)) {
    if (mod & KMOD_ALT) s |= ssAlt;
    if (mod & KMOD_CTRL) s |= ssCtrl;
  }
  return s;
}

namespace {

// Keys whose code does not follow from their character, by SDL key.
constexpr std::pair<SDL_Keycode, std::uint16_t> kNamedKeys[] = {
    {SDLK_ESCAPE, vk::HardwareBack},
    {SDLK_AC_BACK, vk::HardwareBack},
    {SDLK_BACKSPACE, vk::Back},
    {SDLK_TAB, vk::Tab},
    {SDLK_RETURN, vk::Return},
    {SDLK_RETURN2, vk::Return},
    {SDLK_KP_ENTER, vk::Return},
    {SDLK_PAUSE, vk::Pause},
    {SDLK_CAPSLOCK, vk::Capital},
    {SDLK_PAGEUP, vk::Prior},
    {SDLK_PAGEDOWN, vk::Next},
    {SDLK_END, vk::End},
    {SDLK_HOME, vk::Home},
    {SDLK_LEFT, vk::Left},
    {SDLK_UP, vk::Up},
    {SDLK_RIGHT, vk::Right},
    {SDLK_DOWN, vk::Down},
    {SDLK_PRINTSCREEN, vk::Snapshot},
    {SDLK_INSERT, vk::Insert},
    {SDLK_DELETE, vk::Delete},
    {SDLK_LGUI, vk::LWin},
    {SDLK_RGUI, vk::RWin},
    {SDLK_APPLICATION, vk::Apps},
    {SDLK_KP_0, vk::Numpad0},
    {SDLK_KP_MULTIPLY, vk::Multiply},
    {SDLK_KP_PLUS, vk::Add},
    {SDLK_KP_MINUS, vk::Subtract},
    {SDLK_KP_PERIOD, vk::Decimal},
    {SDLK_KP_DIVIDE, vk::Divide},
    {SDLK_NUMLOCKCLEAR, vk::NumLock},
    {SDLK_SCROLLLOCK, vk::Scroll},
    {SDLK_LSHIFT, vk::Shift},
    {SDLK_RSHIFT, vk::Shift},
    {SDLK_LCTRL, vk::Control},
    {SDLK_RCTRL, vk::Control},
    {SDLK_LALT, vk::Menu},
    {SDLK_RALT, vk::Menu},
    {SDLK_MODE, vk::Menu},
    {SDLK_AC_HOME, vk::BrowserHome},
    {SDLK_MENU, vk::Apps},
    {SDLK_AUDIOMUTE, vk::VolumeMute},
    {SDLK_VOLUMEDOWN, vk::VolumeDown},
    {SDLK_VOLUMEUP, vk::VolumeUp},
    {SDLK_AUDIONEXT, vk::MediaNextTrack},
    {SDLK_AUDIOPREV, vk::MediaPrevTrack},
    {SDLK_AUDIOSTOP, vk::MediaStop},
    {SDLK_AUDIOPLAY, vk::MediaPlayPause},
};

}  // namespace

// Tries the number runs, then the named keys, then the layout's character, and the position last.
// On a French layout the key at position 1 yields '&', which has no entry, so the scancode
// supplies '1'.
std::uint16_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode sc) {
  // SDL's numbering breaks off between F12 and F13, hence two runs: F5 gives 112 + 4 = 116, F13
  // gives 124.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<std::uint16_t>(112 + (sym - SDLK_F1));
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return static_cast<std::uint16_t>(124 + (sym - SDLK_F13));
  // Keypad 0 follows 9 in SDL's order and is therefore in the table instead.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<std::uint16_t>(0x61 + (sym - SDLK_KP_1));
  for (const auto& [key, code] : kNamedKeys)
    if (key == sym) return code;
  if (const std::uint16_t k = VirtualKeyFromAscii(sym)) return k;
  return VirtualKeyFromScancode(sc);
}

char16_t PrintableCharFromSdl(SDL_Keycode sym, std::uint16_t mod) {
  const bool numLock = mod & KMOD_NUM;
  // Without Num Lock the keypad digits and the period type nothing; the operator keys below type
  // their sign either way.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
    return numLock ? static_cast<char16_t>('1' + (sym - SDLK_KP_1)) : 0;
  switch (sym) {
    case SDLK_KP_0:
      return numLock ? u'0' : 0;
    case SDLK_KP_PERIOD:
      return numLock ? u'.' : 0;
    case SDLK_KP_DIVIDE:
      return u'/';
    case SDLK_KP_MULTIPLY:
      return u'*';
    case SDLK_KP_MINUS:
      return u'-';
    case SDLK_KP_PLUS:
      return u'+';
    case SDLK_KP_EQUALS:
      return u'=';
    default:
      break;
  }
  // Keys without a character carry the scancode mask; DEL (127) is a key, not a character.
  if (sym & SDLK_SCANCODE_MASK) return 0;
  // Rejects both control ranges, 0 to 31 and 128 to 159, and anything too large for a single
  // char16_t.
  if (sym < 32 || sym == 127 || (sym > 127 && sym < 160) || sym > 0xFFFF) return 0;
  const char16_t c = static_cast<char16_t>(sym);
  const bool shift = mod & KMOD_SHIFT;
  // Shift and Caps Lock cancel out: with both on, 'a' stays 'a'. Caps Lock has no effect on digits
  // and punctuation.
  if (IsLetter(c)) return (shift != static_cast<bool>(mod & KMOD_CAPS)) ? ToUpper(c) : c;
  return shift && c < 128 ? UsShifted(c) : c;
}

namespace {
// The keypad without Num Lock is a second set of arrows and editing keys.
constexpr std::pair<SDL_Keycode, std::uint16_t> kKeypadNavigation[] = {
    {SDLK_KP_0, vk::Insert}, {SDLK_KP_1, vk::End},   {SDLK_KP_2, vk::Down},   {SDLK_KP_3, vk::Next},
    {SDLK_KP_4, vk::Left},   {SDLK_KP_5, vk::Clear}, {SDLK_KP_6, vk::Right},  {SDLK_KP_7, vk::Home},
    {SDLK_KP_8, vk::Up},     {SDLK_KP_9, vk::Prior}, {SDLK_KP_PERIOD, vk::Delete},
};

// Gives 0 for keys outside the table, which Translate reads as "carry on".
std::uint16_t KeypadNavigation(SDL_Keycode sym) {
  for (const auto& [key, code] : kKeypadNavigation)
    if (key == sym) return code;
  return 0;
}
}  // namespace

TKeyStroke TKeyTranslator::Translate(SDL_Keycode sym, SDL_Scancode sc, std::uint16_t mod) {
  if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) return {vk::HardwareBack, 0};
  // Has to come before the general lookup, which ignores Num Lock and would report keypad 4 as
  // 0x64 instead of vk::Left.
  if (!(mod & KMOD_NUM))
    if (const std::uint16_t nav = KeypadNavigation(sym)) return {nav, 0};
  const unsigned shift = ShiftStateFromMod(mod);
  // Ctrl+C skips this and comes out as key 0x43 with no character. Keys that type nothing, such as
  // the arrows, also fall through to their code.
  if (!(shift & (ssAlt | ssCtrl)))
    if (const char16_t c = PrintableCharFromSdl(sym, mod)) return {0, c};
  return {VirtualKeyFromSdl(sym, sc), 0};
}

// Strokes are filed by scancode because the physical key stays the same while modifiers change. A
// key without a meaning is not stored.
bool TKeyTranslator::KeyDown(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod, bool repeat,
                             TKeyStroke& out) {
  // An auto-repeat returns the stored stroke even if Shift has changed since. With nothing stored,
  // as after Reset, it is translated and stored like a first press.
  if (repeat) {
    if (auto it = FDown.find(sc); it != FDown.end()) {
      out = it->second;
      return true;
    }
  }
  out = Translate(sym, sc, mod);
  if (out.Key == 0 && out.KeyChar == 0) return false;
  FDown[sc] = out;
  return true;
}

bool TKeyTranslator::KeyUp(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod, TKeyStroke& out) {
  // Shift+1 stored '!'; translating again after Shift is up would give '1', and the release would
  // not match its press.
  if (auto it = FDown.find(sc); it != FDown.end()) {
    out = it->second;
    FDown.erase(it);
    return true;
  }
  // No press on record, for instance after Reset, so the current modifiers decide.
  out = Translate(sym, sc, mod);
  return out.Key != 0 || out.KeyChar != 0;
}

}  // namespace qi
