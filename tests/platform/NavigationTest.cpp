#include <gtest/gtest.h>

#include <vector>

#include "platform/Navigation.h"
#include "platform/Widgets.h"

namespace qi {
namespace {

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
    for (auto [b, x, y] : {std::tuple{&low, 50.0f, 250.0f}, {&high, 50.0f, 50.0f}, {&right, 300.0f, 50.0f}}) {
      b->SetParent(&screen);
      b->SetBounds(x, y, 100, 30);
    }
    right.IsDefault = true;
    boxDimmer.SetParent(&screen);
    boxDimmer.SetBounds(0, 0, 598, 335);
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
  router.KeyDown(vk::Down, 0, 0);
  router.Pad(TPadAction::SouthDown);
  EXPECT_EQ(form.Keys, (std::vector<std::uint16_t>{vk::Down})) << "nothing to reach: the form's";
  EXPECT_EQ(form.Pads, (std::vector<TPadAction>{TPadAction::SouthDown}));
}

TEST_F(RouterFixture, ADialogTakesTheFocusAndGivesItBack) {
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

}  // namespace
}  // namespace qi
