#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Control.h"
#include "platform/Input.h"
#include "platform/Services.h"

namespace qi::test {

// Records what the game asks of the window.
class FakePlatform : public IPlatformServices {
 public:
  void SetFullScreen(bool on) override {
    Full = on;
    ++FullScreenCalls;
  }
  bool FullScreen() const override { return Full; }
  void ProcessMessages() override {
    ++ProcessMessagesCalls;
    if (OnProcessMessages) OnProcessMessages();
  }
  TScreenOrientation CurrentOrientation() const override { return Orientation; }
  bool HasApplicationEventService() const override { return true; }
  void Invalidate() override {}
  // Like the window: a hidden control cannot hold the keyboard.
  void SetFocus(TControl* control) override {
    Focused = control && control->IsEffectivelyVisible() ? control : nullptr;
    if (Pointer) Pointer->SetFocus(control);
  }
  void Rumble(float strength, int milliseconds) override { Rumbles.push_back({strength, milliseconds}); }
  // Paths still on their way, as on a web page that fetches its data after the start.
  bool DataReady(const std::string& path) override {
    Asked.push_back(path);
    return !Missing.count(path);
  }
  bool DesktopWindow() const override { return Desktop; }
  void Quit() override { ++Quits; }
  float ViewScale() const override { return Scale; }
  bool Desktop = true;  // a desktop program's window, unless a test plays a web page
  int Quits = 0;
  float Scale = 1;
  std::set<std::string> Missing;
  std::vector<std::string> Asked;
  TControl* Focused = nullptr;
  // When set, focus goes to this dispatcher too, as it does in the window.
  TPointerDispatcher* Pointer = nullptr;
  struct TRumble {
    float Strength;
    int Milliseconds;
  };
  std::vector<TRumble> Rumbles;

  bool Full = false;
  int FullScreenCalls = 0;
  int ProcessMessagesCalls = 0;
  TScreenOrientation Orientation = TScreenOrientation::Landscape;
  std::function<void()> OnProcessMessages;
};

}  // namespace qi::test
