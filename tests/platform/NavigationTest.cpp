/*
 * Checks where key and pad input ends up: with a focused control, with an open dialog, or with the
 * form. The fixture joins a window root, a pointer dispatcher, a router and a dialog service, and
 * its form records what reaches it, so a test can tell input that was used up from input passed
 * on. Tests change what is visible or open a dialog, send input through the router, and read the
 * focus through Focus(), which has the router settle it first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/Navigation.h"
#include "platform/Widgets.h"

namespace qi {
namespace {

// Keeps key downs and pad actions in arrival order and drops the rest. A key sent as a character
// alone is recorded as 0, since only the key code is stored.
struct Recorder : IWindowHandler {
  std::vector<std::uint16_t> Keys;
  std::vector<TPadAction> Pads;
  void FormKeyDown(std::uint16_t& k, char16_t&, unsigned) override { Keys.push_back(k); }
  void FormKeyUp(std::uint16_t&, char16_t&, unsigned) override {}
  void FormMouseMove(unsigned, float, float) override {}
  void FormResize() override {}
  void FormClose() override {}
  bool HandleAppEvent(TApplicationEvent) override { return true; }
  void OrientationChanged() override {}
  void PadAction(TPadAction a) override { Pads.push_back(a); }
};

// A screen of three buttons laid out out of painting order, and a name box over it.
struct RouterFixture : ::testing::Test {
  // Members are built in this order and destroyed in reverse; pointer, router and dialogs are each
  // built from one above them, so they cannot be moved ahead of it.
  TWindowRoot root;
  TPointerDispatcher pointer{&root};
  TInputRouter router{pointer};
  TDialogService dialogs{root};
  Recorder form;
  TFrame screen;
  TButton low, high, right;
  TRectangle boxDimmer;
  TRectangle box;
  TEdit field;
  TButton ok;

  void SetUp() override {
    root.SetSize(598, 335);
    router.SetDialogs(&dialogs);
    router.SetHandler(&form);
    screen.SetParent(&root);
    screen.SetBounds(0, 0, 598, 335);
    // Low is added first but sits at y 250, while high and right share y 50. Painting order is
    // thus low, high, right, and reading order, by row and then by x, is high, right, low.
    for (auto [b, x, y] : {std::tuple{&low, 50.0f, 250.0f}, {&high, 50.0f, 50.0f}, {&right, 300.0f, 50.0f}}) {
      b->SetParent(&screen);
      b->SetBounds(x, y, 100, 30);
    }
    right.IsDefault = true;
    boxDimmer.SetParent(&screen);
    boxDimmer.SetBounds(0, 0, 598, 335);
    // The flag is on the dimmer, not on the box. The buttons added before it drop out of the stops
    // while it shows, and the box added after it stays reachable.
    boxDimmer.Modal = true;
    box.SetParent(&screen);
    box.SetBounds(150, 100, 300, 150);
    field.SetParent(&box);
    field.SetBounds(20, 20, 200, 30);
    ok.SetParent(&box);
    ok.SetBounds(20, 90, 100, 30);
    ShowBox(false);
  }
  void ShowBox(bool on) {
    boxDimmer.SetVisible(on);
    box.SetVisible(on);
  }
  TControl* Focus() {
    router.EnsureFocus();
    return pointer.Focused();
  }
};

TEST_F(RouterFixture, StopsAreInReadingOrderAndAModalLayerHidesWhatIsBehind) {
  EXPECT_EQ(router.Stops(), (std::vector<TControl*>{&high, &right, &low}));
  EXPECT_EQ(Focus(), &right) << "the default first";
  ShowBox(true);
  EXPECT_EQ(router.Stops(), (std::vector<TControl*>{&field, &ok}));
  EXPECT_EQ(Focus(), &field);
  router.KeyDown(vk::Down, 0, 0);
  EXPECT_EQ(Focus(), &ok);
  ShowBox(false);
  EXPECT_EQ(Focus(), &right) << "back where it was before the box";
  screen.SetVisible(false);
  EXPECT_TRUE(router.Stops().empty());
  // With no stops left, both inputs fall through. The earlier Down moved the focus inside the box
  // and was used up there, so the form has one key and not two.
  router.KeyDown(vk::Down, 0, 0);
  router.Pad(TPadAction::SouthDown);
  EXPECT_EQ(form.Keys, (std::vector<std::uint16_t>{vk::Down})) << "nothing to reach: the form's";
  EXPECT_EQ(form.Pads, (std::vector<TPadAction>{TPadAction::SouthDown}));
}

TEST_F(RouterFixture, WithNoDefaultButtonTheKeyboardStartsAtTheFirstStopInReadingOrder) {
  right.IsDefault = false;
  EXPECT_EQ(Focus(), &high) << "the lower button comes first in painting order";
  // Once there, the focus stays where it is, however the screen is laid out.
  high.SetBounds(50, 300, 100, 30);
  EXPECT_EQ(Focus(), &high);
}

TEST_F(RouterFixture, AScreensFirstFocusComesBeforeItsDefaultButton) {
  screen.FirstFocus = &low;
  EXPECT_EQ(Focus(), &low);
  // Low is the last stop in reading order, so Down wraps round to high.
  router.KeyDown(vk::Down, 0, 0);
  EXPECT_EQ(Focus(), &high);
  ShowBox(true);
  EXPECT_EQ(Focus(), &field) << "a box over the screen starts on its own first control";
  ShowBox(false);
  EXPECT_EQ(Focus(), &high) << "back where it was before the box";
  screen.SetVisible(false);
  EXPECT_EQ(Focus(), nullptr);
  // Hiding the box restored the earlier focus, but hiding the screen itself drops it: the focus
  // goes to FirstFocus, low, and not back to high.
  screen.SetVisible(true);
  EXPECT_EQ(Focus(), &low) << "shown again, the screen starts over";
}

TEST_F(RouterFixture, ADialogTakesTheFocusAndGivesItBack) {
  // Moves the focus off the default button, right, so that getting low back later shows a
  // remembered control and not a fresh choice.
  router.KeyDown(vk::Down, 0, 0);
  ASSERT_EQ(Focus(), &low);
  std::vector<TModalResult> answers;
  dialogs.MessageDialog("?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
  EXPECT_EQ(Focus(), dialogs.Buttons()[0]);
  router.Pad(TPadAction::RightDown);
  router.Pad(TPadAction::SouthDown);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo}));
  EXPECT_EQ(Focus(), &low);
  dialogs.MessageDialog("?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
  router.Pad(TPadAction::East);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo, mrNo}));
  EXPECT_TRUE(form.Keys.empty());
  dialogs.CollectGarbage();
}

// A question over live action leaves every key and pad button it does not answer to the form,
// and the control focused before it gets the focus back when it goes.
TEST_F(RouterFixture, ABoxOverActionLeavesItsOtherKeysToTheForm) {
  router.KeyDown(vk::Down, 0, 0);
  ASSERT_EQ(Focus(), &low);
  std::vector<TModalResult> answers;
  auto ask = [&] {
    dialogs.MessageDialog("?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); },
                          TDialogInput::AnswerKeysOnly);
  };
  ask();
  EXPECT_TRUE(router.Stops().empty());
  EXPECT_EQ(Focus(), nullptr) << "nothing under the box keeps the keyboard";
  EXPECT_FALSE(low.ShowsRing());
  // False means the router did not use the key, yet the form still receives it, as form.Keys shows
  // below.
  for (std::uint16_t key : {vk::Left, vk::Right, vk::Up, vk::Down, vk::Tab})
    EXPECT_FALSE(router.KeyDown(key, 0, 0)) << key;
  // These come with key code 0, so they make the six zeros at the end of form.Keys.
  for (char16_t ch : {u' ', u'a', u'd', u'w', u'z', u'p'}) EXPECT_FALSE(router.KeyDown(0, ch, 0)) << static_cast<int>(ch);
  for (TPadAction a : {TPadAction::LeftDown, TPadAction::LeftUp, TPadAction::SouthDown, TPadAction::SouthUp,
                       TPadAction::Start})
    router.Pad(a);
  EXPECT_EQ(form.Keys, (std::vector<std::uint16_t>{vk::Left, vk::Right, vk::Up, vk::Down, vk::Tab, 0, 0, 0, 0,
                                                   0, 0}));
  EXPECT_EQ(form.Pads, (std::vector<TPadAction>{TPadAction::LeftDown, TPadAction::LeftUp, TPadAction::SouthDown,
                                                TPadAction::SouthUp, TPadAction::Start}));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(dialogs.IsOpen());

  // The answers, each on purpose.
  struct Answer {
    std::function<void()> Give;
    TModalResult Expected;
  } ways[] = {
      {[&] { router.KeyDown(vk::Return, 0, 0); }, mrYes},
      {[&] { router.KeyDown(0, u'y', 0); }, mrYes},
      {[&] { router.KeyDown(0, u'N', 0); }, mrNo},
      {[&] { router.KeyDown(vk::HardwareBack, 0, 0); }, mrNo},
      {[&] { router.Pad(TPadAction::North); }, mrYes},
      {[&] { router.Pad(TPadAction::East); }, mrNo},
  };
  // Closes the first question before the counts are taken. Whatever its callback adds to answers
  // does not matter, as answers is cleared in each round.
  dialogs.Answer(mrNone);
  const size_t keys = form.Keys.size(), pads = form.Pads.size();
  for (const Answer& w : ways) {
    answers.clear();
    ask();
    w.Give();
    EXPECT_EQ(answers, (std::vector<TModalResult>{w.Expected}));
    EXPECT_FALSE(dialogs.IsOpen());
  }
  EXPECT_EQ(form.Keys.size(), keys) << "an answer reaches the form no further";
  EXPECT_EQ(form.Pads.size(), pads);
  EXPECT_EQ(Focus(), &low) << "back where it was before the box";
  dialogs.CollectGarbage();
}

TEST_F(RouterFixture, NorthPressesTheFocusedButtonOfAnOrdinaryBoxAndIsTheFormsOtherwise) {
  std::vector<TModalResult> answers;
  dialogs.MessageDialog("?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
  router.Pad(TPadAction::RightDown);
  // North presses the button the focus is on, here No after the move right. In a box opened with
  // AnswerKeysOnly, North gives mrYes instead.
  router.Pad(TPadAction::North);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo}));
  router.Pad(TPadAction::North);
  EXPECT_EQ(form.Pads, (std::vector<TPadAction>{TPadAction::North})) << "no box: the form's";
  dialogs.CollectGarbage();
}

TEST_F(RouterFixture, EnterAndSpacePressTheFocusedButton) {
  int clicks = 0;
  low.OnClick = [&](TObject*) { ++clicks; };
  router.KeyDown(vk::Up, 0, 0);
  ASSERT_EQ(Focus(), &high);
  router.KeyDown(vk::Up, 0, 0);  // wraps
  ASSERT_EQ(Focus(), &low);
  EXPECT_TRUE(router.KeyDown(vk::Return, 0, 0));
  EXPECT_TRUE(router.KeyDown(0, u' ', 0));
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(form.Keys.empty());
}

// The full-screen keys belong to the window: neither a focused button nor an open box takes them.
TEST_F(RouterFixture, FullScreenKeysGoToTheFormPastTheFocusedButtonAndAnyBox) {
  int clicks = 0;
  right.OnClick = [&](TObject*) { ++clicks; };
  ASSERT_EQ(Focus(), &right);
  std::vector<TModalResult> answers;
  // The dialog opened in the second round stays open after the loop, and the checks below rely on
  // that.
  for (bool boxOpen : {false, true}) {
    SCOPED_TRACE(boxOpen ? "under a box" : "on the screen");
    if (boxOpen)
      dialogs.MessageDialog("?", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
    form.Keys.clear();
    // KeyDown returns true although the form and not the button took the key.
    EXPECT_TRUE(router.KeyDown(vk::Return, 0, ssAlt));
    EXPECT_TRUE(router.KeyDown(vk::F11, 0, 0));
    EXPECT_EQ(form.Keys, (std::vector<std::uint16_t>{vk::Return, vk::F11}));
  }
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(dialogs.IsOpen());
  // Enter alone still presses what has the focus.
  router.KeyDown(vk::Return, 0, 0);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrYes}));
  dialogs.CollectGarbage();
}

}  // namespace
}  // namespace qi
