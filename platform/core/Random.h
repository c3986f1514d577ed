#pragma once
// The game's shared random generator. Seeded once per run (--seed) so headless runs repeat.
#include <cstdint>

namespace km::Random {
void Seed(uint64_t seed);
int Range(int minInclusive, int maxExclusive);  // returns minInclusive when the range is empty
float Value();                                  // uniform in 0..1 (both ends possible)
float Range(float minInclusive, float maxInclusive);
}  // namespace km::Random
