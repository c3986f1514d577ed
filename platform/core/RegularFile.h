#pragma once
// Every file the game reads from the data folder or the asset folders is opened here. Only a
// regular file is read: a pipe, a device or a socket in a file's place would block the reader
// (the sound worker, a scene load, the start) for good, so the file is opened without blocking,
// checked with fstat on the descriptor that was opened (no gap between a check and the open in
// which it could be swapped), and only then read. Nothing here logs: the caller, which knows
// what the file is for, says what it does instead in its own line.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace km::RegularFile {

// A read-only descriptor of `path`, or -1. With -1, `why` is empty when nothing is at the path,
// else it says why the file is not opened ("it is a pipe, not a regular file").
int OpenForReading(const std::filesystem::path& path, std::string& why);
// The whole file, or nullopt with `why` as above (also when it is longer than `maxBytes`).
std::optional<std::string> Read(const std::filesystem::path& path, std::string& why,
                                size_t maxBytes = size_t(1) << 30);
// For files another library opens by name (the database): true when nothing is at the path or a
// regular file is; otherwise false with `why`.
bool AbsentOrRegular(const std::filesystem::path& path, std::string& why);
// What stands at `path` in words, when it is neither missing nor a regular file ("a pipe").
std::string KindOf(const std::filesystem::path& path);

// `base` when nothing holds that name yet, else base-2, base-3, ...: a copy set aside never
// replaces an earlier one.
std::filesystem::path UnusedName(const std::filesystem::path& base);

}  // namespace km::RegularFile
