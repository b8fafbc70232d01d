// Play-list files: one entry per line, lines beginning with "#" skipped, nothing interpreted.
#pragma once

#include <QString>
#include <QStringList>

// A local list file (".m3u" or ".m3u8", any case); addresses are left to the engines.
bool IsM3uFile(const QString& path);
// Appends the entries of `path` to `entries`. False, with the reason, when it cannot be read.
bool ReadM3u(const QString& path, QStringList& entries, QString* error);
// Writes every entry followed by CR LF. The old file stays whole until the new one is complete.
bool WriteM3u(const QString& path, const QStringList& entries, QString* error);
