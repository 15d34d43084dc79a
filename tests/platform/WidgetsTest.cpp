#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Style.h"
#include "platform/Widgets.h"

namespace qi {
namespace {

bool Key(TControl& c, std::uint16_t key, unsigned shift = 0, char16_t ch = 0) {
  return c.KeyDown(key, ch, shift);
}

struct EditFixture : ::testing::Test {
  TWindowRoot root;
  TEdit edit;
  int changes = 0;
  void SetUp() override {
    root.SetSize(400, 300);
    edit.SetParent(&root);
    edit.SetBounds(20, 40, 200, 30);
    edit.OnChange = [this](TObject*) { ++changes; };
  }
};

TEST_F(EditFixture, TypingInsertsAtTheCaret) {
  edit.TextInput("Zo");
  edit.TextInput("\xC3\xAB");  // ë
  EXPECT_EQ(edit.Text(), "Zo\xC3\xAB");
  EXPECT_EQ(edit.CaretPosition(), 3);
  Key(edit, vk::Left);
  Key(edit, vk::Left);
  edit.TextInput("-");
  EXPECT_EQ(edit.Text(), "Z-o\xC3\xAB");
  EXPECT_EQ(edit.CaretPosition(), 2);
  EXPECT_EQ(changes, 3);
  edit.TextInput("\n");  // control characters are not text
  EXPECT_EQ(changes, 3);
}

// Broken UTF-8 from an input method never reaches the name: stray and truncated bytes, overlong
// forms and surrogates are dropped, whole characters around them are kept.
TEST_F(EditFixture, TypingKeepsOnlyWellFormedCharacters) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"a\xFF"
       "b",
       "ab"},
      {"\xE2\x82", ""},                                                  // a euro sign cut short
      {"\xC0\x80x", "x"},                                                // an overlong NUL
      {"\xED\xA0\x80y", "y"},                                            // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", ""},                                          // past U+10FFFF
      {"\xE2\x82\xAC\xF0\x9F\x9A\x80", "\xE2\x82\xAC\xF0\x9F\x9A\x80"},  // euro, rocket
  };
  for (const auto& c : cases) {
    edit.SetText("");
    edit.TextInput(c.typed);
    EXPECT_EQ(edit.Text(), c.kept) << c.typed;
  }
}

// The limit counts characters, not bytes, and a selection about to be replaced leaves room for the
// new text. Text set from code is not cut.
TEST_F(EditFixture, MaxLengthLimitsTypingAndPasting) {
  edit.MaxLength = 4;
  edit.TextInput("ab");
  edit.TextInput("\xC3\xAB\xC3\xAB\xC3\xAB");  // three ë, one too many
  EXPECT_EQ(edit.Text(), "ab\xC3\xAB\xC3\xAB");
  const int before = changes;
  edit.TextInput("z");
  EXPECT_EQ(edit.Text(), "ab\xC3\xAB\xC3\xAB");
  EXPECT_EQ(changes, before) << "nothing typed, nothing changed";
  edit.SelectAll();
  edit.TextInput("WXYZQ");
  EXPECT_EQ(edit.Text(), "WXYZ");
  edit.SetText("a longer name from code");
  EXPECT_EQ(edit.Text(), "a longer name from code");
}

// Every character counts 10 wide and the ellipsis 10: a table of texts and widths.
TEST(ElideText, KeepsWhatFitsAndEndsCutTextWithAnEllipsis) {
  const auto width = [](const std::string& t) {
    int n = 0;
    for (unsigned char c : t)
      if ((c & 0xC0) != 0x80) ++n;
    return 10.0f * n;
  };
  const std::string e = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    float maxWidth;
    std::string expected;
  } cases[] = {
      {"Ann", 30, "Ann"},
      {"Annabel", 50, "Anna" + e},
      {"Zo\xC3\xAB Smith", 40, "Zo\xC3\xAB" + e},  // never half a character, no blank before the ellipsis
      {"Annabel", 5, e},
      {"", 0, ""},
      {std::string(1'000'000, 'x'), 100, std::string(9, 'x') + e},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(ElideText(c.text, c.maxWidth, width), c.expected);
  }
}

TEST(ElideText, NeverMeasuresAHugeTextWhole) {
  size_t longest = 0;
  const auto width = [&](const std::string& t) {
    longest = std::max(longest, t.size());
    return static_cast<float>(t.size());
  };
  ElideText(std::string(1'000'000, 'x'), 300, width);
  EXPECT_LT(longest, 1000u);
}

TEST_F(EditFixture, ShiftArrowsSelectAndTypingReplacesTheSelection) {
  edit.SetText("hello");
  Key(edit, vk::Home);
  Key(edit, vk::Right, ssShift);
  Key(edit, vk::Right, ssShift);
  EXPECT_EQ(edit.SelectionStart(), 0);
  EXPECT_EQ(edit.SelectionLength(), 2);
  edit.TextInput("J");
  EXPECT_EQ(edit.Text(), "Jllo");
  EXPECT_EQ(edit.SelectionLength(), 0);
  EXPECT_EQ(edit.CaretPosition(), 1);

  // Extending backwards past the anchor flips the selection around it.
  Key(edit, vk::End);
  Key(edit, vk::Left, ssShift);
  Key(edit, vk::Home, ssShift);
  EXPECT_EQ(edit.SelectionStart(), 0);
  EXPECT_EQ(edit.SelectionLength(), 4);
  Key(edit, vk::Right, ssShift);
  EXPECT_EQ(edit.SelectionStart(), 1);
  EXPECT_EQ(edit.SelectionLength(), 3);
  // A plain arrow collapses the selection to its edge.
  Key(edit, vk::Left);
  EXPECT_EQ(edit.CaretPosition(), 1);
  EXPECT_EQ(edit.SelectionLength(), 0);
}

TEST_F(EditFixture, BackspaceAndDeleteWorkOnCodePoints) {
  edit.SetText("a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80");  // a ñ € 😀
  EXPECT_EQ(edit.CaretPosition(), 4);
  Key(edit, vk::Back);
  EXPECT_EQ(edit.Text(), "a\xC3\xB1\xE2\x82\xAC");
  Key(edit, vk::Back);
  EXPECT_EQ(edit.Text(), "a\xC3\xB1");
  Key(edit, vk::Home);
  Key(edit, vk::Delete);
  EXPECT_EQ(edit.Text(), "\xC3\xB1");
  Key(edit, vk::Delete);
  EXPECT_EQ(edit.Text(), "");
  const int before = changes;
  EXPECT_TRUE(Key(edit, vk::Back));  // nothing left: used, but no change
  EXPECT_TRUE(Key(edit, vk::Delete));
  EXPECT_EQ(changes, before);
}

TEST_F(EditFixture, CtrlASelectsAllAndBackspaceRemovesIt) {
  edit.SetText("name");
  EXPECT_TRUE(Key(edit, 'A', ssCtrl));
  EXPECT_EQ(edit.SelectionLength(), 4);
  Key(edit, vk::Back);
  EXPECT_EQ(edit.Text(), "");
  // Plain A is not a command.
  EXPECT_FALSE(Key(edit, 'A', 0));
}

TEST_F(EditFixture, KeyDownClaimsEditingKeysAndTypedCharactersOnly) {
  edit.SetText("ab");
  EXPECT_TRUE(Key(edit, 0, 0, u'x'));  // typed: arrives again as text input
  EXPECT_EQ(edit.Text(), "ab");        // KeyDown does not insert it
  EXPECT_TRUE(Key(edit, 0, 0, u' '));
  EXPECT_FALSE(Key(edit, vk::Up));
  EXPECT_FALSE(Key(edit, vk::HardwareBack));
  EXPECT_FALSE(Key(edit, 116));  // F5
  EXPECT_FALSE(Key(edit, vk::Tab));
}

TEST_F(EditFixture, EnterRaisesOnReturn) {
  int returns = 0;
  edit.OnReturn = [&](TObject*) { ++returns; };
  EXPECT_TRUE(Key(edit, vk::Return));
  EXPECT_EQ(returns, 1);
}

TEST_F(EditFixture, ClearButtonShowsWithTextAndEmptiesIt) {
  EXPECT_EQ(edit.ClearButtonRect().Width(), 0);
  edit.SetText("player");
  const TRectF r = edit.ClearButtonRect();
  EXPECT_GT(r.Width(), 0);
  EXPECT_FLOAT_EQ(r.Width(), r.Height());
  EXPECT_LE(r.Right, edit.Width());
  EXPECT_LT(r.Height(), edit.Height());
  EXPECT_GT(r.Left, edit.Width() / 2);

  // A click on the text leaves it.
  edit.MouseDown(edit.LocalToAbsolute({10, 15}));
  EXPECT_EQ(edit.Text(), "player");
  const int before = changes;
  edit.MouseDown(edit.LocalToAbsolute(CenterPoint(r)));
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(edit.CaretPosition(), 0);
  EXPECT_EQ(changes, before + 1);

  edit.ShowClearButton = false;
  edit.SetText("x");
  EXPECT_EQ(edit.ClearButtonRect().Width(), 0);
}

TEST_F(EditFixture, SetTextRaisesOnChangeOnlyForADifferentText) {
  edit.SetText("a");
  edit.SetText("a");
  EXPECT_EQ(changes, 1);
}

TEST(Switch, ClickAndKeysFlipItButCodeDoesNotRaise) {
  TSwitch s;
  int switched = 0;
  s.OnSwitch = [&](TObject*) { ++switched; };
  s.SetIsChecked(true);
  EXPECT_TRUE(s.IsChecked());
  EXPECT_EQ(switched, 0);
  s.Click();
  EXPECT_FALSE(s.IsChecked());
  EXPECT_EQ(switched, 1);
  EXPECT_TRUE(Key(s, 0, 0, u' '));  // Space comes as a character
  EXPECT_TRUE(s.IsChecked());
  EXPECT_TRUE(Key(s, vk::Return));
  EXPECT_FALSE(s.IsChecked());
  EXPECT_FALSE(Key(s, vk::Left));
  EXPECT_EQ(switched, 3);
}

struct ListFixture : ::testing::Test {
  TWindowRoot root;
  TListView list;
  void SetUp() override {
    root.SetSize(400, 400);
    list.SetParent(&root);
    list.SetBounds(0, 0, 200, 100);
    list.ItemHeight = 30;
    for (int i = 0; i < 10; ++i) list.Items.push_back({"row " + std::to_string(i), std::to_string(i * 100)});
  }
};

TEST_F(ListFixture, ScrollToClamps) {
  EXPECT_FLOAT_EQ(list.MaxScroll(), 200);
  list.ScrollTo(-50);
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 0);
  list.ScrollTo(1000);
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 200);
  list.ScrollTo(75);
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 75);
  list.Items.resize(2);
  EXPECT_FLOAT_EQ(list.MaxScroll(), 0);
  list.ScrollTo(10);
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 0);
}

TEST_F(ListFixture, WheelScrollsThreeRowsANotchAndSaysWhetherItCould) {
  EXPECT_FALSE(list.MouseWheel(1));  // already at the top
  EXPECT_TRUE(list.MouseWheel(-1));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 90);
  EXPECT_TRUE(list.MouseWheel(0.5f));  // a touchpad's part of a notch
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 45);
  EXPECT_TRUE(list.MouseWheel(-100));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 200);
  EXPECT_FALSE(list.MouseWheel(-1));
}

TEST_F(ListFixture, DraggingScrollsAndStopsWhenReleasedAway) {
  list.MouseDown({50, 90});
  list.MouseMove({50, 30});
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 60);
  list.MouseMove({50, 80});
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 10);
  list.MouseCaptureLost();
  list.MouseMove({50, 0});  // just hovering now
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 10);
}

TEST_F(ListFixture, KeysScroll) {
  EXPECT_TRUE(Key(list, vk::Down));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 30);
  EXPECT_TRUE(Key(list, vk::Next));
  EXPECT_GT(list.ScrollOffset(), 30);
  EXPECT_TRUE(Key(list, vk::End));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 200);
  EXPECT_TRUE(Key(list, vk::Up));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 170);
  EXPECT_TRUE(Key(list, vk::Home));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 0);
  EXPECT_TRUE(Key(list, vk::Prior));
  EXPECT_FLOAT_EQ(list.ScrollOffset(), 0);
  EXPECT_FALSE(Key(list, vk::Left));
  // At an end, Up and Down are left for moving the focus on.
  EXPECT_FALSE(Key(list, vk::Up));
  list.ScrollTo(200);
  EXPECT_FALSE(Key(list, vk::Down));
}

// In a list whose rows can be chosen, the current row (what Enter plays) follows the view: the
// keys that move the view move it along, and a view scrolled by the wheel or a drag takes it along
// onto the rows shown.
struct ChoosableListFixture : ListFixture {
  std::vector<int> chosen;
  void SetUp() override {
    ListFixture::SetUp();  // 10 rows of 30 in a list 100 high: three whole rows show
    list.OnRowChosen = [this](int row) { chosen.push_back(row); };
  }
  // The current row lies wholly within the view.
  ::testing::AssertionResult CurrentRowShown() const {
    const float top = static_cast<float>(list.CurrentRow()) * list.ItemHeight;
    if (top >= list.ScrollOffset() && top + list.ItemHeight <= list.ScrollOffset() + list.Height())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "row " << list.CurrentRow() << " at " << top << ", view from " << list.ScrollOffset();
  }
};

struct ListKeyCase {
  const char* Label;
  int StartRow;
  std::uint16_t Key;
  int Row;
};
void PrintTo(const ListKeyCase& c, std::ostream* os) {
  *os << c.Label;
}
struct ChoosableListKeys : ChoosableListFixture, ::testing::WithParamInterface<ListKeyCase> {};

TEST_P(ChoosableListKeys, MoveTheCurrentRowWithTheView) {
  const ListKeyCase& c = GetParam();
  list.SetCurrentRow(c.StartRow);
  EXPECT_TRUE(Key(list, c.Key));
  EXPECT_EQ(list.CurrentRow(), c.Row);
  EXPECT_TRUE(CurrentRowShown());
  EXPECT_TRUE(Key(list, vk::Return));
  EXPECT_EQ(chosen, std::vector<int>{c.Row}) << "Enter chooses the row shown";
}

INSTANTIATE_TEST_SUITE_P(Keys, ChoosableListKeys,
                         ::testing::Values(ListKeyCase{"End", 0, vk::End, 9},
                                           ListKeyCase{"Home", 9, vk::Home, 0},
                                           ListKeyCase{"PageDown", 0, vk::Next, 2},
                                           ListKeyCase{"PageDownNearTheEnd", 8, vk::Next, 9},
                                           ListKeyCase{"PageUp", 9, vk::Prior, 7},
                                           ListKeyCase{"PageUpNearTheStart", 1, vk::Prior, 0}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ChoosableListFixture, PagesWalkTheWholeList) {
  int pages = 0;
  while (list.CurrentRow() < 9 && pages < 20) {
    ASSERT_TRUE(Key(list, vk::Next));
    ASSERT_TRUE(CurrentRowShown());
    ++pages;
  }
  EXPECT_EQ(list.CurrentRow(), 9);
  EXPECT_FLOAT_EQ(list.ScrollOffset(), list.MaxScroll());
  EXPECT_GT(pages, 1) << "a page is less than the list";
}

TEST_F(ChoosableListFixture, WheelAndDragTakeTheCurrentRowAlong) {
  list.SetCurrentRow(1);
  list.MouseWheel(-1);
  EXPECT_TRUE(CurrentRowShown());
  EXPECT_EQ(list.CurrentRow(), 3) << "the first row shown";
  list.MouseWheel(-10);
  EXPECT_TRUE(CurrentRowShown());
  list.MouseWheel(10);
  EXPECT_TRUE(CurrentRowShown());
  EXPECT_EQ(list.CurrentRow(), 2) << "the last row shown";

  list.MouseDown({50, 90});
  list.MouseMove({50, 10});
  EXPECT_TRUE(CurrentRowShown());
  list.MouseCaptureLost();
  EXPECT_TRUE(Key(list, vk::Return));
  EXPECT_EQ(chosen, std::vector<int>{list.CurrentRow()});
}

// The thumb's length is the part shown and its place the view's; a list that shows every row has none.
TEST_F(ListFixture, TheScrollThumbShowsWhereTheViewIs) {
  const TRectF top = list.ScrollThumb();
  ASSERT_GT(top.Height(), 0);
  EXPECT_NEAR(top.Height() / (list.Height() - 4), list.Height() / 300.0f, 0.01f);
  EXPECT_LE(top.Right, list.Width());
  EXPECT_GE(top.Left, list.Width() - style::ListPadding) << "in the padding, clear of the scores";
  list.ScrollTo(list.MaxScroll() / 2);
  const TRectF middle = list.ScrollThumb();
  EXPECT_NEAR(middle.Top - top.Top, (list.Height() - 4 - top.Height()) / 2, 0.01f);
  list.ScrollTo(list.MaxScroll());
  EXPECT_NEAR(list.ScrollThumb().Bottom, list.Height() - 2, 0.01f);
  list.Items.resize(3);
  EXPECT_FALSE(list.ScrollThumb().Height() > 0);
}

TEST(Button, EnterAndSpacePressItOtherKeysDoNot) {
  TButton b;
  int clicks = 0;
  b.OnClick = [&](TObject*) { ++clicks; };
  EXPECT_TRUE(b.CanFocus());
  EXPECT_TRUE(Key(b, vk::Return));
  EXPECT_TRUE(Key(b, 0, 0, u' '));
  EXPECT_FALSE(Key(b, vk::Down));
  EXPECT_FALSE(Key(b, 0, 0, u'x'));
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace qi
