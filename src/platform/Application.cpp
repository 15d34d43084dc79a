#include "platform/Application.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/EventWait.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "platform/Widgets.h"

namespace qi {

namespace {

// On phones and tablets the system itself tells an app that it goes to the background and comes back.
bool IsMobile() {
  const std::string_view platform = SDL_GetPlatform();
  return platform == "Android" || platform == "iOS";
}

// Events can arrive far faster than a screen refreshes; a burst of them paints at most this often.
constexpr std::int64_t kMinFrameMicros = 4000;
// The loop reads the pads itself, once a turn (SDL would read them, and look for new ones, every
// time it looks for events, and poll every millisecond while it waits with a pad attached). A
// waiting loop wakes this often to read the attached pads; with none attached, it looks for a
// new one this often, and not on every turn between.
constexpr int kPadReadMs = 16;
constexpr int kPadLookMs = 3000;

std::int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

unsigned CurrentShift() {
  return ShiftStateFromMod(static_cast<std::uint16_t>(SDL_GetModState()));
}

// Without a graphics device, OpenGL is emulated on the processor: loading the emulation costs
// tens of megabytes and a noticeable start, and its per-frame overhead exceeds what this small
// scene needs. SDL's own software renderer then paints the same pictures for less. Only X11 is
// judged this way: SDL scales nothing there, so HiDPI sharpness never depends on the choice.
bool LacksGraphicsDevice() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return false;
  return !GraphicsDeviceAccessible();
}

// An OpenGL renderer that turns out to run on the processor anyway.
bool IsEmulatedGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using TGetString = const GLubyte*(APIENTRY*)(GLenum);
  auto getString = reinterpret_cast<TGetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
  if (!name) return false;
  const std::string_view n(name);
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos ||
         n.find("Software Rasterizer") != n.npos;
}

SDL_Renderer* CreateSoftwareRenderer(SDL_Window* window) {
  // Else SDL would open OpenGL just to decide how to show the software renderer's pixels.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// A driver the user named through SDL's hint (or its environment variable).
bool ChosenByUser(const char* hintName) {
  const char* hint = SDL_GetHint(hintName);
  return hint && *hint;
}

// The renderer SDL's hint names when the user set one; otherwise a real graphics device's, and
// SDL's software renderer where there is none or the system only emulates one (emulated).
SDL_Renderer* CreateRenderer(SDL_Window* window, bool emulated) {
  const bool chosenByUser = ChosenByUser(SDL_HINT_RENDER_DRIVER);
  if (chosenByUser ? SDL_strcasecmp(SDL_GetHint(SDL_HINT_RENDER_DRIVER), "software") == 0
                   : emulated || LacksGraphicsDevice()) {
    if (SDL_Renderer* r = CreateSoftwareRenderer(window)) return r;
  }
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (r && !chosenByUser && IsEmulatedGl(r)) {
    SDL_DestroyRenderer(r);
    r = nullptr;
  }
  return r ? r : CreateSoftwareRenderer(window);
}

// SDL's drivers that draw into memory only. SDL falls back on them when no display answers; a
// window there is never seen, so they serve only where they were asked for by name.
bool DrawsNowhere(const char* driver) {
  if (!driver) return true;
  for (const char* name : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver, name) == 0) return true;
  return false;
}

// Smooth motion presents in step with the display where a graphics device can. The software
// renderer could only imitate that by sleeping inside the present, where the loop could neither
// take input nor run a tick: there the loop's own timer paces the frames instead.
bool EnableVsync(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return false;
  if (SDL_RenderSetVSync(renderer, 1) != 0) return false;
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
}

}  // namespace

TApplication::TApplication() {
  FPointer.OnFormMouseMove = [this](unsigned shift, float x, float y) {
    if (FHandler) FHandler->FormMouseMove(shift, x, y);
  };
  FPointer.OnFocusChanged = [this](TControl* c) { FocusChanged(c); };
}

TApplication::~TApplication() {
  for (auto& [id, pad] : FPads) SDL_GameControllerClose(pad.Controller);
  FPads.clear();
  FPointer.SetRoot(nullptr);
  FDialogs.reset();
  // Canvas, renderer, window: each depends on the one after it.
  FCanvas.reset();
  FRenderer.reset();
  FWindow.reset();
  if (FSdlSystems) SDL_QuitSubSystem(FSdlSystems);
}

bool TApplication::Open(const std::string& title, int width, int height, std::string& error) {
  if (FWindow) return true;
  // Touch and mouse each come once, as themselves.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  // Closing the window is one request (the window's close event), which the game may answer with
  // a question; a quit of its own would follow it at once and end the program regardless.
  SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
  // On a scaled Windows display the window is sized in points and drawn in pixels, as on HiDPI
  // screens elsewhere, so it is neither tiny nor blurred.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("Cannot start the video system: ") + SDL_GetError();
    return false;
  }
  FSdlSystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
  if (!ChosenByUser(SDL_HINT_VIDEODRIVER) && DrawsNowhere(SDL_GetCurrentVideoDriver())) {
    error = "no display could be opened (DISPLAY or WAYLAND_DISPLAY names no running display server)";
    SDL_QuitSubSystem(FSdlSystems);
    FSdlSystems = 0;
    return false;
  }
  if (OnPrepareRendering) OnPrepareRendering();
  // Controllers are a bonus: play on without them. The loop reads them (see kPadReadMs).
  SDL_SetHintWithPriority(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) FSdlSystems |= SDL_INIT_GAMECONTROLLER;

  // Known before the window opens: a window that the software renderer paints for that reason
  // does not ask for high-density pixels, which only an accelerated renderer would fill.
  const bool emulated = !ChosenByUser(SDL_HINT_RENDER_DRIVER) && AcceleratedDrawingEmulated();
  FWindow.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE | (emulated ? 0 : SDL_WINDOW_ALLOW_HIGHDPI)));
  if (!FWindow) {
    error = std::string("Cannot open the window: ") + SDL_GetError();
    return false;
  }
  FRenderer.reset(CreateRenderer(FWindow.get(), emulated));
  if (!FRenderer) {
    error = std::string("Cannot create a renderer: ") + SDL_GetError();
    FWindow.reset();
    return false;
  }
  // Without smooth motion the loop paints on the tick and must not wait inside the present.
  FPacer.SetVsync(FSmooth && EnableVsync(FRenderer.get()));
  // Where the window's surface keeps the last frame, a frame repaints only what changed.
  FRepaint.SetEnabled(TRepainter::KeepsPicture(FRenderer.get()));
  SDL_LogDebug(LogVideo, "%s", FRepaint.Enabled() ? "Frames repaint only what changed (software renderer)"
                                                  : "Frames are painted whole");
  UpdateDisplayPeriod();
  // Desktop SDL starts with text input on; it belongs only to a focused edit box.
  SDL_StopTextInput();
  FDirty = true;
  UpdateRootSize(false);
  return true;
}

void TApplication::SetTickTimer(TTimer* timer) {
  if (FScheduler) FScheduler->SetTickTimer(timer, timer ? &FMotion : nullptr);
}

void TApplication::SetSmooth(bool on) {
  FSmooth = on;
  FMotion.SetEnabled(on);
}

void TApplication::UpdateDisplayPeriod() {
  // The window's display mode, else its display's; 60 Hz where neither says.
  SDL_DisplayMode mode{};
  int hz = 0;
  if (FWindow && SDL_GetWindowDisplayMode(FWindow.get(), &mode) == 0) hz = mode.refresh_rate;
  if (hz <= 0 && FWindow) {
    const int display = SDL_GetWindowDisplayIndex(FWindow.get());
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  }
  if (hz <= 0) hz = 60;
  FPacer.SetPeriod((1'000'000 + hz / 2) / hz);
  if (!FSmooth)
    SDL_LogDebug(LogVideo, "Play is drawn on the tick (--no-smooth)");
  else
    SDL_LogDebug(LogVideo, "Play is drawn at %d frames a second, %s", hz,
                 FPacer.Vsync() ? "in step with the display" : "on the game's own timer");
}

void TApplication::SetRoot(TWindowRoot* root) {
  FMotion.SetRoot(root);
  FPointer.SetRoot(root);
  FDialogs.reset();
  FRoot = root;
  if (FRoot) FDialogs = std::make_unique<TDialogService>(*FRoot);
  FRouter.SetDialogs(Dialogs());
  UpdateRootSize(false);
  FDirty = true;
}

TSizeF TApplication::ClientSize() const {
  if (!FWindow) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(FWindow.get(), &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

float TApplication::Scale() const {
  if (!FWindow || !FRenderer) return FViewScale;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(FWindow.get(), &w, &h);
  if (SDL_GetRendererOutputSize(FRenderer.get(), &dw, &dh) != 0 || w <= 0 || dw <= 0) return FViewScale;
  return static_cast<float>(dw) / static_cast<float>(w) * FViewScale;
}

void TApplication::SetMinimumClientSize(int width, int height) {
  FMinimumRule = nullptr;
  FMinimum = {static_cast<float>(std::max(0, width)), static_cast<float>(std::max(0, height))};
  if (FWindow) SDL_SetWindowMinimumSize(FWindow.get(), std::max(1, width), std::max(1, height));
  UpdateRootSize(true);
}

void TApplication::SetMinimumClientSize(std::function<TSizeF()> floor) {
  FMinimumRule = std::move(floor);
  UpdateRootSize(true);
}

void TApplication::UpdateRootSize(bool notify) {
  if (!FRoot || !FWindow) return;
  if (FMinimumRule) FMinimum = FMinimumRule();
  const TSizeF client = ClientSize();
  TSizeF size = client;
  FViewScale = 1;
  if (client.Width > 0 && client.Height > 0 && FMinimum.Width > 0 && FMinimum.Height > 0) {
    // Scaled down just enough that the tighter side gets exactly the minimum.
    const float byWidth = client.Width / FMinimum.Width, byHeight = client.Height / FMinimum.Height;
    if (byWidth < 1 || byHeight < 1) {
      if (byWidth <= byHeight) {
        FViewScale = byWidth;
        size = {FMinimum.Width, client.Height / byWidth};
      } else {
        FViewScale = byHeight;
        size = {client.Width / byHeight, FMinimum.Height};
      }
    }
  }
  FRoot->Position = {0, 0};
  FDirty = true;
  if (FFixedSize.Width > 0 && FFixedSize.Height > 0) {
    FFit = std::min(size.Width / FFixedSize.Width, size.Height / FFixedSize.Height);
    if (!(FFit > 0)) FFit = 1;
    FContentOffset = {(size.Width - FFixedSize.Width * FFit) / 2, (size.Height - FFixedSize.Height * FFit) / 2};
    if (FRoot->Width() != FFixedSize.Width || FRoot->Height() != FFixedSize.Height)
      FRoot->SetSize(FFixedSize.Width, FFixedSize.Height);
    // The root keeps its size, but what is drawn at the window's own scale over it follows the window.
    if (notify && FHandler) FHandler->FormResize();
    return;
  }
  FFit = 1;
  FContentOffset = {};
  FRoot->SetSize(size.Width, size.Height);  // lays out the tree
  if (notify && FHandler) FHandler->FormResize();
}

void TApplication::SetFixedContentSize(float width, float height) {
  const bool fixed = width > 0 && height > 0;
  FFixedSize = fixed ? TSizeF{width, height} : TSizeF{};
  // Back to following the window, the root takes the window's size and the form hears of it.
  UpdateRootSize(!fixed);
}

TPointF TApplication::ToContent(TPointF window) const {
  // The window shows the root scaled down by the view scale when it is smaller than the minimum...
  const TPointF view{window.X / FViewScale, window.Y / FViewScale};
  if (FFixedSize.Width <= 0) return view;
  // ...and a fixed content size scaled into the middle of that.
  return {(view.X - FContentOffset.X) / FFit, (view.Y - FContentOffset.Y) / FFit};
}

// --- loop ---

std::int64_t TApplication::Now() const {
  // The scheduler's clock, which also times the ticks that painting blends between.
  return FScheduler ? FScheduler->Now() : NowMicros();
}

bool TApplication::InMotion() const {
  return FSmooth && FScheduler && FScheduler->TickRunning() && !FMinimized && FRoot && FRenderer;
}

int TApplication::WaitTimeoutMs() const {
  std::int64_t wait = -1;
  const std::int64_t now = Now();
  if (InMotion())
    wait = std::max<std::int64_t>(0, FPacer.PaintAt(now, FScheduler->NextTickDue()) - now);
  else if (FDirty && !FMinimized)
    wait = std::max<std::int64_t>(0, kMinFrameMicros - (now - FLastPaint));
  if (FScheduler) {
    const std::int64_t due = FScheduler->MicrosUntilNextDue();
    if (due >= 0 && (wait < 0 || due < wait)) wait = due;
  }
  if (FSdlSystems & SDL_INIT_GAMECONTROLLER) {
    const std::int64_t pads =
        SDL_NumJoysticks() > 0 ? kPadReadMs * std::int64_t{1000} : std::max<std::int64_t>(0, NextPadLook() - NowMicros());
    if (wait < 0 || pads < wait) wait = pads;
  }
  if (wait < 0) return -1;
  // Round up: waking before the timer is due would only go round again.
  return static_cast<int>(std::min<std::int64_t>((wait + 999) / 1000, 1'000'000));
}

void TApplication::Run() {
  if (!FWindow) return;
  UpdateRootSize(true);
  RunMainLoop(*this);
}

bool TApplication::Turn(int timeoutMs) {
  if (FQuitting) return false;
  if (TDialogService* d = Dialogs()) d->CollectGarbage();
  ReadPads();
  SDL_Event e;
  if (WaitForEvent(FWindow.get(), e, timeoutMs)) {
    HandleEvent(e);
    // What that wait brought in; anything newer is read on the next turn.
    while (!FQuitting && TakeQueuedEvent(e)) HandleEvent(e);
  }
  if (FQuitting) return false;
  if (FScheduler) {
    if (FScheduler->RunTimers() > 0) FDirty = true;
    if (FQuitting) return false;
    if (FScheduler->StepAnimations()) FDirty = true;
  }
  const bool moving = InMotion();
  // Play (re)starts: its first frame comes at once, and the grid starts from it.
  if (moving && !FWasInMotion) FPacer.Restart();
  FWasInMotion = moving;
  // Where the system calls every turn on a display frame of its own, each frame in play is
  // painted: the display already sets the pace.
  bool due = false;
  if (moving)
    due = FFrameDriven || FPacer.ShouldPaint(Now(), FScheduler->NextTickDue());
  else
    due = FDirty && (FFrameDriven || Now() - FLastPaint >= kMinFrameMicros);
  if (due) {
    // A screen or box that just came up shows where the keyboard is.
    FRouter.EnsureFocus();
    Paint();
  }
  return !FQuitting;
}

void TApplication::FatalError(std::exception_ptr error) {
  FQuitting = true;
  if (FOnFatalError) FOnFatalError(error);
}

void TApplication::DeliverDataArrived() {
  FDirty = true;
  if (FHandler) FHandler->DataArrived();
}

bool TApplication::DataReady(const std::string& path) {
  return qi::DataReady(path);
}

bool TApplication::DesktopWindow() const {
  return DesktopProgram();
}

void TApplication::ReadPads() {
  // Queues what the pads did since the last turn, and the pads plugged in or pulled out. With
  // none attached only a new one could turn up, and looking costs system calls: every kPadLookMs.
  if (!(FSdlSystems & SDL_INIT_GAMECONTROLLER)) return;
  const std::int64_t now = NowMicros();
  if (SDL_NumJoysticks() == 0 && now < NextPadLook()) return;
  FLastPadLook = now;
  SDL_GameControllerUpdate();
}

std::int64_t TApplication::NextPadLook() const {
  return FLastPadLook + kPadLookMs * std::int64_t{1000};
}

void TApplication::ProcessMessages() {
  if (!FWindow) return;
  if (TDialogService* d = Dialogs()) d->CollectGarbage();
  ReadPads();
  SDL_Event e;
  while (!FQuitting && SDL_PollEvent(&e)) HandleEvent(e);
  PaintIfNeeded();
}

void TApplication::PaintIfNeeded() {
  if (!FDirty || FQuitting) return;
  FRouter.EnsureFocus();
  Paint();
}

void TApplication::Paint() {
  FDirty = false;
  if (!FRenderer || !FRoot || FMinimized) return;
  const std::int64_t start = Now();
  const float pixels = Scale();
  const float scale = pixels * FFit;
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>(FRenderer.get(), scale);
    // The software renderer draws into the window's own pixels: opaque pictures kept in their
    // format are copied as they are, and turned pictures are copied from a copy turned once.
    if (FRepaint.Enabled()) {
      // The surface's own format: a browser's may differ from what its display mode says.
      const SDL_Surface* surface = SDL_GetWindowSurface(FWindow.get());
      FCanvas->SetTargetFormat(surface ? surface->format->format : SDL_GetWindowPixelFormat(FWindow.get()));
      FCanvas->SetTurnedCopies(true);
    }
    FRepaint.InvalidateAll();
  } else if (FCanvas->Scale() != scale) {
    FCanvas->SetScale(scale);
  }
  // A fixed content size: drawn scaled into the middle of the window, black bars beside it.
  const SDL_Rect view{static_cast<int>(FContentOffset.X * pixels), static_cast<int>(FContentOffset.Y * pixels),
                      static_cast<int>(FFixedSize.Width * scale + 0.5f),
                      static_cast<int>(FFixedSize.Height * scale + 0.5f)};
  // Placed for the moment the frame reaches the screen.
  const float blend = InMotion() ? FMotion.Blend(start + FPacer.Lead()) : 1.0f;
  FRepaint.Paint(FRenderer.get(), *FCanvas, *FRoot, blend, FFixedSize.Width > 0 ? &view : nullptr);
  const std::int64_t drawn = Now();
  FRepaint.Present(FRenderer.get(), FWindow.get());
  const std::int64_t presented = Now();
  FPacer.Painted(start, drawn, presented);
  FLastPaint = presented;
  ++FFrames;
  if (FFrameLog) LogFrame(presented);
}

void TApplication::NoteInput(std::uint32_t timestamp) {
  if (!FFrameLog || !FScheduler || !FScheduler->TickRunning()) return;
  // Queued a while before the loop took it (behind a frame, say): count from when SDL did. SDL
  // keeps whole milliseconds, so a shorter wait is taken as none.
  const std::int64_t waitedMs = static_cast<std::int32_t>(SDL_GetTicks() - timestamp);
  const std::int64_t waited = waitedMs >= 2 ? std::min<std::int64_t>(waitedMs, 1000) * 1000 : 0;
  FInputs.push_back({Now() - waited, FMotion.Ticks()});
}

void TApplication::LogFrame(std::int64_t presented) {
  // An input is shown by the first frame after the tick that applied it.
  FShownInputs.clear();
  const std::uint64_t ticks = FMotion.Ticks();
  std::erase_if(FInputs, [&](const TPendingInput& in) {
    if (in.Ticks >= ticks) return false;
    FShownInputs.push_back(in.Arrived);
    return true;
  });
  // No tick will apply what is left once play has stopped (the pause key, the last shot).
  if (!FScheduler || !FScheduler->TickRunning()) FInputs.clear();
  FFrameLog->Frame(presented, ticks, FShownInputs);
}

void TApplication::Close() {
  // The game may ask the player first; it quits later, or the window stays.
  if (FHandler && !FHandler->CloseQuery()) return;
  if (!FClosed) {
    FClosed = true;
    if (FHandler) FHandler->FormClose();
  }
  FQuitting = true;
}

// --- events ---

void TApplication::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      Close();
      break;
    case SDL_WINDOWEVENT:
      if (FWindow && e.window.windowID == SDL_GetWindowID(FWindow.get())) WindowEvent(e.window);
      break;
    case SDL_DISPLAYEVENT:
      if (e.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
        if (FHandler) FHandler->OrientationChanged();
        FRepaint.InvalidateAll();
        FDirty = true;
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      AppEvent(TApplicationEvent::EnteredBackground);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      AppEvent(TApplicationEvent::BecameActive);
      break;
    case SDL_APP_LOWMEMORY:
      AppEvent(TApplicationEvent::LowMemory);
      break;
    case SDL_APP_TERMINATING:
      AppEvent(TApplicationEvent::WillTerminate);
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) NoteInput(e.key.timestamp);
      KeyDown(e.key);
      break;
    case SDL_KEYUP:
      NoteInput(e.key.timestamp);
      KeyUp(e.key);
      break;
    case SDL_TEXTINPUT:
      Text(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      FPointer.PointerMove(ToContent({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}), CurrentShift());
      FDirty = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      const TPointF p = ToContent({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      NoteInput(e.button.timestamp);
      if (e.type == SDL_MOUSEBUTTONDOWN)
        FPointer.PointerDown(p, CurrentShift());
      else
        FPointer.PointerUp(p, CurrentShift());
      FDirty = true;
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      if (FPointer.Wheel(ToContent({static_cast<float>(x), static_cast<float>(y)}), dy)) FDirty = true;
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      const TSizeF size = ClientSize();
      const TPointF p = ToContent({e.tfinger.x * size.Width, e.tfinger.y * size.Height});
      const auto finger = static_cast<std::int64_t>(e.tfinger.fingerId);
      if (e.type != SDL_FINGERMOTION) NoteInput(e.tfinger.timestamp);
      if (e.type == SDL_FINGERDOWN)
        FPointer.FingerDown(finger, p);
      else if (e.type == SDL_FINGERMOTION)
        FPointer.FingerMove(finger, p);
      else
        FPointer.FingerUp(finger, p);
      FDirty = true;
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      ControllerAdded(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      ControllerRemoved(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (auto it = FPads.find(e.cbutton.which); it != FPads.end()) {
        std::vector<TPadAction> out;
        it->second.Translator.Button(static_cast<SDL_GameControllerButton>(e.cbutton.button),
                                     e.type == SDL_CONTROLLERBUTTONDOWN, out);
        if (!out.empty()) NoteInput(e.cbutton.timestamp);
        EmitPad(out);
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (auto it = FPads.find(e.caxis.which); it != FPads.end()) {
        std::vector<TPadAction> out;
        it->second.Translator.Axis(static_cast<SDL_GameControllerAxis>(e.caxis.axis), e.caxis.value, out);
        if (!out.empty()) NoteInput(e.caxis.timestamp);
        EmitPad(out);
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      FCanvas.reset();  // its textures died with the device
      FRepaint.InvalidateAll();
      FDirty = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      FRepaint.InvalidateAll();
      FDirty = true;
      break;
    default:
      break;
  }
}

void TApplication::WindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Close();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The window's surface is made anew: it holds no frame yet.
      FRepaint.InvalidateAll();
      UpdateRootSize(true);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      FRepaint.InvalidateAll();
      UpdateDisplayPeriod();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      FRepaint.InvalidateAll();
      FDirty = true;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!FMinimized) {
        FMinimized = true;
        if (!IsMobile()) {
          // A minimised window has lost the keyboard, whether or not the system says so first (not
          // every one does): the form holds play as for a lost focus, so a restore waits for the player.
          if (FHandler) FHandler->FormDeactivate();
          AppEvent(TApplicationEvent::EnteredBackground);
        }
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      if (FMinimized) {
        FMinimized = false;
        if (!IsMobile()) AppEvent(TApplicationEvent::BecameActive);
      }
      FRepaint.InvalidateAll();
      FDirty = true;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      FPointer.PointerLeave();
      FDirty = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (FHandler) FHandler->FormDeactivate();
      FDirty = true;
      break;
    default:
      break;
  }
}

void TApplication::AppEvent(TApplicationEvent e) {
  if (FHandler) FHandler->HandleAppEvent(e);
  FDirty = true;
}

void TApplication::KeyDown(const SDL_KeyboardEvent& e) {
  const int sc = e.keysym.scancode;
  FHeldKeys.insert(sc);
  // SDL sends a key's text right after its key-down.
  FDropText = FHeldBeforeField.count(sc) > 0;
  if (FDropText) return;
  // A held key whose first press was used stays used; only a control that walks with a held key
  // (a list's rows) takes its repeats, and nothing else does with them.
  if (e.repeat && FConsumedKeys.count(sc)) {
    TControl* focused = FPointer.Focused();
    TKeyStroke k;
    if (!focused || !FRouter.FocusReachable() ||
        !FKeys.KeyDown(e.keysym.scancode, e.keysym.sym, e.keysym.mod, true, k) ||
        !focused->TakesKeyRepeat(k.Key))
      return;
    std::uint16_t key = k.Key;
    char16_t ch = k.KeyChar;
    if (focused->KeyDown(key, ch, ShiftStateFromMod(e.keysym.mod))) FDirty = true;
    return;
  }
  TKeyStroke k;
  if (!FKeys.KeyDown(e.keysym.scancode, e.keysym.sym, e.keysym.mod, e.repeat != 0, k)) return;
  FDirty = true;
  FKeyInProgress = sc;
  const bool used = FRouter.KeyDown(k.Key, k.KeyChar, ShiftStateFromMod(e.keysym.mod));
  FKeyInProgress = -1;
  if (used)
    FConsumedKeys.insert(sc);
  else
    FConsumedKeys.erase(sc);
}

void TApplication::KeyUp(const SDL_KeyboardEvent& e) {
  const int sc = e.keysym.scancode;
  FHeldKeys.erase(sc);
  FHeldBeforeField.erase(sc);
  FDropText = false;
  TKeyStroke k;
  const bool known = FKeys.KeyUp(e.keysym.scancode, e.keysym.sym, e.keysym.mod, k);
  if (FConsumedKeys.erase(sc) || !known) return;
  std::uint16_t key = k.Key;
  char16_t ch = k.KeyChar;
  FDirty = true;
  if (FHandler) FHandler->FormKeyUp(key, ch, ShiftStateFromMod(e.keysym.mod));
}

void TApplication::Text(const char* utf8) {
  if (FDropText || !FRouter.FocusReachable()) return;
  if (FPointer.TextInput(utf8)) FDirty = true;
}

void TApplication::FocusChanged(TControl* focused) {
  FDirty = true;
  const bool field = dynamic_cast<TEdit*>(focused) != nullptr;
  FHeldBeforeField = field ? FHeldKeys : std::set<int>{};
  FHeldBeforeField.erase(FKeyInProgress);
  FDropText = false;
  if (!FWindow) return;
  if (field) {
    const TRectF r = focused->AbsoluteRect();
    const float v = FViewScale;  // the window shows the root scaled by this
    SDL_Rect rect{static_cast<int>(std::min(r.Left, r.Right) * v), static_cast<int>(std::min(r.Top, r.Bottom) * v),
                  static_cast<int>(std::abs(r.Width()) * v), static_cast<int>(std::abs(r.Height()) * v)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
  } else if (SDL_IsTextInputActive()) {
    SDL_StopTextInput();
  }
}

// --- game controllers ---

void TApplication::ControllerAdded(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || FPads.count(id)) return;
  if (SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex)) FPads[id].Controller = gc;
}

void TApplication::ControllerRemoved(SDL_JoystickID id) {
  auto it = FPads.find(id);
  if (it == FPads.end()) return;
  // Whatever was held on the unplugged pad is let go.
  std::vector<TPadAction> out;
  it->second.Translator.ReleaseAll(out);
  SDL_GameControllerClose(it->second.Controller);
  FPads.erase(it);
  EmitPad(out);
}

void TApplication::EmitPad(const std::vector<TPadAction>& actions) {
  for (TPadAction a : actions) {
    FDirty = true;
    FRouter.Pad(a);
  }
}

void TApplication::Rumble(float strength, int milliseconds) {
  const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xFFFF);
  for (auto& [id, pad] : FPads)
    if (SDL_GameControllerHasRumble(pad.Controller))
      SDL_GameControllerRumble(pad.Controller, level, level, static_cast<Uint32>(std::max(0, milliseconds)));
}

// --- services ---

void TApplication::SetFullScreen(bool on) {
  if (!FWindow || on == FullScreen()) return;
  FRepaint.InvalidateAll();
  SDL_SetWindowFullscreen(FWindow.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  UpdateRootSize(true);
}

bool TApplication::FullScreen() const {
  return FWindow &&
         (SDL_GetWindowFlags(FWindow.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

TScreenOrientation TApplication::CurrentOrientation() const {
  const int display = FWindow ? SDL_GetWindowDisplayIndex(FWindow.get()) : 0;
  switch (SDL_GetDisplayOrientation(display < 0 ? 0 : display)) {
    case SDL_ORIENTATION_PORTRAIT:
      return TScreenOrientation::Portrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
      return TScreenOrientation::InvertedPortrait;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
      return TScreenOrientation::InvertedLandscape;
    default:
      return TScreenOrientation::Landscape;
  }
}

}  // namespace qi
