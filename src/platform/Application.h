#pragma once

#include <SDL.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Control.h"
#include "platform/Dialogs.h"
#include "platform/FrameLog.h"
#include "platform/FramePacer.h"
#include "platform/Input.h"
#include "platform/Motion.h"
#include "platform/Navigation.h"
#include "platform/Repaint.h"
#include "platform/Scheduler.h"
#include "platform/SdlHandles.h"
#include "platform/Services.h"

namespace qi {

class TCanvas;

// The window, its renderer and the event loop. The loop sleeps until an event arrives or the
// scheduler has something due, and repaints only when something changed. While the tick timer
// runs, it paints at the display's rate instead, each moving control placed between its last
// two ticks (TMotion, TFramePacer); without smooth motion it paints on the tick as elsewhere.
class TApplication : public IPlatformServices {
 public:
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Starts SDL's video, events and game controllers and opens the window with this client size
  // in logical pixels. On failure returns false with a reason in `error`. Without a display it
  // fails too, unless SDL_VIDEODRIVER asks for a driver by name (the off-screen ones included).
  bool Open(const std::string& title, int width, int height, std::string& error);
  // Runs in Open once the video system has started, before the window and renderer are made:
  // the place for SDL_GL_SetAttribute and the like.
  std::function<void()> OnPrepareRendering;
  bool IsOpen() const { return FWindow != nullptr; }

  // The smallest client area in logical pixels. The window is kept at least this large, and
  // should a smaller one come all the same (a window manager that ignores the hint), the root
  // keeps at least this size and is drawn scaled down to fit: what the root holds never has
  // less room than this. Zero (the default) sets no floor.
  void SetMinimumClientSize(int width, int height);
  // A floor that depends on what the root shows, asked on every resize, for a window that cannot
  // be held at a minimum (a web page): below it the root is drawn scaled down as above.
  void SetMinimumClientSize(std::function<TSizeF()> floor);

  // The scene root stays the caller's; it is sized to the client area now and on every resize.
  void SetRoot(TWindowRoot* root);
  TWindowRoot* Root() const { return FRoot; }
  void SetScheduler(TScheduler* scheduler) { FScheduler = scheduler; }
  // The scheduler's timer whose ticks move the scene (after SetScheduler; null for none).
  void SetTickTimer(TTimer* timer);
  // Frames at the display's rate with motion between ticks (the default), or only on the
  // tick. Set before Open: it decides whether the renderer waits for the display.
  void SetSmooth(bool on);
  bool Smooth() const { return FSmooth; }
  // Every presented frame is written here (null: none). The log stays the caller's.
  void SetFrameLog(TFrameLog* log) { FFrameLog = log; }
  const TFramePacer& Pacer() const { return FPacer; }
  void SetHandler(IWindowHandler* handler) {
    FHandler = handler;
    FRouter.SetHandler(handler);
  }
  IWindowHandler* Handler() const { return FHandler; }

  // Runs until the window closes or Quit. Calls FormResize once before the first frame. On a
  // web page it never returns (the browser calls the loop back every frame); see RunMainLoop.
  void Run();
  // One turn of the loop: handles the events that arrive within timeoutMs (-1 waits for one,
  // 0 takes only those already queued), runs due timers and animations, and paints what
  // changed. False once the loop should end.
  bool Turn(int timeoutMs);
  // How long the loop may wait before something is due: -1 when nothing is scheduled.
  int WaitTimeoutMs() const;
  // The system calls Turn once per display frame (a browser's animation frame): frames in play
  // are then not paced by the loop's own timer, every turn in play paints.
  void SetFrameDriven(bool on) { FFrameDriven = on; }
  // What escapes a turn where the loop has no caller to throw to (a web page's frame callback).
  void SetFatalErrorHandler(std::function<void(std::exception_ptr)> handler) { FOnFatalError = std::move(handler); }
  void FatalError(std::exception_ptr error);
  // The system reports the application going to the background or coming back, outside the
  // event queue (a browser tab that is hidden runs no frames until it is shown again).
  void DeliverAppEvent(TApplicationEvent e) { AppEvent(e); }
  // More of the game's data has arrived (see DataReady in platform/System.h).
  void DeliverDataArrived();
  // Leaves Run after the current event (FormClose is not called: the game asked for it).
  void Quit() override { FQuitting = true; }
  bool Terminated() const { return FQuitting; }
  // Handles one pending or injected event as the loop would.
  void HandleEvent(const SDL_Event& e);
  // Paints now if a repaint is pending.
  void PaintIfNeeded();

  // The message boxes whose keys the window handles: the game's own service when given,
  // otherwise one the application keeps on the root (null before a root is set).
  void SetDialogs(TDialogService* dialogs) {
    FExternalDialogs = dialogs;
    FRouter.SetDialogs(Dialogs());
  }
  TDialogService* Dialogs() const { return FExternalDialogs ? FExternalDialogs : FDialogs.get(); }
  TPointerDispatcher& Pointer() { return FPointer; }
  TInputRouter& Router() { return FRouter; }

  SDL_Window* Window() const { return FWindow.get(); }
  SDL_Renderer* Renderer() const { return FRenderer.get(); }
  TSizeF ClientSize() const;
  // Physical pixels per logical pixel of the root (below the window's own when a client area
  // under the minimum is drawn scaled down).
  float Scale() const;
  // The share of a root pixel that one window pixel shows: 1, or less when scaled down.
  float ViewScale() const override { return FViewScale; }
  std::uint64_t FramesPainted() const { return FFrames; }
  // How frames are painted: whole, or only what changed since the last one.
  const TRepainter& Repainter() const { return FRepaint; }

  // IPlatformServices
  void SetFullScreen(bool on) override;
  bool FullScreen() const override;
  void ProcessMessages() override;
  TScreenOrientation CurrentOrientation() const override;
  bool HasApplicationEventService() const override { return true; }
  void Invalidate() override { FDirty = true; }
  void SetFocus(TControl* control) override { FPointer.SetFocus(control); }
  void Rumble(float strength, int milliseconds) override;
  void SetFixedContentSize(float width, float height) override;
  float ContentScale() const override { return FFit; }
  bool DataReady(const std::string& path) override;
  bool DesktopWindow() const override;

 private:
  struct TPad {
    SDL_GameController* Controller = nullptr;
    TPadTranslator Translator;
  };

  void Paint();
  void Close();
  void ReadPads();
  void UpdateRootSize(bool notify);
  // A point in the window as the root sees it (through the view scale and a fixed content size).
  TPointF ToContent(TPointF window) const;
  std::int64_t Now() const;
  // Play is moving: frames come at the display's rate.
  bool InMotion() const;
  void UpdateDisplayPeriod();
  // An input arrived (SDL's timestamp, in milliseconds): the frame log notes when the frame
  // showing the tick that applies it is presented.
  void NoteInput(std::uint32_t timestamp);
  void LogFrame(std::int64_t presented);
  void AppEvent(TApplicationEvent e);
  void WindowEvent(const SDL_WindowEvent& e);
  void KeyDown(const SDL_KeyboardEvent& e);
  void KeyUp(const SDL_KeyboardEvent& e);
  void Text(const char* utf8);
  void FocusChanged(TControl* focused);
  void EmitPad(const std::vector<TPadAction>& actions);
  void ControllerAdded(int deviceIndex);
  void ControllerRemoved(SDL_JoystickID id);
  // When the loop next looks for a new pad while none is attached (steady clock, microseconds).
  std::int64_t NextPadLook() const;

  std::uint32_t FSdlSystems = 0;
  std::int64_t FLastPadLook = std::numeric_limits<std::int64_t>::min() / 2;  // on the steady clock
  TWindowHandle FWindow;
  TRendererHandle FRenderer;
  std::unique_ptr<TCanvas> FCanvas;
  TWindowRoot* FRoot = nullptr;
  TScheduler* FScheduler = nullptr;
  IWindowHandler* FHandler = nullptr;
  std::unique_ptr<TDialogService> FDialogs;
  TDialogService* FExternalDialogs = nullptr;
  TPointerDispatcher FPointer;
  TInputRouter FRouter{FPointer};
  TKeyTranslator FKeys;
  std::set<int> FConsumedKeys;  // scancodes whose key-down a dialog or control used
  std::set<int> FHeldKeys;      // scancodes down now
  // Keys already held when a text field took the focus: until released they neither type nor edit
  // there (a movement key held as the name box opens would fill it with its repeats).
  std::set<int> FHeldBeforeField;
  bool FDropText = false;  // the text input that follows a repeat of such a key is dropped too
  int FKeyInProgress = -1;  // the key whose key-down is being handled: it may move the focus itself
  std::map<SDL_JoystickID, TPad> FPads;
  TSizeF FMinimum;
  std::function<TSizeF()> FMinimumRule;
  float FViewScale = 1;
  std::function<void(std::exception_ptr)> FOnFatalError;
  bool FDirty = true;
  bool FFrameDriven = false;
  TSizeF FFixedSize{};        // the root's size while fixed; 0 x 0 when it follows the window
  float FFit = 1;             // the fixed content's scale in the window
  TPointF FContentOffset{};   // and its top-left corner there
  bool FQuitting = false;
  bool FClosed = false;
  bool FMinimized = false;
  std::int64_t FLastPaint = 0;
  std::uint64_t FFrames = 0;
  bool FSmooth = true;
  bool FWasInMotion = false;
  TMotion FMotion;
  TFramePacer FPacer;
  TRepainter FRepaint;
  TFrameLog* FFrameLog = nullptr;
  struct TPendingInput {
    std::int64_t Arrived;
    std::uint64_t Ticks;  // ticks run before it arrived
  };
  std::vector<TPendingInput> FInputs;
  std::vector<std::int64_t> FShownInputs;
};

}  // namespace qi
