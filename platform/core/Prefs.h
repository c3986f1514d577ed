#pragma once
// The preference store: typed values by key, kept in memory and written to
// <data dir>/prefs.json by Flush() (a new owner-only temporary file, fsync, rename: a crash
// leaves the old file or the new one, never half of either). A key holds one type; reading it as
// another type gives the default.
//
// Nothing stored is lost to a bad file:
//   file damaged as a whole          moved aside as prefs.json.damaged-<time>[-n]; starts empty
//   some entries unreadable          those dropped, the rest kept; the file as it was copied aside
//   an int beyond 32 bits            clamped to the int range
//   file there but unreadable        (no permission, a folder or a pipe in its place) kept as it
//                                    is; the run goes on in memory and Flush saves nothing over it
// SetFloat refuses values the file cannot hold (NaN, infinities) with a warning.
#include <string>
#include <vector>

namespace km::Prefs {
int GetInt(const std::string& key, int fallback = 0);
float GetFloat(const std::string& key, float fallback = 0.0f);
std::string GetString(const std::string& key, const std::string& fallback = "");
void SetInt(const std::string& key, int value);
void SetFloat(const std::string& key, float value);
void SetString(const std::string& key, const std::string& value);
bool Has(const std::string& key);
void Delete(const std::string& key);
void DeleteAll();
std::vector<std::string> Keys();
// Writes the store to disk. Returns false (with a warning) when it could not be written.
bool Flush();
// Forgets the in-memory copy; the next read loads the file again (a new process sees the same).
void Reload();
}  // namespace km::Prefs
