// The user's mimeapps.list ($XDG_CONFIG_HOME/mimeapps.list), changed in place: only the lines
// this program touches change; every other group, key, comment and odd line is kept as read.
#pragma once

#include <QString>
#include <QStringList>

class MimeAppsList {
public:
    explicit MimeAppsList(const QString& path);

    // The first application named for `mimeType` under [Default Applications]; empty if none.
    QString DefaultFor(const QString& mimeType) const;
    void SetDefault(const QString& mimeType, const QString& desktopId);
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

    QString mPath;
    QStringList mLines;
    bool mEndsWithNewline = true;
    bool mChanged = false;
};
