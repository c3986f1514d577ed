/*
 * Steps a newly built world one frame, failing only if that crashes or throws.
 */
#include <gtest/gtest.h>
#include "platform/core/World.h"
TEST(Smoke, WorldRuns) { km::World w; w.RunFrame(1.0/60); SUCCEED(); }
