// What may stand in a database path, how keys travel in URLs, and the digest a server keeps.
#include <gtest/gtest.h>

#include "platform/online/DbPath.h"
#include "platform/online/DbService.h"
#include "platform/online/Secret.h"

namespace {

using namespace km::online;

TEST(DbPath, KeysThatCouldNameAnotherPathAreRefused) {
  // A key is judged as it stands, not decoded again, so the text %2F is a fine key while a real
  // slash is not. The key with a NUL inside needs its length given, or it would end at "a". The
  // last two rows sit on either side of the limit of 768 bytes.
  const struct { std::string key; bool valid; } cases[] = {
      {"Rossa_dev123456", true}, {"%2F", true},  {"a b'\"; DROP TABLE records;--", true},
      {"\xC3\x89lise", true},    {"", false},    {"a/b", false},
      {"..", false},             {"a.b", false}, {"$key", false},
      {"a#b", false},            {"[0]", false}, {std::string("a\0b", 3), false},
      {"tab\there", false},      {"del\x7f", false}, {"bad\xC3", false},
      {std::string(768, 'k'), true}, {std::string(769, 'k'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidKey(c.key), c.valid) << '"' << c.key.substr(0, 30) << '"';
}

TEST(DbPath, PercentEncodingRoundTripsAndRefusesBrokenEscapes) {
  std::string raw = "a b/%2F?&=\xC3\x89'\"~-_";
  std::string encoded = PercentEncode(raw), decoded;
  // The percent sign is itself encoded, so the literal %2F in the input becomes %252F and comes
  // back as %2F, not as a slash.
  EXPECT_EQ(encoded, "a%20b%2F%252F%3F%26%3D%C3%89%27%22~-_");
  ASSERT_TRUE(PercentDecode(encoded, decoded));
  EXPECT_EQ(decoded, raw);
  for (const char* broken : {"%", "%2", "%G1", "ab%zz"}) EXPECT_FALSE(PercentDecode(broken, decoded)) << broken;
  // Only the slash between segments stays raw; one inside a key is encoded and cannot add a level.
  EXPECT_EQ(EncodePath({"users", "a/b"}), "users/a%2Fb");
}

TEST(DbPath, RequestTargetsSplitOnRawSlashesOnly) {
  // The split comes before decoding, and each segment is decoded once: %252F gives the key %2F,
  // whereas a%2Fb gives a/b and %2E%2E gives two dots, which are refused as keys. The orderBy
  // value is a quoted JSON string, hence the %22 around it, and an unknown parameter such as auth
  // is passed over.
  const struct { const char* target; bool ok; std::vector<std::string> path; DbQuery query; } cases[] = {
      {"/users.json", true, {"users"}, {}},
      {"/users/.json", true, {"users"}, {}},
      {"/users/Ayu_dev1/bikes.json", true, {"users", "Ayu_dev1", "bikes"}, {}},
      {"/users/%252F.json", true, {"users", "%2F"}, {}},
      {"/users.json?orderBy=%22races%22&limitToLast=5&auth=x", true, {"users"}, {"races", 5}},
      {"/users/a%2Fb.json", false, {}, {}},
      {"/users/%2E%2E.json", false, {}, {}},
      {"/users//x.json", false, {}, {}},
      {"/users", false, {}, {}},
      {"users.json", false, {}, {}},
      {"/users.json?limitToLast=0", false, {}, {}},
      {"/users.json?orderBy=%22%24value%22", false, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> path;
    DbQuery query;
    std::string error;
    EXPECT_EQ(DbService::ParseTarget(c.target, path, query, error), c.ok) << c.target << " " << error;
    // What a refused target leaves in path and query is not part of the contract.
    if (!c.ok) continue;
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(query.orderBy, c.query.orderBy) << c.target;
    EXPECT_EQ(query.limitToLast, c.query.limitToLast) << c.target;
  }
}

TEST(Secret, DigestsMatchTheStandardAndSecretsDiffer) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // SHA-256 works in blocks of 64 bytes, so 1000 bytes test the carrying of state from block to
  // block, which the short inputs do not.
  EXPECT_EQ(Sha256Hex(std::string(1000, 'a')).substr(0, 16), "41edece42d63e8d9");
  std::string a = NewSecret(), b = NewSecret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(SameDigest(Sha256Hex(a), Sha256Hex(a)));
  EXPECT_FALSE(SameDigest(Sha256Hex(a), Sha256Hex(b)));
}

}  // namespace
