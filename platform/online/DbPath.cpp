/*
 * Checks keys and converts paths between text, segments and percent-encoded form. SplitPath passes
 * each piece through KeyProblem, which relies on ValidUtf8, while EncodePath joins the output of
 * PercentEncode. The functions share no state, and SplitPath does no percent-decoding itself.
 */
#include "platform/online/DbPath.h"

namespace km::online {
namespace {

// 0 marks a byte that cannot start a character: a continuation byte, C0 and C1, which would begin
// overlong forms, and F5 upwards, beyond U+10FFFF.
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = Utf8SequenceLength(static_cast<unsigned char>(s[i]));
    // A sequence cut off by the end of the text fails here, before the loop below reads past it.
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string KeyProblem(const std::string& key) {
  if (key.empty()) return "empty key";
  if (key.size() > kMaxKeyBytes) return "key longer than 768 bytes";
  if (!ValidUtf8(key)) return "key is not valid UTF-8";
  for (char ch : key) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below 32.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return "key holds a control character";
    if (ch == '.' || ch == '$' || ch == '#' || ch == '[' || ch == ']' || ch == '/')
      return std::string("key holds '") + ch + "'";
  }
  return "";
}

std::string PercentEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High four bits first, then the low four: 0xC3 gives 12 and 3, written %C3.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must exist: for "%4" i + 2 equals the size, 2, and it fails, while "%41" goes on
    // to give 4 * 16 + 1 = 65, 'A'.
    if (i + 2 >= text.size()) return false;
    int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

bool SplitPath(const std::string& path, std::vector<std::string>& segments, std::string* problem) {
  segments.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // A leading, doubled or trailing slash yields an empty segment, which is refused here:
    // "users/" splits into "users" and "".
    std::string why = KeyProblem(segment);
    if (!why.empty()) {
      if (problem) *problem = why;
      segments.clear();
      return false;
    }
    segments.push_back(std::move(segment));
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string EncodePath(const std::vector<std::string>& segments) {
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out.push_back('/');
    // Encoded before joining, so a slash within a segment becomes %2F and cannot add a level.
    out += PercentEncode(segments[i]);
  }
  return out;
}

}  // namespace km::online
