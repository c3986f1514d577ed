#pragma once
// Shader variants compiled ahead of the race so that its first frames do not stall.
//
// WarmRaceShaders: before the race scene exists (the loading screen), the race's list
// ("Shaders/RaceWarmup"), those the quality of the moment can draw with.
// WarmSceneShaders: once the race scene is built, exactly the variants its renderers, effects
// and sky draw with at the quality of the moment; nothing the scene never asks for is built.
// A later change of level compiles its own as they are first drawn. Both return true when the
// variants were prepared (false without a GL context: a later race tries again).
bool WarmRaceShaders();
bool WarmSceneShaders();
