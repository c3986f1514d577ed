#include "platform/core/Random.h"

#include <random>

namespace km::Random {
namespace {
std::mt19937_64& Engine() {
  static std::mt19937_64 engine(0x4b4f54414d4f544full);
  return engine;
}
}  // namespace

void Seed(uint64_t seed) { Engine().seed(seed); }

std::any Save() { return Engine(); }
void Restore(const std::any& saved) { Engine() = std::any_cast<const std::mt19937_64&>(saved); }

int Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(Engine());
}

float Value() {
  // 24 random bits over 2^24 - 1 gives an exact 0..1 range including both ends.
  uint64_t bits = Engine()() >> 40;
  return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

float Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace km::Random
