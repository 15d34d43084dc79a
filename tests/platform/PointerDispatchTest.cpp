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

TEST_F(PointerFixture, RootNeverTakesThePointer) {
  root.HitTest = true;
  layout.SetVisible(false);
  EXPECT_EQ(d.ControlAt({5, 5}), nullptr);
  d.PointerMove({5, 5});
  EXPECT_EQ(formMoves.size(), 1u);
}

}  // namespace
}  // namespace qi
