// The user's mimeapps.list ($XDG_CONFIG_HOME/mimeapps.list), changed in place: only the lines
// this program touches change; every other group, key, comment and odd line is kept byte for
// byte, whatever its encoding.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class MimeAppsList {
public:
    explicit MimeAppsList(const QString& path);

    // The first application named for `mimeType` under [Default Applications]; empty if none.
    QString DefaultFor(const QString& mimeType) const;
    // The whole value for `mimeType` ("a.desktop;b.desktop;"), as written; empty if none.
    QString ValueOf(const QString& mimeType) const;
    // Makes `desktopId` the default and keeps the applications named after it.
    void SetDefault(const QString& mimeType, const QString& desktopId);
    // Replaces the whole value (an empty one removes the line).
    void SetValue(const QString& mimeType, const QString& value);
    void RemoveDefault(const QString& mimeType);
    // Writes the file atomically; false (with the reason) when it cannot.
    bool Save(QString* error) const;
    bool Changed() const { return mChanged; }

    static QString DefaultPath();

private:
    // Index of the line holding `mimeType` in the first [Default Applications] group, or -1.
    int FindLine(const QString& mimeType) const;
    int GroupStart() const;
    int GroupEnd(int start) const;
    void PutLine(const QString& mimeType, const QByteArray& line);

    QString mPath;
    QList<QByteArray> mLines;
    bool mEndsWithNewline = true;
    bool mChanged = false;
};
