/*
 * Plays the game through its input layer and checks what the form does with keys, pad buttons,
 * taps and fingers. Calls to the fixture's Key and Pad enter the router, which moves the focus,
 * presses controls or hands the input to TFormEvents and so to the form; Tap and the finger tests
 * enter the pointer dispatcher instead. Both paths share the one dispatcher, which also holds the
 * focus, so it must be given the form's root before a test sends input. The parameterised suites
 * run one body over a table of screens, of ways to answer the exit question or of ways to pause.
 * Time moves on when a test calls Tick or RunFor, so a flag set by a key shows before play has
 * acted on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/SpriteTags.h"
#include "highscores/FrameHighScores.h"
#include "platform/Input.h"
#include "platform/Navigation.h"
#include "shell/FormEvents.h"
#include "support/GameFixture.h"

namespace qi::test {
namespace {

// The game with the window's own input routing: keys and pad buttons go through the router,
// which hands what it does not use to the form, as the window does.
class InputTest : public GameFixture {
 public:
  // Members are declared in the order they depend on each other: Router is built from Pointer, so
  // Pointer must stand first. Events is destroyed before the router that was given its address and
  // before the base fixture's form that it refers to. They are public because the lambdas in the
  // case tables stand outside the class and use them.
  TPointerDispatcher Pointer;
  TInputRouter Router{Pointer};
  std::unique_ptr<TFormEvents> Events;

  void SetUp() override {
    // The base set-up comes first because the next lines already use Form. Without the root the
    // dispatcher has no controls to find, and without the handler the keys of play would reach
    // nobody.
    GameFixture::SetUp();
    Pointer.SetRoot(Form->Root.get());
    Platform.Pointer = &Pointer;
    Events = std::make_unique<TFormEvents>(*Form);
    Router.SetDialogs(&Form->Dialogs());
    Router.SetHandler(Events.get());
  }

  // A named key goes in with ch left at 0; a typed character goes in as key 0 with ch set, so a
  // test for a letter never depends on a key code. No release is sent, so a flag that a key sets
  // stays set until something clears it.
  void Key(std::uint16_t key, char16_t ch = 0, unsigned shift = 0) { Router.KeyDown(key, ch, shift); }
  void Pad(TPadAction a) { Router.Pad(a); }
  TControl* Focus() {
    // The router settles the focus for the screen or box now on top before it is read; otherwise a
    // test could see the control of the screen just left. The result is null while play has the
    // keyboard, so callers that expect a control check that first.
    Router.EnsureFocus();
    return Pointer.Focused();
  }
  std::vector<std::string> StopNames() {
    std::vector<std::string> out;
    for (TControl* c : Router.Stops()) out.push_back(c->Name);
    return out;
  }
  void Tap(TControl* c) {
    // Press and release land on the same point, the middle of the control. The dispatcher decides
    // what lies there, so a tap aimed at a control under a box does not reach it by name.
    const TPointF p = CenterPoint(c->AbsoluteRect());
    Pointer.PointerDown(p);
    Pointer.PointerUp(p);
  }
};

// One row of the focus table. Reach starts from a fresh fixture with the main menu up, which is
// why the MainMenu row has nothing to do. Order lists control names as the router gives its stops,
// and First must be one of them.
struct ScreenCase {
  const char* Name;
  std::function<void(InputTest&)> Reach;
  std::vector<std::string> Order;
  std::string First;  // where the focus starts
};
// GoogleTest finds this overload through the namespace of the argument and prints the case name in
// failure messages. Without it the struct would be shown as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.Name;
}

class FocusOrder : public InputTest, public ::testing::WithParamInterface<ScreenCase> {};

// Every screen, box and dialog: the focus starts on the default (or first) control, and the arrows,
// Tab and the pad's d-pad walk the same order, wrapping at both ends.
TEST_P(FocusOrder, KeysAndPadWalkTheControlsInReadingOrder) {
  const ScreenCase& c = GetParam();
  c.Reach(*this);
  ASSERT_EQ(StopNames(), c.Order);
  ASSERT_NE(Focus(), nullptr);
  EXPECT_EQ(Focus()->Name, c.First);
  const std::vector<std::string>& order = c.Order;
  const int n = static_cast<int>(order.size());
  // Steps are counted from the index of First, which need not be 0. For HighScores the order has
  // two names and the focus starts on ContinueBTN, so start is 1.
  const int start = static_cast<int>(std::find(order.begin(), order.end(), c.First) - order.begin());
  struct Way {
    std::function<void(InputTest&)> Next, Previous;
    const char* What;
  } ways[] = {
      {[](InputTest& t) { t.Key(vk::Down); }, [](InputTest& t) { t.Key(vk::Up); }, "Down/Up"},
      {[](InputTest& t) { t.Key(vk::Tab); }, [](InputTest& t) { t.Key(vk::Tab, 0, ssShift); }, "Tab"},
      {[](InputTest& t) { t.Pad(TPadAction::DownDown); }, [](InputTest& t) { t.Pad(TPadAction::UpDown); },
       "pad"},
      {[](InputTest& t) { t.Pad(TPadAction::RightDown); }, [](InputTest& t) { t.Pad(TPadAction::LeftDown); },
       "pad left/right"},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.What);
    // After n steps the focus has passed each stop once and is back on First. With n = 2 and start
    // = 1 the expected indexes are (1+1)%2 = 0 and (1+2)%2 = 1.
    for (int i = 1; i <= n; ++i) {
      w.Next(*this);
      EXPECT_EQ(Focus()->Name, order[static_cast<size_t>((start + i) % n)]);
    }
    // One step back from First gives index start + n - 1, with n added so that the value cannot go
    // below zero: for start 0 and n 3 it is 2, the last stop. The step forward then restores
    // First, because the next way in the table starts from there.
    w.Previous(*this);
    EXPECT_EQ(Focus()->Name, order[static_cast<size_t>((start + n - 1) % n)]);
    w.Next(*this);
    EXPECT_EQ(Focus()->Name, c.First);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FocusOrder,
    ::testing::Values(
        ScreenCase{"MainMenu", [](InputTest&) {}, {"PlayBTN", "HighScoresBTN", "SettingsBTN"}, "PlayBTN"},
        ScreenCase{"Instructions",
                   [](InputTest& t) { t.Form->MainMenuFramePlayBTNClick(nullptr); },
                   {"ContinueBTN"},
                   "ContinueBTN"},
        ScreenCase{"Settings",
                   [](InputTest& t) { t.Form->MainMenuFrameSettingsBTNClick(nullptr); },
                   {"FullScreenSwitch", "SoundSwitch", "MusicSwitch", "MainMenuBTN"},
                   "FullScreenSwitch"},
        ScreenCase{"HighScores",
                   [](InputTest& t) { t.Form->MainMenuFrameHighScoresBTNClick(nullptr); },
                   {"ListView1", "ContinueBTN"},
                   "ContinueBTN"},
        ScreenCase{"LevelComplete",
                   [](InputTest& t) {
                     // The level is completed by a direct call, so no enemies have to be shot to
                     // reach the screen.
                     t.StartGame();
                     t.Form->CompleteLevel();
                   },
                   {"ContinueBTN"},
                   "ContinueBTN"},
        ScreenCase{"GameOver",
                   [](InputTest& t) {
                     t.StartGame();
                     // Running out of lives is noticed by the next tick, which opens the high
                     // scores with the name box over them. Cancel closes the box, and Continue
                     // then leads on to the game-over screen; without Cancel first the box would
                     // still be in the way.
                     t.Form->PlayerData->Lives = 0;
                     t.Tick();
                     t.Form->HighScoresFrameCancelBTNClick(nullptr);
                     t.Form->HighScoresFrameContinueBTNClick(nullptr);
                   },
                   {"PlayAgainBTN", "MainMenuBTN"},
                   "PlayAgainBTN"},
        ScreenCase{"NameBox",
                   [](InputTest& t) {
                     // The same start as the GameOver row, stopped one step earlier. The box has
                     // the focus to itself: ContinueBTN of the screen beneath is not among the
                     // stops.
                     t.StartGame();
                     t.Form->PlayerData->Lives = 0;
                     t.Tick();
                   },
                   {"InputEdit", "OkayBTN", "CancelBTN"},
                   "InputEdit"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The exit question stands over play, which goes on behind it: the keys and pad buttons that
// play keep playing, and nothing of play answers the question.
TEST_F(InputTest, UnderTheExitQuestionThePlayKeysKeepPlaying) {
  // Two things are checked: which flags each key sets while the question is open, and that a tick
  // then turns those flags into movement and a shot.
  StartGame();
  Key(vk::HardwareBack);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  ASSERT_EQ(Dialogs().TopText(), "Exit the game?");
  EXPECT_EQ(Focus(), nullptr) << "no button of the box takes the keyboard";
  // Buttons come in the order Yes, No. The ring and the focus are separate here: Yes shows the
  // ring as the default button while no control is focused, so Space can still mean fire.
  auto* yes = dynamic_cast<TButton*>(Dialogs().Buttons()[0]);
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->Text, "Yes");
  EXPECT_TRUE(yes->IsDefault);
  EXPECT_TRUE(yes->ShowsRing()) << "Yes glows: Enter answers with it";

  // The three flags are the full expected state after one press, not just the flag that should
  // change. The Tab row expects none of them, since Tab neither plays nor walks to a button of the
  // box.
  struct Case {
    const char* Name;
    std::function<void(InputTest&)> Press;
    bool Left, Right, Fire;
  } cases[] = {
      {"Left", [](InputTest& t) { t.Key(vk::Left); }, true, false, false},
      {"Right", [](InputTest& t) { t.Key(vk::Right); }, false, true, false},
      {"A", [](InputTest& t) { t.Key(0, u'a'); }, true, false, false},
      {"D", [](InputTest& t) { t.Key(0, u'D'); }, false, true, false},
      {"Space", [](InputTest& t) { t.Key(0, u' '); }, false, false, true},
      {"Up", [](InputTest& t) { t.Key(vk::Up); }, false, false, true},
      {"W", [](InputTest& t) { t.Key(0, u'w'); }, false, false, true},
      {"Z", [](InputTest& t) { t.Key(0, u'Z'); }, false, false, true},
      {"Tab", [](InputTest& t) { t.Key(vk::Tab); }, false, false, false},
      {"pad left", [](InputTest& t) { t.Pad(TPadAction::LeftDown); }, true, false, false},
      {"pad right", [](InputTest& t) { t.Pad(TPadAction::RightDown); }, false, true, false},
      {"pad south", [](InputTest& t) { t.Pad(TPadAction::SouthDown); }, false, false, true},
      {"pad up", [](InputTest& t) { t.Pad(TPadAction::UpDown); }, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The flags are cleared by hand because no key release is sent between the cases. Otherwise
    // Left from the first row would still be set when Right is checked.
    Form->LeftButtonDown = Form->RightButtonDown = Form->FireButtonDown = false;
    c.Press(*this);
    EXPECT_EQ(Form->LeftButtonDown, c.Left);
    EXPECT_EQ(Form->RightButtonDown, c.Right);
    EXPECT_EQ(Form->FireButtonDown, c.Fire);
    EXPECT_EQ(Dialogs().OpenCount(), 1) << "the question still stands";
    EXPECT_EQ(Form->CurrentStage, stPlaying);
  }

  // The ship dodges and fires with the question open.
  Form->LeftButtonDown = Form->FireButtonDown = false;
  Key(vk::Right);
  Key(0, u' ');
  Form->PlayerData->FireInterval = 100;
  // The position is read before the single tick so the comparison shows that tick's movement. No
  // tick ran during the table above, so its many fire presses made no projectile and the count
  // afterwards is exactly 1.
  const float x = Form->Ship->Position.X;
  Tick();
  EXPECT_GT(Form->Ship->Position.X, x);
  EXPECT_EQ(Form->ProjList->Count(), 1);
  EXPECT_EQ(Dialogs().OpenCount(), 1);
}

// One way to answer, with the answer it should give. Give acts while the question is open; Yes
// selects which half of the checks applies.
struct ExitAnswer {
  const char* Name;
  std::function<void(InputTest&)> Give;
  bool Yes;
};
void PrintTo(const ExitAnswer& a, std::ostream* os) {
  *os << a.Name;
}

class ExitAnswers : public InputTest, public ::testing::WithParamInterface<ExitAnswer> {};

TEST_P(ExitAnswers, AnswerTheQuestionOnPurpose) {
  StartGame();
  // A score that a fresh game would not have. Finding 700 again after No shows that the same game
  // goes on, while after Yes the player data is gone altogether.
  Form->PlayerData->Score = 700;
  Key(vk::HardwareBack);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  GetParam().Give(*this);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  if (GetParam().Yes) {
    EXPECT_EQ(Form->CurrentStage, stMainMenu);
    EXPECT_EQ(Form->PlayerData, nullptr);
  } else {
    EXPECT_EQ(Form->CurrentStage, stPlaying);
    // No must leave the loop running, since play was never stopped for the question. A null focus
    // at the end means the keyboard belongs to play again and not to a closed box.
    EXPECT_TRUE(Form->GameLoop->Enabled());
    ASSERT_NE(Form->PlayerData, nullptr);
    EXPECT_EQ(Form->PlayerData->Score, 700);
    EXPECT_EQ(Focus(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitAnswers,
    ::testing::Values(ExitAnswer{"Enter", [](InputTest& t) { t.Key(vk::Return); }, true},
                      ExitAnswer{"LetterY", [](InputTest& t) { t.Key(0, u'y'); }, true},
                      ExitAnswer{"CapitalY", [](InputTest& t) { t.Key(0, u'Y'); }, true},
                      ExitAnswer{"ClickYes", [](InputTest& t) { t.Tap(t.Dialogs().Buttons()[0]); }, true},
                      ExitAnswer{"PadNorth", [](InputTest& t) { t.Pad(TPadAction::North); }, true},
                      ExitAnswer{"LetterN", [](InputTest& t) { t.Key(0, u'n'); }, false},
                      ExitAnswer{"Escape", [](InputTest& t) { t.Key(vk::HardwareBack); }, false},
                      ExitAnswer{"ClickNo", [](InputTest& t) { t.Tap(t.Dialogs().Buttons()[1]); }, false},
                      ExitAnswer{"PadEast", [](InputTest& t) { t.Pad(TPadAction::East); }, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// On the level-complete screen the same question stands over the screen: nothing presses the
// screen's Continue behind it, and the pad's fire answers nothing.
TEST_F(InputTest, UnderTheExitQuestionTheLevelCompleteScreenWaits) {
  StartGame();
  Form->CompleteLevel();
  // ContinueBTN holds the focus before the question opens, so the Space and the pad press below
  // would start the next level if they got through to the screen. The stage staying at
  // stLevelComplete is the proof that they did not.
  ASSERT_EQ(Focus(), Form->LevelCompleteFrame->ContinueBTN);
  Key(vk::HardwareBack);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  Key(0, u' ');
  Key(vk::Down);
  Pad(TPadAction::SouthDown);
  Pad(TPadAction::SouthUp);
  EXPECT_EQ(Form->CurrentStage, stLevelComplete);
  EXPECT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_FALSE(Form->LevelCompleteFrame->ContinueBTN->ShowsRing()) << "the screen under the box gives up its glow";
  Key(0, u'n');
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  EXPECT_EQ(Focus(), Form->LevelCompleteFrame->ContinueBTN) << "the keyboard is back on the screen";
  // The same pad button that did nothing under the question now presses Continue, which shows that
  // the box was what held it back.
  Pad(TPadAction::SouthDown);
  EXPECT_EQ(Form->CurrentStage, stPlaying);
}

TEST_F(InputTest, KeyboardAloneFromTheMenuThroughSettingsAndHighScoresIntoPlay) {
  // The menu starts on PlayBTN, so two steps down pass HighScoresBTN and stop on SettingsBTN.
  // Space and Enter are both used along the way, as either presses the focused control.
  Key(vk::Down);
  Key(vk::Down);
  Key(0, u' ');  // Settings
  ASSERT_EQ(Form->CurrentStage, stSettings);
  ASSERT_TRUE(Form->SettingsFrame->MusicSwitch->IsChecked());
  // Settings open on FullScreenSwitch; two steps down skip SoundSwitch and reach MusicSwitch. One
  // more after the toggle reaches MainMenuBTN.
  Key(vk::Down);
  Key(vk::Down);
  EXPECT_EQ(Focus(), Form->SettingsFrame->MusicSwitch);
  Key(0, u' ');
  EXPECT_FALSE(Form->SettingsFrame->MusicSwitch->IsChecked());
  Key(vk::Down);
  Key(vk::Return);  // Main Menu
  ASSERT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_FALSE(Form->MusicEnabled);
  // Coming back to the menu starts the focus on PlayBTN again and not on the Settings button used
  // to leave it. The single Down that follows counts on this to reach HighScoresBTN.
  EXPECT_EQ(Focus(), Form->MainMenuFrame->PlayBTN);

  Key(vk::Down);
  Key(vk::Return);
  ASSERT_EQ(Form->CurrentStage, stHighScores);
  Key(vk::HardwareBack);
  ASSERT_EQ(Form->CurrentStage, stMainMenu);

  Key(vk::Return);  // Play
  ASSERT_EQ(Form->CurrentStage, stInstructions);
  Key(vk::Return);  // Continue
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  // An empty list of stops is how the router knows that there is nothing to walk. Left and Space
  // then go on to the form and set its flags.
  EXPECT_TRUE(Router.Stops().empty()) << "in play the keys are the game's";
  Key(vk::Left);
  EXPECT_TRUE(Form->LeftButtonDown);
  Key(0, u' ');
  EXPECT_TRUE(Form->FireButtonDown);
}

TEST_F(InputTest, PadAloneWalksTheMenusAndEastIsBack) {
  // Buttons act when pad south goes down, so the menu steps send no SouthUp. In the menu the first
  // step down goes from PlayBTN to HighScoresBTN.
  Pad(TPadAction::DownDown);
  Pad(TPadAction::SouthDown);  // High Scores
  ASSERT_EQ(Form->CurrentStage, stHighScores);
  Pad(TPadAction::East);
  ASSERT_EQ(Form->CurrentStage, stMainMenu);
  Pad(TPadAction::UpDown);  // wraps to Settings
  Pad(TPadAction::SouthDown);
  ASSERT_EQ(Form->CurrentStage, stSettings);
  Pad(TPadAction::SouthDown);  // the full-screen switch
  EXPECT_TRUE(Form->SettingsFrame->FullScreenSwitch->IsChecked());
  Pad(TPadAction::East);  // the settings leave Back alone
  EXPECT_EQ(Form->CurrentStage, stSettings);
  // The focus is still on FullScreenSwitch, the first of four stops, so one step up wraps to
  // MainMenuBTN.
  Pad(TPadAction::UpDown);
  Pad(TPadAction::SouthDown);
  ASSERT_EQ(Form->CurrentStage, stMainMenu);
  Pad(TPadAction::SouthDown);  // Play
  Pad(TPadAction::SouthDown);  // Continue
  ASSERT_EQ(Form->CurrentStage, stPlaying);
  Pad(TPadAction::LeftDown);
  EXPECT_TRUE(Form->LeftButtonDown) << "in play the pad steers as before";
  // Steering with the pad needs the release as well: LeftDown sets the flag and it stays set until
  // LeftUp clears it.
  Pad(TPadAction::LeftUp);
  EXPECT_FALSE(Form->LeftButtonDown);
}

TEST_F(InputTest, NameBoxTypesAtOnceAndTabReachesOkayAndCancel) {
  StartGame();
  Form->PlayerData->Score = 900;
  Form->PlayerData->Lives = 0;
  Tick();
  // The box has three stops: InputEdit, OkayBTN and CancelBTN. While the edit has the focus the
  // ring stays on Okay as the default; once Cancel is focused the ring leaves Okay, because Enter
  // would now press Cancel.
  TEdit* edit = Form->HighScoresFrame->InputEdit;
  ASSERT_EQ(Focus(), edit);
  EXPECT_TRUE(Form->HighScoresFrame->OkayBTN->ShowsRing()) << "Okay glows: Enter confirms";
  EXPECT_FALSE(Form->HighScoresFrame->ContinueBTN->ShowsRing()) << "the screen's default lies under the box";
  Key(vk::Tab);
  EXPECT_EQ(Focus(), Form->HighScoresFrame->OkayBTN);
  Key(vk::Tab);
  EXPECT_EQ(Focus(), Form->HighScoresFrame->CancelBTN);
  EXPECT_FALSE(Form->HighScoresFrame->OkayBTN->ShowsRing());
  Key(vk::Tab);
  ASSERT_EQ(Focus(), edit);
  // Text goes straight to the edit, not through the router. Down then leaves the edit for Okay,
  // and Enter on it stores the entry and closes the box, which hands the focus to the screen's
  // ContinueBTN.
  edit->TextInput("Bo");
  Key(vk::Down);
  Key(vk::Return);  // Okay
  EXPECT_FALSE(Form->HighScores().InputBoxOpen());
  ASSERT_EQ(Form->HighScoresFrame->ListView1->Items.size(), 1u);
  EXPECT_EQ(Form->HighScoresFrame->ListView1->Items[0].Detail, "900");
  EXPECT_EQ(Focus(), Form->HighScoresFrame->ContinueBTN);
}

TEST_F(InputTest, FocusComesBackToTheNameBoxWhenAMessageOverItCloses) {
  StartGame();
  Form->PlayerData->Lives = 0;
  Tick();
  TEdit* edit = Form->HighScoresFrame->InputEdit;
  ASSERT_EQ(Focus(), edit);
  // The message opens on top of the name box, so there are two layers that Enter could confirm. If
  // the key went through to the lower one as well, the box would close and the name would be lost.
  Form->ShowMsgBox("The high-score table could not be opened");
  EXPECT_NE(Focus(), edit);
  Key(vk::Return);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
  EXPECT_EQ(Focus(), edit);
  EXPECT_TRUE(Form->HighScores().InputBoxOpen()) << "the Enter went to the message only";
}

// --- pause ---

class PauseTest : public InputTest {
 public:
  // Gives level 1 its own tune, so that the tests have music that can be seen to stop and start
  // again.
  void PrepareData() override { Data.Write("Levels/1/Audio/music.mp3", "ID3"); }

  // Enemy cells come first, then the running explosions. The pointers belong to the sprites, and
  // an entry can be null, which is why the users of this list check for it.
  std::vector<TBitmapListAnimation*> Animations() const {
    std::vector<TBitmapListAnimation*> out;
    for (TControl* cell : Form->Enemies->ControlCollection())
      out.push_back(SpriteAnimation(*cell));
    for (int i = 0; i < Form->ExplosionList->Count(); ++i) out.push_back(SpriteAnimation(*(*Form->ExplosionList)[i]));
    return out;
  }
  static std::vector<int> Frames(const std::vector<TBitmapListAnimation*>& animations) {
    std::vector<int> out;
    // A sprite with no animation is written as -2 and not left out, so two snapshots of the same
    // list keep the same length and compare position by position.
    for (auto* a : animations) out.push_back(a ? a->CurrentFrame() : -2);
    return out;
  }
};

// A way to pause with its matching way to resume. They need not be the same input: losing the
// window's focus pauses, but a click on PausedRect is what goes on.
struct PauseWay {
  const char* Name;
  std::function<void(PauseTest&)> Pause, Resume;
};
void PrintTo(const PauseWay& w, std::ostream* os) {
  *os << w.Name;
}

class PauseWays : public PauseTest, public ::testing::WithParamInterface<PauseWay> {};

TEST_P(PauseWays, FreezesEverythingAndResumesWherePlayStood) {
  StartGame();
  // Puts every kind of moving thing in place before the pause: an explosion beside the enemies,
  // and an invulnerability countdown with its timer running. The half second then lets play move
  // on before the snapshot is taken.
  Form->Explode(200, 150);
  Form->PlayerData->Invulnerable = 2;
  Form->InvulnerableTimer->SetEnabled(true);
  RunFor(500);
  const auto animations = Animations();
  ASSERT_EQ(animations.size(), 22u);
  const auto frames = Frames(animations);
  const TPointF formation = Form->Enemies->Position;
  const int played = Music.PlayCalls;

  GetParam().Pause(*this);
  ASSERT_TRUE(Form->Paused());
  EXPECT_TRUE(Form->PausedRect->IsEffectivelyVisible());
  EXPECT_FALSE(Form->GameLoop->Enabled());
  EXPECT_FALSE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Music.State(), TMediaState::Stopped);

  // Five seconds is ten times what ran before the pause and well beyond one step of the countdown,
  // so a timer or animation left running would show.
  RunFor(5000);
  EXPECT_EQ(Frames(animations), frames) << "no animation frame";
  EXPECT_EQ(Form->Enemies->Position.X, formation.X) << "no tick";
  EXPECT_EQ(Form->PlayerData->Invulnerable, 2) << "the countdown kept";
  // Keys that would steer or fire change nothing until play goes on.
  Key(vk::Left);
  Key(0, u' ');
  Pad(TPadAction::RightDown);
  EXPECT_FALSE(Form->LeftButtonDown || Form->RightButtonDown || Form->FireButtonDown);
  // Coming back from the background does not end a pause the player chose.
  Form->HandleAppEvent(TApplicationEvent::BecameActive);
  EXPECT_FALSE(Form->GameLoop->Enabled());

  GetParam().Resume(*this);
  EXPECT_FALSE(Form->Paused());
  EXPECT_FALSE(Form->PausedRect->IsEffectivelyVisible());
  EXPECT_TRUE(Form->GameLoop->Enabled());
  EXPECT_TRUE(Form->InvulnerableTimer->Enabled());
  EXPECT_EQ(Music.State(), TMediaState::Playing);
  EXPECT_GT(Music.PlayCalls, played);
  // The countdown drops from 2 to 1: one step fits in 1100 ms and a second does not. Had the
  // paused five seconds been counted, it would be lower.
  RunFor(1100);
  EXPECT_NE(Frames(animations), frames);
  EXPECT_EQ(Form->PlayerData->Invulnerable, 1);
  EXPECT_NE(Form->Enemies->Position.X, formation.X);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PauseWays,
    ::testing::Values(
        PauseWay{"LetterP", [](PauseTest& t) { t.Key(0, u'p'); }, [](PauseTest& t) { t.Key(0, u'P'); }},
        PauseWay{"PauseKey", [](PauseTest& t) { t.Key(0x13); }, [](PauseTest& t) { t.Key(0x13); }},
        PauseWay{"PadStart", [](PauseTest& t) { t.Pad(TPadAction::Start); },
                 [](PauseTest& t) { t.Pad(TPadAction::Start); }},
        PauseWay{"FocusLostThenClick", [](PauseTest& t) { t.Events->FormDeactivate(); },
                 [](PauseTest& t) { t.Tap(t.Form->PausedRect); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PauseTest, OnlyPlayPauses) {
  // The three ways to ask for a pause are tried on the level-complete screen, and the loss of
  // focus once more on the high scores after the next level is lost. PausedRect must stay hidden
  // too, not just the paused state.
  StartGame();
  Form->CompleteLevel();
  ASSERT_EQ(Form->CurrentStage, stLevelComplete);
  Key(0, u'p');
  Events->FormDeactivate();
  Pad(TPadAction::Start);
  EXPECT_FALSE(Form->Paused());
  EXPECT_FALSE(Form->PausedRect->Visible());
  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  Form->PlayerData->Lives = 0;
  Tick();
  ASSERT_EQ(Form->CurrentStage, stHighScores);
  Events->FormDeactivate();
  EXPECT_FALSE(Form->Paused());
}

TEST_F(PauseTest, LeavingThroughTheExitQuestionEndsThePause) {
  StartGame();
  Key(0, u'p');
  ASSERT_TRUE(Form->Paused());
  Key(vk::HardwareBack);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  Key(0, u'n');  // No: still paused
  EXPECT_TRUE(Form->Paused());
  Key(vk::HardwareBack);
  Key(vk::Return);  // Yes
  EXPECT_EQ(Form->CurrentStage, stMainMenu);
  EXPECT_FALSE(Form->Paused());
  EXPECT_FALSE(Form->PausedRect->Visible());
  // A new game must not inherit the pause of the one that was left: its loop runs and no sprite
  // animation is held. A null entry counts as not paused.
  StartGame();
  EXPECT_TRUE(Form->GameLoop->Enabled());
  for (auto* a : Animations()) EXPECT_FALSE(a && a->Pause());
}

// Play neither resumes nor stops behind the exit question, whichever way pause is asked for.
TEST_P(PauseWays, NothingPausesOrResumesBehindTheExitQuestion) {
  StartGame();
  // The paused pass goes first and ends by resuming, so the running pass starts from a game in
  // play without a second StartGame.
  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused first" : "running");
    if (paused) GetParam().Pause(*this);
    ASSERT_EQ(Form->Paused(), paused);
    Key(vk::HardwareBack);
    ASSERT_EQ(Dialogs().OpenCount(), 1);
    Key(0, u'p');
    Key(0x13);
    Pad(TPadAction::Start);
    Tap(Form->PausedRect);
    EXPECT_EQ(Form->Paused(), paused);
    EXPECT_EQ(Form->GameLoop->Enabled(), !paused);
    EXPECT_EQ(Form->PausedRect->Visible(), paused);
    EXPECT_EQ(Dialogs().OpenCount(), 1);
    // No closes the question and must give back exactly the state it was opened over. Had one of
    // the inputs been kept and acted on late, it would show here.
    Key(0, u'n');
    ASSERT_EQ(Dialogs().OpenCount(), 0);
    EXPECT_EQ(Form->Paused(), paused);
    if (paused) GetParam().Resume(*this);
    EXPECT_FALSE(Form->Paused());
    EXPECT_TRUE(Form->GameLoop->Enabled());
  }
}

// --- two fingers and the rumble ---

TEST_F(InputTest, TwoFingersHoldAnArrowAndFireInOneTick) {
  StartGame();
  const TPointF left = CenterPoint(Form->LeftBTN->AbsoluteRect());
  const TPointF fire = CenterPoint(Form->FireBTN->AbsoluteRect());
  const float shipX = Form->Ship->Position.X;
  // The first argument is the finger's id, and each finger holds its own button. One shared
  // pressed control would let the second touch release the arrow.
  Pointer.FingerDown(1, left);
  Pointer.FingerDown(2, fire);
  EXPECT_TRUE(Form->LeftButtonDown);
  EXPECT_TRUE(Form->FireButtonDown);
  Form->PlayerData->FireInterval = 100;  // the fire counter allows a shot
  Tick();
  EXPECT_LT(Form->Ship->Position.X, shipX) << "moved left";
  EXPECT_EQ(Form->ProjList->Count(), 1) << "and fired, in the same tick";

  Pointer.FingerMove(1, {300, 100});  // slides off onto the playfield: lets go
  EXPECT_FALSE(Form->LeftButtonDown);
  Pointer.FingerUp(1, {300, 100});
  EXPECT_FALSE(Form->LeftButtonDown);
  EXPECT_TRUE(Form->FireButtonDown) << "the other finger still holds fire";
  Pointer.FingerUp(2, fire);
  EXPECT_FALSE(Form->FireButtonDown);
}

TEST_F(InputTest, AHitOnTheShipRumblesThePad) {
  StartGame();
  // Starts from an empty record, so index 0 is the first hit and index 2 the one that costs a
  // life.
  ASSERT_TRUE(Platform.Rumbles.empty());
  Form->DamagePlayer();
  ASSERT_EQ(Platform.Rumbles.size(), 1u);
  Form->DamagePlayer();
  Form->DamagePlayer();  // the third costs a life: a stronger, longer shake
  ASSERT_EQ(Platform.Rumbles.size(), 3u);
  EXPECT_LT(Platform.Rumbles[0].Strength, Platform.Rumbles[2].Strength);
  EXPECT_LT(Platform.Rumbles[0].Milliseconds, Platform.Rumbles[2].Milliseconds);
  EXPECT_GT(Platform.Rumbles[0].Milliseconds, 0);
}

}  // namespace
}  // namespace qi::test
