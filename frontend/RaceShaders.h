#pragma once
// The race's shader variants ("Shaders/RaceWarmup"), compiled ahead of the race so that its
// first frames do not stall. Returns true when the collection exists and was prepared.
bool WarmRaceShaders();
