#include "shell/Application.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "game/GameForm.h"
#include "platform/Application.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Log.h"
#include "platform/MediaPlayer.h"
#include "platform/System.h"
#include "platform/WaveSoundPlayer.h"
#include "shell/CommandLine.h"
#include "shell/FormEvents.h"
#include "shell/ReplayCommands.h"

namespace qi {

namespace {

std::uint64_t ClockSeed() {
  return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace

int ReportFatalError(std::exception_ptr error, void (*show)(const std::string& text)) {
  std::string what = "an error of unknown kind";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  const std::string text = "Quorple Invader has stopped after an unexpected error: " + what;
  SDL_LogCritical(LogApp, "%s", text.c_str());
  if (show) {
    show(text);
  } else {
    ShowFatalMessage("Quorple Invader", text);
  }
  return 1;
}

void RegisterRenderingSetup(TApplication& app) {
  // A plain 2D scene needs no depth, stencil or multisampling. The colour size is a minimum,
  // so asking for 16 bits still gives a full-colour surface where the display has one.
  // These reach OpenGL-based renderers; the others take no such choice and ignore them. SDL
  // keeps them only while its video system runs, hence the application's hook.
  app.OnPrepareRendering = [] {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  };
}

int RunGame(int argc, char** argv) try {
  const TCommandLine line = ParseCommandLine(argc, argv);
  SetupLog("QuorpleInvader", line.Verbose);
  if (const int code = AnswerCommandLine(line, stdout, stderr); code >= 0) return code;
  const bool watch = line.Action == TCommandLine::TAction::Replay && !line.Verify;
  // The replay commands read the table where the game keeps it.
  const TPlayerFilesFolder documents = PlayerFilesFolder("QuorpleInvader");
  if (line.Action != TCommandLine::TAction::Run && !watch)
    return RunReplayCommand(line, documents.Path, stdout, stderr);
  TFrameLog frameLog;
  if (std::string why; !line.FrameLog.empty() && !frameLog.Open(line.FrameLog, why)) {
    std::fprintf(stderr, "QuorpleInvader: cannot write the frame log '%s': %s\n", line.FrameLog.c_str(),
                 why.c_str());
    return 1;
  }
  TRandom random(ClockSeed());

  TSystemClock clock;
  TScheduler scheduler(clock);
  TApplication app;
  RegisterRenderingSetup(app);
  app.SetSmooth(line.Smooth);
  if (frameLog.IsOpen()) app.SetFrameLog(&frameLog);
  std::string error;
  const bool opened = app.Open("Quorple Invader", static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight), error);
  if (!opened) {
    SDL_LogCritical(LogVideo, "Cannot open the game window: %s", error.c_str());
    ShowFatalMessage("Quorple Invader", "Cannot open the game window: " + error);
    return 1;
  }
  // The design size is the smallest field the game is laid out for: the formation with room to
  // march, the walls below it with the design's gap, the ship, and every screen and box. A page
  // that cannot be held there gets the game's own floor once the game is made (below).
  const bool keepsMinimum = WindowKeepsMinimumSize();
  if (keepsMinimum) app.SetMinimumClientSize(static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight));
  // The pictures suit the window's screen, so they are decoded once it is open; meanwhile the
  // sound device opens (without one the game runs silent).
  SetArtScale(app.Scale());
  TParallelWork pictures(PreloadArt);
  const bool sound = TAudioDevice::Open();
  pictures.Wait();
  if (!sound) SDL_LogWarn(LogAudio, "No sound device, playing silent: %s", TAudioDevice::Error().c_str());
  {
    TMixerMediaPlayer music;
    TMixerWaveSoundPlayer effects;
    auto form =
        std::make_unique<TGameForm>(TGameEnvironment{scheduler, random, app, music, effects, documents.Path,
                                                     DataFolder(ExecutableFolder()), documents.Notice});
    TFormEvents events(*form);
    // A phone held upright is the narrow screen; a formation already in play keeps its room.
    if (!keepsMinimum) app.SetMinimumClientSize([&form] { return form ? form->SmallestField() : TSizeF{}; });
    app.SetScheduler(&scheduler);
    app.SetTickTimer(form->GameLoop);
    app.SetRoot(form->Root.get());
    app.SetDialogs(&form->Dialogs());
    app.SetHandler(&events);
    // Where the loop has no caller left to throw to, the same report ends the game.
    app.SetFatalErrorHandler([](std::exception_ptr e) { ReportFatalError(e); });
    form->FormCreate();
    if (watch) WatchReplayFile(*form, line.ReplayFile);
    app.Run();
    form->FormDestroy(form->Root.get());
    app.SetHandler(nullptr);
    app.SetDialogs(nullptr);
    app.SetTickTimer(nullptr);
    app.SetRoot(nullptr);
    form.reset();
  }
  TAudioDevice::Close();
  return 0;
} catch (...) {
  return ReportFatalError(std::current_exception());
}

}  // namespace qi
