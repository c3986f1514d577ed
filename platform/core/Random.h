#pragma once
// The game's shared random generator. Seeded once per run (--seed) so headless runs repeat.
#include <any>
#include <cstdint>

namespace km::Random {
void Seed(uint64_t seed);
int Range(int minInclusive, int maxExclusive);  // returns minInclusive when the range is empty
float Value();                                  // uniform in 0..1 (both ends possible)
float Range(float minInclusive, float maxInclusive);
// The generator's whole state, to be put back later (as Scenes::Save).
std::any Save();
void Restore(const std::any& saved);
}  // namespace km::Random
