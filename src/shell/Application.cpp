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
#include "shell/FormEvents.h"

namespace qi {

namespace {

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
  std::thread pictures(PreloadArt);  // decoded while the window opens
  TApplication app;
  std::string error;
  const bool opened = app.Open(static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight), error);
  pictures.join();
  if (!opened) {
    std::fprintf(stderr, "Quorple Invader cannot open its window: %s\n", error.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quorple Invader",
                             ("Cannot open the game window: " + error).c_str(), nullptr);
    return 1;
  }
  TAudioDevice::Open();  // without a sound device the game runs silent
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
