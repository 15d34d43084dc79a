#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"
#include "platform/Object.h"

namespace qi {

class TCanvas;

enum class TAlignLayout { None, Top, Bottom, Client, Contents, Right, Center };

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

struct TBounds {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Key codes follow the Windows virtual-key numbering; the Back key of devices is 137.
namespace vk {
constexpr std::uint16_t Back = 0x08;
constexpr std::uint16_t Tab = 0x09;
constexpr std::uint16_t Return = 0x0D;
constexpr std::uint16_t Shift = 0x10;
constexpr std::uint16_t Control = 0x11;
constexpr std::uint16_t Menu = 0x12;  // Alt
constexpr std::uint16_t Pause = 0x13;
constexpr std::uint16_t Capital = 0x14;  // Caps Lock
constexpr std::uint16_t Escape = 0x1B;
constexpr std::uint16_t Clear = 0x0C;  // keypad 5 without Num Lock
constexpr std::uint16_t Space = 0x20;
constexpr std::uint16_t Prior = 0x21;
constexpr std::uint16_t Next = 0x22;
constexpr std::uint16_t End = 0x23;
constexpr std::uint16_t Home = 0x24;
constexpr std::uint16_t Left = 0x25;
constexpr std::uint16_t Up = 0x26;
constexpr std::uint16_t Right = 0x27;
constexpr std::uint16_t Down = 0x28;
constexpr std::uint16_t Snapshot = 0x2C;  // Print Screen
constexpr std::uint16_t Insert = 0x2D;
constexpr std::uint16_t Delete = 0x2E;
constexpr std::uint16_t LWin = 0x5B;
constexpr std::uint16_t RWin = 0x5C;
constexpr std::uint16_t Apps = 0x5D;
constexpr std::uint16_t Numpad0 = 0x60;
constexpr std::uint16_t Multiply = 0x6A;
constexpr std::uint16_t Add = 0x6B;
constexpr std::uint16_t Subtract = 0x6D;
constexpr std::uint16_t Decimal = 0x6E;
constexpr std::uint16_t Divide = 0x6F;
constexpr std::uint16_t F11 = 0x7A;
constexpr std::uint16_t NumLock = 0x90;
constexpr std::uint16_t Scroll = 0x91;
constexpr std::uint16_t BrowserHome = 0xAC;
constexpr std::uint16_t VolumeMute = 0xAD;
constexpr std::uint16_t VolumeDown = 0xAE;
constexpr std::uint16_t VolumeUp = 0xAF;
constexpr std::uint16_t MediaNextTrack = 0xB0;
constexpr std::uint16_t MediaPrevTrack = 0xB1;
constexpr std::uint16_t MediaStop = 0xB2;
constexpr std::uint16_t MediaPlayPause = 0xB3;
constexpr std::uint16_t HardwareBack = 137;
}  // namespace vk

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// The keys that switch a window to full screen and back: F11, and Alt+Enter.
inline bool IsFullScreenKey(std::uint16_t key, unsigned shift) {
  return key == vk::F11 || (key == vk::Return && (shift & ssAlt) != 0);
}

// A node of the retained scene: position, size and rotation in its parent's coordinates,
// visibility and opacity that pass down to its children, alignment rules, and the three tags
// the game keeps its own meanings in.
class TControl : public TObject {
 public:
  TControl();
  ~TControl() override;

  // --- tree (the painting order is the order of Children) ---
  TControl* Parent() const { return FParent; }
  void SetParent(TControl* parent);  // appends on top of the new parent's children; nullptr leaves the scene
  const std::vector<TControl*>& Children() const { return FChildren; }
  void BringToFront();
  void SendToBack();
  // Kept above every ordinary sibling, whatever is added or brought to the front after it:
  // message boxes must never end up under a screen shown later. Set before SetParent.
  bool TopMost = false;
  // While shown, whatever is painted before it is out of the keyboard's reach: a box's dimmer.
  bool Modal = false;

  // --- geometry ---
  TPointF Position;
  float RotationAngle = 0;  // degrees, clockwise, about the centre
  float Opacity = 1;
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  void SetWidth(float w) { SetSize(w, FHeight); }
  void SetHeight(float h) { SetSize(FWidth, h); }
  void SetSize(float w, float h);
  void SetBounds(float x, float y, float w, float h);

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool IsEffectivelyVisible() const;
  float AbsoluteOpacity() const;

  // Own unrotated frame (0..Width, 0..Height) to the parent's coordinates.
  TMatrix LocalMatrix() const { return LocalMatrixAt(Position); }
  // The same, as if the control stood at `position`.
  TMatrix LocalMatrixAt(TPointF position) const;
  // Own frame to the root's (the window's) coordinates.
  TMatrix AbsoluteMatrix() const;
  TPointF LocalToAbsolute(TPointF p) const;
  TPointF AbsoluteToLocal(TPointF p) const;
  // Left/Top from local (0,0), Right/Bottom from local (Width,Height): not normalised.
  TRectF AbsoluteRect() const;
  TRectF ParentedRect() const { return {Position.X, Position.Y, Position.X + FWidth, Position.Y + FHeight}; }
  bool PointInObject(float X, float Y) const;  // X, Y in window coordinates, edges included

  // --- layout ---
  TAlignLayout Align = TAlignLayout::None;
  TBounds Margins;
  unsigned Anchors = akLeft | akTop;
  void Realign();
  // Realigns this control and every descendant, parents first.
  void RealignTree();

  // --- tags ---
  std::int32_t Tag = 0;
  float TagFloat = 0;
  TObject* TagObject = nullptr;

  // --- input ---
  bool HitTest = true;
  // A press held on this control follows the pointer over its siblings in kind (a d-pad's arrows):
  // moved onto another control whose press slides, this one hears its release (no click) and that
  // one the press; moved off them all, the press lets go, and it is taken up again on coming back.
  bool PressSlides = false;
  TNotifyEvent OnClick;
  TNotifyEvent OnMouseDown;
  TNotifyEvent OnMouseUp;
  // Topmost visible descendant (or this) under the window point that takes hits.
  TControl* ObjectAtPoint(TPointF absolute);
  // The pointer handlers get window coordinates; the defaults raise the events above.
  virtual void MouseDown(TPointF absolute);
  virtual void MouseMove(TPointF absolute) {}
  virtual void MouseUp(TPointF absolute);
  virtual void Click();
  // Released away from this control after it took the press: no Click or MouseUp follows.
  virtual void MouseCaptureLost() {}
  virtual bool MouseWheel(float deltaY) { return false; }
  virtual bool CanFocus() const { return false; }
  // Returns true when the key was used. key and ch follow the window's key events.
  virtual bool KeyDown(std::uint16_t& key, char16_t& ch, unsigned shift) { return false; }
  // Whether the repeats of this held key reach this control while it has the focus. Elsewhere a
  // held key acts once (a held Enter must not press a button again and again).
  virtual bool TakesKeyRepeat(std::uint16_t key) const { return false; }
  virtual void TextInput(const std::string& utf8) {}
  virtual void FocusChanged(bool focused) {}

  // --- painting ---
  virtual void Paint(TCanvas& canvas) const {}

  // --- drawing between ticks (see TMotion) ---
  // The last move was a jump, not a glide: painting shows the new place at once.
  void SnapMotion() { FMotion.Snap = true; }
  // Where painting puts the control `blend` of the way (0 to 1) from its place when the last tick
  // began to its place when it ended. A control that jumped, joined the scene or was shown during
  // that tick, or was moved since, is painted where it is.
  TPointF PaintPosition(float blend) const;
  // Own frame to the window's coordinates as painted at that blend.
  TMatrix PaintMatrix(float blend) const;

 protected:
  virtual void DoRealign();
  virtual void VisibleChanged();
  virtual void Resized(float oldWidth, float oldHeight);

 private:
  // Where an ordinary child goes on top: just under the first top-most sibling.
  std::vector<TControl*>::iterator FrontSlot();

  friend class TMotion;
  struct TMotionState {
    TPointF From;      // when the last tick began
    TPointF To;        // when it ended
    bool Snap = true;  // drawn where it is until a tick has seen it from start to end
  };

  TControl* FParent = nullptr;
  std::vector<TControl*> FChildren;
  TMotionState FMotion;
  float FWidth = 0;
  float FHeight = 0;
  bool FVisible = true;
};

// Places items in equal or percentage cells, row by row, each centred in its cell.
class TGridPanelLayout : public TControl {
 public:
  TGridPanelLayout() { HitTest = true; }
  std::vector<float> ColumnPercents;  // each 0..100
  std::vector<float> RowPercents;
  void AddItem(TControl* control);
  const std::vector<TControl*>& ControlCollection() const { return FItems; }

 protected:
  void DoRealign() override;

 private:
  std::vector<TControl*> FItems;
};

class TLayout : public TControl {
 public:
  TLayout() { HitTest = false; }
};

enum class TBrushKind { None, Solid, Bitmap };
enum class TWrapMode { Tile, TileStretch };

struct TBrushBitmap {
  TWrapMode WrapMode = TWrapMode::TileStretch;
  TBitmap Bitmap;
  // When set, only this part of Bitmap (logical pixels) is the picture: an animation frame.
  bool HasSource = false;
  TRectF Source;
  int PictureWidth() const { return HasSource ? static_cast<int>(Source.Width()) : Bitmap.Width(); }
  int PictureHeight() const { return HasSource ? static_cast<int>(Source.Height()) : Bitmap.Height(); }
  void SetPicture(const TBitmap& b) {
    Bitmap.Assign(b);
    HasSource = false;
  }
};

struct TBrush {
  TBrushKind Kind = TBrushKind::Solid;
  std::uint32_t Color = 0xFFE0E0E0;
  TBrushBitmap Bitmap;
};

struct TStrokeBrush {
  TBrushKind Kind = TBrushKind::Solid;
  std::uint32_t Color = 0xFF000000;
  float Thickness = 1;
};

class TShape : public TControl {
 public:
  TBrush Fill;
  TStrokeBrush Stroke;
};

class TRectangle : public TShape {
 public:
  float XRadius = 0;
  float YRadius = 0;
  void Paint(TCanvas& canvas) const override;
};

enum class TLineType { Diagonal, Top, Left };

class TLine : public TShape {
 public:
  TLineType LineType = TLineType::Diagonal;
  void Paint(TCanvas& canvas) const override;
};

enum class TTextAlign { Leading, Center, Trailing };

struct TTextSettings {
  float FontSize = 12;
  bool Bold = false;
  bool Display = false;  // the heading face instead of the body face
  std::uint32_t Color = 0xFF000000;
  TTextAlign HorzAlign = TTextAlign::Leading;
  TTextAlign VertAlign = TTextAlign::Center;
  bool WordWrap = false;
};

// Text that lets the pointer through.
class TLabel : public TControl {
 public:
  TLabel() { HitTest = false; }
  std::string Text;
  TTextSettings TextSettings;
  void Paint(TCanvas& canvas) const override;
};

// Text that takes hits, wrapping by default.
class TText : public TControl {
 public:
  TText() {
    TextSettings.HorzAlign = TTextAlign::Center;
    TextSettings.WordWrap = true;
  }
  std::string Text;
  TTextSettings TextSettings;
  void Paint(TCanvas& canvas) const override;
};

// A picture scaled to fit, keeping its proportions.
class TImage : public TControl {
 public:
  TBitmap Bitmap;
  void Paint(TCanvas& canvas) const override;
};

// A screen laid over the playfield.
class TFrame : public TControl {
 public:
  // Where the keyboard starts when the screen comes up: one of its own controls, or null for its
  // default button, else its first control in reading order (see TInputRouter::EnsureFocus).
  TControl* FirstFocus = nullptr;
};

// The window's client area: the root of the scene, with the background as its fill.
class TWindowRoot : public TShape {
 public:
  TWindowRoot() {
    HitTest = false;
    Fill.Kind = TBrushKind::Bitmap;
  }
  void Paint(TCanvas& canvas) const override;
};

}  // namespace qi
