#pragma once
// The game's shared random generator. Seeded once per run (--seed) so headless runs repeat.
#include <any>
#include <cstdint>

namespace km::Random {
void Seed(uint64_t seed);
int Range(int minInclusive, int maxExclusive);  // returns minInclusive when the range is empty
float Value();                                  // uniform in 0..1 (both ends possible)
float Range(float minInclusive, float maxInclusive);
// The generator's whole state (the looks' generator too), to be put back later (as Scenes::Save).
std::any Save();
void Restore(const std::any& saved);

// A second generator for what only shows (smoke puffs, sparks). Drawing from it never moves the
// shared one, so a run that leaves the looks out because nobody watches rides the same race as
// one that draws every frame. Seed() seeds it too.
namespace Looks {
float Value();  // uniform in 0..1 (both ends possible)
float Range(float minInclusive, float maxInclusive);
}  // namespace Looks
}  // namespace km::Random
