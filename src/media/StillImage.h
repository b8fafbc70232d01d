// Still pictures for the video window: everything Qt reads, plus Targa files (plain and
// run-length coded), which Qt does not read by itself.
#pragma once

#include <QImage>
#include <QString>

// Null image and the reason in `error` when the file cannot be read as a picture.
QImage LoadStillImage(const QString& path, QString* error);
// A Targa picture from its bytes: true-colour (15, 16, 24, 32 bits) and grey, plain or
// run-length coded, any origin.
QImage DecodeTarga(const QByteArray& data, QString* error);
