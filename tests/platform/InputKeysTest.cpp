/*
 * These tests cover the step from SDL input to what the program understands: keyboard events
 * become a key code or a character, modifier bits become a shift state, and game pad buttons and
 * stick positions become press and release actions. The static Translate depends only on its
 * arguments, while a TKeyTranslator object also remembers what each held key said, so that repeats
 * and releases match the press. The pad translator likewise keeps what is held, and appends its
 * actions to a list the caller owns and clears.
 */
#include <gtest/gtest.h>

#include "platform/Input.h"

namespace qi {
namespace {

// One row of the translation table. A stroke is either a key code or a character, so each row sets
// Key or Char and leaves the other 0.
struct KeyCase {
  const char* Name;
  SDL_Keycode Sym;
  SDL_Scancode Scancode;
  std::uint16_t Mod;
  std::uint16_t Key;
  char16_t Char;
};

class KeyTranslation : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, GivesKeyCodeOrCharacter) {
  const KeyCase& c = GetParam();
  const TKeyStroke k = TKeyTranslator::Translate(c.Sym, c.Scancode, c.Mod);
  EXPECT_EQ(k.Key, c.Key);
  // Compared as int so that a failure shows character numbers.
  EXPECT_EQ(static_cast<int>(k.KeyChar), static_cast<int>(c.Char));
}

// Shift and Caps Lock cancel each other on letters, and Caps Lock leaves digits alone. Ctrl or
// left Alt turns a character key into its key code, but AltGr keeps the character, whether it
// arrives as KMOD_MODE, as right Alt or as Ctrl with left Alt. Keypad 4 depends on Num Lock:
// without it the key gives 37, the same as the Left arrow. A Cyrillic letter has no key code of
// its own, so with Ctrl the physical key decides, here A, giving 65.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTranslation,
    ::testing::Values(
        KeyCase{"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0, u'a'},
        KeyCase{"ShiftA", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 0, u'A'},
        KeyCase{"CapsJ", SDLK_j, SDL_SCANCODE_J, KMOD_CAPS, 0, u'J'},
        KeyCase{"ShiftCapsJ", SDLK_j, SDL_SCANCODE_J, KMOD_CAPS | KMOD_RSHIFT, 0, u'j'},
        KeyCase{"CapsDoesNotShiftDigits", SDLK_1, SDL_SCANCODE_1, KMOD_CAPS, 0, u'1'},
        KeyCase{"NumLockIgnored", SDLK_b, SDL_SCANCODE_B, KMOD_NUM, 0, u'b'},
        KeyCase{"CtrlA", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, 65, 0},
        KeyCase{"CtrlShiftA", SDLK_a, SDL_SCANCODE_A, KMOD_RCTRL | KMOD_LSHIFT, 65, 0},
        KeyCase{"AltX", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, 88, 0},
        KeyCase{"AltGrModeQ", SDLK_q, SDL_SCANCODE_Q, KMOD_MODE, 0, u'q'},
        KeyCase{"AltGrRightAltQ", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, 0, u'q'},
        KeyCase{"AltGrCtrlAltQ", SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LALT, 0, u'q'},
        KeyCase{"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 37, 0},
        KeyCase{"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, 38, 0},
        KeyCase{"ShiftRight", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT, 39, 0},
        KeyCase{"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, 40, 0},
        KeyCase{"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 137, 0},
        KeyCase{"ShiftEscape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 137, 0},
        KeyCase{"DeviceBack", SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, KMOD_NONE, 137, 0},
        KeyCase{"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 112, 0},
        KeyCase{"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, 116, 0},
        KeyCase{"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, 123, 0},
        KeyCase{"Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13, 0},
        KeyCase{"KeypadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, 13, 0},
        KeyCase{"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, vk::Back, 0},
        KeyCase{"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9, 0},
        KeyCase{"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 46, 0},
        KeyCase{"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, 36, 0},
        KeyCase{"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, 35, 0},
        KeyCase{"PageDown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 34, 0},
        KeyCase{"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, 0, u' '},
        KeyCase{"CtrlSpace", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LCTRL, 32, 0},
        KeyCase{"Digit", SDLK_7, SDL_SCANCODE_7, KMOD_NONE, 0, u'7'},
        KeyCase{"ShiftDigitUsLayout", SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, 0, u'!'},
        KeyCase{"ShiftSlash", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LSHIFT, 0, u'?'},
        KeyCase{"CtrlDigit", SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, 49, 0},
        KeyCase{"CtrlMinus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, 0xBD, 0},
        KeyCase{"KeypadDigitNumLock", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, 0, u'5'},
        KeyCase{"KeypadDigitNoNumLock", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, 37, 0},
        KeyCase{"CtrlKeypadDigit", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM | KMOD_LCTRL, 0x64, 0},
        KeyCase{"KeypadPlus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, 0, u'+'},
        KeyCase{"LatinOneLetterShift", 0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, 0, u'\u00C4'},
        KeyCase{"CyrillicLetter", 0x0444, SDL_SCANCODE_A, KMOD_NONE, 0, u'\u0444'},
        KeyCase{"CtrlCyrillicFallsBackToScancode", 0x0444, SDL_SCANCODE_A, KMOD_LCTRL, 65, 0},
        KeyCase{"ShiftKeyAlone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 16, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Ctrl together with left Alt is how some systems report AltGr, so the pair gives 0 although
// either one alone gives its own flag. Lock keys give no flag, and Shift still counts beside
// AltGr.
TEST(ShiftState, AltGrCountsAsNeitherAltNorCtrl) {
  struct Case {
    std::uint16_t Mod;
    unsigned Expected;
  };
  const Case cases[] = {
      {KMOD_NONE, 0},
      {KMOD_LSHIFT, ssShift},
      {KMOD_RSHIFT, ssShift},
      {KMOD_LALT, ssAlt},
      {KMOD_LCTRL, ssCtrl},
      {KMOD_RCTRL | KMOD_LSHIFT, ssCtrl | ssShift},
      {KMOD_RALT, 0},
      {KMOD_MODE | KMOD_LSHIFT, ssShift},
      {KMOD_LCTRL | KMOD_LALT, 0},
      {KMOD_CAPS | KMOD_NUM, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftStateFromMod(c.Mod), c.Expected) << "mod " << c.Mod;
}

// The release is looked up by scancode, not translated again. Translating the first key-up with no
// modifier would give u'a', which would not match the u'A' its press reported.
TEST(KeyTranslator, KeyUpCarriesItsKeyDownPairEvenAfterShiftWasReleased) {
  TKeyTranslator t;
  TKeyStroke down, up;
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, false, down));
  EXPECT_EQ(down, (TKeyStroke{0, u'A'}));
  ASSERT_TRUE(t.KeyUp(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, up));
  EXPECT_EQ(up, down);

  // Ctrl released before the key: the key-up is still the key code.
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, false, down));
  ASSERT_TRUE(t.KeyUp(SDL_SCANCODE_C, SDLK_c, KMOD_NONE, up));
  // The key code of a letter is its capital's character value, so Ctrl+C is 67 with no character.
  EXPECT_EQ(up, (TKeyStroke{'C', 0}));

  // Once released, the record is gone: a new press translates afresh.
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, false, down));
  EXPECT_EQ(down, (TKeyStroke{0, u'a'}));
}

// Left goes up while Space is still down. If only the latest stroke were remembered, Left's
// release would come out as a space.
TEST(KeyTranslator, KeysHeldTogetherEachKeepTheirOwnPair) {
  TKeyTranslator t;
  TKeyStroke s;
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, false, s));
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, false, s));
  ASSERT_TRUE(t.KeyUp(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, s));
  EXPECT_EQ(s, (TKeyStroke{vk::Left, 0}));
  ASSERT_TRUE(t.KeyUp(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, s));
  EXPECT_EQ(s, (TKeyStroke{0, u' '}));
}

// A fresh translation with Shift would give u'J'; the repeat flag makes the translator return the
// stored u'j' instead.
TEST(KeyTranslator, RepeatRepeatsTheKeyDown) {
  TKeyTranslator t;
  TKeyStroke first, again;
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_J, SDLK_j, KMOD_NONE, false, first));
  // Shift went down while j was held: the repeats still say what the press said.
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_J, SDLK_j, KMOD_LSHIFT, true, again));
  EXPECT_EQ(again, first);
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, false, first));
  ASSERT_TRUE(t.KeyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, true, again));
  EXPECT_EQ(again, (TKeyStroke{vk::Right, 0}));
}

TEST(KeyTranslator, UnpairedKeyUpAndUnknownKeys) {
  TKeyTranslator t;
  TKeyStroke s;
  // The press happened before the window had the keyboard.
  ASSERT_TRUE(t.KeyUp(SDL_SCANCODE_X, SDLK_x, KMOD_NONE, s));
  // With no stored press to return, the key-up is translated from its own key and modifiers.
  EXPECT_EQ(s, (TKeyStroke{0, u'x'}));
  // A key with neither code nor character returns false, and the caller must then not use the
  // stroke.
  EXPECT_FALSE(t.KeyDown(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, false, s));
  EXPECT_FALSE(t.KeyUp(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, s));
}

// --- game pad ---

using Actions = std::vector<TPadAction>;

// Action names are a control followed by its transition, so UpDown is the up direction being
// pressed and DownDown the down direction. Directions and South report both press and release,
// while East, Start and North report the press alone. Right, Up and Down are never released here,
// which is why no release for them is expected.
TEST(PadTranslator, DpadAndFireGiveTransitions) {
  TPadTranslator p;
  Actions out;
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, out);
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, out);
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, out);
  p.Button(SDL_CONTROLLER_BUTTON_A, true, out);
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true, out);
  p.Button(SDL_CONTROLLER_BUTTON_A, false, out);
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true, out);
  p.Button(SDL_CONTROLLER_BUTTON_B, true, out);  // east: Back, on press only
  p.Button(SDL_CONTROLLER_BUTTON_B, false, out);
  p.Button(SDL_CONTROLLER_BUTTON_START, true, out);
  p.Button(SDL_CONTROLLER_BUTTON_START, false, out);
  p.Button(SDL_CONTROLLER_BUTTON_Y, true, out);  // north: confirms a box, on press only
  p.Button(SDL_CONTROLLER_BUTTON_Y, false, out);
  p.Button(SDL_CONTROLLER_BUTTON_X, true, out);  // not ours
  EXPECT_EQ(out, (Actions{TPadAction::LeftDown, TPadAction::LeftUp, TPadAction::RightDown,
                          TPadAction::SouthDown, TPadAction::UpDown, TPadAction::SouthUp, TPadAction::DownDown,
                          TPadAction::East, TPadAction::Start, TPadAction::North}));
}

// Pressing needs a larger deflection than holding, so a stick resting near one threshold does not
// flicker. The values pin the press point between 12000 and 20000 and the release point between
// 9000 and 12000. The same -12000 therefore gives nothing from rest but keeps a held direction
// held.
TEST(PadTranslator, StickHasDeadZoneAndHysteresis) {
  TPadTranslator p;
  Actions out;
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -12000, out);  // inside the dead zone
  EXPECT_TRUE(out.empty());
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -20000, out);
  EXPECT_EQ(out, (Actions{TPadAction::LeftDown}));
  out.clear();
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -12000, out);  // between release and press: still held
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -16500, out);
  EXPECT_TRUE(out.empty());
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -9000, out);
  EXPECT_EQ(out, (Actions{TPadAction::LeftUp}));
  out.clear();
  // The full left value has no positive counterpart in 16 bits, so its magnitude must be taken in
  // a wider type.
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768, out);
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767, out);  // straight across
  // Left is let go before Right is pressed, so the two are never held at once even when no middle
  // position was reported.
  EXPECT_EQ(out, (Actions{TPadAction::LeftDown, TPadAction::LeftUp, TPadAction::RightDown}));
  out.clear();
  // Negative Y is up, as SDL reports it.
  p.Axis(SDL_CONTROLLER_AXIS_LEFTY, -25000, out);
  p.Axis(SDL_CONTROLLER_AXIS_LEFTY, 25000, out);
  p.Axis(SDL_CONTROLLER_AXIS_LEFTY, 12000, out);  // still down: inside the hysteresis
  p.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0, out);
  EXPECT_EQ(out, (Actions{TPadAction::UpDown, TPadAction::UpUp, TPadAction::DownDown, TPadAction::DownUp}));
}

// A direction is held as long as either source holds it. Letting go of the pad button while the
// stick is at -30000 adds nothing; only the stick's return to 0 gives LeftUp. The list is not
// cleared in between, so the second check sees both actions.
TEST(PadTranslator, DpadAndStickTogetherReportOnce) {
  TPadTranslator p;
  Actions out;
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, out);
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000, out);
  p.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, out);
  EXPECT_EQ(out, (Actions{TPadAction::LeftDown}));
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0, out);
  EXPECT_EQ(out, (Actions{TPadAction::LeftDown, TPadAction::LeftUp}));
}

// Stick and button holds are both released, and the state is emptied with them: a second call
// finds nothing held and adds nothing.
TEST(PadTranslator, ReleaseAllLetsGoOfWhatIsHeld) {
  TPadTranslator p;
  Actions out;
  p.Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000, out);
  p.Button(SDL_CONTROLLER_BUTTON_A, true, out);
  out.clear();
  p.ReleaseAll(out);
  EXPECT_EQ(out, (Actions{TPadAction::RightUp, TPadAction::SouthUp}));
  out.clear();
  p.ReleaseAll(out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace qi
