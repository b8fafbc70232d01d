// The bookmark file: a compound document (OLE structured storage) whose one stream,
// "DVDBookmarks", holds a class identifier (16 bytes) and then the navigator's saved state.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Replaces the file at `path` with one holding `state`. The old file stays as it was until the
// new one is complete. False when the file could not be written.
bool WriteBookmarkFile(const QString& path, const std::vector<std::uint8_t>& state);
// The state kept in the file; false when there is none, or the file is not a bookmark of ours.
bool ReadBookmarkFile(const QString& path, std::vector<std::uint8_t>* state);
