/*
 * Runs the desktop event loop and puts parallel work on a real thread, with fixed answers to the
 * platform questions.
 */
#include "platform/System.h"

#include <SDL.h>

#include <thread>

#include "platform/Application.h"

namespace qi {

void RunMainLoop(TApplication& app) {
  // Sleeps until the next event, timer or animation step: an idle screen costs next to nothing.
  while (app.Turn(app.WaitTimeoutMs())) {
  }
}

struct TParallelWork::TState {
  std::thread Thread;
};

TParallelWork::TParallelWork(std::function<void()> work) : FState(std::make_unique<TState>()) {
  FState->Thread = std::thread(std::move(work));
}

// Destroying a std::thread still joinable would terminate the program, so this blocks until the
// work ends.
TParallelWork::~TParallelWork() {
  Wait();
}

// A join leaves the thread unjoinable, so repeated calls return at once.
void TParallelWork::Wait() {
  if (FState->Thread.joinable()) FState->Thread.join();
}

bool DataReady(const std::string&) {
  return true;
}

bool DesktopProgram() {
  return true;
}

bool WindowKeepsMinimumSize() {
  return true;
}

bool AcceleratedDrawingEmulated() {
  return false;
}

// With no parent window, it works before one exists.
void ShowFatalMessage(const std::string& title, const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace qi
