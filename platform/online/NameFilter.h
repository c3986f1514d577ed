#pragma once
// Whether a racing name is fit to show to other players: it may hold no offensive word in
// English or Indonesian, however it is spelled with digits or signs for letters ("k0nt0l",
// "sh1t", "@njing"), split up ("f u c k") or stretched ("fuuuck"). Used by the game's name
// prompt and by the server before a name is stored or shown.
//
// Short words that hide inside ordinary names ("ass" in "Cassandra", "tai" in "Taichi") count
// only as a whole word of the name; the rest count anywhere in it.
#include <string>

namespace km::online {

// Empty when the name may be shown; otherwise why not (never the word itself).
std::string NameProblem(const std::string& name);
inline bool IsNameFitToShow(const std::string& name) { return NameProblem(name).empty(); }

}  // namespace km::online
