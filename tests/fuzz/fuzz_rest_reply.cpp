// A reply of the online database as the game's REST client reads it, and the name pool the game
// makes of it: whatever the server sends (any status, any body), the client gives a value only
// for a 200 with a JSON body, its children in the query's order and no more than asked for, and
// every racing name drawn from it is clean text of a racing name's length.
//
// Input: a status byte (even: 200; odd: another status), a query byte (the ordering child and
// the limit), then the body.
#include <string>

#include "platform/core/Log.h"
#include "platform/online/Database.h"
#include "platform/online/HttpCall.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  km::SetLogEcho(false);
  km::online::HttpAnswer answer;
  answer.status = data[0] % 2 == 0 ? 200 : 100 + data[0];
  answer.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  km::online::DbQuery query;
  const char* orders[] = {"", "$key", "races", "name"};
  query.orderBy = orders[data[1] & 3];
  query.limitToLast = data[1] >> 4;

  const km::online::DbResult r = km::online::ReadRestReply(answer, {"users"}, query, 8u << 20);
  if (r.ok != (answer.status == 200 && r.error.empty())) __builtin_trap();
  if (!r.ok) {
    if (r.error.empty()) __builtin_trap();  // a failure always says why
    return 0;
  }
  const std::vector<km::online::DbSnapshot> children = r.snapshot.Children();
  if (r.snapshot.Value().is_object() && !query.orderBy.empty() && query.limitToLast > 0 &&
      children.size() > static_cast<size_t>(query.limitToLast))
    __builtin_trap();
  for (const km::online::DbSnapshot& user : children) {
    bool malformed = false;
    const std::string name = OnlineNames::CleanPoolNameQuiet(user.Child("name").Text(), malformed);
    if (name.size() > 4 * PlayerProfile::MaxNameLength) __builtin_trap();
    for (unsigned char c : name)
      if (c < 32 || c == 127) __builtin_trap();
  }
  return 0;
}
