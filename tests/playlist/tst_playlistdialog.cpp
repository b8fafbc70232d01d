/*
 * Drives the playlist dialog through its slots, without a player or real file dialogs. Owner
 * stands in for the player: it holds the list and the current index and records what the dialog
 * asks of it. ScriptedPrompts supplies the answers to file and folder questions and keeps the
 * calls and message texts. A test queues answers, calls a slot, then compares the owner's state,
 * the rows shown and the recorded prompts. Owner is new in each test, while the prompts and the
 * temporary folder are shared.
 */
#include "playlist/PlaylistDialog.h"
#include "playlist/PlaylistOwner.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Records calls instead of playing. Its PlayList() hides the type of the same name within the
// class, hence the leading :: on the type.
class Owner : public PlaylistOwner {
public:
    ::PlayList list;
    int index = 0;
    int random = 0;
    QList<int> played;
    int closes = 0;
    int clears = 0;
    ::PlayList& PlayList() override { return list; }
    int CurrentIndex() const override { return index; }
    void SetCurrentIndex(int i) override { index = i; }
    int RandomOrder() const override { return random; }
    void SetRandomOrder(int on) override { random = on; }
    // The comma counts the call and then returns 1.
    int CloseSource() override { return ++closes, 1; }
    // Counted apart from closes, so a test can tell a plain stop from a stop that also empties the
    // list.
    int CloseAndClearPlaylist() override
    {
        ++clears;
        list.clear();
        index = 0;
        return 1;
    }
    // Notes only valid indices and leaves index alone. A changed index after playing therefore
    // comes from the dialog's own call of SetCurrentIndex.
    bool PlayIndex(int i) override
    {
        if (i < 0 || i >= list.size())
            return false;
        played << i;
        return true;
    }
};
} // namespace

class TestPlaylistDialog : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    QTemporaryDir mDir;

    // Replaces the selection; an empty list of rows just clears it. Each row must exist, since
    // topLevelItem returns null for others.
    static void Select(PlaylistDialog& dialog, const QList<int>& rows)
    {
        dialog.List()->clearSelection();
        for (int row : rows)
            dialog.List()->topLevelItem(row)->setSelected(true);
    }
    QString WriteList(const char* name, const QByteArray& bytes)
    {
        const QString path = mDir.filePath(QLatin1String(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
    // The first column from top to bottom, for comparison with the owner's entries: the dialog has
    // to refresh its rows after each change.
    static QStringList Shown(const PlaylistDialog& dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
            texts << dialog.List()->topLevelItem(i)->text(0);
        return texts;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function. Without it, answers left unused and messages
    // from one test would reach the next.
    void init()
    {
        mPrompts.calls.clear();
        mPrompts.openAnswers.clear();
        mPrompts.saveAnswers.clear();
        mPrompts.folderAnswers.clear();
    }

    void layout()
    {
        Owner owner;
        PlaylistDialog dialog(owner, mPrompts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Playlist"));
        QCOMPARE(dialog.List()->headerItem()->text(0), QStringLiteral("File Name"));
        QCOMPARE(dialog.List()->selectionMode(), QAbstractItemView::ExtendedSelection);
        // The buttons are looked up by object name, "button" and the number, as in button1044;
        // renaming one breaks this lookup.
        for (int id : {1, 2, 1044, 1045, 1046, 1047, 1048, 1049, 1104, 1105})
            QVERIFY2(dialog.findChild<QPushButton*>(QStringLiteral("button") + QString::number(id)),
                     qPrintable(QString::number(id)));
    }

    void removeSelected()
    {
        Owner owner;
        owner.list = {"e0", "e1", "e2", "e3", "e4"};
        owner.index = 3;
        PlaylistDialog dialog(owner, mPrompts);
        // Two rows apart from each other: once row 1 is gone, e3 sits at row 2, and a removal that
        // ignored the shift would take e4 instead.
        Select(dialog, {1, 3});
        dialog.OnRemove();
        QCOMPARE(owner.list.Entries(), (QStringList{"e0", "e2", "e4"}));
        // The entry at index 3 was removed, and the index returns to 0. Playback is not closed, as
        // the count of closes below shows.
        QCOMPARE(owner.index, 0);
        QCOMPARE(Shown(dialog), owner.list.Entries());
        QCOMPARE(owner.closes, 0);
        Select(dialog, {});
        dialog.OnRemove();
        // Exactly one message in the whole test, so the successful removal before it raised none.
        QCOMPARE(mPrompts.BoxTexts(), QStringList{QStringLiteral("Please select items!")});
    }

    void playAndDoubleClick()
    {
        Owner owner;
        owner.list = {"e0", "e1", "e2", "e3"};
        owner.index = 2;
        PlaylistDialog dialog(owner, mPrompts);
        dialog.show();
        Select(dialog, {});
        dialog.accept();
        QCOMPARE(owner.played, QList<int>{0});
        QCOMPARE(owner.index, 0); // no selection: entry 0 plays, and Next goes on from it
        QVERIFY(!dialog.isVisible());

        owner.played.clear();
        // The dialog is already hidden here; accept still plays the selected row.
        Select(dialog, {3});
        dialog.accept();
        QCOMPARE(owner.played, QList<int>{3});
        QCOMPARE(owner.index, 3);

        // Several entries selected: the first of them plays, once.
        owner.played.clear();
        Select(dialog, {1, 3});
        dialog.OnDoubleClick();
        // The count was never reset, so neither accept above called CloseSource, and the double
        // click did so once.
        QCOMPARE(owner.closes, 1);
        QCOMPARE(owner.played, QList<int>{1});
        QCOMPARE(owner.index, 1);

        Select(dialog, {});
        dialog.OnDoubleClick();
        QCOMPARE(mPrompts.BoxTexts(), QStringList{QStringLiteral("Please select items!")});
    }

    void addingAndClearing()
    {
        Owner owner;
        owner.list = {"e0"};
        PlaylistDialog dialog(owner, mPrompts);
        // One answer stands for one file dialog, here with two files chosen; both are added after
        // e0 in the order given.
        mPrompts.openAnswers << QStringList{"/m/a.mp3", "/m/b.avi"};
        dialog.OnAddFiles();
        QCOMPARE(owner.list.Entries(), (QStringList{"e0", "/m/a.mp3", "/m/b.avi"}));
        QCOMPARE(mPrompts.calls.constLast().text, QStringLiteral("Open Media Files..."));
        QCOMPARE(mPrompts.calls.constLast().filters.size(), 9);
        QCOMPARE(mPrompts.calls.constLast().filters[2],
                 QStringLiteral("DVD-Video image (*.iso) (*.iso *.ISO)"));
        dialog.OnAddFiles(); // cancelled
        QCOMPARE(owner.list.size(), 3);

        // Any text typed as a location is taken, even an empty one.
        QTimer::singleShot(0, this, [] {
            // OnAddLocation does not return while its modal dialog is open. The timer is therefore
            // queued beforehand and fires in that dialog's event loop, where this fills in the
            // text and closes it.
            auto* url = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            url->findChild<QLineEdit*>()->setText(QStringLiteral("not an address"));
            url->accept();
        });
        dialog.OnAddLocation();
        QCOMPARE(owner.list.Entries().constLast(), QStringLiteral("not an address"));

        dialog.OnClearAll();
        QVERIFY(owner.list.isEmpty());
        QCOMPARE(owner.index, 0);
        // Clearing the list goes through neither CloseSource nor a change of what plays.
        QCOMPARE(owner.closes, 0);
        QCOMPARE(Shown(dialog), QStringList{});
    }

    void listFiles()
    {
        Owner owner;
        owner.list = {"/m/a.mp3", "", "http://h/b"};
        PlaylistDialog dialog(owner, mPrompts);
        const QString saved = mDir.filePath(QStringLiteral("saved.m3u"));
        mPrompts.saveAnswers << saved;
        dialog.OnSaveList();
        QCOMPARE(mPrompts.calls.constLast().text, QStringLiteral("Save Playlist"));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The empty entry is saved as a blank line, so it is still there when the file is read
        // again below.
        QCOMPARE(file.readAll(), QByteArray("/m/a.mp3\r\n\r\nhttp://h/b\r\n"));

        mPrompts.openAnswers << QStringList{saved};
        dialog.OnAddList();
        // Adding appends: the three entries in place plus the same three from the file.
        QCOMPARE(owner.list.size(), 6);
        QCOMPARE(owner.clears, 0);

        const QString comments = WriteList("comments.m3u", "#EXTM3U\n#x\n");
        mPrompts.openAnswers << QStringList{comments};
        dialog.OnAddList();
        // A list with nothing but comments adds no entry.
        QCOMPARE(owner.list.size(), 6);

        mPrompts.openAnswers << QStringList{saved};
        dialog.OnLoadList();
        // Loading replaces: the owner is cleared once, and three entries remain instead of nine.
        QCOMPARE(owner.clears, 1);
        QCOMPARE(owner.list.Entries(), (QStringList{"/m/a.mp3", "", "http://h/b"}));
        QCOMPARE(mPrompts.calls.constLast().text, QStringLiteral("Load Playlist"));
        // UTF-8 lists (.m3u8) are offered too.
        QVERIFY(mPrompts.calls.constLast()
                    .filters.join(QLatin1Char(' '))
                    .contains(QStringLiteral("*.m3u8")));

        // Relative entries are shown and saved as written, and played from the list's folder.
        const QString relative = WriteList("relative.m3u", "sub/x.mp3\nhttp://h/c\n");
        mPrompts.openAnswers << QStringList{relative};
        dialog.OnLoadList();
        QCOMPARE(Shown(dialog), (QStringList{"sub/x.mp3", "http://h/c"}));
        // The row keeps the text "sub/x.mp3", while PathOf joins it to the folder of the list
        // file; a URL passes unchanged.
        QCOMPARE(owner.list.PathOf(0), mDir.filePath(QStringLiteral("sub/x.mp3")));
        QCOMPARE(owner.list.PathOf(1), QStringLiteral("http://h/c"));

        // An unreadable list, loaded or added: a clear message, and the play list and what
        // plays stay as they were.
        for (const bool load : {true, false}) {
            mPrompts.calls.clear();
            mPrompts.openAnswers << QStringList{mDir.filePath(QStringLiteral("gone.m3u"))};
            load ? dialog.OnLoadList() : dialog.OnAddList();
            QCOMPARE(Shown(dialog), (QStringList{"sub/x.mp3", "http://h/c"}));
            // Still the two clears of the successful loads. OnLoadList must read the file before
            // it clears the owner, or a missing file would cost the user the current list.
            QCOMPARE(owner.clears, 2);
            QCOMPARE(mPrompts.BoxTexts().size(), 1);
            QVERIFY(mPrompts.BoxTexts().constFirst().contains(QStringLiteral("gone.m3u")));
        }
    }

    void searchAndRandomize()
    {
        QDir(mDir.path()).mkpath(QStringLiteral("music/sub"));
        // Opening for writing creates the file. It stays empty, so the search must find it by
        // name, and one folder down from the chosen one.
        QFile(mDir.filePath(QStringLiteral("music/sub/x.mp3"))).open(QIODevice::WriteOnly);
        Owner owner;
        PlaylistDialog dialog(owner, mPrompts);
        mPrompts.folderAnswers << mDir.filePath(QStringLiteral("music"));
        dialog.OnSearchFiles();
        QCOMPARE(owner.list.Entries(),
                 QStringList{mDir.filePath(QStringLiteral("music/sub/x.mp3"))});
        QCOMPARE(mPrompts.calls.constLast().text,
                 QStringLiteral("Search media files in the folder you choose"));
        dialog.OnSearchFiles(); // cancelled
        QCOMPARE(owner.list.size(), 1);

        // Set after the dialog was built, so the box must take its state from the owner later than
        // in the constructor.
        owner.random = 1;
        dialog.show();
        auto* randomize = dialog.findChild<QCheckBox*>(QStringLiteral("check1103"));
        QVERIFY(randomize->isChecked());
        randomize->setChecked(false);
        // Unticking reaches the owner at once, without the dialog being accepted.
        QCOMPARE(owner.random, 0);
    }
};

MARVOLIN_TEST_MAIN(TestPlaylistDialog)
#include "tst_playlistdialog.moc"
