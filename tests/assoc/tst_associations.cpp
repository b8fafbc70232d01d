/*
 * Applies sets of ticked boxes through AssociationStore and checks what that does to the user's
 * mimeapps.list and to the program's desktop file. Each store is built from the settings, a
 * program path and the two places it writes to, which lie under XDG_CONFIG_HOME and XDG_DATA_HOME.
 * Results are read back through a fresh MimeAppsList, or as raw bytes where other programs'
 * content must survive. Tests of clearing first apply the first-run boxes, because there must be a
 * takeover before anything can be given back. init() deletes the files between tests, so none
 * depends on another.
 */
#include "assoc/Associations.h"
#include "assoc/FileAssocDialog.h"
#include "assoc/MimeAppsList.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

class TestAssociations : public QObject {
    Q_OBJECT
private:
    // Handed to the dialog; dialog() checks at its end that nothing was asked through it.
    ScriptedPrompts mPrompts;
    QString Config() const { return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")); }
    QString MimeApps() const { return Config() + QStringLiteral("/mimeapps.list"); }
    // init() deletes this folder with all its content, so XDG_DATA_HOME must name a folder of the
    // test's own before the tests run.
    QString Applications() const
    {
        return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    }
    // A failed QVERIFY here leaves only this helper: the failure is recorded, but the calling test
    // goes on. The file is closed on return, so a store created afterwards reads the full text.
    void WriteMimeApps(const QByteArray& text)
    {
        QFile file(MimeApps());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A file that cannot be opened reads as empty.
    QByteArray ReadFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Turns a check box's control number into its row. The same index serves AssociationBoxes and
    // kAssociationTable: Box(1080) is the row of .mp3 in both.
    static int Box(int id) { return id - kFirstAssociationBox; }

private Q_SLOTS:
    // Runs before each test function. The settings file goes too, because the stores are built on
    // it and must not start from what an earlier test left.
    void init()
    {
        QFile::remove(MimeApps());
        QDir(Applications()).removeRecursively();
        QFile::remove(Config() + QStringLiteral("/Tovrand/marvolin.conf"));
    }

    void typesOfTheRows()
    {
        QCOMPARE(MimeTypeForExtension(QStringLiteral(".mp3")), QStringLiteral("audio/mpeg"));
        QCOMPARE(MimeTypeForExtension(QStringLiteral(".avi")), QStringLiteral("video/x-msvideo"));
        // An extension without a usable type gives an empty string, not a guess.
        QCOMPARE(MimeTypeForExtension(QStringLiteral(".aaaa")), QString());
        QCOMPARE(MimeTypeForExtension(QStringLiteral(".dat")), QString());
        const AssociationBoxes first = AssociationStore::FirstRunBoxes();
        QVERIFY(!first[Box(1071)] && !first[Box(1072)] && !first[Box(1073)]);
        QVERIFY(first[Box(1067)] && first[Box(1093)] && first[Box(1098)]);
        QCOMPARE(QString::fromLatin1(kAssociationTable[Box(1080)].extension),
                 QStringLiteral(".mp3"));
        // The kinds of today after the table's own: films and sound taken at the first run,
        // pictures left to the desktop's viewer.
        const auto row = [](const char* extension) {
            for (int k = 0; k < kAssociationRows; ++k)
                if (qstrcmp(kAssociationTable[k].extension, extension) == 0)
                    return k;
            return -1;
        };
        for (const char* kind :
             {".mkv", ".webm", ".ts", ".m2ts", ".m4a", ".flac", ".opus", ".mka"}) {
            // The row is checked before it is used as an index: a missing extension gives -1,
            // which as a size_t would lie far outside the array.
            QVERIFY2(row(kind) >= 32, kind);
            QVERIFY2(first[static_cast<size_t>(row(kind))], kind);
            QVERIFY2(!MimeTypeForExtension(QString::fromLatin1(kind)).isEmpty(), kind);
        }
        // The && keeps the same order: the box is looked up only once the row is known to exist.
        QVERIFY(row(".png") >= 32 && !first[static_cast<size_t>(row(".png"))]);
    }

    void firstRunTakesOverAndGivesBack()
    {
        // Covers three cases: audio/mpeg has another owner to return to, text/plain is none of our
        // types, and video/x-msvideo has no line yet.
        WriteMimeApps(
            "# mine\n[Added Associations]\naudio/mpeg=other.desktop;\n\n"
            "[Default Applications]\naudio/mpeg=other.desktop;\ntext/plain=editor.desktop;\n");
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore store(settings, QStringLiteral("/opt/marvolin/marvolin"), Applications(),
                               MimeApps());
        QVERIFY(store.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        MimeAppsList list(MimeApps());
        QCOMPARE(list.DefaultFor(QStringLiteral("audio/mpeg")), QStringLiteral("marvolin.desktop"));
        QCOMPARE(list.DefaultFor(QStringLiteral("video/x-msvideo")),
                 QStringLiteral("marvolin.desktop"));
        QCOMPARE(list.DefaultFor(QStringLiteral("text/plain")), QStringLiteral("editor.desktop"));
        const QByteArray text = ReadFile(MimeApps());
        // Compared as raw bytes up to the group's header: the comment, the other group and the
        // blank line must come through unchanged and in place.
        QVERIFY(text.startsWith(
            "# mine\n[Added Associations]\naudio/mpeg=other.desktop;\n\n[Default Applications]\n"));

        // The dialog shows what the desktop says.
        AssociationBoxes shown{};
        // `shown` starts with all boxes cleared, so a tick can only have come from the store.
        store.ShowAssociations(shown);
        QVERIFY(shown[Box(1080)]);

        // Cleared: audio/mpeg goes back to the other program; a type we created has no default.
        AssociationBoxes boxes = AssociationStore::FirstRunBoxes();
        // .avi and .divx are cleared together, so that no ticked box still claims video/x-msvideo.
        boxes[Box(1080)] = false;
        boxes[Box(1077)] = false; // .avi
        boxes[Box(1078)] = false; // .divx, the same type
        QVERIFY(store.ApplyAssociations(boxes, nullptr));
        MimeAppsList after(MimeApps());
        QCOMPARE(after.DefaultFor(QStringLiteral("audio/mpeg")), QStringLiteral("other.desktop"));
        QCOMPARE(after.DefaultFor(QStringLiteral("video/x-msvideo")), QString());
        // The raw text shows that the type's line is gone, not just left with an empty value.
        QVERIFY(!ReadFile(MimeApps()).contains("video/x-msvideo"));

        // Pressing OK again with the same boxes changes nothing.
        const QByteArray before = ReadFile(MimeApps());
        const QFileInfo stamp(MimeApps());
        const QDateTime modified = stamp.lastModified();
        // Lets the clock move on, so that a rewrite with equal content would still show as a new
        // modification time. The second time is read through a new QFileInfo because `stamp` may
        // keep its cached one.
        QTest::qWait(20);
        QVERIFY(store.ApplyAssociations(boxes, nullptr));
        QCOMPARE(ReadFile(MimeApps()), before);
        QCOMPARE(QFileInfo(MimeApps()).lastModified(), modified);
    }

    // Only types that are still ours are given back. After the takeover another program claims
    // audio/ogg, and clearing all boxes must leave that claim alone; audio/mpeg, which had no
    // owner before, ends without a default.
    void anotherOwnerSinceIsLeftAlone()
    {
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore store(settings, QStringLiteral("/opt/m"), Applications(), MimeApps());
        QVERIFY(store.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        MimeAppsList list(MimeApps());
        list.SetDefault(QStringLiteral("audio/ogg"), QStringLiteral("newcomer.desktop"));
        // SetDefault() changes the list in memory. The store works from the file, so the change
        // must be saved before the next apply.
        QVERIFY(list.Save(nullptr));
        AssociationBoxes boxes{}; // everything cleared
        QVERIFY(store.ApplyAssociations(boxes, nullptr));
        QCOMPARE(MimeAppsList(MimeApps()).DefaultFor(QStringLiteral("audio/ogg")),
                 QStringLiteral("newcomer.desktop"));
        QCOMPARE(MimeAppsList(MimeApps()).DefaultFor(QStringLiteral("audio/mpeg")), QString());
    }

    // The three stores share one applications folder, so they write the same desktop file in turn,
    // and the first store's path finds it each time.
    void desktopFileFollowsTheProgram()
    {
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore first(settings, QStringLiteral("/opt/old place/marvolin"), Applications(),
                               MimeApps());
        QVERIFY(first.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        QByteArray entry = ReadFile(first.DesktopFilePath());
        // The space forces quotes around the path. The "--" ends the options, so an argument
        // beginning with a dash is taken as a file.
        QVERIFY(entry.contains("Exec=\"/opt/old place/marvolin\" -- %U\n"));
        QVERIFY(entry.contains("MimeType=video/x-ms-wmv;video/mpeg;"));
        // The semicolons on both sides make sure a whole list entry is matched, not part of a
        // longer type.
        QVERIFY(entry.contains(";video/x-matroska;"));
        QVERIFY(entry.contains(";audio/flac;"));
        QVERIFY(entry.contains("x-content/video-dvd;x-content/video-vcd;x-content/video-svcd;\n"));
        QVERIFY(entry.contains("Categories=AudioVideo;Audio;Video;Player;"));

        AssociationStore moved(settings, QStringLiteral("/usr/bin/mar$volin"), Applications(),
                               MimeApps());
        QVERIFY(moved.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        entry = ReadFile(first.DesktopFilePath());
        // The C++ literal stands for two backslashes and a dollar sign in the file. A reader
        // undoes two layers: the general string rule turns the two backslashes into one, then the
        // quoting rule turns backslash-dollar into a plain dollar.
        QVERIFY2(entry.contains("Exec=\"/usr/bin/mar\\\\$volin\" -- %U\n"), entry.constData());
        QVERIFY(!entry.contains("old place"));

        // A program whose path needs no quotes gets none: simple readers of Exec lines
        // (xdg-open's) take the path as it stands. A percent sign is still doubled.
        AssociationStore plain(settings, QStringLiteral("/usr/bin/marvolin-1%"), Applications(),
                               MimeApps());
        QVERIFY(plain.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        entry = ReadFile(first.DesktopFilePath());
        QVERIFY2(entry.contains("Exec=/usr/bin/marvolin-1%% -- %U\n"), entry.constData());
    }

    // Other programs' lines (odd ones, a second group, bytes that are not UTF-8) are kept byte
    // for byte; a type's whole list of applications comes back when ours is cleared, and the
    // file is then as it was.
    void malformedListKeepsItsContent()
    {
        // The literals are split with care: a \x escape takes in all hex digits that follow, so
        // the bytes written this way must be followed by some other character or the end of a
        // literal.
        const QByteArray odd = "garbage line without equals\n[Default Applications]\nbroken\n"
                               "=nokey\nvideo/mpeg=vlc.desktop;mpv.desktop;\n"
                               "x-latin1/caf\xe9=caf\xe9.desktop;\n[Default "
                               "Applications]\naudio/x-wav=second.desktop;\n"
                               "[Other]\nx=y \xff\xfe\n";
        WriteMimeApps(odd);
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore store(settings, QStringLiteral("/opt/m"), Applications(), MimeApps());
        QVERIFY(store.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        const QByteArray text = ReadFile(MimeApps());
        // The pieces are looked for one by one, because the store's own lines may stand between
        // them.
        for (const char* kept :
             {"garbage line without equals\n", "broken\n", "=nokey\n",
              "x-latin1/caf\xe9=caf\xe9.desktop;\n",
              "[Default Applications]\naudio/x-wav=second.desktop;\n", "[Other]\nx=y \xff\xfe\n"})
            QVERIFY2(text.contains(kept), kept);
        // Ours goes to the front of the list, which makes it the default, and the earlier programs
        // stay behind it in their order.
        QVERIFY(text.contains("video/mpeg=marvolin.desktop;vlc.desktop;mpv.desktop;\n"));
        QCOMPARE(MimeAppsList(MimeApps()).DefaultFor(QStringLiteral("video/mpeg")),
                 QStringLiteral("marvolin.desktop"));
        // Cleared again: the file is as it was, other programs' choices and bytes included.
        QVERIFY(store.ApplyAssociations(AssociationBoxes{}, nullptr));
        // Equality of the whole file also proves that the lines added for types without an earlier
        // owner are gone.
        QCOMPARE(ReadFile(MimeApps()), odd);
    }

    // Asks the desktop's own tool, so that the file is judged by a reader other than MimeAppsList.
    void xdgMimeAgrees()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QSKIP("xdg-mime is not installed");
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore store(settings, QStringLiteral("/opt/m"), Applications(), MimeApps());
        QVERIFY(store.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        // Only this test's folders: a player installed system-wide must not answer instead.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), Config());
        // With these set, xdg-mime may take the path of a particular desktop instead of its
        // general lookup.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
            environment.remove(QString::fromLatin1(name));
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("audio/mpeg")});
        QVERIFY(query.waitForFinished(10000));
        QCOMPARE(query.readAllStandardOutput().trimmed(), QByteArray("marvolin.desktop"));
    }

    void dialog()
    {
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore store(settings, QStringLiteral("/opt/m"), Applications(), MimeApps());
        QVERIFY(store.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        int helps = 0;
        FileAssocDialog dialog(store, mPrompts, [&] { ++helps; });
        // The controls are found by object name, "check" or "button" followed by the control's
        // number, so those names are part of what the tests rely on.
        auto* mp3 = dialog.findChild<QCheckBox*>(QStringLiteral("check1080"));
        QCOMPARE(mp3->text(), QStringLiteral(".mp3"));
        QVERIFY(mp3->isChecked());
        QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("check1071"))->isChecked());
        dialog.findChild<QPushButton*>(QStringLiteral("button1099"))->click();
        QCOMPARE(helps, 1);
        mp3->setChecked(false);
        // Cancel must leave the file alone although the .mp3 box is already cleared. The box stays
        // cleared, so accept() on the same dialog then applies that change.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(MimeAppsList(MimeApps()).DefaultFor(QStringLiteral("audio/mpeg")),
                 QStringLiteral("marvolin.desktop"));
        dialog.accept();
        QCOMPARE(MimeAppsList(MimeApps()).DefaultFor(QStringLiteral("audio/mpeg")), QString());
        QVERIFY(mPrompts.calls.isEmpty());
    }
};

MARVOLIN_TEST_MAIN(TestAssociations)
#include "tst_associations.moc"
