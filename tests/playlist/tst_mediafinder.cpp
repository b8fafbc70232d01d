/*
 * Searches a small tree of empty files, built once in a temporary folder, and checks which paths
 * come back, in what order, and what is reported when the folder cannot be searched. The tests
 * share the tree and none of them changes it. They also share the scripted prompts, whose record
 * of calls is emptied before each test. The extension rules are checked apart from the search, on
 * paths that need not exist.
 */
#include "playlist/MediaFinder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestMediaFinder : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mDir;
    ScriptedPrompts mPrompts;
    // Opening a QFile for writing does not create missing folders, so they are made first. The
    // unnamed QFile closes at the end of its statement and leaves an empty file, so only names can
    // decide a match.
    void Touch(const QString& relative)
    {
        const QString path = mDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // s/ is listed before a.mp3 by many file systems; the root's files still come first.
        Touch(QStringLiteral("tree/s/b.wav"));
        Touch(QStringLiteral("tree/a.mp3"));
        Touch(QStringLiteral("tree/C.MP3"));
        // The .dat, .mov and extensionless files must be passed over, as must skin.INI: a media
        // search finds five of the nine files.
        Touch(QStringLiteral("tree/v.dat"));
        Touch(QStringLiteral("tree/m.mov"));
        Touch(QStringLiteral("tree/noext"));
        Touch(QStringLiteral("tree/s/deeper/c.ogg"));
        Touch(QStringLiteral("tree/s/deeper/skin.INI"));
        Touch(QStringLiteral("tree/s/t/d.JPEG"));
        // A link back to the top: followed once, never round and round.
        QFile::link(mDir.filePath(QStringLiteral("tree")),
                    mDir.filePath(QStringLiteral("tree/s/loop")));
    }
    void init() { mPrompts.calls.clear(); }

    void breadthFirst()
    {
        MediaFinder finder(mPrompts);
        // The entry already in the list shows that Search appends and does not empty the list.
        QStringList found{QStringLiteral("kept")};
        QCOMPARE(finder.Search(mDir.filePath(QStringLiteral("tree")), found), 1);
        const QString root = mDir.filePath(QStringLiteral("tree/"));
        QCOMPARE(found.takeFirst(), QStringLiteral("kept"));
        QCOMPARE(found.size(), 5);
        // Level by level: the root's files, then s's, then s's subfolders'.
        QStringList first = found.mid(0, 2), second = found.mid(2, 1), third = found.mid(3);
        // Order within a level depends on the file system, so the two levels with two files are
        // sorted. Upper case sorts first, which puts C.MP3 before a.mp3.
        first.sort();
        third.sort();
        QCOMPARE(first,
                 (QStringList{root + QStringLiteral("C.MP3"), root + QStringLiteral("a.mp3")}));
        QCOMPARE(second, QStringList{root + QStringLiteral("s/b.wav")});
        QCOMPARE(third, (QStringList{root + QStringLiteral("s/deeper/c.ogg"),
                                     root + QStringLiteral("s/t/d.JPEG")}));

        // A second run of the same finder must give the same five paths, so nothing may carry over
        // from the first. The trailing slash must not be doubled in them.
        QStringList again;
        QCOMPARE(finder.Search(mDir.filePath(QStringLiteral("tree/")), again), 1);
        QCOMPARE(again, found);
        QVERIFY(mPrompts.calls.isEmpty());
    }

    void skinFiles()
    {
        MediaFinder finder(mPrompts);
        finder.mode = MediaFinder::SkinFiles;
        QStringList found;
        finder.Search(mDir.filePath(QStringLiteral("tree")), found);
        QCOMPARE(found, QStringList{mDir.filePath(QStringLiteral("tree/s/deeper/skin.INI"))});
    }

    void badFolders()
    {
        MediaFinder finder(mPrompts);
        QStringList found{QStringLiteral("kept")};
        QCOMPARE(finder.Search(mDir.filePath(QStringLiteral("missing")), found), 0);
        QCOMPARE(mPrompts.BoxTexts(), QStringList{mDir.filePath(QStringLiteral("missing/")) +
                                                  QStringLiteral(" occurs error!")});
        QCOMPARE(finder.Search(mDir.filePath(QStringLiteral("tree/a.mp3")), found), 0);
        // A file given as the folder has its own message, and its path is shown with a slash added
        // too.
        QCOMPARE(mPrompts.BoxTexts().constLast(), mDir.filePath(QStringLiteral("tree/a.mp3/")) +
                                                      QStringLiteral(" is not a right directory"));
        QCOMPARE(found, QStringList{QStringLiteral("kept")});
    }

    void extensionTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("media");
        QTest::newRow("MP3") << "/x/A.MP3" << true;
        QTest::newRow("ogg") << "/x/a.ogg" << true;
        QTest::newRow("tga") << "/x/a.tga" << true;
        QTest::newRow("dat") << "/x/a.dat" << false;
        QTest::newRow("mov") << "/x/a.mov" << false;
        QTest::newRow("m2v") << "/x/a.m2v" << false;
        // The dot belongs to the folder's name and must not give the file an extension.
        QTest::newRow("dot in folder") << "/x.mp3/noext" << false;
    }
    void extensionTable()
    {
        QFETCH(QString, path);
        QFETCH(bool, media);
        QCOMPARE(MediaFinder::IsMediaFile(path), media);
        QVERIFY(!MediaFinder::IsSkinFile(path));
    }
};

MARVOLIN_TEST_MAIN(TestMediaFinder)
#include "tst_mediafinder.moc"
