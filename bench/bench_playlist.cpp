// Play-list timings: finding media in a tree of 100,000 files (next to `find` on the same
// tree), and reading and writing a 100,000-entry M3U file.
#include "platform/Prompts.h"
#include "playlist/M3u.h"
#include "playlist/MediaFinder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Holds the tree and the M3U file written later; its destructor removes both when main
    // returns.
    QTemporaryDir dir;
    // 100 folders of 10 subfolders of 100 files; every fourth file a media file.
    const char* const kinds[] = {".mp3", ".txt", ".dat", ".jpg"};
    int made = 0;
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 10; ++b) {
            const QString folder = dir.filePath(QStringLiteral("f%1/g%2").arg(a).arg(b));
            QDir().mkpath(folder);
            for (int c = 0; c < 100; ++c, ++made)
                QFile(folder + QStringLiteral("/file%1%2").arg(c).arg(QLatin1String(kinds[c % 4])))
                    .open(QIODevice::WriteOnly);
        }
    std::printf("tree of %d files made\n", made);

    QtPrompts prompts;
    QStringList found;
    QElapsedTimer timer;
    timer.start();
    // The timer is already running, so constructing the finder counts as part of its time.
    MediaFinder finder(prompts);
    finder.Search(dir.path(), found);
    const double ours = timer.nsecsElapsed() / 1e6;

    timer.restart();
    QProcess find;
    // QProcess passes these arguments without a shell, so the parentheses and asterisks need no
    // quoting. Two of the four kinds match, .mp3 and .jpg: 50 files in each of the 1,000
    // subfolders, so 50,000 lines are expected.
    find.start(QStringLiteral("find"),
               {dir.path(), QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("("),
                QStringLiteral("-iname"), QStringLiteral("*.mp3"), QStringLiteral("-o"),
                QStringLiteral("-iname"), QStringLiteral("*.jpg"), QStringLiteral(")")});
    // -1 waits without a limit; the default gives up after 30 seconds. Starting the process is
    // part of the time measured.
    find.waitForFinished(-1);
    // find prints one path per line, and no name made above holds a line break, so counting line
    // breaks counts files.
    const int theirs = find.readAllStandardOutput().count('\n');
    const double findMs = timer.nsecsElapsed() / 1e6;
    std::printf("media finder: %lld files in %.1f ms; find: %d files in %.1f ms (ratio %.2f)\n",
                static_cast<long long>(found.size()), ours, theirs, findMs, ours / findMs);

    QStringList entries;
    // The remainder cycles through 977 artist folders, while the track number keeps the paths
    // distinct: entry 977 is artist 0, track 977.
    for (int i = 0; i < 100000; ++i)
        entries << QStringLiteral("/music/artist %1/album/track %2.mp3").arg(i % 977).arg(i);
    const QString list = dir.filePath(QStringLiteral("big.m3u"));
    timer.restart();
    WriteM3u(list, entries, nullptr);
    const double save = timer.nsecsElapsed() / 1e6;
    QStringList read;
    timer.restart();
    ReadM3u(list, read, nullptr);
    const double load = timer.nsecsElapsed() / 1e6;
    std::printf("M3U of %lld entries: save %.1f ms, load %.1f ms\n",
                static_cast<long long>(read.size()), save, load);
    return 0;
}
