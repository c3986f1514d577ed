#include "platform/online/NameFilter.h"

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

// The name as runs of letters: one entry per word, signs read as their letters.
std::vector<std::string> Words(const std::string& name) {
  std::vector<std::string> words(1);
  for (unsigned char c : name) {
    char letter = LetterOf(c);
    if (letter)
      words.back().push_back(letter);
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// "fuuuck" -> "fuck": a stretched word and its plain spelling meet here.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (out.empty() || out.back() != c) out.push_back(c);
  return out;
}

bool Holds(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos || Squeezed(text).find(Squeezed(word)) != std::string::npos;
}

}  // namespace

std::string NameProblem(const std::string& name) {
  std::vector<std::string> words = Words(name);
  std::string joined;
  for (const std::string& w : words) joined += w;
  for (std::string_view bad : kAnywhere)
    if (Holds(joined, bad)) return "the name holds an offensive word";
  // Letters spaced out one by one ("f u c k") are read as one word as well.
  bool spelledOut = words.size() > 1;
  for (const std::string& w : words) spelledOut = spelledOut && w.size() == 1;
  for (std::string_view bad : kWholeWord)
    for (const std::string& w : spelledOut ? std::vector<std::string>{joined} : words)
      if (w == bad || Squeezed(w) == Squeezed(bad)) return "the name holds an offensive word";
  return "";
}

}  // namespace km::online
