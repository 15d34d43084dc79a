#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Widgets.h"

namespace qi {
namespace {

// Records what reaches it.
class TProbe : public TRectangle {
 public:
  explicit TProbe(std::vector<std::string>& log, std::string name) : FLog(log) { Name = std::move(name); }
  void MouseDown(TPointF) override { FLog.push_back(Name + ".down"); }
  void MouseMove(TPointF) override { FLog.push_back(Name + ".move"); }
  void MouseUp(TPointF) override { FLog.push_back(Name + ".up"); }
  void Click() override { FLog.push_back(Name + ".click"); }
  void MouseCaptureLost() override { FLog.push_back(Name + ".lost"); }

 private:
  std::vector<std::string>& FLog;
};

// 400 x 300: a layout over everything, a label and a rectangle that let nothing / everything
// through, a button, an edit with a child, and a probe.
struct PointerFixture : ::testing::Test {
  TWindowRoot root;
  TLayout layout;
  TLabel label;
  TRectangle rect;
  TButton button;
  TEdit edit;
  TRectangle editChild;
  std::vector<std::string> log;
  TProbe probe{log, "probe"};
  TPointerDispatcher d{&root};
  std::vector<TPointF> formMoves;
  std::vector<TControl*> focusLog;

  void SetUp() override {
    root.SetSize(400, 300);
    layout.SetParent(&root);
    layout.SetBounds(0, 0, 400, 300);
    for (TControl* c : std::initializer_list<TControl*>{&label, &rect, &button, &edit, &probe})
      c->SetParent(&layout);
    label.SetBounds(10, 10, 100, 20);
    rect.SetBounds(200, 10, 50, 50);
    button.SetBounds(10, 100, 80, 30);
    edit.SetBounds(10, 150, 150, 30);
    editChild.SetParent(&edit);
    editChild.SetBounds(2, 2, 10, 10);
    probe.SetBounds(300, 200, 50, 50);
    d.OnFormMouseMove = [this](unsigned, float x, float y) { formMoves.push_back({x, y}); };
    d.OnFocusChanged = [this](TControl* c) { focusLog.push_back(c); };
  }
  void Click(TPointF p) {
    d.PointerDown(p);
    d.PointerUp(p);
  }
};

TEST_F(PointerFixture, ClickComesBeforePointerUp) {
  d.PointerDown({320, 220});
  d.PointerMove({325, 225});
  d.PointerUp({330, 230});
  EXPECT_EQ(log, (std::vector<std::string>{"probe.down", "probe.move", "probe.click", "probe.up"}));
}

TEST_F(PointerFixture, ReleasedAwayNeitherClickNorUpReachIt) {
  d.PointerDown({320, 220});
  d.PointerMove({100, 280});  // still captured: moves go to it
  d.PointerUp({100, 280});
  EXPECT_EQ(log, (std::vector<std::string>{"probe.down", "probe.move", "probe.lost"}));
  // The capture is over: the next move is an ordinary move over empty layout.
  d.PointerMove({100, 281});
  EXPECT_EQ(formMoves.size(), 1u);
}

TEST_F(PointerFixture, FormMouseMoveOnlyWhereNothingTakesHits) {
  struct Case {
    TPointF P;
    bool Form;
  } cases[] = {
      {{150, 250}, true},   // empty layout
      {{20, 15}, true},     // label
      {{220, 30}, false},   // rectangle
      {{30, 110}, false},   // button
      {{100, 165}, false},  // edit
      {{399, 299}, true},   // corner of the root
  };
  for (const Case& c : cases) {
    formMoves.clear();
    d.PointerMove(c.P);
    EXPECT_EQ(formMoves.size(), c.Form ? 1u : 0u) << c.P.X << "," << c.P.Y;
  }
  // A button held over empty space still lets the form follow the pointer.
  formMoves.clear();
  d.PointerDown({150, 250});
  d.PointerMove({160, 250});
  d.PointerUp({160, 250});
  EXPECT_EQ(formMoves.size(), 1u);
}

TEST_F(PointerFixture, FocusMovesToAnEditAndClearsElsewhere) {
  Click({100, 165});
  EXPECT_EQ(d.Focused(), &edit);
  EXPECT_TRUE(edit.IsFocused());
  // A click on the edit's own child keeps its focus.
  Click({14, 154});
  EXPECT_EQ(d.Focused(), &edit);
  // Clicks on a rectangle, on nothing: focus clears.
  Click({220, 30});
  EXPECT_EQ(d.Focused(), nullptr);
  EXPECT_FALSE(edit.IsFocused());
  EXPECT_EQ(focusLog, (std::vector<TControl*>{&edit, nullptr}));
  Click({100, 165});
  Click({150, 250});
  EXPECT_EQ(d.Focused(), nullptr);
}

TEST_F(PointerFixture, KeysGoToTheFocusedEditOnlyWhileVisible) {
  Click({100, 165});
  std::uint16_t key = vk::Left;
  char16_t ch = 0;
  EXPECT_TRUE(d.KeyDown(key, ch, 0));
  EXPECT_TRUE(d.TextInput("x"));
  EXPECT_EQ(edit.Text(), "x");
  // The screen with the edit is hidden: it loses focus and the keys go on to the form.
  layout.SetVisible(false);
  EXPECT_FALSE(d.KeyDown(key, ch, 0));
  EXPECT_FALSE(d.TextInput("y"));
  EXPECT_FALSE(edit.IsFocused());
  EXPECT_EQ(focusLog.back(), nullptr);
}

TEST_F(PointerFixture, ButtonIsPressedOnlyWhileHeldOverIt) {
  d.PointerMove({30, 110});
  EXPECT_TRUE(button.IsHot());
  EXPECT_FALSE(button.IsPressed());
  d.PointerDown({30, 110});
  EXPECT_TRUE(button.IsPressed());
  d.PointerMove({300, 110});
  EXPECT_FALSE(button.IsPressed());
  d.PointerMove({31, 111});
  EXPECT_TRUE(button.IsPressed());
  d.PointerMove({300, 110});
  d.PointerUp({300, 110});
  // Released away; hovering over it later must not look pressed.
  d.PointerMove({30, 110});
  EXPECT_TRUE(button.IsHot());
  EXPECT_FALSE(button.IsPressed());
  d.PointerMove({150, 250});
  EXPECT_FALSE(button.IsHot());
}

TEST_F(PointerFixture, ButtonClickRaisesOnClickOnce) {
  int clicks = 0;
  button.OnClick = [&](TObject*) { ++clicks; };
  Click({30, 110});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button.IsPressed());
}

TEST_F(PointerFixture, LeavingTheWindowDropsHover) {
  d.PointerMove({30, 110});
  ASSERT_TRUE(button.IsHot());
  d.PointerLeave();
  EXPECT_FALSE(button.IsHot());
}

TEST_F(PointerFixture, CapturedControlDestroyedBeforeReleaseIsForgotten) {
  auto doomed = std::make_unique<TProbe>(log, "doomed");
  doomed->SetParent(&root);
  doomed->SetBounds(0, 250, 40, 40);
  d.PointerDown({10, 260});
  EXPECT_EQ(d.Captured(), doomed.get());
  doomed.reset();
  d.PointerMove({12, 262});
  d.PointerUp({12, 262});
  EXPECT_EQ(log, (std::vector<std::string>{"doomed.down"}));
}

TEST_F(PointerFixture, ControlRemovedByItsOwnClickGetsNoMouseUp) {
  TButton gone;
  gone.SetParent(&root);
  gone.SetBounds(0, 250, 40, 40);
  bool up = false;
  gone.OnClick = [&](TObject*) { gone.SetParent(nullptr); };
  gone.OnMouseUp = [&](TObject*) { up = true; };
  Click({10, 260});
  EXPECT_FALSE(up);
  EXPECT_EQ(d.Captured(), nullptr);
}

TEST_F(PointerFixture, WheelGoesToNearestAncestorThatScrolls) {
  TListView list;
  list.SetParent(&root);
  list.SetBounds(200, 100, 100, 90);
  for (int i = 0; i < 10; ++i) list.Items.push_back({"row", ""});
  TRectangle row;  // a hit-taking child that does not scroll
  row.SetParent(&list);
  row.SetBounds(0, 0, 100, 30);
  EXPECT_TRUE(d.Wheel({210, 110}, -1));
  EXPECT_EQ(list.ScrollOffset(), TListView::WheelRows * list.ItemHeight);  // a notch scrolls three rows
  EXPECT_FALSE(d.Wheel({150, 250}, -1));  // nothing there
  EXPECT_FALSE(d.Wheel({220, 30}, -1));   // a rectangle without a scrolling ancestor
}

// Two arrows side by side whose press slides, as a d-pad's do.
struct SlideFixture : PointerFixture {
  TProbe left{log, "left"};
  TProbe right{log, "right"};
  static constexpr TPointF kLeft{30, 260}, kLeftToo{50, 280}, kRight{90, 260}, kField{200, 150},
      kProbe{320, 220};

  void SetUp() override {
    PointerFixture::SetUp();
    for (TProbe* arrow : {&left, &right}) {
      arrow->SetParent(&layout);
      arrow->PressSlides = true;
    }
    left.SetBounds(10, 240, 50, 50);
    right.SetBounds(70, 240, 50, 50);
  }
};

struct SlideCase {
  const char* name;
  std::vector<TPointF> path;  // pressed at the first point, moved along the rest, lifted at the last
  std::vector<std::string> heard;
};

TEST_F(SlideFixture, APressFollowsTheFingerOrTheMouseBetweenTheArrows) {
  const SlideCase cases[] = {
      {"onto the other arrow",
       {kLeft, kRight},
       {"left.down", "left.up", "right.down", "right.click", "right.up"}},
      {"within its arrow", {kLeft, kLeftToo}, {"left.down", "left.move", "left.click", "left.up"}},
      {"off into the field", {kLeft, kField}, {"left.down", "left.up"}},
      {"off and back onto an arrow",
       {kLeft, kField, kRight},
       {"left.down", "left.up", "right.down", "right.click", "right.up"}},
      {"there and back",
       {kLeft, kRight, kLeft},
       {"left.down", "left.up", "right.down", "right.up", "left.down", "left.click", "left.up"}},
  };
  for (bool finger : {true, false}) {
    for (const SlideCase& c : cases) {
      SCOPED_TRACE(std::string(finger ? "finger, " : "mouse, ") + c.name);
      log.clear();
      const TPointF last = c.path.back();
      finger ? d.FingerDown(7, c.path[0]) : d.PointerDown(c.path[0]);
      for (size_t i = 1; i < c.path.size(); ++i)
        finger ? d.FingerMove(7, c.path[i]) : d.PointerMove(c.path[i]);
      finger ? d.FingerUp(7, last) : d.PointerUp(last);
      std::vector<std::string> heard = c.heard;
      if (!finger) {
        // The mouse also hovers, and what it leaves hears a last move: only presses count here.
        const auto isMove = [](const std::string& s) { return s.ends_with(".move"); };
        std::erase_if(log, isMove);
        std::erase_if(heard, isMove);
      }
      EXPECT_EQ(log, heard);
      EXPECT_EQ(d.FingersDown(), 0);
      EXPECT_EQ(d.Captured(), nullptr);
    }
  }
}

TEST_F(SlideFixture, OnlyAPressThatBeganOnASlidingControlSlides) {
  d.FingerDown(1, kProbe);
  d.FingerMove(1, kLeft);
  d.PointerDown(kField);
  d.PointerMove(kRight);
  d.PointerUp(kRight);
  EXPECT_EQ(log, (std::vector<std::string>{"probe.down", "probe.move", "right.move"}))
      << "hovered, never pressed";
  // Slid off onto a control whose press does not slide, the arrow lets go and the probe is not pressed.
  log.clear();
  d.FingerDown(2, kLeft);
  d.FingerMove(2, kProbe);
  d.FingerUp(2, kProbe);
  EXPECT_EQ(log, (std::vector<std::string>{"left.down", "left.up"}));
}

TEST_F(SlideFixture, EachFingerSlidesOnItsOwn) {
  d.FingerDown(1, kLeft);
  d.FingerDown(2, kRight);
  d.FingerMove(1, kField);
  d.FingerMove(2, kLeft);
  EXPECT_EQ(log, (std::vector<std::string>{"left.down", "right.down", "left.up", "right.up", "left.down"}));
  log.clear();
  d.FingerUp(1, kField);
  EXPECT_TRUE(log.empty()) << "the finger that slid off holds nothing";
  d.FingerUp(2, kLeft);
  EXPECT_EQ(log, (std::vector<std::string>{"left.click", "left.up"}));
}

TEST_F(PointerFixture, RootNeverTakesThePointer) {
  root.HitTest = true;
  layout.SetVisible(false);
  EXPECT_EQ(d.ControlAt({5, 5}), nullptr);
  d.PointerMove({5, 5});
  EXPECT_EQ(formMoves.size(), 1u);
}

}  // namespace
}  // namespace qi
