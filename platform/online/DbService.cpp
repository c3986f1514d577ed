/*
 * Serves reads and merges of JSON records over a record store and applies the protocol's rules on
 * the way. HandleGet and HandlePatch take a URL-like target, which ParseTarget splits into a
 * checked path and a DbQuery; Read and Write then do the work, also for callers that hold a path
 * already. A read settles the requester's rights in a View, goes to a count, a node or one record,
 * and cuts foreign records down to their public children. A write cleans and checks the value,
 * then leaves ownership and size limits to the store.
 */
#include "platform/online/DbService.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/core/Log.h"

#include "platform/online/DbPath.h"
#include "platform/online/Leaderboard.h"
#include "platform/online/NameFilter.h"
#include "platform/online/Secret.h"

namespace km::online {
namespace {

using json = nlohmann::json;

DbOutcome Error(int status, std::string message) {
  DbOutcome out;
  out.status = status;
  out.error = std::move(message);
  return out;
}

// Order of types for sorting: missing or null, false, true, numbers, text, then objects. Before
// compares contents just when the ranks are equal.
int TypeRank(const json* v) {
  if (!v || v->is_null()) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 2 : 1;
  if (v->is_number()) return 3;
  if (v->is_string()) return 4;
  return 5;
}

// True when a orders strictly before b (values of the ordering child).
bool Before(const json* a, const json* b) {
  // The number 90000 (rank 3) sorts before the text "5" (rank 4). Nulls, booleans and objects of
  // equal rank are ties, which the stable sort in OrderedKeys leaves in key order.
  int ra = TypeRank(a), rb = TypeRank(b);
  if (ra != rb) return ra < rb;
  if (ra == 3) return a->get<double>() < b->get<double>();
  if (ra == 4) return a->get_ref<const std::string&>() < b->get_ref<const std::string&>();
  return false;
}

bool IsTimestampPlaceholder(const json& v) {
  return v.is_object() && v.size() == 1 && v.contains(".sv") && v[".sv"] == "timestamp";
}

// Checks every key of a written value and swaps placeholders for the time. False with the
// reason for a value the protocol does not allow.
bool Prepare(json& value, int depth, int maxDepth, int64_t now, std::string& error) {
  // The placeholder has to be recognised before the keys are checked, because its key ".sv" holds
  // a dot, which KeyProblem refuses.
  if (IsTimestampPlaceholder(value)) {
    value = now;
    return true;
  }
  if (value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos) {
    // PostgreSQL cannot keep U+0000 in text and SQLite would cut C readers short at it: refused
    // alike on every store.
    error = "text may not hold the character U+0000";
    return false;
  }
  if (!value.is_object()) {
    if (value.is_array()) {
      // Arrays are stored as objects keyed "0", "1"… by the protocol; the game never sends any.
      error = "arrays are not accepted";
      return false;
    }
    return true;
  }
  // Write starts at depth 1. With maxDepth 2, {"a":{"b":1}} passes, since the inner object is at
  // depth 2, while a further object in place of the 1 is refused.
  if (depth > maxDepth) {
    error = "value nested too deeply";
    return false;
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string why = KeyProblem(it.key());
    if (!why.empty()) {
      error = "child \"" + it.key().substr(0, 40) + "\": " + why;
      return false;
    }
    if (!Prepare(it.value(), depth + 1, maxDepth, now, error)) return false;
  }
  // The protocol has no empty objects and no null children: below the written children both
  // are dropped here, and an object left empty becomes null, which removes it. Every store then
  // keeps the same record.
  if (depth > 1) {
    // Children have been cleaned by the recursion above before their parent is. For
    // {"a":{"b":{"c":null}}}, b loses c and becomes null, a loses b and becomes null, and the top
    // object at depth 1 keeps "a": null as the order to remove a.
    for (auto it = value.begin(); it != value.end();) it = it.value().is_null() ? value.erase(it) : std::next(it);
    if (value.empty()) value = nullptr;
  }
  return true;
}

int64_t WallMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ParseQuery(const std::string& text, DbQuery& query, std::string& error) {
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t amp = text.find('&', start);
    std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    std::string name, value;
    // The pair is cut out before it is decoded, so an encoded & or = inside a value does not split
    // it. A name without = gets an empty value.
    if (!PercentDecode(pair.substr(0, eq), name) ||
        !PercentDecode(eq == std::string::npos ? "" : pair.substr(eq + 1), value)) {
      error = "malformed query";
      return false;
    }
    if (name == "orderBy") {
      json quoted = json::parse(value, nullptr, false);
      if (quoted.is_discarded() || !quoted.is_string()) {
        error = "orderBy must be a quoted child name";
        return false;
      }
      query.orderBy = quoted.get<std::string>();
      // $key needs its own test because a $ is not allowed in a key.
      if (query.orderBy != "$key" && !IsValidKey(query.orderBy)) {
        error = "orderBy names no valid child";
        return false;
      }
    } else if (name == "limitToLast" || name == "limitToFirst") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      // The whole text has to be a number, so 12x is refused. The upper bound keeps the value
      // within int, and it also catches overflow, where strtol returns the largest long.
      if (value.empty() || *end != '\0' || n < 1 || n > 100000000) {
        error = name + " must be a positive whole number";
        return false;
      }
      (name == "limitToLast" ? query.limitToLast : query.limitToFirst) = static_cast<int>(n);
    } else if (name == "auth") {
      query.auth = value;
    } else if (name == "count") {
      if (value != "true" && value != "false") {
        error = "count must be true or false";
        return false;
      }
      query.count = value == "true";
    } else if (name == "startAt" || name == "startAfter" || name == "endAt" || name == "endBefore") {
      json bound = json::parse(value, nullptr, false);
      if (bound.is_discarded() || !bound.is_number()) {
        error = name + " must be a number";
        return false;
      }
      (name == "startAt" ? query.startAt : name == "startAfter" ? query.startAfter
                         : name == "endAt" ? query.endAt : query.endBefore) = std::move(bound);
    }
    // Other parameters of the protocol (print…) change nothing here.
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  // Pairs of parameters are judged after the loop because they may come in any order.
  if (query.limitToLast > 0 && query.limitToFirst > 0) {
    error = "limitToLast and limitToFirst cannot be used together";
    return false;
  }
  if (!query.startAt.is_null() && !query.startAfter.is_null()) {
    error = "startAt and startAfter cannot be used together";
    return false;
  }
  if (!query.endAt.is_null() && !query.endBefore.is_null()) {
    error = "endAt and endBefore cannot be used together";
    return false;
  }
  // A count may have bounds at both ends, so it skips the restrictions below; CountNode refuses a
  // limit.
  if (query.count) return true;
  if (!query.endAt.is_null() || !query.endBefore.is_null()) {
    error = "endAt and endBefore are answered only with count=true";
    return false;
  }
  if ((!query.startAt.is_null() || !query.startAfter.is_null()) && query.limitToFirst == 0) {
    error = "startAt and startAfter are answered only with limitToFirst or count=true";
    return false;
  }
  return true;
}

}  // namespace

// Returns the keys of object in the query's order, cut to its limit. Ordering values a=300, b=100
// and c=200 give b, c, a; limitToLast 2 then leaves c, a, and limitToFirst 2 leaves b, c.
std::vector<std::string> OrderedKeys(const json& object, const DbQuery& query) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  keys.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());  // already by key
  if (!query.orderBy.empty() && query.orderBy != "$key") {
    auto child = [&](const std::string& key) -> const json* {
      const json& record = object[key];
      // A record without the ordering child gives nullptr, which ranks lowest, so limitToLast
      // drops such records first.
      if (!record.is_object()) return nullptr;
      auto it = record.find(query.orderBy);
      return it == record.end() ? nullptr : &*it;
    };
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const std::string& a, const std::string& b) { return Before(child(a), child(b)); });
  }
  if (query.limitToLast > 0 && keys.size() > static_cast<size_t>(query.limitToLast))
    keys.erase(keys.begin(), keys.end() - query.limitToLast);
  if (query.limitToFirst > 0 && keys.size() > static_cast<size_t>(query.limitToFirst))
    keys.resize(static_cast<size_t>(query.limitToFirst));
  return keys;
}

namespace {

// The store's own text goes into internal, apart from the message meant for clients. FromOutcome
// prefers internal when it is set.
DbOutcome StorageFailure(const StoreError& e) {
  DbOutcome out = Error(503, "the database is unavailable; try again later");
  out.internal = std::string("storage failed: ") + e.what();
  return out;
}

// Joins the two ways of giving one end of a range. startAfter=90 alone gives open false, inclusive
// false and number 90; with neither given the end is open. ParseQuery refuses both together.
CountBound Bound(const json& inclusive, const json& exclusive) {
  CountBound b;
  b.open = inclusive.is_null() && exclusive.is_null();
  b.inclusive = !inclusive.is_null();
  b.number = b.inclusive ? inclusive : exclusive;
  return b;
}

bool IsPublicNode(const std::string& node) { return node == "users" || LeaderboardTrack(node) > 0; }

// The children of a record that every player may see.
const std::vector<std::string>& PublicChildren(const std::string& node) {
  static const std::vector<std::string> users = {"name", "named", "races", "unlocked", "bikes", "ts"};
  static const std::vector<std::string> boards = {"name", "lapMs", "raceMs", "ts"};
  static const std::vector<std::string> none;
  if (node == "users") return users;
  return LeaderboardTrack(node) > 0 ? boards : none;
}

// Copies the listed children instead of removing private ones, so a child added to records later
// stays hidden until PublicChildren names it. A record with none of them gives an empty object,
// which ReadNode leaves out.
json PublicPart(const json& record, const std::string& node) {
  json out = json::object();
  if (!record.is_object()) return out;
  for (const std::string& child : PublicChildren(node))
    if (auto it = record.find(child); it != record.end()) out[child] = *it;
  // A name stored before names were checked is not shown either, nor the stand-in name of a
  // player without one, which is their device's identifier.
  auto name = out.find("name");
  auto device = record.find("deviceId");
  if (name != out.end() && name->is_string() &&
      (!NameProblem(*name).empty() ||
       (device != record.end() && device->is_string() && *name == "player" + device->get<std::string>()))) {
    out.erase("name");
    out.erase("named");
  }
  return out;
}

// Returns an empty text when the time is acceptable. An absent child is not being written and a
// null one removes it, so both pass.
std::string TimeProblem(const json& children, const char* child, int track, int64_t fastestMs) {
  auto it = children.find(child);
  if (it == children.end() || it->is_null()) return "";
  if (!it->is_number_integer() || it->get<int64_t>() <= 0) return std::string(child) + " must be a whole number of milliseconds";
  if (it->get<int64_t>() < fastestMs)
    return Str(child, " ", it->get<int64_t>(), " is faster than any bike can ride track ", track, " (", fastestMs,
               " at the least)");
  return "";
}

}  // namespace

// What one requester may see, worked out once per request. Without a secret readerDigest is empty
// and owns nothing.
struct DbService::View {
  bool operatorAccess = false;
  std::string readerDigest;
  bool publicNode = false;

  bool Owns(const StoredRecord& r) const { return !readerDigest.empty() && SameDigest(r.owner, readerDigest); }
  bool Whole(const StoredRecord& r) const { return operatorAccess || Owns(r); }
};

DbService::DbService(RecordStore& store) : DbService(store, Limits{}) {}

DbService::DbService(RecordStore& store, Limits limits) : store_(store), limits_(limits), keySalt_(NewSecret()) {}

// The token itself is not kept, just its digest. An empty token leaves the digest empty, and
// IsOperator then refuses everyone.
void DbService::SetOperatorToken(const std::string& token) { operatorDigest_ = token.empty() ? "" : Sha256Hex(token); }

bool DbService::IsOperator(const std::string& token) const {
  return !operatorDigest_.empty() && !token.empty() && SameDigest(Sha256Hex(token), operatorDigest_);
}

DbService::View DbService::ViewFor(const std::string& node, const Requester& who, const DbQuery& query) const {
  View v;
  v.operatorAccess = IsOperator(who.operatorToken) || IsOperator(query.auth);
  v.readerDigest = who.secret.empty() ? "" : Sha256Hex(who.secret);
  v.publicNode = IsPublicNode(node);
  return v;
}

DbOutcome DbService::Read(const std::vector<std::string>& path, const DbQuery& query, const Requester& who) {
  if (path.empty()) return Error(400, "reading the whole database is not allowed; name a node");
  if (query.limitToLast > limits_.maxLimit) return Error(400, "limitToLast too large");
  if (query.limitToFirst > limits_.maxLimit) return Error(400, "limitToFirst too large");
  View view = ViewFor(path[0], who, query);
  if (query.count) return CountNode(path, query, view);
  DbOutcome out = path.size() == 1 ? ReadNode(path[0], query, view) : ReadRecord(path, view);
  // The protocol has no empty objects: a node without children does not exist.
  if (out.status == 200 && out.value.is_object() && out.value.empty()) out.value = json();
  return out;
}

DbOutcome DbService::ReadNode(const std::string& node, const DbQuery& query, const View& view) {
  if (!view.operatorAccess && !view.publicNode) return Error(401, "reading " + node + " needs the operator's credential");
  bool bounded = query.limitToLast > 0 || query.limitToFirst > 0;
  std::string order = query.orderBy.empty() ? "$key" : query.orderBy;
  // The store can sort and cut by itself when a limit is given and the order is by key or an
  // indexed child. Otherwise the records are loaded and OrderedKeys does it further down.
  bool fromIndex = bounded && (order == "$key" || IsIndexedChild(order));
  CountBound from = Bound(query.startAt, query.startAfter);
  if (!from.open && !IsCountedChild(order)) {
    std::string counted;
    for (const std::string& child : CountedChildren()) counted += (counted.empty() ? "" : ", ") + child;
    return Error(400, "startAt and startAfter need orderBy on a counted child (" + counted + ")");
  }
  std::vector<StoredRecord> records;
  try {
    if (!from.open) {
      // Outside of counts, ParseQuery lets a lower bound through just when limitToFirst is given,
      // so that is the limit to use.
      records = store_.ReadFrom(node, order, from, static_cast<size_t>(query.limitToFirst));
    } else if (fromIndex) {
      // ParseQuery allows one of the two limits at a time, so the larger is the one in use:
      // limitToLast=20 gives max(20, 0) = 20, and the last argument tells the store which end to
      // read.
      size_t limit = static_cast<size_t>(std::max(query.limitToLast, query.limitToFirst));
      records = store_.ReadOrdered(node, order, limit, query.limitToLast > 0);
    } else {
      // Asking for one record more than allowed shows that the node is too large without loading
      // all of it.
      records = store_.ReadNode(node, limits_.maxUnboundedRecords + 1);
      if (records.size() > limits_.maxUnboundedRecords) {
        std::string indexed;
        for (const std::string& child : IndexedChildren()) indexed += (indexed.empty() ? "" : ", ") + child;
        return Error(400, Str(node, " holds more than ", limits_.maxUnboundedRecords,
                              " records: read it with orderBy on an indexed child (", indexed,
                              ") and limitToLast or limitToFirst of at most ", limits_.maxLimit));
      }
    }
  } catch (const StoreError& e) {
    return StorageFailure(e);
  }
  DbOutcome out;
  out.value = json::object();
  for (StoredRecord& r : records) {
    bool whole = view.Whole(r);
    json shown = whole ? std::move(r.value) : PublicPart(r.value, node);
    // Because records with nothing to show are skipped, a reply may hold fewer than the limit.
    if (shown.empty()) continue;
    // A record's key holds its device's identifier: others see a stand-in that stays the same
    // for as long as this server runs.
    std::string key = whole ? r.key : "~" + Sha256Hex(keySalt_ + node + "/" + r.key).substr(0, 16);
    // The JSON object sorts by its keys, so the store's order is lost here; FromOutcome works it
    // out again with OrderedKeys.
    out.value[key] = std::move(shown);
  }
  if (!fromIndex && (!query.orderBy.empty() || bounded)) {
    json limited = json::object();
    for (const std::string& key : OrderedKeys(out.value, query)) limited[key] = std::move(out.value[key]);
    out.value = std::move(limited);
  }
  return out;
}

DbOutcome DbService::CountNode(const std::vector<std::string>& path, const DbQuery& query, const View& view) {
  if (path.size() != 1) return Error(400, "count=true counts the records of a node: /node.json");
  if (!view.operatorAccess && !view.publicNode) return Error(401, "reading " + path[0] + " needs the operator's credential");
  if (!IsCountedChild(query.orderBy)) {
    std::string counted;
    for (const std::string& child : CountedChildren()) counted += (counted.empty() ? "" : ", ") + child;
    return Error(400, "count=true needs orderBy on a counted child (" + counted + ")");
  }
  if (query.limitToFirst > 0 || query.limitToLast > 0) return Error(400, "count=true takes no limit");
  DbOutcome out;
  try {
    // Either end may be open: with endBefore=90000 alone, the first bound is open and the second
    // excludes 90000 itself.
    out.value = store_.CountRange(path[0], query.orderBy, Bound(query.startAt, query.startAfter),
                                  Bound(query.endAt, query.endBefore));
  } catch (const StoreError& e) {
    return StorageFailure(e);
  }
  return out;
}

DbOutcome DbService::ReadRecord(const std::vector<std::string>& path, const View& view) {
  std::optional<StoredRecord> record;
  try {
    record = store_.ReadRecord(path[0], path[1]);
  } catch (const StoreError& e) {
    return StorageFailure(e);
  }
  bool whole = record && view.Whole(*record);
  // On a private node, a missing record and one that belongs to someone else get the same refusal,
  // so the answer does not tell them apart.
  if (!whole && !view.publicNode && !view.operatorAccess)
    return Error(401, "reading " + path[0] + " needs the operator's credential");
  DbOutcome out;
  if (record) out.value = whole ? std::move(record->value) : PublicPart(record->value, path[0]);
  // Walks down one child per remaining segment and stops at null. It starts from the already
  // reduced value, so a private child of someone else's record reads as absent.
  for (size_t i = 2; i < path.size() && !out.value.is_null(); ++i) {
    json next = out.value.is_object() && out.value.contains(path[i]) ? out.value[path[i]] : json();
    out.value = std::move(next);
  }
  return out;
}

// The limits are handed to the store, which answers TooLarge or TooMany when one is exceeded;
// Write turns these into 413 and 429.
MergeRules DbService::RulesFor(const std::string& node, const std::string& key) const {
  MergeRules rules;
  // Only the players' records are keyed by device; the others' keys come from the secret.
  if (node == "users") rules.device = DevicePart(key);
  rules.maxRecordBytes = node == "events" ? limits_.maxEventsBytes : limits_.maxProfileBytes;
  rules.maxRecordsPerOwner = limits_.maxRecordsPerDevice;
  return rules;
}

// Returns the reason for a refusal, or an empty text. Nodes other than users and the leaderboards
// have no rules here, which is how event records pass.
std::string DbService::CheckRecordRules(const std::string& node, const json& children, int& status) const {
  status = 400;
  int track = LeaderboardTrack(node);
  if (node != "users" && track == 0) return "";
  if (auto name = children.find("name"); name != children.end() && name->is_string()) {
    const std::string& text = name->get_ref<const std::string&>();
    // The default name of a player who has none ("player" and the device) is never shown.
    if (text.rfind("player", 0) != 0)
      if (std::string why = NameProblem(text); !why.empty()) return "racing name refused: " + why;
  }
  if (track > 0) {
    for (auto [child, fastest] : {std::pair{"lapMs", FastestLapMs(track)}, std::pair{"raceMs", FastestRaceMs(track)}})
      if (std::string why = TimeProblem(children, child, track, fastest); !why.empty()) return why;
  }
  return "";
}

DbOutcome DbService::Write(const std::vector<std::string>& path, const json& children, const std::string& secret) {
  if (path.size() != 2) return Error(400, "a write goes to one record: /node/key.json");
  if (!children.is_object()) return Error(400, "a write must be a JSON object of children");
  if (children.size() > limits_.maxChildren) return Error(400, "too many children in one write");
  // An empty secret would still have a digest, and all writers without one would then count as the
  // same owner.
  if (secret.empty()) return Error(401, "Permission denied: no device secret");
  json prepared = children;
  std::string error;
  // now replaces the wall clock when it is set. Prepare works on a copy because it changes the
  // value it checks.
  if (!Prepare(prepared, 1, limits_.maxDepth, now ? now() : WallMillis(), error)) return Error(400, error);
  int status = 400;
  if (std::string why = CheckRecordRules(path[0], prepared, status); !why.empty()) return Error(status, why);
  MergeRules rules = RulesFor(path[0], path[1]);
  RecordStore::Merge merged;
  try {
    // The store gets the digest of the secret and not the secret; View compares against the same
    // digest when a record is read.
    merged = store_.MergeRecord(path[0], path[1], Sha256Hex(secret), prepared, rules);
  } catch (const StoreError& e) {
    return StorageFailure(e);
  }
  switch (merged) {
    case RecordStore::Merge::Written: break;
    case RecordStore::Merge::NotOwner: return Error(401, "Permission denied: the record belongs to another device");
    case RecordStore::Merge::DeviceTaken:
      return Error(401, "Permission denied: the record key names a device that another secret holds");
    case RecordStore::Merge::TooLarge:
      return Error(413, Str("record too large: a record in ", path[0], " holds at most ", rules.maxRecordBytes,
                            " bytes"));
    case RecordStore::Merge::TooMany:
      return Error(429, Str("too many records: one device may make at most ", rules.maxRecordsPerOwner, " in ",
                            path[0]));
  }
  DbOutcome out;
  // The reply holds the children as written, with times filled in, and not the whole merged
  // record.
  out.value = std::move(prepared);
  return out;
}

bool DbService::ParseTarget(const std::string& target, std::vector<std::string>& path, DbQuery& query,
                            std::string& error) {
  size_t q = target.find('?');
  std::string raw = target.substr(0, q);
  if (raw.empty() || raw[0] != '/') {
    error = "path must start with /";
    return false;
  }
  const std::string suffix = ".json";
  if (raw.size() < suffix.size() + 1 || raw.compare(raw.size() - suffix.size(), suffix.size(), suffix) != 0) {
    error = "database paths end in .json";
    return false;
  }
  // For /users/abc.json raw becomes users/abc. For /.json it becomes empty and so does the path,
  // which Read then refuses.
  raw = raw.substr(1, raw.size() - 1 - suffix.size());
  while (!raw.empty() && raw.back() == '/') raw.pop_back();  // "/users/.json" reads as "/users.json"
  path.clear();
  // Split on the raw slashes first and decode each piece after: an encoded slash (%2F) stays
  // inside its key, where the key check refuses it.
  size_t start = 0;
  while (!raw.empty()) {
    size_t slash = raw.find('/', start);
    std::string piece = raw.substr(start, slash == std::string::npos ? std::string::npos : slash - start), key;
    if (!PercentDecode(piece, key)) {
      error = "malformed percent escape in path";
      return false;
    }
    // An empty piece, as in /a//b.json, is refused here because a key cannot be empty.
    std::string why = KeyProblem(key);
    if (!why.empty()) {
      error = "bad path segment: " + why;
      return false;
    }
    path.push_back(std::move(key));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  query = DbQuery{};
  return q == std::string::npos || ParseQuery(target.substr(q + 1), query, error);
}

DbOutcome DbService::HandleGet(const std::string& target, const Requester& who) {
  std::vector<std::string> path;
  DbQuery query;
  std::string error;
  if (!ParseTarget(target, path, query, error)) return Error(400, error);
  return Read(path, query, who);
}

DbOutcome DbService::HandlePatch(const std::string& target, const std::string& body, const std::string& secret) {
  std::vector<std::string> path;
  DbQuery query;
  std::string error;
  if (!ParseTarget(target, path, query, error)) return Error(400, error);
  // The size is checked before parsing, so an oversized body costs no parsing.
  if (body.size() > limits_.maxBodyBytes) return Error(413, "body too large");
  // Refuse deep nesting while parsing, before any of it is built.
  int maxDepth = limits_.maxDepth + 2;
  // Once set, it makes the callback refuse everything that follows. The limit is two levels looser
  // than limits_.maxDepth, so Prepare still settles the exact case.
  bool tooDeep = false;
  json children = json::parse(
      body,
      [&](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) tooDeep = true;
        return !tooDeep;
      },
      false);
  // Tested first, because a body cut short by the callback could otherwise be reported as invalid
  // JSON or be written in part.
  if (tooDeep) return Error(400, "value nested too deeply");
  if (children.is_discarded()) return Error(400, "body is not valid JSON");
  return Write(path, children, secret);
}

}  // namespace km::online
