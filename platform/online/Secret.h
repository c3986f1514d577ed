#pragma once
// Device secrets: how a device proves that a record is its own. The device keeps a random
// secret; a server keeps only its SHA-256, so a copy of the server's database lets nobody
// write as another player.
#include <string>

namespace km::online {

// 32 random bytes from the system's generator as 64 hex digits.
std::string NewSecret();
// SHA-256 of the text, as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& text);
// Compares without stopping at the first difference, so timing tells nothing about a hash.
bool SameDigest(const std::string& a, const std::string& b);

// This installation's secret: made on first use and kept in the preference store
// ("online_secret"); never logged or shown.
std::string InstallationSecret();
// Eight hex digits of the secret's digest: tells installations apart and gives nothing of the
// secret away.
std::string InstallationTag();

}  // namespace km::online
