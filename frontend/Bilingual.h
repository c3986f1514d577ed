#pragma once
// The one place the game's two-language texts (the intro line, the loading tips) are turned into
// what a screen shows, by the player's language setting. Screens lay out two lines, a main one
// and a smaller one under it: with both languages the Indonesian text is the main line and the
// English one sits under it, as the game always showed them; with one language that text takes
// the main line alone and the second stays empty.
#include <string>

struct BilingualLines {
  std::string main;
  std::string second;
};

BilingualLines Bilingual(const char* indonesian, const char* english);
