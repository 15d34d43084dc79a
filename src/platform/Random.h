#pragma once

#include <cstdint>
#include <random>

namespace qi {

// Where the random source stands: the seed it was given and how many numbers the engine has
// produced since. Enough to put an engine back exactly there.
struct TRandomState {
  std::uint64_t Seed = 0;
  std::uint64_t Draws = 0;

  bool operator==(const TRandomState&) const = default;
};

// The game's one random source, seeded once. Tests give it a fixed seed.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : FSeed(seed), FEngine(seed) {}

  // 0 .. n-1; 0 when n is 0 or less.
  int Random(int n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(FEngine);
  }

  // a .. b-1 when b > a; a when equal; b .. a-1 when b < a.
  int RandomRange(int a, int b) {
    if (a == b) return a;
    if (b > a) return a + Random(b - a);
    return b + Random(a - b);
  }

  void Seed(std::uint64_t seed) {
    FSeed = seed;
    FEngine.Reset(seed);
  }

  TRandomState State() const { return {FSeed, FEngine.Draws}; }
  // Puts the source where State() once stood: the same numbers follow.
  void Restore(const TRandomState& state) {
    FSeed = state.Seed;
    FEngine.Reset(state.Seed);
    FEngine.Engine.discard(state.Draws);
    FEngine.Draws = state.Draws;
  }

 private:
  // The engine, counting what it hands out (a distribution may take more than one number).
  struct TCountingEngine {
    using result_type = std::mt19937_64::result_type;
    static constexpr result_type min() { return std::mt19937_64::min(); }
    static constexpr result_type max() { return std::mt19937_64::max(); }
    explicit TCountingEngine(std::uint64_t seed) : Engine(seed) {}
    result_type operator()() {
      ++Draws;
      return Engine();
    }
    void Reset(std::uint64_t seed) {
      Engine.seed(seed);
      Draws = 0;
    }
    std::mt19937_64 Engine;
    std::uint64_t Draws = 0;
  };

  std::uint64_t FSeed;
  TCountingEngine FEngine;
};

}  // namespace qi
