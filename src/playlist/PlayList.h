// The play list: each entry's text exactly as the user or a list file gave it (shown and saved
// as it is), and the folder a relative entry is played from: the folder of the list file it was
// read from, so that opening a disc (which changes the working folder) does not move it.
#pragma once

#include <QString>
#include <QStringList>

class PlayList {
public:
    qsizetype size() const { return mTexts.size(); }
    bool isEmpty() const { return mTexts.isEmpty(); }
    const QString& at(qsizetype index) const { return mTexts.at(index); }
    const QString& constFirst() const { return mTexts.constFirst(); }
    QStringList::const_iterator begin() const { return mTexts.cbegin(); }
    QStringList::const_iterator end() const { return mTexts.cend(); }
    // The entries' texts, for showing and saving.
    const QStringList& Entries() const { return mTexts; }

    void clear()
    {
        mTexts.clear();
        mFolders.clear();
    }
    // Entries given whole (chosen in a dialog, found by a search, handed over): no base folder.
    void append(const QString& text) { append(text, QString()); }
    void append(const QStringList& texts) { append(texts, QString()); }
    // Entries read from a list file in `folder`.
    void append(const QString& text, const QString& folder)
    {
        mTexts.append(text);
        mFolders.append(folder);
    }
    void append(const QStringList& texts, const QString& folder)
    {
        for (const QString& text : texts)
            append(text, folder);
    }
    // Another list's entries, each with its folder.
    void append(const PlayList& other)
    {
        mTexts.append(other.mTexts);
        mFolders.append(other.mFolders);
    }
    PlayList& operator<<(const QString& text)
    {
        append(text);
        return *this;
    }
    PlayList& operator=(const QStringList& texts)
    {
        clear();
        append(texts);
        return *this;
    }
    void removeAt(qsizetype index)
    {
        mTexts.removeAt(index);
        mFolders.removeAt(index);
    }

    // What to open for entry `index`: a relative path is taken from its list file's folder;
    // absolute paths, addresses and entries typed by the user are opened as they stand.
    QString PathOf(qsizetype index) const;

private:
    QStringList mTexts;
    QStringList mFolders; // parallel to mTexts; empty where there is no list file
};
