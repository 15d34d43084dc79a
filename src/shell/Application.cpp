#include "shell/Application.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "game/GameForm.h"
#include "platform/Application.h"
#include "platform/AudioDevice.h"
#include "platform/KnownFolders.h"
#include "platform/MediaPlayer.h"
#include "platform/WaveSoundPlayer.h"

namespace qi {

namespace {

// Passes the window's events on to the form's handlers.
class TFormEvents final : public IWindowHandler {
 public:
  explicit TFormEvents(TGameForm& form) : F(form) {}

  void FormKeyDown(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) override {
    F.FormKeyDown(F.Root.get(), Key, KeyChar, Shift);
  }
  void FormKeyUp(std::uint16_t& Key, char16_t& KeyChar, unsigned Shift) override {
    F.FormKeyUp(F.Root.get(), Key, KeyChar, Shift);
  }
  void FormMouseMove(unsigned Shift, float X, float Y) override {
    F.FormMouseMove(F.Root.get(), Shift, X, Y);
  }
  void FormResize() override { F.FormResize(F.Root.get()); }
  void FormClose() override {
    bool canClose = true;
    F.FormCloseQuery(F.Root.get(), canClose);
  }
  bool HandleAppEvent(TApplicationEvent e) override { return F.HandleAppEvent(e); }
  void OrientationChanged() override { F.OrientationChanged(); }
  void PadAction(TPadAction a) override {
    TObject* s = F.Root.get();
    switch (a) {
      case TPadAction::LeftDown:
        F.LeftActionDownExecute(s);
        break;
      case TPadAction::LeftUp:
        F.LeftActionUpExecute(s);
        break;
      case TPadAction::RightDown:
        F.RightActionDownExecute(s);
        break;
      case TPadAction::RightUp:
        F.RightActionUpExecute(s);
        break;
      case TPadAction::UpDown:
        F.UpActionDownExecute(s);
        break;
      case TPadAction::UpUp:
        F.UpActionUpExecute(s);
        break;
      case TPadAction::FireDown:
        F.FireActionDownExecute(s);
        break;
      case TPadAction::FireUp:
        F.FireActionUpExecute(s);
        break;
    }
  }

 private:
  TGameForm& F;
};

std::uint64_t ClockSeed() {
  return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace

void RegisterRenderingSetup() {
  // A plain 2D scene needs no depth, stencil or multisampling. The colour size is a minimum,
  // so asking for 16 bits still gives a full-colour surface where the display has one.
  // These reach OpenGL-based renderers; the others take no such choice and ignore them.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

int RunGame(int, char**) {
  RegisterRenderingSetup();
  TRandom random(ClockSeed());

  TSystemClock clock;
  TScheduler scheduler(clock);
  TApplication app;
  std::string error;
  const bool opened = app.Open(static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight), error);
  if (!opened) {
    std::fprintf(stderr, "Quorple Invader cannot open its window: %s\n", error.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quorple Invader",
                             ("Cannot open the game window: " + error).c_str(), nullptr);
    return 1;
  }
  // The pictures suit the window's screen, so they are decoded once it is open; meanwhile the
  // sound device opens (without one the game runs silent).
  SetArtScale(app.Scale());
  std::thread pictures(PreloadArt);
  TAudioDevice::Open();
  pictures.join();
  {
    TMixerMediaPlayer music;
    TMixerWaveSoundPlayer effects;
    auto form = std::make_unique<TGameForm>(
        TGameEnvironment{scheduler, random, app, music, effects, DocumentsFolder(), ExecutableFolder()});
    TFormEvents events(*form);
    app.SetScheduler(&scheduler);
    app.SetRoot(form->Root.get());
    app.SetDialogs(&form->Dialogs());
    app.SetHandler(&events);
    form->FormCreate();
    app.Run();
    form->FormDestroy(form->Root.get());
    app.SetHandler(nullptr);
    app.SetDialogs(nullptr);
    app.SetRoot(nullptr);
    form.reset();
  }
  TAudioDevice::Close();
  return 0;
}

}  // namespace qi
