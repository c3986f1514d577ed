/*
 * Answers reads and writes of the JSON database protocol over a RecordStore, giving results and
 * refusals alike as a DbOutcome. HandleGet and HandlePatch take raw HTTP input, have ParseTarget
 * turn the target into segments and a query, then call Read or Write, which callers without HTTP
 * use directly. Read fetches a node or record and narrows it; Write checks and rewrites the
 * children with Prepare before the store merges them. A StoreError from either becomes status 500.
 */
#include "platform/online/DbService.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/online/DbPath.h"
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

// A null pointer, for a child that is absent, ranks with null. false and true have ranks of their
// own, so Before needs no boolean comparison.
int TypeRank(const json* v) {
  if (!v || v->is_null()) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 2 : 1;
  if (v->is_number()) return 3;
  if (v->is_string()) return 4;
  return 5;
}

// True when a orders strictly before b (values of the ordering child).
bool Before(const json* a, const json* b) {
  int ra = TypeRank(a), rb = TypeRank(b);
  if (ra != rb) return ra < rb;
  if (ra == 3) return a->get<double>() < b->get<double>();
  if (ra == 4) return a->get_ref<const std::string&>() < b->get_ref<const std::string&>();
  // Equal ranks without a number or text count as a tie, and the stable sort in OrderedKeys then
  // keeps them in key order.
  return false;
}

bool IsTimestampPlaceholder(const json& v) {
  return v.is_object() && v.size() == 1 && v.contains(".sv") && v[".sv"] == "timestamp";
}

// Checks every key of a written value and swaps placeholders for the time. False with the
// reason for a value the protocol does not allow.
bool Prepare(json& value, int depth, int maxDepth, int64_t now, std::string& error) {
  // Tested before the keys are, since KeyProblem refuses ".sv" for its dot.
  if (IsTimestampPlaceholder(value)) {
    value = now;
    return true;
  }
  if (!value.is_object()) {
    if (value.is_array()) {
      // Arrays are stored as objects keyed "0", "1"… by the protocol; the game never sends any.
      error = "arrays are not accepted";
      return false;
    }
    return true;
  }
  // The written children are depth 1, so with a limit of 16 an object at level 16 passes and one
  // at 17 fails. Plain values have already returned above.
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
    // Children were prepared first, so emptiness travels upwards: in {"a":{"b":{"c":null}}} b
    // becomes null, then a, and a stays in the top object as null for the merge.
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
    // Decoded after the split, so %26 and %3D inside a value do not act as separators. Without
    // '=', eq is npos and the whole pair is the name.
    if (!PercentDecode(pair.substr(0, eq), name) ||
        !PercentDecode(eq == std::string::npos ? "" : pair.substr(eq + 1), value)) {
      error = "malformed query";
      return false;
    }
    if (name == "orderBy") {
      // The value arrives as JSON text: %22races%22 decodes to races in double quotes, and parsing
      // removes them. Bad JSON gives a discarded value instead of an exception.
      json quoted = json::parse(value, nullptr, false);
      if (quoted.is_discarded() || !quoted.is_string()) {
        error = "orderBy must be a quoted child name";
        return false;
      }
      query.orderBy = quoted.get<std::string>();
      // $key is let through by name, because the key check refuses '$'.
      if (query.orderBy != "$key" && !IsValidKey(query.orderBy)) {
        error = "orderBy names no valid child";
        return false;
      }
    } else if (name == "limitToLast") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      // Text after the digits leaves end short of the terminator, so "3x" is refused. The upper
      // bound also catches strtol's overflow result and makes the cast to int fit; Read applies
      // the service's own limit later.
      if (value.empty() || *end != '\0' || n < 1 || n > 100000000) {
        error = "limitToLast must be a positive whole number";
        return false;
      }
      query.limitToLast = static_cast<int>(n);
    }
    // Other parameters of the protocol (auth, print…) change nothing here.
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return true;
}

}  // namespace

std::vector<std::string> OrderedKeys(const json& object, const DbQuery& query) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  keys.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());  // already by key
  if (!query.orderBy.empty() && query.orderBy != "$key") {
    auto child = [&](const std::string& key) -> const json* {
      const json& record = object[key];
      if (!record.is_object()) return nullptr;
      auto it = record.find(query.orderBy);
      return it == record.end() ? nullptr : &*it;
    };
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const std::string& a, const std::string& b) { return Before(child(a), child(b)); });
  }
  // The order is ascending, so the last N are the highest: with races absent, 5 and 9 and a limit
  // of 2, the absent one goes. The size test keeps the erase range inside the vector.
  if (query.limitToLast > 0 && keys.size() > static_cast<size_t>(query.limitToLast))
    keys.erase(keys.begin(), keys.end() - query.limitToLast);
  return keys;
}

// An absent record or child is a success with a null value, not an error status.
DbOutcome DbService::Read(const std::vector<std::string>& path, const DbQuery& query) {
  if (path.empty()) return Error(400, "reading the whole database is not allowed; name a node");
  if (query.limitToLast > limits_.maxLimit) return Error(400, "limitToLast too large");
  DbOutcome out;
  try {
    if (path.size() == 1) {
      json node = json::object();
      for (auto& [key, record] : store_.ReadNode(path[0])) node[key] = std::move(record);
      out.value = std::move(node);
    } else {
      auto record = store_.ReadRecord(path[0], path[1]);
      out.value = record ? std::move(*record) : json();
      for (size_t i = 2; i < path.size() && !out.value.is_null(); ++i) {
        // Copied into next first, because the child lives inside out.value and would be destroyed
        // with the parent it replaces.
        json next = out.value.is_object() && out.value.contains(path[i]) ? out.value[path[i]] : json();
        out.value = std::move(next);
      }
    }
  } catch (const StoreError& e) {
    return Error(500, std::string("storage failed: ") + e.what());
  }
  if (out.value.is_object() && (!query.orderBy.empty() || query.limitToLast > 0)) {
    json limited = json::object();
    // The ordering decides which children stay, not how they are stored: limited sorts by key
    // again. A caller that needs the order runs OrderedKeys on the result, as FromOutcome does.
    for (const std::string& key : OrderedKeys(out.value, query)) limited[key] = std::move(out.value[key]);
    out.value = std::move(limited);
  }
  // The protocol has no empty objects: a node without children does not exist.
  if (out.value.is_object() && out.value.empty()) out.value = json();
  return out;
}

// Works on a copy and returns that copy as prepared, with times filled in, not the whole merged
// record.
DbOutcome DbService::Write(const std::vector<std::string>& path, const json& children, const std::string& secret) {
  if (path.size() != 2) return Error(400, "a write goes to one record: /node/key.json");
  if (!children.is_object()) return Error(400, "a write must be a JSON object of children");
  if (children.size() > limits_.maxChildren) return Error(400, "too many children in one write");
  if (secret.empty()) return Error(401, "Permission denied: no device secret");
  json prepared = children;
  std::string error;
  // The clock is read once per write, so placeholders in the same write get the same time.
  if (!Prepare(prepared, 1, limits_.maxDepth, now ? now() : WallMillis(), error)) return Error(400, error);
  try {
    if (store_.MergeRecord(path[0], path[1], Sha256Hex(secret), prepared) == RecordStore::Merge::NotOwner)
      return Error(401, "Permission denied: the record belongs to another device");
  } catch (const StoreError& e) {
    return Error(500, std::string("storage failed: ") + e.what());
  }
  DbOutcome out;
  out.value = std::move(prepared);
  return out;
}

// "/users/a%20b.json?limitToLast=3" gives the path {"users", "a b"} and a limit of 3. After a
// failure path and query may be partly filled, so use them only when this returns true.
bool DbService::ParseTarget(const std::string& target, std::vector<std::string>& path, DbQuery& query,
                            std::string& error) {
  size_t q = target.find('?');
  std::string raw = target.substr(0, q);
  if (raw.empty() || raw[0] != '/') {
    error = "path must start with /";
    return false;
  }
  const std::string suffix = ".json";
  // The extra 1 is the leading slash, so "/.json" just passes and leaves raw empty: the root,
  // which parses here but which Read and Write refuse.
  if (raw.size() < suffix.size() + 1 || raw.compare(raw.size() - suffix.size(), suffix.size(), suffix) != 0) {
    error = "database paths end in .json";
    return false;
  }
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

DbOutcome DbService::HandleGet(const std::string& target) {
  std::vector<std::string> path;
  DbQuery query;
  std::string error;
  if (!ParseTarget(target, path, query, error)) return Error(400, error);
  return Read(path, query);
}

DbOutcome DbService::HandlePatch(const std::string& target, const std::string& body, const std::string& secret) {
  std::vector<std::string> path;
  DbQuery query;
  std::string error;
  if (!ParseTarget(target, path, query, error)) return Error(400, error);
  if (body.size() > limits_.maxBodyBytes) return Error(413, "body too large");
  // Refuse deep nesting while parsing, before any of it is built.
  int maxDepth = limits_.maxDepth + 2;
  bool tooDeep = false;
  json children = json::parse(
      body,
      [&](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) tooDeep = true;
        return !tooDeep;
      },
      false);
  // Asked first, because stopping the parse also discards the value, which would then be reported
  // as invalid JSON.
  if (tooDeep) return Error(400, "value nested too deeply");
  if (children.is_discarded()) return Error(400, "body is not valid JSON");
  return Write(path, children, secret);
}

}  // namespace km::online
