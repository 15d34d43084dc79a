#pragma once

#include <chrono>
#include <cstdint>

namespace qi {

// Monotonic time in microseconds. Timers and animations read it; tests drive a manual one.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual std::int64_t NowMicros() const = 0;
};

class TSystemClock final : public IClock {
 public:
  std::int64_t NowMicros() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

class TManualClock final : public IClock {
 public:
  std::int64_t NowMicros() const override { return FNow; }
  void Advance(std::int64_t micros) { FNow += micros; }
  void AdvanceMs(double ms) { FNow += static_cast<std::int64_t>(ms * 1000.0); }
  void Set(std::int64_t micros) { FNow = micros; }

 private:
  std::int64_t FNow = 1'000'000;
};

}  // namespace qi
