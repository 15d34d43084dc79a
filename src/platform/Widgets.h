#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Control.h"

namespace qi {

class TButton : public TControl {
 public:
  std::string Text;
  TTextSettings TextSettings;
  // The primary choice: the keyboard starts here, and it glows while no other button of its
  // screen or box has the focus.
  bool IsDefault = false;
  // False: the keyboard never lands on it; only a click presses it.
  bool TabStop = true;
  bool IsPressed() const { return FPressed; }
  bool IsHot() const { return FHot; }
  bool IsFocused() const { return FFocused; }
  // The focus ring: on the focused button, else on the default one.
  bool ShowsRing() const;

  void MouseDown(TPointF absolute) override;
  void MouseMove(TPointF absolute) override;
  void MouseUp(TPointF absolute) override;
  void MouseCaptureLost() override;
  bool CanFocus() const override { return TabStop; }
  // Enter or Space presses it.
  bool KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) override;
  void FocusChanged(bool focused) override { FFocused = focused; }
  void Paint(TCanvas& canvas) const override;

 private:
  bool FPressed = false;
  bool FHot = false;
  bool FDown = false;
  bool FFocused = false;
};

// An on/off switch. Setting IsChecked from code raises nothing; a click flips it and raises OnSwitch.
class TSwitch : public TControl {
 public:
  bool IsChecked() const { return FChecked; }
  void SetIsChecked(bool checked) { FChecked = checked; }
  TNotifyEvent OnSwitch;

  void Click() override;
  bool CanFocus() const override { return true; }
  bool KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) override;
  void FocusChanged(bool focused) override { FFocused = focused; }
  bool IsFocused() const { return FFocused; }
  void Paint(TCanvas& canvas) const override;

 private:
  bool FChecked = false;
  bool FFocused = false;
};

// A one-line text box with a caret, keyboard selection and a clear button. Text is UTF-8 and
// arrives through the window's text input, so any language's letters can be typed.
class TEdit : public TControl {
 public:
  std::string Text() const { return FText; }
  void SetText(const std::string& text);
  TTextSettings TextSettings;
  bool ShowClearButton = true;
  // Most code points typing or pasting can make the text; 0 for no limit. SetText is not limited.
  int MaxLength = 0;
  TNotifyEvent OnChange;
  TNotifyEvent OnReturn;  // Enter while focused
  // Typing or pasting met MaxLength: some of the text was left out (all of it when already full).
  TNotifyEvent OnFull;

  // Caret and selection as code-point indices.
  int CaretPosition() const { return FCaret; }
  int SelectionStart() const { return FSelStart; }
  int SelectionLength() const { return FSelLength; }
  void SelectAll();
  // Inserts the clipboard's text as TextInput does.
  void Paste();
  bool IsFocused() const { return FFocused; }

  bool CanFocus() const override { return true; }
  void MouseDown(TPointF absolute) override;
  // Editing keys; Ctrl+V and Shift+Insert paste the clipboard's text as if typed.
  bool KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) override;
  // Held, Backspace and Delete go on erasing and the arrows go on moving the caret.
  bool TakesKeyRepeat(std::uint16_t key) const override;
  // Inserts well-formed UTF-8 at the caret, replacing the selection, up to MaxLength; control
  // characters and stray bytes are dropped.
  void TextInput(const std::string& utf8) override;
  void FocusChanged(bool focused) override { FFocused = focused; }
  void Paint(TCanvas& canvas) const override;

  // The clear button's area in local coordinates (empty when hidden).
  TRectF ClearButtonRect() const;

 private:
  std::string FText;
  int FCaret = 0;
  int FSelStart = 0;
  int FSelLength = 0;
  bool FFocused = false;
};

// The text as it fits maxWidth: whole when it fits, else its longest fitting start followed by an
// ellipsis. width measures a string. Very long texts are cut before anything is measured.
std::string ElideText(const std::string& text, float maxWidth,
                      const std::function<float(const std::string&)>& width);

// A scrolling list: text on the left, detail right-aligned on the same line, alternating rows. A text
// too wide for its row ends with an ellipsis before the detail.
class TListView : public TControl {
 public:
  struct TItem {
    TItem(std::string text = {}, std::string detail = {}, std::string mark = {})
        : Text(std::move(text)), Detail(std::move(detail)), Mark(std::move(mark)) {}
    std::string Text;
    std::string Detail;
    std::string Mark;  // shown after the detail (a sign that the row can be chosen, say)
  };
  std::vector<TItem> Items;
  float ItemHeight = 30;
  bool AlternatingColors = true;
  TTextSettings TextSettings;

  float ScrollOffset() const { return FScroll; }
  float MaxScroll() const;
  void ScrollTo(float offset);
  // Scrolls as little as it takes to show the whole row (its top when it is taller than the list).
  void ScrollIntoView(std::size_t index);

  // Rows a notch of the mouse wheel scrolls.
  static constexpr float WheelRows = 3;

  // Rows that can be chosen: with this set, Up and Down move a current row (shown while the list
  // has the focus), Page Up, Page Down, Home and End move it with the view, Enter or Space chooses
  // it, and a click or tap that does not drag chooses the row under it. However the view scrolls
  // (wheel, drag), the current row stays among the rows shown.
  std::function<void(int row)> OnRowChosen;
  int CurrentRow() const { return FCurrentRow; }
  void SetCurrentRow(int row);

  bool CanFocus() const override { return true; }
  void MouseDown(TPointF absolute) override;
  void MouseMove(TPointF absolute) override;
  void MouseUp(TPointF absolute) override;
  void MouseCaptureLost() override;
  bool MouseWheel(float deltaY) override;
  // Up and Down scroll while there is more to see; at an end they are left to move the focus.
  bool KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) override;
  void FocusChanged(bool focused) override { FFocused = focused; }
  bool IsFocused() const { return FFocused; }
  // Held, Up, Down, Page Up and Page Down walk a long list; a held Enter chooses once.
  bool TakesKeyRepeat(std::uint16_t key) const override;
  void Paint(TCanvas& canvas) const override;
  // The scroll bar's thumb in local coordinates: its length the part of the list shown, its place
  // where that part is. Empty when every row shows.
  TRectF ScrollThumb() const;

 private:
  // Moves the current row onto the rows shown, fully where one fits.
  void KeepCurrentRowInView();
  bool KeyDownChoosable(std::uint16_t key, char16_t ch);

  bool FFocused = false;
  int FCurrentRow = 0;
  float FScroll = 0;
  bool FDragging = false;
  float FDragStartY = 0;
  float FDragStartScroll = 0;
};

}  // namespace qi
