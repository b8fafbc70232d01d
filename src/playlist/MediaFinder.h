// Collects media files (or skin files) in a folder tree, breadth-first: the folder's own files
// first, then those of its subfolders, level by level, each folder in the order the file
// system lists it.
#pragma once

#include <QString>
#include <QStringList>

class Prompts;

class MediaFinder {
public:
    enum Mode { MediaFiles = 0, SkinFiles = 1 };

    explicit MediaFinder(Prompts& prompts) : mPrompts(prompts) {}

    int mode = MediaFiles;

    // Appends every match below `folder` to `output`. 0, after a message, when `folder` is not
    // a readable folder; 1 otherwise, whatever was found.
    int Search(const QString& folder, QStringList& output);

    static bool IsMediaFile(const QString& path);
    static bool IsSkinFile(const QString& path);

private:
    Prompts& mPrompts;
};
