/*
 * Turns SDL's keyboard, game pad and pointer input into what the controls understand.
 * TKeyTranslator gives either a Windows-style key code or a character, and remembers it per
 * physical key until the release. TPadTranslator folds d-pad, stick and buttons into held states
 * and reports their changes. TPointerDispatcher sends mouse, finger and key input into the control
 * tree; the control pointers it stores may outlive their controls, so its handlers call Revalidate
 * before using them and check again after calls that may change the tree.
 */
#include "platform/Input.h"

#include <algorithm>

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

// Letters take the code of their capital: 'a' is 97 - 97 + 65 = 65. Digits keep their ASCII value,
// and 0 means the symbol has no code here.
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

// Goes by the key's place on a US keyboard, for layouts whose symbols have no code of their own:
// the key in the A position of a Cyrillic layout still gives 'A'.
std::uint16_t VirtualKeyFromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return static_cast<std::uint16_t>('A' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return static_cast<std::uint16_t>('1' + (sc - SDL_SCANCODE_1));
  switch (sc) {
    // SDL numbers the 0 key after 9 while ASCII puts '0' before '1', so it cannot join the range
    // above.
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
  // sign, and 0xFF is left out because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

// Small letters only, since SDL's key symbols are unshifted. The ranges must match those in
// ToUpper.
bool IsLetter(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

}  // namespace

// AltGr may arrive as the mode key, as right Alt, or as Ctrl and Alt together, so right Alt alone
// counts as AltGr too.
bool IsAltGr(std::uint16_t mod) {
  if (mod & (KMOD_MODE | KMOD_RALT)) return true;
  return (mod & KMOD_CTRL) && (mod & KMOD_ALT);
}

// AltGr hides both Alt and Ctrl, so a key typed with it can still become a character in Translate.
// Ctrl+Alt+Shift gives ssShift alone.
unsigned ShiftStateFromMod(std::uint16_t mod) {
  unsigned s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  if (!IsAltGr(mod)) {
    if (mod & KMOD_ALT) s |= ssAlt;
    if (mod & KMOD_CTRL) s |= ssCtrl;
  }
  return s;
}

// Keys known by name come first, then the layout's symbol, then the position. Returns 0 when none
// of them yields a code.
std::uint16_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode sc) {
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<std::uint16_t>(112 + (sym - SDLK_F1));
  // SDL's codes for F13 to F24 do not follow F12, hence a second range; the results do run on, 123
  // for F12 and 124 for F13.
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return static_cast<std::uint16_t>(124 + (sym - SDLK_F13));
  // SDL places keypad 0 after keypad 9, so 0 has its own case below.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<std::uint16_t>(0x61 + (sym - SDLK_KP_1));
  switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return vk::HardwareBack;
    case SDLK_BACKSPACE:
      return vk::Back;
    case SDLK_TAB:
      return vk::Tab;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return vk::Return;
    case SDLK_PAUSE:
      return 0x13;
    case SDLK_CAPSLOCK:
      return 0x14;
    case SDLK_PAGEUP:
      return vk::Prior;
    case SDLK_PAGEDOWN:
      return vk::Next;
    case SDLK_END:
      return vk::End;
    case SDLK_HOME:
      return vk::Home;
    case SDLK_LEFT:
      return vk::Left;
    case SDLK_UP:
      return vk::Up;
    case SDLK_RIGHT:
      return vk::Right;
    case SDLK_DOWN:
      return vk::Down;
    case SDLK_PRINTSCREEN:
      return 0x2C;
    case SDLK_INSERT:
      return 0x2D;
    case SDLK_DELETE:
      return vk::Delete;
    case SDLK_LGUI:
      return 0x5B;
    case SDLK_RGUI:
      return 0x5C;
    case SDLK_APPLICATION:
      return 0x5D;
    case SDLK_KP_0:
      return 0x60;
    case SDLK_KP_MULTIPLY:
      return 0x6A;
    case SDLK_KP_PLUS:
      return 0x6B;
    case SDLK_KP_MINUS:
      return 0x6D;
    case SDLK_KP_PERIOD:
      return 0x6E;
    case SDLK_KP_DIVIDE:
      return 0x6F;
    case SDLK_NUMLOCKCLEAR:
      return 0x90;
    case SDLK_SCROLLLOCK:
      return 0x91;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_MODE:
      return 0x12;
    case SDLK_AC_HOME:
      return 0xAC;
    case SDLK_MENU:
      return 0x5D;
    case SDLK_AUDIOMUTE:
      return 0xAD;
    case SDLK_VOLUMEDOWN:
      return 0xAE;
    case SDLK_VOLUMEUP:
      return 0xAF;
    case SDLK_AUDIONEXT:
      return 0xB0;
    case SDLK_AUDIOPREV:
      return 0xB1;
    case SDLK_AUDIOSTOP:
      return 0xB2;
    case SDLK_AUDIOPLAY:
      return 0xB3;
    default:
      break;
  }
  // The symbol goes before the position, so on a French keyboard the key in the US Q position
  // gives 'A', as its label says.
  if (const std::uint16_t k = VirtualKeyFromAscii(sym)) return k;
  return VirtualKeyFromScancode(sc);
}

// Works the character out from the unshifted symbol and the modifiers; 0 means the key types
// nothing. Ctrl and Alt are not looked at here, so the caller has to rule them out.
char16_t PrintableCharFromSdl(SDL_Keycode sym, std::uint16_t mod) {
  const bool numLock = mod & KMOD_NUM;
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
  // Drops both ranges of control characters, and symbols above 0xFFFF, which do not fit one
  // char16_t.
  if (sym < 32 || sym == 127 || (sym > 127 && sym < 160) || sym > 0xFFFF) return 0;
  const char16_t c = static_cast<char16_t>(sym);
  const bool shift = mod & KMOD_SHIFT;
  // Shift and Caps Lock cancel out: 'a' with one of them gives 'A', with both gives 'a'. Caps Lock
  // does not touch other characters.
  if (IsLetter(c)) return (shift != static_cast<bool>(mod & KMOD_CAPS)) ? ToUpper(c) : c;
  return shift && c < 128 ? UsShifted(c) : c;
}

namespace {
// The keypad without Num Lock is a second set of arrows and editing keys.
std::uint16_t KeypadNavigation(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_0:
      // The same code that VirtualKeyFromSdl gives for SDLK_INSERT.
      return 0x2D;
    case SDLK_KP_1:
      return vk::End;
    case SDLK_KP_2:
      return vk::Down;
    case SDLK_KP_3:
      return vk::Next;
    case SDLK_KP_4:
      return vk::Left;
    case SDLK_KP_5:
      return 0x0C;
    case SDLK_KP_6:
      return vk::Right;
    case SDLK_KP_7:
      return vk::Home;
    case SDLK_KP_8:
      return vk::Up;
    case SDLK_KP_9:
      return vk::Prior;
    case SDLK_KP_PERIOD:
      return vk::Delete;
    default:
      return 0;
  }
}
}  // namespace

// Fills either Key or KeyChar, never both: a plain y gives {0, 'y'}, Ctrl+Y gives {'Y', 0}.
// TDialogService::HandleKey relies on this to tell a typed letter from a shortcut.
TKeyStroke TKeyTranslator::Translate(SDL_Keycode sym, SDL_Scancode sc, std::uint16_t mod) {
  if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) return {vk::HardwareBack, 0};
  // Must come before the general lookup, which would give the keypad digits their number codes
  // even with Num Lock off.
  if (!(mod & KMOD_NUM))
    if (const std::uint16_t nav = KeypadNavigation(sym)) return {nav, 0};
  const unsigned shift = ShiftStateFromMod(mod);
  if (!(shift & (ssAlt | ssCtrl)))
    if (const char16_t c = PrintableCharFromSdl(sym, mod)) return {0, c};
  return {VirtualKeyFromSdl(sym, sc), 0};
}

// A repeat gives the stroke of the first press again, even when the modifiers have changed since.
// A repeat with no stored press is translated and stored like a new one. False means the key has
// neither code nor character.
bool TKeyTranslator::KeyDown(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod, bool repeat,
                             TKeyStroke& out) {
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

// The release reports what the press did: press Shift+1 for '!', let Shift go first, and the
// release still says '!' and not '1'. Only a key with no stored press is translated afresh.
bool TKeyTranslator::KeyUp(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod, TKeyStroke& out) {
  if (auto it = FDown.find(sc); it != FDown.end()) {
    out = it->second;
    FDown.erase(it);
    return true;
  }
  out = Translate(sym, sc, mod);
  return out.Key != 0 || out.KeyChar != 0;
}

// --- game pad ---

void TPadTranslator::Button(SDL_GameControllerButton button, bool down, std::vector<TPadAction>& out) {
  // Directions and fire only set a held state, from which Report works out the actions. Back and
  // Start act once on the press and have no release.
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      FPadLeft = down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      FPadRight = down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      FPadUp = down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      FPadDown = down;
      break;
    case SDL_CONTROLLER_BUTTON_A:
      FFireButton = down;
      break;
    case SDL_CONTROLLER_BUTTON_B:
      if (down) out.push_back(TPadAction::Back);
      return;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) out.push_back(TPadAction::Start);
      return;
    default:
      return;
  }
  Report(out);
}

void TPadTranslator::Axis(SDL_GameControllerAxis axis, int value, std::vector<TPadAction>& out) {
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    // Two thresholds keep a stick resting near one of them from flickering: a direction starts at
    // StickPress and ends inside StickRelease. A jump from full left to full right clears the old
    // direction here and sets the new one below, in the same call.
    if (FStickX < 0 && value > -StickRelease) FStickX = 0;
    if (FStickX > 0 && value < StickRelease) FStickX = 0;
    if (FStickX == 0) {
      if (value <= -StickPress)
        FStickX = -1;
      else if (value >= StickPress)
        FStickX = 1;
    }
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    // Up is negative.
    if (FStickY < 0 && value > -StickRelease) FStickY = 0;
    if (FStickY > 0 && value < StickRelease) FStickY = 0;
    if (FStickY == 0) {
      if (value <= -StickPress)
        FStickY = -1;
      else if (value >= StickPress)
        FStickY = 1;
    }
  } else {
    return;
  }
  Report(out);
}

// Each action still held gets its Up; with nothing held, nothing is added.
void TPadTranslator::ReleaseAll(std::vector<TPadAction>& out) {
  FPadLeft = FPadRight = FPadUp = FPadDown = FFireButton = false;
  FStickX = FStickY = 0;
  Report(out);
}

// Compares the held states with what was last reported and adds only the differences. D-pad and
// stick count together: with both held left, letting go of one adds nothing, and LeftUp comes with
// the second.
void TPadTranslator::Report(std::vector<TPadAction>& out) {
  auto edge = [&out](bool& last, bool now, TPadAction down, TPadAction up) {
    if (now == last) return;
    last = now;
    out.push_back(now ? down : up);
  };
  edge(FLeft, FPadLeft || FStickX < 0, TPadAction::LeftDown, TPadAction::LeftUp);
  edge(FRight, FPadRight || FStickX > 0, TPadAction::RightDown, TPadAction::RightUp);
  edge(FUp, FPadUp || FStickY < 0, TPadAction::UpDown, TPadAction::UpUp);
  edge(FDown, FPadDown || FStickY > 0, TPadAction::DownDown, TPadAction::DownUp);
  edge(FFire, FFireButton, TPadAction::FireDown, TPadAction::FireUp);
}

// --- pointer ---

void TPointerDispatcher::SetRoot(TControl* root) {
  // The old controls are not called, as they may already be destroyed; only OnFocusChanged hears
  // that the focus is gone.
  FRoot = root;
  FCaptured = FHover = nullptr;
  FDown = false;
  FFingers.clear();
  if (FFocused) {
    FFocused = nullptr;
    if (OnFocusChanged) OnFocusChanged(nullptr);
  }
}

// A control counts as within itself; a null c is within nothing.
bool TPointerDispatcher::IsWithin(const TControl* c, const TControl* ancestor) {
  for (; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

bool TPointerDispatcher::InTree(const TControl* c) const {
  if (!c || !FRoot) return false;
  // Compare pointers down from the root; `c` itself may already be destroyed. A destroyed
  // control has left its parent, so finding it here proves it is alive.
  std::vector<const TControl*> stack{FRoot};
  while (!stack.empty()) {
    const TControl* n = stack.back();
    stack.pop_back();
    if (n == c) return true;
    for (const TControl* child : n->Children()) stack.push_back(child);
  }
  return false;
}

bool TPointerDispatcher::Live(const TControl* c) const {
  // InTree has to come first: it only compares the pointer, and c may be used only once it is
  // found.
  return InTree(c) && c->IsEffectivelyVisible();
}

void TPointerDispatcher::Revalidate() {
  // Hidden controls are still alive and hear that they lost the pointer or the focus.
  if (FCaptured && !Live(FCaptured)) {
    // Each stored pointer is cleared before its control is called, so a handler that comes back
    // into the dispatcher does not meet the stale one. FDown goes too, or the next PointerDown
    // would be ignored.
    TControl* c = FCaptured;
    FCaptured = nullptr;
    FDown = false;
    if (InTree(c)) c->MouseCaptureLost();
  }
  if (FHover && !Live(FHover)) {
    TControl* c = FHover;
    FHover = nullptr;
    // A point far outside makes the control see the pointer as gone.
    if (InTree(c)) c->MouseMove({-1e9f, -1e9f});
  }
  // A finger keeps what it pressed while that stays in the scene, shown or not, so lifting it
  // still lets go.
  std::erase_if(FFingers, [this](const auto& f) { return !InTree(f.second); });
  if (FFocused && !Live(FFocused)) {
    TControl* c = FFocused;
    FFocused = nullptr;
    if (InTree(c)) c->FocusChanged(false);
    if (OnFocusChanged) OnFocusChanged(nullptr);
  }
}

TControl* TPointerDispatcher::Focused() {
  Revalidate();
  return FFocused;
}

TControl* TPointerDispatcher::Captured() {
  Revalidate();
  return FCaptured;
}

TControl* TPointerDispatcher::Hovered() {
  Revalidate();
  return FHover;
}

// A control that is hidden or out of the tree counts as null, which clears the focus. FFocused
// changes before the calls; the old control hears first, then the new one, then OnFocusChanged.
void TPointerDispatcher::SetFocus(TControl* control) {
  Revalidate();
  if (control && !Live(control)) control = nullptr;
  if (control == FFocused) return;
  TControl* old = FFocused;
  FFocused = control;
  if (old) old->FocusChanged(false);
  if (FFocused) FFocused->FocusChanged(true);
  if (OnFocusChanged) OnFocusChanged(FFocused);
}

TControl* TPointerDispatcher::ControlAt(TPointF p) const {
  if (!FRoot) return nullptr;
  TControl* hit = FRoot->ObjectAtPoint(p);
  // The bare root is no hit, which is what lets PointerMove hand such moves to OnFormMouseMove.
  return hit == FRoot ? nullptr : hit;
}

void TPointerDispatcher::SetHover(TControl* c, TPointF p) {
  if (c == FHover) return;
  TControl* old = FHover;
  FHover = c;
  // A last move outside lets the control drop its hover look.
  if (old) old->MouseMove(p);
}

// A second press before the release is ignored, so one control at a time holds the capture.
void TPointerDispatcher::PointerDown(TPointF p, unsigned shift) {
  Revalidate();
  if (FDown) return;
  FDown = true;
  TControl* hit = ControlAt(p);
  SetHover(hit, p);
  // A press on something that cannot take the focus clears it, unless that lies inside the focused
  // control: pressing a plain part of a focused control leaves the focus there.
  if (hit && hit->CanFocus())
    SetFocus(hit);
  else if (!(hit && FFocused && IsWithin(hit, FFocused)))
    SetFocus(nullptr);
  if (!hit || !Live(hit)) return;  // a focus handler may have removed it
  FCaptured = hit;
  hit->MouseDown(p);
}

void TPointerDispatcher::PointerMove(TPointF p, unsigned shift) {
  Revalidate();
  // During a press the moves go to the captured control wherever the pointer is, and the hover
  // stays as it was.
  if (FCaptured) {
    FCaptured->MouseMove(p);
    return;
  }
  TControl* hit = ControlAt(p);
  SetHover(hit, p);
  if (hit) {
    if (Live(hit)) hit->MouseMove(p);
  } else if (OnFormMouseMove) {
    OnFormMouseMove(shift, p.X, p.Y);
  }
}

void TPointerDispatcher::PointerUp(TPointF p, unsigned shift) {
  Revalidate();
  FDown = false;
  TControl* c = FCaptured;
  // Cleared before the calls below, so a Click handler already finds no capture.
  FCaptured = nullptr;
  if (!c) return;
  // Only a release over the control that was pressed is a click; elsewhere that control hears that
  // it lost the capture.
  if (c->PointInObject(p.X, p.Y)) {
    c->Click();
    // The click may have taken the control out of the scene, or destroyed it.
    if (Live(c)) c->MouseUp(p);
  } else {
    c->MouseCaptureLost();
  }
}

bool TPointerDispatcher::Wheel(TPointF p, float deltaY) {
  Revalidate();
  // Offers the wheel to the control under the pointer, then to its parents in turn, until one uses
  // it. The root is not asked.
  for (TControl* c = ControlAt(p); c && c != FRoot; c = c->Parent())
    if (c->MouseWheel(deltaY)) return true;
  return false;
}

void TPointerDispatcher::PointerLeave() {
  Revalidate();
  SetHover(nullptr, {-1e9f, -1e9f});
}

// Ends a press without a click.
void TPointerDispatcher::CancelCapture() {
  Revalidate();
  FDown = false;
  TControl* c = FCaptured;
  FCaptured = nullptr;
  if (c) c->MouseCaptureLost();
}

// Every finger holds its own control in FFingers, apart from the mouse's capture and hover, so
// several controls can be pressed at once. The focus rule is that of PointerDown.
void TPointerDispatcher::FingerDown(std::int64_t finger, TPointF p) {
  Revalidate();
  if (FFingers.count(finger)) FingerUp(finger, p);  // its lift never arrived
  TControl* hit = ControlAt(p);
  if (hit && hit->CanFocus())
    SetFocus(hit);
  else if (!(hit && FFocused && IsWithin(hit, FFocused)))
    SetFocus(nullptr);
  if (!hit || !Live(hit)) return;
  FFingers[finger] = hit;
  hit->MouseDown(p);
}

void TPointerDispatcher::FingerMove(std::int64_t finger, TPointF p) {
  Revalidate();
  auto it = FFingers.find(finger);
  // A hidden control keeps its finger but gets no moves until it is shown again.
  if (it != FFingers.end() && Live(it->second)) it->second->MouseMove(p);
}

void TPointerDispatcher::FingerUp(std::int64_t finger, TPointF p) {
  Revalidate();
  auto it = FFingers.find(finger);
  if (it == FFingers.end()) return;
  TControl* c = it->second;
  FFingers.erase(it);
  // A click needs a visible control under the finger, but MouseUp below only needs one still in
  // the tree. A finger lifted elsewhere therefore lets go through MouseUp, where the mouse path
  // uses MouseCaptureLost.
  if (Live(c) && c->PointInObject(p.X, p.Y)) c->Click();
  // The click may have taken the control out of the scene, or destroyed it.
  if (InTree(c)) c->MouseUp(p);
}

bool TPointerDispatcher::KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) {
  Revalidate();
  return FFocused && FFocused->KeyDown(key, ch, shift);
}

// True means that a control had the focus, not that it used the text.
bool TPointerDispatcher::TextInput(const std::string& utf8) {
  Revalidate();
  if (!FFocused) return false;
  FFocused->TextInput(utf8);
  return true;
}

}  // namespace qi
