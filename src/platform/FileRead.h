// Reading the small files the player reads whole (play lists, skins): only regular files, never
// waiting on what is not one, and never more than a bound.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads all of `path` into `data`. A named pipe, socket, device or folder is refused at once
// (opened without waiting for a writer, checked before anything is read), and so is a file of more
// than `maxBytes`; `error` then says which.
bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* error);

// Reads the picture in `path` (its format from its content), read whole as above; a null image
// and `error` when it cannot.
QImage ReadImageFile(const QString& path, qint64 maxBytes, QString* error);

// False, with `why` ("it is a named pipe, not a file"), when `path` names something that is there
// but is not a regular file (a pipe, a socket, a device, a folder): opening such a thing to play
// it could wait for good. Looked at without opening it; true for what is not there at all.
bool ThereButNotAFile(const QString& path, QString* why);
