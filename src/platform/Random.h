#pragma once

#include <cstdint>
#include <random>

namespace qi {

// The game's one random source, seeded once. Tests give it a fixed seed.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : FEngine(seed) {}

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

  void Seed(std::uint64_t seed) { FEngine.seed(seed); }

 private:
  std::mt19937_64 FEngine;
};

}  // namespace qi
