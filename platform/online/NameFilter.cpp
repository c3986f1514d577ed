#include "platform/online/NameFilter.h"

#include <array>
#include <iterator>
#include <string_view>
#include <vector>

namespace km::online {
namespace {

// Found anywhere in the name once it is reduced to letters.
constexpr std::string_view kAnywhere[] = {
    // English
    "fuck", "shit", "cunt", "bitch", "bastard", "asshole", "nigger", "nigga", "faggot", "whore", "slut",
    "pussy", "penis", "porn", "nazi", "hitler", "retard", "wank", "twat", "dildo", "blowjob", "motherf",
    // Indonesian
    "kontol", "memek", "ngentot", "entot", "jancok", "jancuk", "bangsat", "bajingan", "pepek", "lonte",
    "goblok", "tolol", "keparat", "anjing", "anjir", "kampret", "peler", "ngewe", "jembut", "pantek",
    "pukimak", "bokep", "pelacur", "sundal", "bencong", "setan", "tempik", "itil", "titit", "kimak"};

// Only a whole word of the name: each is part of some ordinary name too.
constexpr std::string_view kWholeWord[] = {
    // English
    "ass", "fag", "dick", "cock", "sex", "rape", "piss", "tits", "cum", "hoe", "jerk", "kkk",
    // Indonesian
    "asu", "babi", "tai", "taik", "coli", "puki", "perek", "bego", "idiot", "monyet", "jablay"};

// A letter a sign stands for, or 0 when the character is no letter at all.
char LetterOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return static_cast<char>(c);
  switch (c) {
    case '0': return 'o';
    case '1': case '!': case '|': return 'i';
    case '2': return 'z';
    case '3': return 'e';
    case '4': case '@': return 'a';
    case '5': case '$': return 's';
    case '6': case '9': return 'g';
    case '7': case '+': return 't';
    case '8': return 'b';
    default: return 0;
  }
}

// "fuuuck" -> "fuck": a stretched word and its plain spelling meet here.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (out.empty() || out.back() != c) out.push_back(c);
  return out;
}

// Each word of the list squeezed once: the server checks every name of the pool on every garage
// visit, and squeezing the list again for each name was most of that check's cost.
template <size_t N>
std::array<std::string, N> SqueezedAll(const std::string_view (&words)[N]) {
  std::array<std::string, N> out;
  for (size_t i = 0; i < N; ++i) out[i] = Squeezed(words[i]);
  return out;
}

// The name as runs of letters, signs read as their letters: all of them joined, and where each
// word of the name ends in that.
struct Letters {
  std::string joined;
  std::vector<size_t> ends;
};

Letters LettersOf(const std::string& name) {
  Letters out;
  out.joined.reserve(name.size());
  for (unsigned char c : name) {
    char letter = LetterOf(c);
    if (letter)
      out.joined.push_back(letter);
    else if (!out.joined.empty() && (out.ends.empty() || out.ends.back() != out.joined.size()))
      out.ends.push_back(out.joined.size());
  }
  if (!out.joined.empty() && (out.ends.empty() || out.ends.back() != out.joined.size()))
    out.ends.push_back(out.joined.size());
  return out;
}

}  // namespace

std::string NameProblem(const std::string& name) {
  static const auto anywhereSqueezed = SqueezedAll(kAnywhere);
  static const auto wholeWordSqueezed = SqueezedAll(kWholeWord);
  const Letters letters = LettersOf(name);
  const std::string& joined = letters.joined;
  const std::string joinedSqueezed = Squeezed(joined);
  for (size_t i = 0; i < std::size(kAnywhere); ++i)
    if (joined.find(kAnywhere[i]) != std::string::npos || joinedSqueezed.find(anywhereSqueezed[i]) != std::string::npos)
      return "the name holds an offensive word";
  // Letters spaced out one by one ("f u c k") are read as one word as well.
  bool spelledOut = letters.ends.size() > 1;
  for (size_t w = 0; w < letters.ends.size() && spelledOut; ++w)
    spelledOut = letters.ends[w] - (w == 0 ? 0 : letters.ends[w - 1]) == 1;
  auto wholeWordIn = [&](std::string_view word) {
    const std::string squeezed = Squeezed(word);
    for (size_t i = 0; i < std::size(kWholeWord); ++i)
      if (word == kWholeWord[i] || squeezed == wholeWordSqueezed[i]) return true;
    return false;
  };
  if (spelledOut) return wholeWordIn(joined) ? "the name holds an offensive word" : "";
  for (size_t w = 0, from = 0; w < letters.ends.size(); from = letters.ends[w++])
    if (wholeWordIn(std::string_view(joined).substr(from, letters.ends[w] - from))) return "the name holds an offensive word";
  return "";
}

}  // namespace km::online
