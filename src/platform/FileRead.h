// Reading the small files the player reads whole (play lists, skins): only regular files, never
// waiting on what is not one, and never more than a bound.
#pragma once

#include <QByteArray>
#include <QString>

// Reads all of `path` into `data`. A named pipe, socket, device or folder is refused at once
// (opened without waiting for a writer, checked before anything is read), and so is a file of more
// than `maxBytes`; `error` then says which.
bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* error);
