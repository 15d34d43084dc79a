#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Widgets.h"

namespace qi {
namespace {

struct Stroke {
  std::uint16_t Key;
  char16_t Char;
  unsigned Shift;
  bool operator==(const Stroke&) const = default;
};

class RecordingHandler : public IWindowHandler {
 public:
  std::vector<Stroke> Downs, Ups;
  std::vector<TPointF> Moves;
  std::vector<TApplicationEvent> AppEvents;
  std::vector<TPadAction> Pads;
  int Resizes = 0, Closes = 0, Orientations = 0, CloseQueries = 0;
  bool AllowClose = true;

  void FormKeyDown(std::uint16_t& k, char16_t& c, unsigned s) override { Downs.push_back({k, c, s}); }
  void FormKeyUp(std::uint16_t& k, char16_t& c, unsigned s) override { Ups.push_back({k, c, s}); }
  void FormMouseMove(unsigned, float x, float y) override { Moves.push_back({x, y}); }
  void FormResize() override { ++Resizes; }
  bool CloseQuery() override {
    ++CloseQueries;
    return AllowClose;
  }
  void FormClose() override { ++Closes; }
  bool HandleAppEvent(TApplicationEvent e) override {
    AppEvents.push_back(e);
    return true;
  }
  void OrientationChanged() override { ++Orientations; }
  void PadAction(TPadAction a) override { Pads.push_back(a); }
};

struct AppFixture : ::testing::Test {
  TApplication app;
  TWindowRoot root;
  RecordingHandler handler;
  TSystemClock clock;
  TScheduler scheduler{clock};

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    ASSERT_TRUE(app.Open("Quorple Invader", 598, 335, error)) << error;
    // Nothing an earlier test left in SDL's queue reaches this one.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    app.SetRoot(&root);
    app.SetScheduler(&scheduler);
    app.SetHandler(&handler);
  }

  static SDL_Event KeyEvent(bool down, SDL_Keycode sym, SDL_Scancode sc, std::uint16_t mod = KMOD_NONE,
                            bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    return e;
  }
  void Press(SDL_Keycode sym, SDL_Scancode sc, std::uint16_t mod = KMOD_NONE) {
    app.HandleEvent(KeyEvent(true, sym, sc, mod));
    app.HandleEvent(KeyEvent(false, sym, sc, mod));
  }
  void Mouse(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<int>(x);
      e.motion.y = static_cast<int>(y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<int>(x);
      e.button.y = static_cast<int>(y);
    }
    app.HandleEvent(e);
  }
  void Text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, s, sizeof e.text.text);
    app.HandleEvent(e);
  }
  void WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(app.Window());
    e.window.event = what;
    app.HandleEvent(e);
  }
};

TEST_F(AppFixture, OpensAWindowAndSizesTheRootToIt) {
  EXPECT_STREQ(SDL_GetWindowTitle(app.Window()), "Quorple Invader");
  EXPECT_TRUE(SDL_GetWindowFlags(app.Window()) & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(root.Width(), 598);
  EXPECT_EQ(root.Height(), 335);
  EXPECT_NE(app.Renderer(), nullptr);
  EXPECT_GT(app.Scale(), 0);
  EXPECT_TRUE(app.HasApplicationEventService());
  EXPECT_EQ(app.CurrentOrientation(), TScreenOrientation::Landscape);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(AppFixture, RunPaintsAfterEachTickAndReturnsWhenAsked) {
  TTimer timer(scheduler);
  timer.Interval = 20;
  int ticks = 0;
  std::uint64_t framesAtSecondTick = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 2) framesAtSecondTick = app.FramesPainted();
    if (ticks == 5) app.Quit();
  };
  timer.SetEnabled(true);
  app.Run();
  EXPECT_EQ(ticks, 5);
  // Ticks that come close together may share a frame on a slow machine, but the loop keeps painting.
  EXPECT_GT(app.FramesPainted(), framesAtSecondTick);
  EXPECT_GE(framesAtSecondTick, 1u) << "a frame before the ticks went on";
  EXPECT_EQ(handler.Resizes, 1);
  EXPECT_EQ(handler.Closes, 0);
}

TEST_F(AppFixture, QuitEventClosesTheFormOnceAndLeavesRun) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(app.Window());
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  app.Run();
  EXPECT_EQ(handler.Closes, 1);
  EXPECT_TRUE(app.Terminated());
}

// The form may answer a close with a question: the window stays until it quits or allows a close.
TEST_F(AppFixture, AFormThatAsksFirstKeepsTheWindowOpen) {
  SDL_Event windowClose{};
  windowClose.type = SDL_WINDOWEVENT;
  windowClose.window.windowID = SDL_GetWindowID(app.Window());
  windowClose.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  handler.AllowClose = false;
  app.HandleEvent(windowClose);
  app.HandleEvent(quit);
  EXPECT_EQ(handler.CloseQueries, 2);
  EXPECT_EQ(handler.Closes, 0);
  EXPECT_FALSE(app.Terminated());
  EXPECT_TRUE(app.Turn(0)) << "the loop goes on";

  handler.AllowClose = true;
  app.HandleEvent(windowClose);
  EXPECT_EQ(handler.Closes, 1);
  EXPECT_TRUE(app.Terminated());
}

TEST_F(AppFixture, KeysReachTheFormAsTranslatedPairs) {
  app.HandleEvent(KeyEvent(true, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT));
  app.HandleEvent(KeyEvent(false, SDLK_a, SDL_SCANCODE_A, KMOD_NONE));
  Press(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL);
  EXPECT_EQ(handler.Downs, (std::vector<Stroke>{{0, u'A', ssShift}, {vk::Left, 0, ssCtrl}}));
  EXPECT_EQ(handler.Ups, (std::vector<Stroke>{{0, u'A', 0}, {vk::Left, 0, ssCtrl}}));
}

TEST_F(AppFixture, AnOpenDialogTakesEnterEscapeAndTheArrowsButNotOtherKeys) {
  std::vector<TModalResult> answers;
  app.Dialogs()->MessageDialog("Quit?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
  app.Dialogs()->MessageDialog("Sure?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
  Press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  Press(SDLK_F5, SDL_SCANCODE_F5);
  Press(SDLK_RIGHT, SDL_SCANCODE_RIGHT);  // from Yes to No
  // Enter presses the focused button, and its repeats after the box has gone do not leak to the form.
  app.HandleEvent(KeyEvent(true, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM));
  app.HandleEvent(KeyEvent(true, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, true));
  app.HandleEvent(KeyEvent(false, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM));
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo, mrNo}));
  EXPECT_EQ(handler.Downs, (std::vector<Stroke>{{116, 0, 0}}));
  EXPECT_EQ(handler.Ups, (std::vector<Stroke>{{116, 0, 0}}));
  // With no box open, Escape is the form's Back key.
  Press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(handler.Downs.back(), (Stroke{vk::HardwareBack, 0, 0}));
}

TEST_F(AppFixture, AFocusedEditTakesTypingAndTextInputFollowsFocus) {
  TEdit edit;
  edit.SetParent(&root);
  edit.SetBounds(100, 100, 200, 30);
  Mouse(SDL_MOUSEBUTTONDOWN, 150, 110);
  Mouse(SDL_MOUSEBUTTONUP, 150, 110);
  ASSERT_EQ(app.Pointer().Focused(), &edit);
  EXPECT_TRUE(SDL_IsTextInputActive());

  Press(SDLK_h, SDL_SCANCODE_H);
  Text("h");
  Text("\xC3\xA9");
  Press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  Press(SDLK_F5, SDL_SCANCODE_F5);  // not an editing key: the form's
  EXPECT_EQ(edit.Text(), "h");
  EXPECT_EQ(handler.Downs, (std::vector<Stroke>{{116, 0, 0}}));
  EXPECT_EQ(handler.Ups, (std::vector<Stroke>{{116, 0, 0}}));

  // Clicking on empty space takes the focus away; with the edit the only control, the next key
  // brings it back, so typing is never lost.
  Mouse(SDL_MOUSEBUTTONDOWN, 20, 300);
  Mouse(SDL_MOUSEBUTTONUP, 20, 300);
  EXPECT_EQ(app.Pointer().Focused(), nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  Press(SDLK_h, SDL_SCANCODE_H);
  Text("h");
  EXPECT_EQ(edit.Text(), "hh");
  EXPECT_TRUE(SDL_IsTextInputActive());

  // Hidden, it leaves the keys to the form.
  edit.SetVisible(false);
  Press(SDLK_h, SDL_SCANCODE_H);
  Text("h");
  EXPECT_EQ(edit.Text(), "hh");
  EXPECT_EQ(handler.Downs.back(), (Stroke{0, u'h', 0}));
}

// A key held down when an edit takes the focus (a movement key held as the game ends and the name
// box opens) neither types nor edits there through its repeats; once released and pressed again
// it does. A key pressed after the edit took the focus repeats as usual.
TEST_F(AppFixture, KeysHeldSinceBeforeAnEditTookTheFocusDoNotTypeInIt) {
  TEdit edit;
  edit.SetParent(&root);
  edit.SetBounds(100, 100, 200, 30);
  edit.SetText("Zed");
  int returns = 0;
  edit.OnReturn = [&](TObject*) { ++returns; };
  struct Held {
    SDL_Keycode Sym;
    SDL_Scancode Scancode;
    const char* Text;
  };
  const std::vector<Held> held = {{SDLK_d, SDL_SCANCODE_D, "d"},
                                  {SDLK_SPACE, SDL_SCANCODE_SPACE, " "},
                                  {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, nullptr},
                                  {SDLK_RETURN, SDL_SCANCODE_RETURN, nullptr}};
  edit.SetVisible(false);  // play: the keys are the form's
  for (const Held& k : held) app.HandleEvent(KeyEvent(true, k.Sym, k.Scancode));
  ASSERT_EQ(handler.Downs.size(), held.size());
  edit.SetVisible(true);  // the game ends and the name box opens
  app.Pointer().SetFocus(&edit);
  for (int repeat = 0; repeat < 5; ++repeat)
    for (const Held& k : held) {
      app.HandleEvent(KeyEvent(true, k.Sym, k.Scancode, KMOD_NONE, true));
      if (k.Text) Text(k.Text);
    }
  EXPECT_EQ(edit.Text(), "Zed");
  EXPECT_EQ(returns, 0);

  for (const Held& k : held) app.HandleEvent(KeyEvent(false, k.Sym, k.Scancode));
  app.HandleEvent(KeyEvent(true, SDLK_d, SDL_SCANCODE_D));
  Text("d");
  app.HandleEvent(KeyEvent(true, SDLK_d, SDL_SCANCODE_D, KMOD_NONE, true));
  Text("d");
  app.HandleEvent(KeyEvent(false, SDLK_d, SDL_SCANCODE_D));
  EXPECT_EQ(edit.Text(), "Zeddd") << "pressed after the edit took the focus, the key types and repeats";
}

// Held in a focused edit, Backspace goes on erasing and the arrows go on moving; a held Enter
// confirms once.
TEST_F(AppFixture, HeldEditingKeysRepeatInAFocusedEdit) {
  TEdit edit;
  edit.SetParent(&root);
  edit.SetBounds(100, 100, 200, 30);
  edit.SetText("Quorple");
  int returns = 0;
  edit.OnReturn = [&](TObject*) { ++returns; };
  app.Pointer().SetFocus(&edit);
  auto hold = [&](SDL_Keycode sym, SDL_Scancode sc, int repeats) {
    app.HandleEvent(KeyEvent(true, sym, sc));
    for (int i = 0; i < repeats; ++i) app.HandleEvent(KeyEvent(true, sym, sc, KMOD_NONE, true));
    app.HandleEvent(KeyEvent(false, sym, sc));
  };
  hold(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 2);
  EXPECT_EQ(edit.Text(), "Quor");
  hold(SDLK_LEFT, SDL_SCANCODE_LEFT, 2);
  EXPECT_EQ(edit.CaretPosition(), 1);
  hold(SDLK_RETURN, SDL_SCANCODE_RETURN, 3);
  EXPECT_EQ(returns, 1);
}

// Holding Down walks a focused list a row a repeat; a held Enter chooses its row once.
TEST_F(AppFixture, AHeldArrowWalksAFocusedListAndAHeldEnterChoosesOnce) {
  TListView list;
  list.SetParent(&root);
  list.SetBounds(0, 0, 200, 90);
  list.ItemHeight = 30;
  for (int i = 0; i < 20; ++i) list.Items.push_back({"row", std::to_string(i)});
  std::vector<int> chosen;
  list.OnRowChosen = [&](int row) { chosen.push_back(row); };
  app.Pointer().SetFocus(&list);

  app.HandleEvent(KeyEvent(true, SDLK_DOWN, SDL_SCANCODE_DOWN));
  for (int repeat = 0; repeat < 6; ++repeat)
    app.HandleEvent(KeyEvent(true, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, true));
  app.HandleEvent(KeyEvent(false, SDLK_DOWN, SDL_SCANCODE_DOWN));
  EXPECT_EQ(list.CurrentRow(), 7);
  EXPECT_GE(list.ScrollOffset(), 8 * 30 - 90) << "the row walked to is shown";

  app.HandleEvent(KeyEvent(true, SDLK_RETURN, SDL_SCANCODE_RETURN));
  for (int repeat = 0; repeat < 3; ++repeat)
    app.HandleEvent(KeyEvent(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, true));
  app.HandleEvent(KeyEvent(false, SDLK_RETURN, SDL_SCANCODE_RETURN));
  EXPECT_EQ(chosen, std::vector<int>{7});
  EXPECT_TRUE(handler.Downs.empty()) << "nothing leaks to the form";
}

// The two paste keys insert the clipboard's text as if typed: ill-formed bytes and control
// characters are left out, and the edit's limit cuts the rest.
struct PasteCase {
  const char* Label;
  const char* Clipboard;
  SDL_Keycode Sym;
  SDL_Scancode Scancode;
  std::uint16_t Mod;
  const char* Expected;
};
void PrintTo(const PasteCase& c, std::ostream* out) {
  *out << c.Label;
}
class AppPaste : public AppFixture, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(AppPaste, PastesIntoTheFocusedEdit) {
  const PasteCase& c = GetParam();
  TEdit edit;
  edit.SetParent(&root);
  edit.SetBounds(100, 100, 200, 30);
  edit.MaxLength = 8;
  edit.SetText("Al");
  app.Pointer().SetFocus(&edit);
  ASSERT_EQ(SDL_SetClipboardText(c.Clipboard), 0) << SDL_GetError();
  Press(c.Sym, c.Scancode, c.Mod);
  EXPECT_EQ(edit.Text(), c.Expected);
  EXPECT_TRUE(handler.Downs.empty()) << "the edit used the key";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AppPaste,
    ::testing::Values(PasteCase{"CtrlV", "ex", SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL, "Alex"},
                      PasteCase{"ShiftInsert", "ex", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LSHIFT, "Alex"},
                      PasteCase{"LineBreaksAndTabsLeftOut", "e\r\nx\t", SDLK_v, SDL_SCANCODE_V, KMOD_RCTRL,
                                "Alex"},
                      PasteCase{"C1ControlsLeftOut", "e\xC2\x85x\xC2\x9F", SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL,
                                "Alex"},
                      PasteCase{"IllFormedBytesLeftOut", "\xFF\xC3\xABx\xE2\x82", SDLK_v, SDL_SCANCODE_V,
                                KMOD_LCTRL, "Al\xC3\xABx"},
                      PasteCase{"CutAtTheLimit", "exandria", SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL, "Alexandr"},
                      PasteCase{"EmptyClipboard", "", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LSHIFT, "Al"}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(AppFixture, AnOpenDialogKeepsKeysFromTheEditBehindIt) {
  TEdit edit;
  edit.SetParent(&root);
  edit.SetBounds(100, 100, 200, 30);
  app.Pointer().SetFocus(&edit);
  app.Dialogs()->MessageDialog("?", {mrOk}, mrOk, nullptr);
  Text("x");
  Press(SDLK_F5, SDL_SCANCODE_F5);
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(handler.Downs, (std::vector<Stroke>{{116, 0, 0}}));
}

TEST_F(AppFixture, FormMouseMoveOnlyOverEmptySpace) {
  TButton button;
  button.SetParent(&root);
  button.SetBounds(10, 10, 100, 40);
  Mouse(SDL_MOUSEMOTION, 50, 20);
  Mouse(SDL_MOUSEMOTION, 300, 200);
  ASSERT_EQ(handler.Moves.size(), 1u);
  EXPECT_FLOAT_EQ(handler.Moves[0].X, 300);
  EXPECT_FLOAT_EQ(handler.Moves[0].Y, 200);
}

TEST_F(AppFixture, EachFingerIsItsOwnPointer) {
  TButton left, right;
  left.SetParent(&root);
  left.SetBounds(0, 0, 299, 335);
  right.SetParent(&root);
  right.SetBounds(299, 0, 299, 335);
  int leftClicks = 0, rightClicks = 0;
  left.OnClick = [&](TObject*) { ++leftClicks; };
  right.OnClick = [&](TObject*) { ++rightClicks; };
  auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    app.HandleEvent(e);
  };
  finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
  finger(SDL_FINGERDOWN, 8, 0.75f, 0.5f);
  EXPECT_TRUE(left.IsPressed());
  EXPECT_TRUE(right.IsPressed());
  finger(SDL_FINGERMOTION, 8, 0.6f, 0.6f);
  finger(SDL_FINGERUP, 8, 0.6f, 0.6f);
  EXPECT_EQ(rightClicks, 1);
  EXPECT_TRUE(left.IsPressed()) << "the first finger still holds its button";
  finger(SDL_FINGERMOTION, 7, 0.9f, 0.1f);
  finger(SDL_FINGERUP, 7, 0.9f, 0.1f);  // lifted over the other button
  EXPECT_FALSE(left.IsPressed()) << "a finger lifted anywhere lets go";
  EXPECT_EQ(leftClicks, 0);
  EXPECT_EQ(rightClicks, 1);
  EXPECT_TRUE(handler.Moves.empty()) << "fingers do not reach the form's move event";
  // The mouse is one more pointer, as before.
  Mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  Mouse(SDL_MOUSEBUTTONUP, 100, 100);
  EXPECT_EQ(leftClicks, 1);
}

TEST_F(AppFixture, PadEastIsTheBackKeyAndFocusLossTellsTheForm) {
  struct TBackHandler : RecordingHandler {
    int Deactivations = 0;
    void FormDeactivate() override { ++Deactivations; }
  } h;
  app.SetHandler(&h);
  app.Router().Pad(TPadAction::East);
  app.Router().Pad(TPadAction::Start);
  app.Router().Pad(TPadAction::SouthDown);  // nothing to press: the form's
  EXPECT_EQ(h.Downs, (std::vector<Stroke>{{vk::HardwareBack, 0, 0}}));
  EXPECT_EQ(h.Pads, (std::vector<TPadAction>{TPadAction::Start, TPadAction::SouthDown}));
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(h.Deactivations, 1);
  app.SetHandler(&handler);
}

TEST_F(AppFixture, APadRumblesWhenItCanAndItsEastAndStartButtonsArrive) {
  struct TCalls {
    int Count = 0;
    Uint16 Low = 0;
  } calls;
  auto attach = [](const char* name, TCalls* rumble) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    if (rumble) {
      desc.userdata = rumble;
      desc.Rumble = [](void* data, Uint16 low, Uint16) {
        auto* c = static_cast<TCalls*>(data);
        ++c->Count;
        c->Low = low;
        return 0;
      };
    }
    return SDL_JoystickAttachVirtualEx(&desc);
  };
  app.Rumble(1, 100);  // no pad: nothing happens
  const int quiet = attach("quiet pad", nullptr);
  const int shaking = attach("shaking pad", &calls);
  if (quiet < 0 || shaking < 0) GTEST_SKIP() << "no virtual pads: " << SDL_GetError();
  // As SDL reports them, whatever earlier tests left in the queue.
  auto added = [&](int index) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEADDED;
    e.cdevice.which = index;
    app.HandleEvent(e);
  };
  added(quiet);
  added(shaking);
  app.Rumble(0.5f, 150);
  EXPECT_EQ(calls.Count, 1);
  EXPECT_NEAR(calls.Low, 0x7FFF, 2);

  // The same pad's buttons: east as the Back key, Start as itself.
  auto press = [&](SDL_GameControllerButton b) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = SDL_JoystickGetDeviceInstanceID(shaking);
    e.cbutton.button = static_cast<Uint8>(b);
    app.HandleEvent(e);
    e.type = SDL_CONTROLLERBUTTONUP;
    app.HandleEvent(e);
  };
  press(SDL_CONTROLLER_BUTTON_B);
  press(SDL_CONTROLLER_BUTTON_START);
  EXPECT_EQ(handler.Downs, (std::vector<Stroke>{{vk::HardwareBack, 0, 0}}));
  EXPECT_EQ(handler.Pads, (std::vector<TPadAction>{TPadAction::Start}));
  const SDL_JoystickID shakingId = SDL_JoystickGetDeviceInstanceID(shaking);
  SDL_JoystickDetachVirtual(shaking);
  SDL_JoystickDetachVirtual(quiet);
  SDL_Event gone{};
  gone.type = SDL_CONTROLLERDEVICEREMOVED;
  gone.cdevice.which = shakingId;
  app.HandleEvent(gone);
}

// The loop reads the pads itself, once a turn: a press on a pad reaches the form through the turn
// alone, and a waiting loop wakes often enough to read an attached pad and to notice a new one.
TEST_F(AppFixture, TheLoopReadsThePadsEachTurnAndWakesForThem) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "turn pad";
  const int before = SDL_NumJoysticks();
  app.SetScheduler(nullptr);
  app.Turn(0);  // paints what was waiting, so nothing else is due
  const int idle = app.WaitTimeoutMs();
  EXPECT_GT(idle, 16) << "no pad: the loop only looks for new ones now and then";
  EXPECT_LE(idle, 3000);
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) GTEST_SKIP() << "no virtual pads: " << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr);
  // The dummy window never has the keyboard's focus, and SDL drops a pad's presses without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  EXPECT_LE(app.WaitTimeoutMs(), 16) << "a pad attached: the loop wakes to read it";
  app.Turn(0);  // the pad arrives and the application opens it
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  app.Turn(0);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_RELEASED);
  app.Turn(0);
  EXPECT_EQ(handler.Downs, (std::vector<Stroke>{{vk::HardwareBack, 0, 0}}));
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  app.Turn(0);
  EXPECT_EQ(SDL_NumJoysticks(), before);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
  app.SetScheduler(&scheduler);
}

TEST_F(AppFixture, MinimiseAndRestoreAreBackgroundAndActive) {
  WindowEvent(SDL_WINDOWEVENT_RESTORED);  // not after a minimise: nothing
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  WindowEvent(SDL_WINDOWEVENT_RESTORED);
  SDL_Event e{};
  e.type = SDL_APP_WILLENTERBACKGROUND;
  app.HandleEvent(e);
  e.type = SDL_APP_DIDENTERFOREGROUND;
  app.HandleEvent(e);
  EXPECT_EQ(handler.AppEvents, (std::vector<TApplicationEvent>{
                                   TApplicationEvent::EnteredBackground, TApplicationEvent::BecameActive,
                                   TApplicationEvent::EnteredBackground, TApplicationEvent::BecameActive}));
  e = {};
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
  app.HandleEvent(e);
  EXPECT_EQ(handler.Orientations, 1);
}

TEST_F(AppFixture, ResizingTheWindowResizesTheRootAndTellsTheForm) {
  TRectangle client;
  client.Align = TAlignLayout::Client;
  client.SetParent(&root);
  root.Realign();
  SDL_SetWindowSize(app.Window(), 800, 450);
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
  EXPECT_EQ(root.Width(), 800);
  EXPECT_EQ(root.Height(), 450);
  EXPECT_EQ(client.Width(), 800);
  EXPECT_GE(handler.Resizes, 1);
}

// A fixed content size (a replay's playfield): the root keeps it through window resizes, is
// drawn scaled to fit and centred, and the pointer lands where it is drawn. The form still hears of
// the window's size, for what it draws at the window's own scale over the content.
TEST_F(AppFixture, AFixedContentSizeIsScaledIntoTheWindowAndThePointerFollows) {
  TButton corner;
  corner.SetParent(&root);
  corner.SetBounds(250, 150, 50, 50);  // the bottom-right corner of a 300 x 200 content
  int clicks = 0;
  corner.OnClick = [&](TObject*) { ++clicks; };
  const int resizesBefore = handler.Resizes;
  app.SetFixedContentSize(300, 200);
  EXPECT_EQ(root.Width(), 300);
  EXPECT_EQ(root.Height(), 200);
  SDL_SetWindowSize(app.Window(), 900, 400);  // twice the content's height: scaled by 2, 150 wide bars
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
  EXPECT_EQ(root.Width(), 300) << "the window's size does not reach the root";
  EXPECT_EQ(handler.Resizes, resizesBefore + 1) << "but the form hears of it";
  EXPECT_FLOAT_EQ(app.ContentScale(), 2);

  // The corner button is drawn at 150 + 2 x 250 = 650 .. 750 across and 300 .. 400 down.
  Mouse(SDL_MOUSEBUTTONDOWN, 700, 350);
  Mouse(SDL_MOUSEBUTTONUP, 700, 350);
  EXPECT_EQ(clicks, 1);
  Mouse(SDL_MOUSEBUTTONDOWN, 275, 175);  // where it would be unscaled: nothing
  Mouse(SDL_MOUSEBUTTONUP, 275, 175);
  EXPECT_EQ(clicks, 1);

  app.SetFixedContentSize(0, 0);
  EXPECT_EQ(root.Width(), 900);
  EXPECT_EQ(root.Height(), 400);
  EXPECT_EQ(handler.Resizes, resizesBefore + 2) << "following the window again, the form hears of its size";
  EXPECT_FLOAT_EQ(app.ContentScale(), 1);
}

}  // namespace
}  // namespace qi
