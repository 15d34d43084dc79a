#include "platform/System.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string_view>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Widgets.h"

// The page's script (web/ in the source tree) supplies the Module.qi* functions used here and
// calls qi_data_arrived when a data pack has landed in the file system.

// Sound stops with the page, and comes back with it.
EM_JS(void, qi_js_suspend_audio, (int suspended), {
  const context = Module.SDL2 && Module.SDL2.audioContext;
  if (!context) return;
  if (suspended) context.suspend(); else context.resume();
});
EM_JS(void, qi_js_started, (), {
  if (Module.qiStarted) Module.qiStarted();
});
EM_JS(int, qi_js_data_ready, (const char* path), {
  return Module.qiDataReady ? Module.qiDataReady(UTF8ToString(path)) : 1;
});
// The page's own text field takes a phone's keyboard, its input methods and pastes while the
// window takes text.
EM_JS(void, qi_js_text_field, (int active), {
  if (Module.qiTextField) Module.qiTextField(!!active);
});
// What leaving the page would lose: the page asks before it goes, and owns the Back button in play.
EM_JS(void, qi_js_at_stake, (int inProgress, int pending), {
  if (Module.qiAtStake) Module.qiAtStake(!!inProgress, !!pending);
});
EM_JS(int, qi_js_page_full_screen, (), {
  return document.fullscreenElement || document.webkitFullscreenElement ? 1 : 0;
});
EM_JS(void, qi_js_fatal, (const char* title, const char* text), {
  const heading = UTF8ToString(title);
  const message = UTF8ToString(text);
  if (Module.qiFatal) Module.qiFatal(heading, message); else console.error(heading + ": " + message);
});

// WebGL that the browser draws on the processor: it turns WebGL down where that would be much
// slower than usual (no graphics device), and names its software rasterizers.
EM_JS(int, qi_js_webgl_emulated, (), {
  let gl = null;
  try {
    gl = document.createElement('canvas').getContext('webgl', {failIfMajorPerformanceCaveat: true});
    if (!gl) return 1;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
    return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
  } catch (e) {
    return 0;
  } finally {
    const lose = gl && gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  }
});

namespace qi {

namespace {

TApplication* gApp = nullptr;

// What the page needs to follow, told to it when it changes.
struct TPageState {
  bool TextField = false;
  bool InProgress = false;
  bool Pending = false;
};
TPageState gToldPage;

void TellPage(TApplication& app) {
  const IWindowHandler* handler = app.Handler();
  TPageState now;
  now.TextField = SDL_IsTextInputActive() == SDL_TRUE;
  now.InProgress = handler && handler->GameInProgress();
  now.Pending = handler && handler->ScorePending();
  if (now.TextField != gToldPage.TextField) qi_js_text_field(now.TextField);
  if (now.InProgress != gToldPage.InProgress || now.Pending != gToldPage.Pending)
    qi_js_at_stake(now.InProgress, now.Pending);
  gToldPage = now;
}

void Frame(void* arg) {
  auto& app = *static_cast<TApplication*>(arg);
  try {
    if (!app.Turn(0)) emscripten_cancel_main_loop();
    TellPage(app);
  } catch (...) {
    // Nothing is left on the stack to throw to: the frame is the outermost call.
    emscripten_cancel_main_loop();
    app.FatalError(std::current_exception());
  }
}

// A hidden page (another tab, a locked phone) runs no frames at all, so the game hears of it
// here, at once, rather than through the event queue when it is shown again.
EM_BOOL VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!gApp) return EM_FALSE;
  const bool hidden = e->hidden != 0;
  qi_js_suspend_audio(hidden);
  try {
    gApp->DeliverAppEvent(hidden ? TApplicationEvent::EnteredBackground : TApplicationEvent::BecameActive);
  } catch (...) {
    emscripten_cancel_main_loop();
    gApp->FatalError(std::current_exception());
  }
  return EM_FALSE;
}

// The first control named `name` under `from`, depth first in painting order.
TControl* FindNamed(TControl* from, std::string_view name) {
  for (TControl* child : from->Children()) {
    if (child->Name == name) return child;
    if (TControl* found = FindNamed(child, name)) return found;
  }
  return nullptr;
}

void AppendJsonString(std::ostringstream& out, const std::string& text) {
  out << '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out << escaped;
    } else {
      out << c;
    }
  }
  out << '"';
}

std::string Describe(const TControl* c) {
  std::ostringstream out;
  const TRectF r = c->AbsoluteRect();
  out << "{\"visible\":" << (c->IsEffectivelyVisible() ? "true" : "false") << ",\"x\":" << r.Left
      << ",\"y\":" << r.Top << ",\"width\":" << r.Width() << ",\"height\":" << r.Height()
      << ",\"opacity\":" << c->Opacity;
  auto text = [&out](const std::string& t) {
    out << ",\"text\":";
    AppendJsonString(out, t);
  };
  if (auto* b = dynamic_cast<const TButton*>(c)) text(b->Text);
  if (auto* l = dynamic_cast<const TLabel*>(c)) text(l->Text);
  if (auto* t = dynamic_cast<const TText*>(c)) text(t->Text);
  if (auto* e = dynamic_cast<const TEdit*>(c)) text(e->Text());
  if (auto* s = dynamic_cast<const TSwitch*>(c)) out << ",\"checked\":" << (s->IsChecked() ? "true" : "false");
  out << ",\"children\":[";
  bool first = true;
  for (const TControl* child : c->Children()) {
    if (!child->IsEffectivelyVisible()) continue;
    const TRectF cr = child->AbsoluteRect();
    out << (first ? "[" : ",[");
    AppendJsonString(out, child->Name);
    out << ',' << cr.Left << ',' << cr.Top << ',' << cr.Width() << ',' << cr.Height() << ']';
    first = false;
  }
  out << ']';
  if (auto* list = dynamic_cast<const TListView*>(c)) {
    out << ",\"items\":[";
    for (size_t i = 0; i < list->Items.size(); ++i) {
      out << (i ? ",[" : "[");
      AppendJsonString(out, list->Items[i].Text);
      out << ',';
      AppendJsonString(out, list->Items[i].Detail);
      out << ']';
    }
    out << ']';
  }
  out << '}';
  return out.str();
}

}  // namespace

void RunMainLoop(TApplication& app) {
  gApp = &app;
  // A page enters full screen only from a click or a key: a setting that asks for it at the start
  // would throw the page into full screen at some later, unrelated click. The setting follows
  // what the browser shows instead.
  if (app.FullScreen() && !qi_js_page_full_screen()) {
    SDL_SetWindowFullscreen(app.Window(), 0);
    // The page never left its own size, but the window took the screen's: it takes the canvas's
    // size on the page again, or the game would lay out and draw for a screen it is not on.
    double width = 0, height = 0;
    if (emscripten_get_element_css_size("#canvas", &width, &height) == EMSCRIPTEN_RESULT_SUCCESS && width > 0 &&
        height > 0)
      SDL_SetWindowSize(app.Window(), static_cast<int>(width), static_cast<int>(height));
    if (app.Handler()) app.Handler()->FullScreenChanged(false);
  }
  // The browser calls each frame at the display's rate (requestAnimationFrame).
  app.SetFrameDriven(true);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, VisibilityChanged);
  qi_js_started();
  // Never returns: the caller's stack, with the game on it, stays as it is.
  emscripten_set_main_loop_arg(Frame, &app, 0, 1);
}

struct TParallelWork::TState {};

TParallelWork::TParallelWork(std::function<void()> work) {
  // No threads without shared memory, which would need every library rebuilt and special
  // headers from the web server: the work runs here and now.
  if (work) work();
}

TParallelWork::~TParallelWork() = default;

void TParallelWork::Wait() {}

bool DataReady(const std::string& path) {
  return qi_js_data_ready(path.c_str()) != 0;
}

bool DesktopProgram() {
  return false;
}

bool WindowKeepsMinimumSize() {
  return false;
}

bool AcceleratedDrawingEmulated() {
  // A page on a high-density screen keeps WebGL: SDL's software framebuffer has the page's CSS
  // pixels only, and text would lose its sharpness there.
  if (emscripten_get_device_pixel_ratio() > 1.0) return false;
  return qi_js_webgl_emulated() != 0;
}

void ShowFatalMessage(const std::string& title, const std::string& text) {
  qi_js_fatal(title.c_str(), text.c_str());
}

}  // namespace qi

// What a control of the window shows, as JSON (null when there is none by that path): the page's
// tests and other tools drive the game through the browser as a player would, and read back
// where things are. The path names controls from the root down, "Frame.Button"; each name is
// looked for at any depth below the one before.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qi_inspect(const char* path) {
  static std::string answer;
  answer = "null";
  if (!qi::gApp || !qi::gApp->Root() || !path) return answer.c_str();
  qi::TControl* at = qi::gApp->Root();
  std::string_view rest(path);
  // The path may start at the root itself.
  if (const size_t dot = rest.find('.'); rest.substr(0, dot) == at->Name)
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  while (at && !rest.empty()) {
    const size_t dot = rest.find('.');
    at = qi::FindNamed(at, rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  if (at) answer = qi::Describe(at);
  return answer.c_str();
}

namespace {

// Runs what the page asks of the game; what escapes ends the game as an escape from a frame does.
template <typename F>
void FromPage(F&& what) {
  if (!qi::gApp) return;
  try {
    what(*qi::gApp);
  } catch (...) {
    emscripten_cancel_main_loop();
    qi::gApp->FatalError(std::current_exception());
  }
}

void PushKey(SDL_Scancode scancode, SDL_Keycode sym) {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = qi::gApp->Window() ? SDL_GetWindowID(qi::gApp->Window()) : 0;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
}

}  // namespace

// Text from the page's text field (a phone's keyboard, an input method, a paste), as if typed.
extern "C" EMSCRIPTEN_KEEPALIVE void qi_text(const char* utf8) {
  if (!qi::gApp || !utf8) return;
  // An event holds a few bytes of text: longer text goes in pieces, each whole characters.
  constexpr std::size_t room = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
  const std::string_view text(utf8);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + room);
    while (end > at && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == at) break;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = qi::gApp->Window() ? SDL_GetWindowID(qi::gApp->Window()) : 0;
    e.text.timestamp = SDL_GetTicks();
    text.copy(e.text.text, end - at, at);
    SDL_PushEvent(&e);
    at = end;
  }
}

// Keys a phone's keyboard gives as editing rather than as key presses: 0 erases back, 1 is Enter.
extern "C" EMSCRIPTEN_KEEPALIVE void qi_edit_key(int which) {
  if (!qi::gApp) return;
  if (which == 0) PushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  if (which == 1) PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
}

// The browser's Back button while the game owns it: the Back key.
extern "C" EMSCRIPTEN_KEEPALIVE void qi_back() {
  if (qi::gApp) PushKey(SDL_SCANCODE_AC_BACK, SDLK_AC_BACK);
}

// A word from the page, shown as the game's own messages are (over play, it holds play).
extern "C" EMSCRIPTEN_KEEPALIVE void qi_notice(const char* text) {
  FromPage([text](qi::TApplication& app) {
    if (app.Handler() && text) app.Handler()->SystemMessage(text);
    app.Invalidate();
  });
}

// The page entered or left full screen, by the game's wish or by the browser's own (Escape).
extern "C" EMSCRIPTEN_KEEPALIVE void qi_full_screen_changed(int on) {
  FromPage([on](qi::TApplication& app) {
    if (app.Handler()) app.Handler()->FullScreenChanged(on != 0);
    // The canvas is cleared when the browser resizes it back, even to the size it had: the
    // whole window is painted again.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = app.Window() ? SDL_GetWindowID(app.Window()) : 0;
    SDL_PushEvent(&e);
  });
}

extern "C" EMSCRIPTEN_KEEPALIVE void qi_data_arrived() {
  if (!qi::gApp) return;
  try {
    qi::gApp->DeliverDataArrived();
  } catch (...) {
    emscripten_cancel_main_loop();
    qi::gApp->FatalError(std::current_exception());
  }
}
