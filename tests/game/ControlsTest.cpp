/*
 * Checks how keys, on-screen buttons, pointer moves and pad actions become the form's three held
 * flags, left, right and fire, and what Back, the full-screen keys and the fire action do on each
 * stage. EnterStage brings the form to a stage through its own handlers, KeyDown and KeyUp feed
 * the key handlers, and Held takes a snapshot of the flags to compare. The flags belong to the
 * form and outlast a stage change, so a test that goes through several cases has to begin each
 * with known flags. Behaviour that differs by stage is held in tables of cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/PlayfieldHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Input.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

using namespace playfield;

class ControlsTest : public GameFixture {
 public:
  // Public, so that the stream operator outside the class can name it. The defaulted comparison
  // lets one check cover all three flags, including those that must stay unset.
  struct Flags {
    bool left, right, fire;
    bool operator==(const Flags&) const = default;
  };

 protected:
  Flags Held() const { return {Form->LeftButtonDown, Form->RightButtonDown, Form->FireButtonDown}; }

  // Returns the key code as the handler left it.
  std::uint16_t KeyDown(std::uint16_t key, char16_t ch) {
    // The handler can change key, which is this method's own copy, and sets it to 0 to consume the
    // press. A character press already comes with key 0, so only a press with a real key code can
    // show whether it was consumed.
    Form->FormKeyDown(nullptr, key, ch, 0);
    return key;
  }
  std::uint16_t KeyUp(std::uint16_t key, char16_t ch) {
    Form->FormKeyUp(nullptr, key, ch, 0);
    return key;
  }
  void EnterStage(TStage stage);
};

// Reaches a stage by the steps a player would take, and most of these routes begin at the main
// menu, so a test that visits several stages goes back there first. High scores and game over
// share a route: with no lives left, one tick ends the game at the high scores with the name box
// open, and game over is then reached by closing that screen.
void ControlsTest::EnterStage(TStage stage) {
  switch (stage) {
    case stMainMenu:
      break;
    case stInstructions:
      Form->MainMenuFramePlayBTNClick(nullptr);
      break;
    case stPlaying:
      StartGame();
      break;
    case stLevelComplete:
      StartGame();
      Form->CompleteLevel();
      break;
    case stGameOver:
    case stHighScores:
      StartGame();
      Form->PlayerData->Lives = 0;
      Tick();  // game over: through the game-over screen to the high scores
      if (stage == stGameOver) {
        Form->HighScoresFrameCancelBTNClick(nullptr);  // no name: the score is dropped
        Form->HighScoresFrameContinueBTNClick(nullptr);
      }
      break;
    case stSettings:
      Form->MainMenuFrameSettingsBTNClick(nullptr);
      break;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(Form->CurrentStage, stage);
}

// Lets a failed comparison print the flags by name. It is found because it stands in the same
// namespace as the fixture that holds Flags.
std::ostream& operator<<(std::ostream& os, const ControlsTest::Flags& f) {
  return os << "{left " << f.left << ", right " << f.right << ", fire " << f.fire << "}";
}

TEST_F(ControlsTest, PressingOneDirectionDropsTheOther) {
  Form->LeftPressed();
  EXPECT_EQ(Held(), (Flags{true, false, false}));
  Form->RightPressed();
  EXPECT_EQ(Held(), (Flags{false, true, false}));
  // Called directly, these routines do not bring Left back when Right is lifted. The same order
  // through real keys does, as TheLastDirectionStillHeldWins shows.
  Form->RightReleased();
  EXPECT_EQ(Held(), (Flags{false, false, false})) << "Left, still held, waits for its key repeat";
  Form->LeftPressed();
  Form->FirePressed();
  EXPECT_EQ(Held(), (Flags{true, false, true}));
  Form->FireReleased();
  Form->LeftReleased();
  EXPECT_EQ(Held(), (Flags{false, false, false}));
}

// During play: characters and arrow codes set the flags; every key but Back is consumed.
TEST_F(ControlsTest, KeysDuringPlay) {
  EnterStage(stPlaying);
  // Typed letters and the space come as a character with key 0, other keys as a code with no
  // character. Ctrl+A is code 65 without a character, so a handler that went by the code alone
  // would wrongly steer left.
  struct Case {
    const char* name;
    std::uint16_t key;
    char16_t ch;
    Flags down;
  } cases[] = {
      {"space", 0, u' ', {false, false, true}},     {"W", 0, u'W', {false, false, true}},
      {"w", 0, u'w', {false, false, true}},         {"Z", 0, u'Z', {false, false, true}},
      {"z", 0, u'z', {false, false, true}},         {"A", 0, u'A', {true, false, false}},
      {"a", 0, u'a', {true, false, false}},         {"D", 0, u'D', {false, true, false}},
      {"d", 0, u'd', {false, true, false}},         {"Left", vk::Left, 0, {true, false, false}},
      {"Up", vk::Up, 0, {false, false, true}},      {"Right", vk::Right, 0, {false, true, false}},
      {"Down", vk::Down, 0, {false, false, false}}, {"F5", 116, 0, {false, false, false}},
      {"Ctrl+A", 65, 0, {false, false, false}},     {"Ctrl+D", 68, 0, {false, false, false}},
      {"j", 0, u'j', {false, false, false}},        {"s", 0, u's', {false, false, false}},
  };
  for (const Case& c : cases) {
    // Each case starts with nothing held, so a flag left by the case before cannot pass for this
    // one's.
    Form->LeftButtonDown = Form->RightButtonDown = Form->FireButtonDown = false;
    EXPECT_EQ(KeyDown(c.key, c.ch), 0) << c.name << " is consumed";
    EXPECT_EQ(Held(), c.down) << c.name << " down";
    EXPECT_EQ(KeyUp(c.key, c.ch), 0) << c.name << " up is consumed";
    EXPECT_EQ(Held(), (Flags{false, false, false})) << c.name << " up";
  }
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->PlayerData->Score, 0) << "nothing but J scores";
}

TEST_F(ControlsTest, ReleasingAKeyDropsOnlyItsOwnFlag) {
  EnterStage(stPlaying);
  KeyDown(0, u' ');
  KeyDown(vk::Right, 0);
  EXPECT_EQ(Held(), (Flags{false, true, true}));
  // Right is the held direction here, so lifting a Left key must change nothing.
  KeyUp(0, u'a');
  EXPECT_EQ(Held(), (Flags{false, true, true})) << "A was not the held direction";
  // Space set the fire flag and Up clears it: fire does not wait for the key that started it.
  KeyUp(vk::Up, 0);
  EXPECT_EQ(Held(), (Flags{false, true, false}));
  KeyUp(0, u'D');
  EXPECT_EQ(Held(), (Flags{false, false, false}));
}

TEST_F(ControlsTest, UpperCaseJAddsTenThousandAndCompletesTheLevel) {
  EnterStage(stPlaying);
  // An odd score to start from shows that the bonus is added and does not replace it: 2345 plus
  // 10000 is 12345, and both the label and the level-complete text must already hold the new
  // total.
  Form->AddPoints(2345);
  EXPECT_EQ(KeyDown(0, u'J'), 0);
  EXPECT_EQ(Form->PlayerData->Score, 12345);
  EXPECT_EQ(Form->ScoreLBL->Text, "12345");
  EXPECT_EQ(Form->LevelCompleteFrame->InfoText->Text, "Score: 12345\r\n");
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_EQ(Played(Waves, "win.wav"), 1);

  // Off the playing screen J means nothing.
  KeyDown(0, u'J');
  EXPECT_EQ(Form->PlayerData->Score, 12345);
  EXPECT_EQ(Played(Waves, "win.wav"), 1);
}

TEST_F(ControlsTest, KeysOffThePlayingScreenAreLeftAlone) {
  for (TStage stage : {stMainMenu, stInstructions, stSettings}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    if (stage == stInstructions) EnterStage(stInstructions);
    if (stage == stSettings) {
      // The settings are opened from the main menu, so the instructions have to be left first.
      Form->ShowMainMenu();
      EnterStage(stSettings);
    }
    EXPECT_EQ(KeyDown(vk::Left, 0), vk::Left) << "not consumed";
    EXPECT_EQ(KeyDown(0, u' '), 0);
    EXPECT_EQ(Held(), (Flags{false, false, false}));
    EXPECT_EQ(KeyUp(vk::Right, 0), vk::Right);
  }
}

// No stage change clears the flags: a key still held when play stops keeps its flag into the
// next playing stage.
TEST_F(ControlsTest, FlagsOutliveStageChanges) {
  EnterStage(stPlaying);
  KeyDown(vk::Left, 0);
  KeyDown(0, u'w');
  // Left and fire are still down when the level ends, and no release is sent before the next level
  // starts.
  Form->CompleteLevel();
  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Held(), (Flags{true, false, true}));
}

// A key held into the level-complete screen and released there lets go: play goes on with the
// ship standing still and no fire held. Outside play the release is not consumed.
TEST_F(ControlsTest, AKeyReleasedOffThePlayingScreenLetsGo) {
  struct Case {
    const char* name;
    std::uint16_t key;
    char16_t ch;
  } cases[] = {{"Left", vk::Left, 0}, {"Right", vk::Right, 0}, {"Up", vk::Up, 0}, {"A", 0, u'A'},
               {"d", 0, u'd'},        {"space", 0, u' '},      {"W", 0, u'W'},   {"z", 0, u'z'}};
  // Entered once, since every pass ends in play again, one level further on.
  EnterStage(stPlaying);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDown(c.key, c.ch);
    ASSERT_NE(Held(), (Flags{false, false, false}));
    KeyDown(0, u'J');  // completes the level with the key still down
    ASSERT_EQ(Form->CurrentStage, stLevelComplete);
    EXPECT_EQ(KeyUp(c.key, c.ch), c.key) << "not consumed off the playing screen";
    EXPECT_EQ(Held(), (Flags{false, false, false}));
    Form->LevelCompleteFrameContinueBTNClick(nullptr);
    ASSERT_EQ(Form->CurrentStage, stPlaying);
    RemoveAllCells(*Form);  // nothing to hit or be hit by while the ship is watched
    const float x = Form->Ship->Position.X;
    // A shot needs the counter to be past 5. At 100 a fire flag still set would shoot on the first
    // tick, so an empty shot list proves that the flag is really off.
    Form->PlayerData->FireInterval = 100;
    Tick(3);
    EXPECT_EQ(Form->Ship->Position.X, x) << "no drift";
    EXPECT_EQ(Form->ProjList->Count(), 0) << "no fire";
  }
}

TEST_F(ControlsTest, AReleaseLetsGoOnEveryScreen) {
  for (TStage stage : {stMainMenu, stInstructions, stLevelComplete, stGameOver, stHighScores, stSettings}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    // Every pass starts from the main menu with the last pass's level cleared, or EnterStage would
    // start from whatever screen the pass before had reached.
    Form->ShowMainMenu();
    Form->ClearLevel(false);
    EnterStage(stage);
    Form->RightPressed();
    Form->FirePressed();
    // The flags were set by the elementary routines, not by these keys, so a release must drop its
    // flag even when the handler never saw the key go down.
    KeyUp(0, u'd');
    KeyUp(0, u' ');
    EXPECT_EQ(Held(), (Flags{false, false, false}));
  }
}

// What Back must do on one stage. The question is matched as the start of the box's text, and null
// means that no box may open. With levelReleased false the release of the game is simply not
// checked.
struct BackCase {
  TStage stage;
  bool consumed;
  TStage stageAfter;
  const char* question;  // the box Back opens, if any
  bool levelReleased;
};

void PrintTo(const BackCase& c, std::ostream* os) {
  *os << "stage " << c.stage;
}

class BackKey : public ControlsTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKey, ActsPerStage) {
  const BackCase& c = GetParam();
  EnterStage(c.stage);
  // The release is tried before the press, while the stage is still untouched, so any change it
  // made would show.
  EXPECT_EQ(KeyUp(vk::HardwareBack, 0), vk::HardwareBack) << "Back does nothing on release";
  EXPECT_EQ(Form->CurrentStage, c.stage);

  const std::uint16_t key = KeyDown(vk::HardwareBack, 0);

  EXPECT_EQ(key, c.consumed ? 0 : vk::HardwareBack);
  EXPECT_EQ(Form->CurrentStage, c.stageAfter);
  EXPECT_EQ(Dialogs().IsOpen(), c.question != nullptr);
  if (c.question) {
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with the question.
    EXPECT_EQ(Dialogs().TopText().rfind(c.question, 0), 0u) << Dialogs().TopText();
  }
  if (c.levelReleased) {
    EXPECT_TRUE(Form->CleanedUp);
    EXPECT_EQ(Form->PlayerData, nullptr);
  }
}

// One case for each stage EnterStage can reach. The test names are built from the stage number and
// must be unique, so a second case for a stage would need another naming rule.
INSTANTIATE_TEST_SUITE_P(
    Stages, BackKey,
    ::testing::Values(
        // main menu: on the desktop, whether to quit the program; instructions: the main menu
        BackCase{stMainMenu, true, stMainMenu, "Exit the game?", false},
        BackCase{stInstructions, true, stMainMenu, nullptr, false},
        // play and level complete: the exit question
        BackCase{stPlaying, true, stPlaying, "Exit the game?", false},
        BackCase{stLevelComplete, true, stLevelComplete, "Exit the game?", false},
        // game over: the game released, the main menu
        BackCase{stGameOver, true, stMainMenu, nullptr, true},
        // high scores after a game, the name box open: whether to keep the score
        BackCase{stHighScores, true, stHighScores, "Save your score?", false},
        // settings: the platform's
        BackCase{stSettings, false, stSettings, nullptr, false}),
    [](const auto& info) { return "Stage" + std::to_string(info.param.stage); });

// Back only opens the question; the quit comes with the answer. Quits stays 0 after No and becomes
// 1 after Yes, and the second press shows that No leaves the question ready to be asked again.
TEST_F(ControlsTest, BackOnTheMenuAsksToQuitTheDesktopProgram) {
  KeyDown(vk::HardwareBack, 0);
  ASSERT_EQ(Dialogs().TopText(), "Exit the game?");
  Dialogs().Answer(mrNo);
  EXPECT_EQ(Platform.Quits, 0);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  KeyDown(vk::HardwareBack, 0);
  Dialogs().Answer(mrYes);
  EXPECT_EQ(Platform.Quits, 1);

  // A web page cannot end itself: Back there stays the browser's.
  Platform.Desktop = false;
  EXPECT_EQ(KeyDown(vk::HardwareBack, 0), vk::HardwareBack);
  EXPECT_FALSE(Dialogs().IsOpen());
}

// F11 and Alt+Enter turn the settings' full-screen switch, on every screen, and nothing else.
TEST_F(ControlsTest, FullScreenKeysSwitchTheWindowOnEveryScreen) {
  struct Key {
    const char* name;
    std::uint16_t key;
    unsigned shift;
  } keys[] = {{"F11", vk::F11, 0}, {"Alt+Enter", vk::Return, ssAlt}};
  for (TStage stage : {stMainMenu, stSettings, stPlaying}) {
    EnterStage(stage);
    // A direction is held through both switches, to show afterwards that changing the window does
    // not drop it.
    if (stage == stPlaying) KeyDown(vk::Right, 0);
    for (const Key& k : keys) {
      SCOPED_TRACE(std::string(k.name) + " on stage " + std::to_string(stage));
      // Read anew for each key, because each one flips the switch: starting from off, F11 turns it
      // on and Alt+Enter turns it off again. Every stage so ends as it began.
      const bool before = Platform.Full;
      std::uint16_t key = k.key;
      char16_t ch = 0;
      Form->FormKeyDown(nullptr, key, ch, k.shift);
      EXPECT_EQ(key, 0) << "consumed";
      EXPECT_EQ(Platform.Full, !before);
      EXPECT_EQ(Form->FullScreenEnabled, Platform.Full);
      EXPECT_EQ(Form->SettingsFrame->FullScreenSwitch->IsChecked(), Platform.Full);
      EXPECT_EQ(Form->CurrentStage, stage);
      EXPECT_FALSE(Dialogs().IsOpen());
    }
    if (stage == stPlaying) {
      EXPECT_EQ(Held(), (Flags{false, true, false})) << "the ship steers on";
    }
    Form->ShowMainMenu();
  }
  // A browser keeps these keys for its own full screen.
  Platform.Desktop = false;
  // The count of calls would also show a switch turned on and straight back, which the final state
  // alone would hide.
  const int calls = Platform.FullScreenCalls;
  std::uint16_t key = vk::F11;
  char16_t ch = 0;
  Form->FormKeyDown(nullptr, key, ch, 0);
  EXPECT_EQ(key, vk::F11);
  EXPECT_EQ(Platform.FullScreenCalls, calls);
}

enum class Way { None, Left, Right };
// The separate sources that can hold a direction: four keys, the two on-screen arrows and the two
// pad actions. Two sources may hold the same direction at once, as A and the Left key do.
enum Holder { KeyLeft, KeyRight, KeyA, KeyD, ArrowLeft, ArrowRight, PadLeft, PadRight };
// One press or release, and the direction that must steer right after it.
struct SteerStep {
  Holder holder;
  bool down;
  Way after;
};
struct SteerCase {
  const char* name;
  std::vector<SteerStep> steps;
};

// Keys, arrows and the pad each hold a direction until let go; the latest still held steers.
TEST_F(ControlsTest, TheLastDirectionStillHeldWins) {
  using enum Way;
  // A key pressed again while down is still held once: D, Left, D keeps Left steering, and a
  // single lift of D ends its hold. An on-screen arrow counts its presses instead, so two fingers
  // on it need two lifts before the ship stops. Each list ends with everything let go, because the
  // cases run one after another in the same game.
  const SteerCase cases[] = {
      {"keys, the newer lifted",
       {{KeyLeft, true, Left}, {KeyRight, true, Right}, {KeyRight, false, Left}, {KeyLeft, false, None}}},
      {"keys, the older lifted",
       {{KeyLeft, true, Left}, {KeyRight, true, Right}, {KeyLeft, false, Right}, {KeyRight, false, None}}},
      {"letter and arrow one way",
       {{KeyA, true, Left}, {KeyLeft, true, Left}, {KeyA, false, Left}, {KeyLeft, false, None}}},
      {"a repeat is no new press",
       {{KeyD, true, Right},
        {KeyLeft, true, Left},
        {KeyD, true, Left},
        {KeyLeft, false, Right},
        {KeyD, false, None}}},
      {"two fingers",
       {{ArrowLeft, true, Left},
        {ArrowRight, true, Right},
        {ArrowRight, false, Left},
        {ArrowLeft, false, None}}},
      {"two fingers on one arrow",
       {{ArrowRight, true, Right},
        {ArrowRight, true, Right},
        {ArrowRight, false, Right},
        {ArrowRight, false, None}}},
      {"a finger over a held key",
       {{KeyLeft, true, Left}, {ArrowRight, true, Right}, {ArrowRight, false, Left}, {KeyLeft, false, None}}},
      {"pad and key",
       {{PadRight, true, Right}, {KeyLeft, true, Left}, {PadRight, false, Left}, {KeyLeft, false, None}}},
  };
  EnterStage(stPlaying);
  for (const SteerCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const SteerStep& s = c.steps[i];
      switch (s.holder) {
        case KeyLeft:
          s.down ? KeyDown(vk::Left, 0) : KeyUp(vk::Left, 0);
          break;
        case KeyRight:
          s.down ? KeyDown(vk::Right, 0) : KeyUp(vk::Right, 0);
          break;
        case KeyA:
          s.down ? KeyDown(0, u'a') : KeyUp(0, u'a');
          break;
        case KeyD:
          s.down ? KeyDown(0, u'D') : KeyUp(0, u'D');
          break;
        case ArrowLeft:
          s.down ? Form->LeftBTNMouseDown(nullptr) : Form->LeftBTNMouseUp(nullptr);
          break;
        case ArrowRight:
          s.down ? Form->RightBTNMouseDown(nullptr) : Form->RightBTNMouseUp(nullptr);
          break;
        case PadLeft:
          s.down ? Form->LeftActionDownExecute(nullptr) : Form->LeftActionUpExecute(nullptr);
          break;
        case PadRight:
          s.down ? Form->RightActionDownExecute(nullptr) : Form->RightActionUpExecute(nullptr);
          break;
      }
      // Checked after every step, not just at the end, so the step number in the message points to
      // the press or release that went wrong.
      EXPECT_EQ(Held(), (Flags{s.after == Left, s.after == Right, false})) << "after step " << i;
    }
  }
}

// Through the scene as the window routes it: a finger or the held mouse slid onto the other arrow
// steers that way at once, and slid off into the field lets go.
TEST_F(ControlsTest, SlidingBetweenTheArrowsSteersAndSlidingOffLetsGo) {
  EnterStage(stPlaying);
  // With no enemies left, nothing can hit the ship or end the level during the tick below.
  RemoveAllCells(*Form);
  TPointerDispatcher pointer(Form->Root.get());
  const TPointF left = Centre(Form->LeftBTN), right = Centre(Form->RightBTN), field{300, 150};
  for (bool finger : {true, false}) {
    SCOPED_TRACE(finger ? "finger" : "mouse");
    // Finger and mouse go through the same steps. The finger keeps the number 3 from down to up,
    // as it is one touch that slides.
    const auto move = [&](TPointF p) { finger ? pointer.FingerMove(3, p) : pointer.PointerMove(p); };
    finger ? pointer.FingerDown(3, left) : pointer.PointerDown(left);
    EXPECT_EQ(Held(), (Flags{true, false, false}));
    move(right);
    EXPECT_EQ(Held(), (Flags{false, true, false}));
    // Taken after the slide, so the one tick that follows must move the ship right from here.
    const float x = Form->Ship->Position.X;
    Tick();
    EXPECT_GT(Form->Ship->Position.X, x) << "the ship goes the new way";
    move(field);
    EXPECT_EQ(Held(), (Flags{false, false, false}));
    move(left);
    EXPECT_EQ(Held(), (Flags{true, false, false})) << "back onto an arrow";
    finger ? pointer.FingerUp(3, left) : pointer.PointerUp(left);
    EXPECT_EQ(Held(), (Flags{false, false, false}));
  }
}

// The question does not pause the game: the loop stays enabled while the box is open, and after No
// the player's record is still there.
TEST_F(ControlsTest, ExitQuestionLeavesPlayRunningAndNoChangesNothing) {
  EnterStage(stPlaying);
  KeyDown(vk::HardwareBack, 0);
  ASSERT_TRUE(Dialogs().IsOpen());
  EXPECT_TRUE(Form->GameLoop->Enabled());
  Dialogs().Answer(mrNo);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_NE(Form->PlayerData, nullptr);
}

TEST_F(ControlsTest, PointerMovingOverTheBackgroundDropsEveryFlag) {
  for (TStage stage : {stMainMenu, stPlaying}) {
    if (stage == stPlaying) EnterStage(stPlaying);
    // The flags can be set on the main menu too, so the menu pass also starts with something to
    // drop.
    Form->LeftPressed();
    Form->FirePressed();
    Form->FormMouseMove(nullptr, 0, 10, 10);
    EXPECT_EQ(Held(), (Flags{false, false, false})) << "stage " << stage;
  }
}

TEST_F(ControlsTest, OnScreenButtonsHoldWhilePressed) {
  EnterStage(stPlaying);
  // Each row pairs a button's press and release handlers as member pointers. They are called
  // through Form.get(), since a unique_ptr has no such operator of its own.
  struct Case {
    void (TGameForm::*down)(TObject*);
    void (TGameForm::*up)(TObject*);
    Flags held;
  } cases[] = {{&TGameForm::LeftBTNMouseDown, &TGameForm::LeftBTNMouseUp, {true, false, false}},
               {&TGameForm::RightBTNMouseDown, &TGameForm::RightBTNMouseUp, {false, true, false}},
               {&TGameForm::FireBTNMouseDown, &TGameForm::FireBTNMouseUp, {false, false, true}}};
  for (const Case& c : cases) {
    (Form.get()->*c.down)(nullptr);
    EXPECT_EQ(Held(), c.held);
    (Form.get()->*c.up)(nullptr);
    EXPECT_EQ(Held(), (Flags{false, false, false}));
  }
  // Routed through the scene's own pointer events, too.
  Form->LeftBTN->MouseDown(Form->LeftBTN->LocalToAbsolute({5, 5}));
  EXPECT_TRUE(Form->LeftButtonDown);
  Form->LeftBTN->MouseUp(Form->LeftBTN->LocalToAbsolute({5, 5}));
  EXPECT_FALSE(Form->LeftButtonDown);
}

// A tap on the fire button tries one shot at once, under the same rule as a held fire.
TEST_F(ControlsTest, FireButtonClickFiresWhenTheCounterAllows) {
  EnterStage(stPlaying);
  RemoveAllCells(*Form);
  TPlayerData& player = *Form->PlayerData;
  ASSERT_EQ(player.FireInterval, 5);
  // The counter starts at 5 and has to be above it, so this click is refused; one tick later the
  // same click fires and sets the counter back to 0.
  Form->FireBTNClick(nullptr);
  EXPECT_EQ(Form->ProjList->Count(), 0) << "the counter must pass 5";
  Tick();
  Form->FireBTNClick(nullptr);
  EXPECT_EQ(Form->ProjList->Count(), 1);
  EXPECT_EQ(player.FireInterval, 0);
  EXPECT_EQ(Played(Waves, "fire.wav"), 1);
  // Six ticks bring the counter from 0 past 5 again, so only the first shot, still flying, can be
  // what refuses the next click.
  Tick(6);
  Form->FireBTNClick(nullptr);
  EXPECT_EQ(Played(Waves, "fire.wav"), 1) << "one shot in flight at a time";
}

TEST_F(ControlsTest, ActionsMapToTheElementaryRoutines) {
  EnterStage(stPlaying);
  // The flags before each call often include one that the handler must leave alone: lifting the
  // left action with fire held has to keep fire. The up actions work the fire flag, just as the Up
  // key does.
  struct Case {
    void (TGameForm::*handler)(TObject*);
    Flags before, after;
  } cases[] = {
      {&TGameForm::LeftActionDownExecute, {false, true, false}, {true, false, false}},
      {&TGameForm::LeftActionUpExecute, {true, false, true}, {false, false, true}},
      {&TGameForm::RightActionDownExecute, {true, false, false}, {false, true, false}},
      {&TGameForm::RightActionUpExecute, {false, true, true}, {false, false, true}},
      {&TGameForm::UpActionDownExecute, {false, false, false}, {false, false, true}},
      {&TGameForm::UpActionUpExecute, {true, false, true}, {true, false, false}},
      {&TGameForm::FireActionDownExecute, {false, true, false}, {false, true, true}},
      {&TGameForm::FireActionUpExecute, {false, false, true}, {false, false, false}},
  };
  for (const Case& c : cases) {
    // Set directly, so that no case depends on what the one before it left.
    Form->LeftButtonDown = c.before.left;
    Form->RightButtonDown = c.before.right;
    Form->FireButtonDown = c.before.fire;
    (Form.get()->*c.handler)(nullptr);
    EXPECT_EQ(Held(), c.after);
  }
}

// The state expected after one press of the fire action. The level is compared only where a
// player's record is expected, so the 0 in the other rows is just a filler.
struct FireActionCase {
  TStage stage;
  TStage stageAfter;
  bool player;  // a player's record after
  bool loaded;  // a level loaded after
  bool running;
  int level;
};

void PrintTo(const FireActionCase& c, std::ostream* os) {
  *os << "stage " << c.stage;
}

class FireAction : public ControlsTest, public ::testing::WithParamInterface<FireActionCase> {};

TEST_P(FireAction, DoesWhatTheScreensMainButtonDoes) {
  const FireActionCase& c = GetParam();
  EnterStage(c.stage);
  Form->FireActionDownExecute(nullptr);
  EXPECT_EQ(Form->CurrentStage, c.stageAfter);
  EXPECT_EQ(Form->PlayerData != nullptr, c.player);
  EXPECT_EQ(!Form->CleanedUp, c.loaded);
  EXPECT_EQ(Form->GameLoop->Enabled(), c.running);
  if (c.player) {
    EXPECT_EQ(Form->PlayerData->Level, c.level);
  }
  // The stage before the press decides. Continuing from the instructions or from a finished level
  // ends in play, yet fire must not be held there, or the press that closed the screen would also
  // start shooting.
  EXPECT_EQ(Form->FireButtonDown, c.stage == stPlaying)
      << "only play holds fire; the action's release clears it";
}

// Game over has its own test below, because a second press has to follow the first. In the
// high-score row the game is still loaded but its loop is stopped, as the name box waits for an
// answer.
INSTANTIATE_TEST_SUITE_P(
    Stages, FireAction,
    ::testing::Values(
        FireActionCase{stMainMenu, stInstructions, false, false, false, 0},  // Play
        FireActionCase{stInstructions, stPlaying, true, true, true, 1},      // Continue: new game
        FireActionCase{stPlaying, stPlaying, true, true, true, 1},           // fire held
        FireActionCase{stLevelComplete, stPlaying, true, true, true, 2},     // Continue: next level
        FireActionCase{stHighScores, stHighScores, true, true, false, 1},    // the name box open: asks first
        FireActionCase{stSettings, stMainMenu, false, false, false, 0}),     // Main Menu
    [](const auto& info) { return "Stage" + std::to_string(info.param.stage); });

// Fire goes from game over straight to the instructions, where Back goes to the main menu; both
// release the finished game. The second press must then start afresh with no points and 3 lives,
// though the last game ended with none.
TEST_F(ControlsTest, FireActionOnGameOverReleasesTheGameAndShowsTheInstructions) {
  EnterStage(stGameOver);
  Form->FireActionDownExecute(nullptr);
  EXPECT_EQ(Form->CurrentStage, stInstructions);
  EXPECT_TRUE(Form->CleanedUp);
  EXPECT_EQ(Form->PlayerData, nullptr);
  Form->FireActionDownExecute(nullptr);
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->PlayerData->Score, 0);
  EXPECT_EQ(Form->PlayerData->Lives, 3);
}

}  // namespace
}  // namespace qi::test
