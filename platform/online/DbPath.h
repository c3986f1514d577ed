#pragma once
// Paths in the online database: a node ("users"), a record key below it, and children below
// that. Every segment is checked before it reaches a URL or a SQL statement: a key that does
// not pass is refused, never repaired, so no input can change which record a request touches.
#include <string>
#include <vector>

namespace km::online {

// Longest key, in bytes; the hosted protocol allows 768.
constexpr size_t kMaxKeyBytes = 768;

// Empty when the key may be used; otherwise why not. A key is non-empty valid UTF-8 of at most
// kMaxKeyBytes with no control character and none of . $ # [ ] / (so "..", "a/b" and "%2F" once
// decoded can never name another path).
std::string KeyProblem(const std::string& key);
inline bool IsValidKey(const std::string& key) { return KeyProblem(key).empty(); }

// Every byte outside A-Z a-z 0-9 - _ ~ as %XX.
std::string PercentEncode(const std::string& text);
// Strict: a malformed escape (%G1, a lone %) fails; '+' stays '+'.
bool PercentDecode(const std::string& text, std::string& out);

// "users/abc_dev1" -> {"users", "abc_dev1"}; false (with the reason) when a segment is not a
// valid key. The empty path names the root.
bool SplitPath(const std::string& path, std::vector<std::string>& segments, std::string* problem = nullptr);
// Segments percent-encoded and joined by '/', for a URL.
std::string EncodePath(const std::vector<std::string>& segments);

}  // namespace km::online
