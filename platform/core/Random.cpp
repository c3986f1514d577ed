/*
 * Keeps two 64-bit Mersenne Twister engines, made on first use: the shared one, and one under
 * Looks for draws that only show. Both Value() calls turn raw bits into a float through UnitOf,
 * while Seed, Save and Restore treat the two engines as a pair, so a restored run continues both
 * sequences.
 */
#include "platform/core/Random.h"

#include <random>
#include <utility>

namespace km::Random {
namespace {
constexpr uint64_t kDefaultSeed = 0x4b4f54414d4f544full;
// Seeded from the same number as the shared one, but apart from it.
constexpr uint64_t kLooksApart = 0x9e3779b97f4a7c15ull;

std::mt19937_64& Engine() {
  static std::mt19937_64 engine(kDefaultSeed);
  return engine;
}
std::mt19937_64& LooksEngine() {
  static std::mt19937_64 engine(kDefaultSeed ^ kLooksApart);
  return engine;
}

float UnitOf(std::mt19937_64& engine) {
  // 24 random bits over 2^24 - 1 gives an exact 0..1 range including both ends.
  uint64_t bits = engine() >> 40;
  return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

using Both = std::pair<std::mt19937_64, std::mt19937_64>;
}  // namespace

void Seed(uint64_t seed) {
  Engine().seed(seed);
  LooksEngine().seed(seed ^ kLooksApart);
}

std::any Save() { return Both(Engine(), LooksEngine()); }
void Restore(const std::any& saved) {
  // Throws std::bad_any_cast when saved holds anything but the pair made by Save().
  const Both& both = std::any_cast<const Both&>(saved);
  Engine() = both.first;
  LooksEngine() = both.second;
}

int Range(int minInclusive, int maxExclusive) {
  // An empty range draws nothing, so the engine does not move.
  if (maxExclusive <= minInclusive) return minInclusive;
  // The distribution includes both ends, hence the minus one: Range(0, 3) gives 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(Engine());
}

float Value() { return UnitOf(Engine()); }

float Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

namespace Looks {
float Value() { return UnitOf(LooksEngine()); }
float Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}
}  // namespace Looks

}  // namespace km::Random
