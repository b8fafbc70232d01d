// Reader of one INI file with the conventions skins rely on: section and key names compared
// without regard to case, values without surrounding blanks, key names listed in file order.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class ProfileFile {
public:
    static constexpr int kMaxValue = 2047;    // characters of a value
    static constexpr int kMaxKeyList = 16383; // characters of a key listing, terminators included

    // Reads the file now; a missing or unreadable file reads like an empty one.
    explicit ProfileFile(const QString& path);

    // Empties `keys`, then appends the key names of `section` in file order. True when any.
    bool GetKeys(const QString& section, QStringList& keys) const;
    // The value of `key`, or `fallback` when the file, section or key is missing.
    QString GetString(const QString& section, const QString& key, const QString& fallback) const;

    const QString& Path() const { return mPath; }
    // Why the file could not be read ("No such file or directory", "it is a folder, not a
    // file"); empty when it was read.
    const QString& Error() const { return mError; }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Section* Find(const QString& section) const;

    QString mPath;
    QString mError;
    std::vector<Section> mSections;
};
