#pragma once
// The race's shader variants ("Shaders/RaceWarmup"), compiled ahead of the race so that its
// first frames do not stall: those the quality of the moment can draw with (a later change of
// level compiles its own as they are first drawn). Returns true when the collection exists and
// was prepared.
bool WarmRaceShaders();
