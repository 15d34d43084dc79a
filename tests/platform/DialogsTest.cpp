/*
 * Drives the dialog service without a real window: a bare root control holds the overlays, keys go
 * in through HandleKey and clicks through a pointer dispatcher on the same root. MessageDialog
 * returns at once and the answer arrives later in a callback, which usually records it in a shared
 * list. Closing takes the overlay out of the root before the callback runs, while CollectGarbage
 * disposes of closed boxes later and has to wait until the click that closed them is over. Boxes
 * stack, and the topmost one gets the keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Input.h"

namespace qi {
namespace {

struct DialogFixture : ::testing::Test {
  // Declared first so that it is destroyed last: the service and the dispatcher below are both
  // built on it.
  TWindowRoot root;
  TDialogService dialogs{root};
  TPointerDispatcher pointer{&root};
  std::vector<TModalResult> answers;

  void SetUp() override { root.SetSize(598, 335); }

  auto Recorder() {
    return [this](TModalResult r) { answers.push_back(r); };
  }
  bool InRoot(const TControl* c) const {
    const auto& ch = root.Children();
    return std::find(ch.begin(), ch.end(), c) != ch.end();
  }
  // Finds a button of the topmost box by the answer stored in its Tag, or null if that box does
  // not offer it. Callers that dereference the result at once must ask for an answer the top box
  // was given.
  TButton* ButtonFor(TModalResult r) const {
    for (TButton* b : dialogs.Buttons())
      if (b->Tag == r) return b;
    return nullptr;
  }
  // The point is worked out before the press, so press and release hit the same spot even if the
  // click closes the box c belongs to.
  void ClickCentre(const TControl* c) {
    const TRectF r = c->AbsoluteRect();
    const TPointF p = CenterPoint(r);
    pointer.PointerDown(p);
    pointer.PointerUp(p);
  }
};

TEST_F(DialogFixture, EnterAnswersWithTheDefaultAfterTheOverlayIsGone) {
  TControl* overlay = nullptr;
  bool overlayGoneInCallback = false;
  // The overlay exists only after this call returns, so the callback takes the variable by
  // reference and reads the pointer once an answer comes.
  dialogs.MessageDialog("Quit the game?", {mrYes, mrNo}, mrYes, [&](TModalResult r) {
    answers.push_back(r);
    overlayGoneInCallback = !InRoot(overlay) && !dialogs.IsOpen();
  });
  overlay = dialogs.TopOverlay();
  ASSERT_TRUE(overlay);
  EXPECT_TRUE(InRoot(overlay));
  EXPECT_EQ(root.Children().back(), overlay);
  EXPECT_EQ(dialogs.TopText(), "Quit the game?");

  EXPECT_TRUE(dialogs.HandleKey(vk::Return));
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrYes}));
  EXPECT_TRUE(overlayGoneInCallback);
  EXPECT_FALSE(dialogs.HandleKey(vk::Return));  // nothing open: the key goes on
  EXPECT_EQ(answers.size(), 1u);
}

// The cancel answer is mrCancel where offered, else mrNo, else the lone mrOk: {mrYes, mrNo,
// mrCancel} gives mrCancel and {mrYes, mrNo} gives mrNo.
TEST_F(DialogFixture, EscapeAndBackGiveTheCancelAnswer) {
  struct Case {
    std::vector<TModalResult> Buttons;
    std::uint16_t Key;
    TModalResult Expected;
  } cases[] = {
      {{mrYes, mrNo}, vk::HardwareBack, mrNo},
      {{mrYes, mrNo}, vk::Escape, mrNo},
      {{mrOk}, vk::HardwareBack, mrOk},
      {{mrOk, mrCancel}, vk::HardwareBack, mrCancel},
      {{mrYes, mrNo, mrCancel}, vk::HardwareBack, mrCancel},
  };
  for (const Case& c : cases) {
    answers.clear();
    // The first button is the default, so in each row with two or more buttons the expected answer
    // differs from the one Enter would give.
    dialogs.MessageDialog("?", c.Buttons, c.Buttons.front(), Recorder());
    EXPECT_TRUE(dialogs.HandleKey(c.Key));
    EXPECT_EQ(answers, (std::vector<TModalResult>{c.Expected}));
  }
}

TEST_F(DialogFixture, OtherKeysAreNotTaken) {
  dialogs.MessageDialog("?", {mrOk}, mrOk, Recorder());
  EXPECT_FALSE(dialogs.HandleKey(vk::Left));
  EXPECT_FALSE(dialogs.HandleKey(0));
  EXPECT_TRUE(dialogs.IsOpen());
}

// Letters arrive as characters with key code 0 and match in either case. N means mrNo and does not
// stand in for mrCancel, so {mrOk, mrCancel} leaves 'n' alone.
TEST_F(DialogFixture, YAndNAnswerABoxThatOffersThem) {
  struct Case {
    std::vector<TModalResult> Buttons;
    std::uint16_t Key;
    char16_t Ch;
    TModalResult Expected;  // mrNone: the key is not taken
  } cases[] = {
      {{mrYes, mrNo}, 0, u'y', mrYes},  {{mrYes, mrNo}, 0, u'Y', mrYes},
      {{mrYes, mrNo}, 0, u'n', mrNo},   {{mrYes, mrNo}, 0, u'N', mrNo},
      {{mrYes, mrNo}, 89, 0, mrNone},   // Ctrl+Y comes as a key code: not an answer
      {{mrYes, mrNo}, 0, u'o', mrNone}, {{mrOk}, 0, u'y', mrNone},
      {{mrOk}, 0, u'n', mrNone},        {{mrOk, mrCancel}, 0, u'n', mrNone},
  };
  for (const Case& c : cases) {
    answers.clear();
    dialogs.MessageDialog("?", c.Buttons, c.Buttons.front(), Recorder());
    EXPECT_EQ(dialogs.HandleKey(c.Key, c.Ch), c.Expected != mrNone) << static_cast<int>(c.Ch);
    if (c.Expected == mrNone) {
      EXPECT_TRUE(dialogs.IsOpen());
      EXPECT_TRUE(answers.empty());
      // Closes the box that ignored the key, so the next round starts with none open; whatever the
      // callback records is cleared there.
      dialogs.Answer(mrNone);
    } else {
      EXPECT_EQ(answers, (std::vector<TModalResult>{c.Expected}));
    }
    EXPECT_FALSE(dialogs.IsOpen());
  }
}

TEST_F(DialogFixture, ABoxOverActionTakesNoFocusButStillAClick) {
  dialogs.MessageDialog("Exit?", {mrYes, mrNo}, mrYes, Recorder(), TDialogInput::AnswerKeysOnly);
  EXPECT_EQ(dialogs.TopInput(), TDialogInput::AnswerKeysOnly);
  for (TButton* b : dialogs.Buttons()) EXPECT_FALSE(b->CanFocus()) << b->Text;
  EXPECT_TRUE(ButtonFor(mrYes)->ShowsRing()) << "the default glows: Enter answers with it";
  ClickCentre(ButtonFor(mrNo));
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo}));
  EXPECT_EQ(pointer.Focused(), nullptr);

  // The input mode belongs to one box: with the argument left out, the next box takes focus again.
  dialogs.MessageDialog("Done", {mrOk}, mrOk, Recorder());
  EXPECT_EQ(dialogs.TopInput(), TDialogInput::Focus);
  EXPECT_TRUE(dialogs.Buttons()[0]->CanFocus());
}

TEST_F(DialogFixture, ButtonsAreLabelledAndTheDefaultIsMarked) {
  // The default is the second button here, so Enter giving mrNo shows that it follows the default
  // and not the order.
  dialogs.MessageDialog("Save?", {mrYes, mrNo}, mrNo, Recorder());
  ASSERT_EQ(dialogs.Buttons().size(), 2u);
  EXPECT_EQ(ButtonFor(mrYes)->Text, "Yes");
  EXPECT_EQ(ButtonFor(mrNo)->Text, "No");
  EXPECT_FALSE(ButtonFor(mrYes)->IsDefault);
  EXPECT_TRUE(ButtonFor(mrNo)->IsDefault);
  dialogs.HandleKey(vk::Return);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo}));

  // No buttons means OK; a default that is not offered falls back to the first button.
  dialogs.MessageDialog("Done", {}, mrYes, Recorder());
  ASSERT_EQ(dialogs.Buttons().size(), 1u);
  EXPECT_EQ(dialogs.Buttons()[0]->Text, "OK");
  EXPECT_TRUE(dialogs.Buttons()[0]->IsDefault);
}

TEST_F(DialogFixture, ClickingAButtonAnswersOnce) {
  dialogs.MessageDialog("Quit?", {mrYes, mrNo}, mrYes, Recorder());
  TButton* no = ButtonFor(mrNo);
  ASSERT_TRUE(no);
  const TRectF r = no->AbsoluteRect();
  EXPECT_GT(r.Width(), 0);
  const TPointF p = CenterPoint(r);
  EXPECT_EQ(pointer.ControlAt(p), no);
  pointer.PointerDown(p);
  pointer.PointerUp(p);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo}));
  EXPECT_FALSE(dialogs.IsOpen());
  // The same spot again hits what is behind, not the closed box.
  pointer.PointerDown(p);
  pointer.PointerUp(p);
  EXPECT_EQ(answers.size(), 1u);
  dialogs.CollectGarbage();
}

TEST_F(DialogFixture, TheDimmerSwallowsClicksMeantForTheScreenBehind) {
  TButton behind;
  behind.SetParent(&root);
  behind.SetBounds(5, 5, 60, 30);
  int clicks = 0;
  behind.OnClick = [&](TObject*) { ++clicks; };
  dialogs.MessageDialog("?", {mrOk}, mrOk, Recorder());
  // The point lies inside the button behind, which spans 5 to 65 across and 5 to 35 down, but the
  // overlay covers the whole window.
  pointer.PointerDown({20, 20});
  pointer.PointerUp({20, 20});
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(dialogs.IsOpen());
  dialogs.Answer(mrOk);
  // The same click counts once the box is gone, which shows that the zero above came from the
  // dimmer and not from a missed button.
  pointer.PointerDown({20, 20});
  pointer.PointerUp({20, 20});
  EXPECT_EQ(clicks, 1);
}

TEST_F(DialogFixture, StackedDialogsAnswerTopmostFirst) {
  dialogs.MessageDialog("first", {mrOk}, mrOk, [&](TModalResult) { answers.push_back(mrOk); });
  dialogs.MessageDialog("second", {mrYes, mrNo}, mrYes, [&](TModalResult r) { answers.push_back(r); });
  EXPECT_EQ(dialogs.OpenCount(), 2);
  EXPECT_EQ(dialogs.TopText(), "second");
  dialogs.HandleKey(vk::HardwareBack);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo}));
  EXPECT_EQ(dialogs.TopText(), "first");
  ClickCentre(dialogs.Buttons()[0]);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo, mrOk}));
  EXPECT_EQ(dialogs.OpenCount(), 0);
}

TEST_F(DialogFixture, AnsweringAndOpeningFromInsideTheCallbackIsSafe) {
  int second = 0, third = 0;
  dialogs.MessageDialog("below", {mrOk}, mrOk, [&](TModalResult) { ++second; });
  // Closing "top" comes before its callback, so Answer inside it reaches "below". That leaves none
  // open until "next" is added, hence a count of 1 afterwards.
  dialogs.MessageDialog("top", {mrYes, mrNo}, mrYes, [&](TModalResult r) {
    answers.push_back(r);
    dialogs.Answer(mrOk);  // closes "below"
    dialogs.MessageDialog("next", {mrOk}, mrOk, [&](TModalResult) { ++third; });
    dialogs.CollectGarbage();  // too early: must not destroy the box still being clicked
  });
  ClickCentre(ButtonFor(mrYes));
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrYes}));
  EXPECT_EQ(second, 1);
  EXPECT_EQ(dialogs.OpenCount(), 1);
  EXPECT_EQ(dialogs.TopText(), "next");
  // The click is over, so closed boxes may go now; "next" is still open and has to survive to take
  // its answer.
  dialogs.CollectGarbage();
  dialogs.Answer(mrOk);
  EXPECT_EQ(third, 1);
}

TEST_F(DialogFixture, BoxesStayAboveWhatIsShownOrBroughtToTheFrontAfterThem) {
  TButton screen;  // a screen that covers the window and takes clicks
  screen.SetParent(&root);
  screen.SetBounds(0, 0, 598, 335);
  int screenClicks = 0;
  screen.OnClick = [&](TObject*) { ++screenClicks; };
  dialogs.MessageDialog("first", {mrOk}, mrOk, Recorder());
  dialogs.MessageDialog("second", {mrYes, mrNo}, mrYes, Recorder());
  TControl* second = dialogs.TopOverlay();

  // One control moves to the front and one is added after the boxes, which among plain siblings
  // would cover them. The expected order is screen, later, then the two overlays, 4 children in
  // all.
  screen.BringToFront();
  TRectangle later;
  later.SetParent(&root);
  later.SetBounds(0, 0, 598, 335);
  later.BringToFront();

  const auto& children = root.Children();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0], &screen);
  EXPECT_EQ(children[1], &later);
  EXPECT_EQ(children[3], second) << "the newest box on top";
  EXPECT_EQ(pointer.ControlAt(CenterPoint(ButtonFor(mrNo)->AbsoluteRect())), ButtonFor(mrNo));

  ClickCentre(ButtonFor(mrNo));
  ClickCentre(dialogs.Buttons()[0]);
  EXPECT_EQ(answers, (std::vector<TModalResult>{mrNo, mrOk}));
  EXPECT_EQ(screenClicks, 0);
  later.SetParent(nullptr);
  ClickCentre(&screen);
  EXPECT_EQ(screenClicks, 1);
}

TEST_F(DialogFixture, AWithdrawnBoxLeavesWithoutAnAnswer) {
  // The returned number names the box for IsOpen and Withdraw, so a box below the top can be taken
  // away without touching the one above it.
  const int below = dialogs.MessageDialog("below", {mrOk}, mrOk, Recorder());
  const int top = dialogs.MessageDialog("top", {mrYes, mrNo}, mrYes, Recorder());
  EXPECT_TRUE(dialogs.IsOpen(below));
  EXPECT_TRUE(dialogs.Withdraw(below));
  EXPECT_FALSE(dialogs.IsOpen(below));
  EXPECT_FALSE(dialogs.Withdraw(below));
  EXPECT_EQ(dialogs.OpenCount(), 1);
  EXPECT_EQ(dialogs.TopText(), "top");
  EXPECT_TRUE(dialogs.Withdraw(top));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(root.Children().empty());
  dialogs.CollectGarbage();
}

TEST_F(DialogFixture, OverlayFollowsTheWindowSize) {
  dialogs.MessageDialog("A longer message that needs a few lines to fit inside the box.", {mrYes, mrNo},
                        mrYes, Recorder());
  TControl* overlay = dialogs.TopOverlay();
  EXPECT_EQ(overlay->Width(), 598);
  EXPECT_EQ(overlay->Height(), 335);
  ASSERT_EQ(overlay->Children().size(), 1u);
  const TControl* box = overlay->Children()[0];
  // Allows less than one unit of error on each axis: for 598 by 335 the middle is 299, 167.5, and
  // a rounded position may miss the half.
  auto centred = [](const TControl* c, float w, float h) {
    const TPointF m = CenterPoint(c->AbsoluteRect());
    return std::abs(m.X - w / 2) < 1 && std::abs(m.Y - h / 2) < 1;
  };
  EXPECT_TRUE(centred(box, 598, 335));
  EXPECT_LE(box->Height(), 335);

  root.SetSize(1000, 700);
  EXPECT_EQ(overlay->Width(), 1000);
  EXPECT_EQ(overlay->Height(), 700);
  EXPECT_TRUE(centred(box, 1000, 700));
  // Both buttons still inside the box.
  for (TButton* b : dialogs.Buttons()) {
    const TRectF br = b->AbsoluteRect(), bx = box->AbsoluteRect();
    EXPECT_GE(br.Left, bx.Left);
    EXPECT_LE(br.Right, bx.Right);
    EXPECT_LE(br.Bottom, bx.Bottom);
  }

  root.SetSize(240, 160);  // a tiny window: the box shrinks to fit
  EXPECT_LE(box->Width(), 240);
  EXPECT_LE(box->Height(), 160);
}

TEST_F(DialogFixture, ServiceDestroyedWithBoxesOpenLeavesTheRootClean) {
  {
    // The root outlives this local service, so the service's destructor has to take out the
    // overlays of boxes that are still open.
    TDialogService local(root);
    local.MessageDialog("a", {mrOk}, mrOk, nullptr);
    local.MessageDialog("b", {mrOk}, mrOk, nullptr);
    EXPECT_EQ(root.Children().size(), 2u);
  }
  EXPECT_TRUE(root.Children().empty());
}

}  // namespace
}  // namespace qi
