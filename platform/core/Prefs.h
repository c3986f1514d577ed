#pragma once
// The preference store: typed values by key, kept in memory and written to
// <data dir>/prefs.json by Flush() (temporary file, fsync, rename: a crash leaves the old file
// or the new one, never half of either). A damaged file is moved aside with a warning and the
// store starts empty. A key holds one type; reading it as another type gives the default.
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
