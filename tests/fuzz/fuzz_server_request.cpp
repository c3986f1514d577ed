// A request to the online database's server as it comes off the wire: the raw target and body of
// a PATCH, then a GET of the same target, over a real store. Whatever they hold, the answer is one
// of the protocol's statuses (never a crash or a storage failure), what a write that is taken holds
// reads back, and a write to that record by another device's secret is refused.
//
// Input: the target up to the first newline, then the body.
#include <cstring>
#include <string>

#include "platform/core/Log.h"
#include "platform/online/DbService.h"
#include "platform/online/RecordStore.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {
bool ProtocolStatus(int status) { return status == 200 || status == 400 || status == 401 || status == 413; }

// Whether a written value leaves anything stored: null deletes, and an object of nothing is nothing.
bool Holds(const nlohmann::json& value) {
  if (value.is_null()) return false;
  if (!value.is_object()) return true;
  for (const auto& [key, child] : value.items())
    if (Holds(child)) return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::SetLogEcho(false);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string target = input.substr(0, newline);
  const std::string body = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  km::online::SqliteRecordStore store(":memory:", 1);
  km::online::DbService service(store);
  service.now = [] { return int64_t{1766500000000}; };

  const km::online::DbOutcome written = service.HandlePatch(target, body, "device-secret-a");
  if (!ProtocolStatus(written.status)) __builtin_trap();
  // Read as the writer: a device sees its own records whole (others see only what players may).
  const km::online::DbOutcome read = service.HandleGet(target, {"device-secret-a", ""});
  if (!ProtocolStatus(read.status)) __builtin_trap();
  // Every child of a write that is taken reads back, and the record is then the writer's; a write
  // that stores nothing makes no record (it reads as null), which belongs to nobody.
  if (written.status == 200 && Holds(written.value)) {
    if (read.status != 200 || !read.value.is_object()) __builtin_trap();
    for (auto& [child, value] : written.value.items())
      if (Holds(value) && !read.value.contains(child)) __builtin_trap();
    if (service.HandlePatch(target, body, "device-secret-b").status != 401) __builtin_trap();
  }
  return 0;
}
