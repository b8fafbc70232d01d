/*
 * Builds the play-list window and turns its buttons, double clicks and drops into changes to the
 * list that the PlaylistOwner holds. The tree view keeps only a copy of the entry texts, so a row
 * number in the view serves directly as an index into the play list; the two must match whenever a
 * row is acted on. Handlers that add or remove entries therefore change the owner's list and then
 * call FillList. Playing goes the other way: the topmost selected row becomes the current index,
 * then PlayIndex is called with it. File choices, messages and the folder choice go through
 * Prompts.
 */
#include "playlist/PlaylistDialog.h"

#include "platform/ModalLoops.h"
#include "platform/Prompts.h"
#include "playlist/Drops.h"
#include "playlist/M3u.h"
#include "playlist/MediaFinder.h"
#include "playlist/PlaylistOwner.h"
#include "playlist/UrlDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QStringList AddFilesFilters()
{
    // In Qt's filter form the last pair of parentheses holds the patterns, separated by blanks,
    // and what stands before it is label text. The label may list fewer types than are matched:
    // the video filter also takes *.mkv and *.mp4, for example. A new file type belongs in the
    // first filter as well as in its own group.
    return {
        QStringLiteral("Media Files (all types) (*.ifo *.asf *.wma *.wmv *.avi *.qt *.mov *.mpg "
                       "*.mpeg *.m1v *.dat *.wav *.mpa *.mp2 *.mp3 *.au *.aif *.aiff *.snd *.mid "
                       "*.midi *.rmi *.jpg *.bmp *.gif *.tga *.jpeg *.iso *.mkv *.webm *.ts *.m2ts "
                       "*.mp4 *.m4a *.flac *.opus *.mka *.ogg *.aifc *.png)"),
        QStringLiteral("Video DVD (*.ifo) (*.ifo)"),
        QStringLiteral("DVD-Video image (*.iso) (*.iso *.ISO)"),
        QStringLiteral("Windows Media Files (*.asf;*.wma;*.wmv) (*.asf *.wma *.wmv)"),
        QStringLiteral("Video Files (*.avi;*.qt;*.mov;*.mpg;*.mpeg;*.m1v;*.dat) (*.avi *.qt *.mov "
                       "*.mpg *.mpeg *.m1v *.dat *.mkv *.webm *.ts *.m2ts *.mp4)"),
        QStringLiteral(
            "Audio files (*.wav;*.mpa;*.mp2;*.mp3;*.au;*.aif;*.aiff;*.snd) (*.wav *.mpa "
            "*.mp2 *.mp3 *.au *.aif *.aiff *.snd *.m4a *.flac *.opus *.mka *.ogg *.aifc)"),
        QStringLiteral("MIDI Files (*.mid;*.midi;*.rmi) (*.mid *.midi *.rmi)"),
        QStringLiteral(
            "Image Files (*.jpg;*.bmp;*.gif;*.tga) (*.jpg *.bmp *.gif *.tga *.jpeg *.png)"),
        QStringLiteral("Any Files (*.*) (*)"),
    };
}

QStringList M3uFilters()
{
    // .m3u8 is the same list in UTF-8, read and written alike.
    return {QStringLiteral("M3U Playlist (*.m3u *.m3u8)")};
}
} // namespace

// The owner must already have its play list when this runs, because the constructor ends by
// filling the view from it. Both references are kept, so owner and prompts must outlive the
// window.
PlaylistDialog::PlaylistDialog(PlaylistOwner& owner, Prompts& prompts, QWidget* parent)
    : QDialog(parent), mOwner(owner), mPrompts(prompts)
{
    setWindowTitle(QStringLiteral("Playlist"));
    setModal(false);
    setAcceptDrops(true);

    mList = new QTreeWidget(this);
    mList->setObjectName(QStringLiteral("list1043"));
    mList->setColumnCount(1);
    mList->setHeaderLabels({QStringLiteral("File Name")});
    mList->header()->setDefaultAlignment(Qt::AlignLeft);
    mList->setColumnWidth(0, 500);
    mList->setRootIsDecorated(false);
    // Several rows can be selected at once, which is why the handlers work on a list of rows.
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->setAllColumnsShowFocus(true);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });

    // Makes a button whose object name is built from its control id, so IDC_REMOVE gives
    // "button1044". Auto-default is off because a dialog otherwise lets the focused button take
    // over Enter, which is meant for Play.
    auto button = [this](const QString& text, int id, void (PlaylistDialog::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("button") + QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* play = new QPushButton(QStringLiteral("&Play"), this);
    play->setObjectName(QStringLiteral("button1"));
    play->setDefault(true);
    connect(play, &QPushButton::clicked, this, &PlaylistDialog::accept);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("button2"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    mRandomize = new QCheckBox(QStringLiteral("Ra&ndomize"), this);
    mRandomize->setObjectName(QStringLiteral("check1103"));
    // Fires on program changes as well as on clicks, so code that only mirrors the owner's state
    // into the box has to block signals first.
    connect(mRandomize, &QCheckBox::toggled, this,
            [this](bool on) { mOwner.SetRandomOrder(on ? 1 : 0); });

    auto* add = new QGroupBox(QStringLiteral("Add"), this);
    auto* addLayout = new QVBoxLayout(add);
    addLayout->addWidget(
        button(QStringLiteral("Add &Files"), IDC_ADD_FILES, &PlaylistDialog::OnAddFiles));
    addLayout->addWidget(
        button(QStringLiteral("Add Loc&ation"), IDC_ADD_LOCATION, &PlaylistDialog::OnAddLocation));
    addLayout->addWidget(
        button(QStringLiteral("S&earch Files"), IDC_SEARCH_FILES, &PlaylistDialog::OnSearchFiles));
    auto* lists = new QGroupBox(QStringLiteral("Playlist"), this);
    auto* listLayout = new QVBoxLayout(lists);
    listLayout->addWidget(
        button(QStringLiteral("&Load List"), IDC_LOAD_LIST, &PlaylistDialog::OnLoadList));
    listLayout->addWidget(
        button(QStringLiteral("Add Lis&t"), IDC_ADD_LIST, &PlaylistDialog::OnAddList));
    listLayout->addWidget(
        button(QStringLiteral("&Save List"), IDC_SAVE_LIST, &PlaylistDialog::OnSaveList));

    auto* side = new QVBoxLayout;
    side->addWidget(play);
    side->addWidget(button(QStringLiteral("Remo&ve"), IDC_REMOVE, &PlaylistDialog::OnRemove));
    side->addWidget(
        button(QStringLiteral("Clea&r All"), IDC_CLEAR_ALL, &PlaylistDialog::OnClearAll));
    side->addWidget(add);
    side->addWidget(lists);
    side->addWidget(mRandomize);
    side->addStretch();
    side->addWidget(close);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mList, 1);
    layout->addLayout(side);
    resize(640, 420);
    FillList();
}

void PlaylistDialog::showEvent(QShowEvent* event)
{
    // Without the blocker, setChecked would emit toggled and send the value just read from the
    // owner back to it as a new setting.
    const QSignalBlocker quiet(mRandomize);
    mRandomize->setChecked(mOwner.RandomOrder() != 0);
    QDialog::showEvent(event);
}

void PlaylistDialog::FillList()
{
    // Deletes the items and with them the selection; item pointers taken earlier are invalid
    // afterwards.
    mList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(mOwner.PlayList().size());
    for (const QString& entry : mOwner.PlayList().Entries())
        items.append(new QTreeWidgetItem(QStringList{entry}));
    // The tree takes ownership of the items, added in one call instead of one insertion per entry.
    mList->addTopLevelItems(items);
}

void PlaylistDialog::FollowList()
{
    const QStringList entries = mOwner.PlayList().Entries();
    // The count is compared first, so the loop never asks for a row that does not exist. Only
    // texts are compared: a change in an entry's folder alone does not refill the view, which
    // would look the same anyway.
    bool same = mList->topLevelItemCount() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = mList->topLevelItem(i)->text(0) == entries[i];
    if (!same)
        FillList();
}

// Walks the rows from top to bottom, so the result is ascending whatever order they were clicked
// in. OnRemove's index shift depends on that, and so does taking the first element as the topmost
// row.
QList<int> PlaylistDialog::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < mList->topLevelItemCount(); ++i)
        if (mList->topLevelItem(i)->isSelected())
            rows.append(i);
    return rows;
}

void PlaylistDialog::accept()
{
    // With an empty list the window just closes and nothing is played.
    if (!mOwner.PlayList().isEmpty()) {
        const QList<int> rows = SelectedRows();
        if (rows.isEmpty()) {
            // Entry 0 plays, and the list goes on from it (kept where it was, Next would go on
            // from an entry that is not the one playing).
            mOwner.SetCurrentIndex(0);
            mOwner.PlayIndex(0);
        } else {
            mOwner.SetCurrentIndex(rows.constFirst());
            mOwner.PlayIndex(rows.constFirst());
        }
    }
    QDialog::accept();
}

void PlaylistDialog::OnDoubleClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        mPrompts.MessageBox(this, QStringLiteral("Please select items!"),
                            QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK);
        return;
    }
    // The first selected entry plays; the list goes on from there.
    mOwner.CloseSource();
    mOwner.SetCurrentIndex(rows.constFirst());
    mOwner.PlayIndex(rows.constFirst());
}

void PlaylistDialog::OnRemove()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        mPrompts.MessageBox(this, QStringLiteral("Please select items!"),
                            QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK);
        return;
    }
    PlayList& list = mOwner.PlayList();
    for (int k = 0; k < rows.size(); ++k) {
        // Rows 1 and 3 selected: the first pass removes 1, the entry once at 3 is now at 2, and
        // the second pass removes 3 - 1 = 2.
        const int index = rows[k] - k; // earlier removals shifted the rest
        if (index < list.size())
            list.removeAt(index);
    }
    // The old index may now point at another entry or past the end, so it goes back to the start.
    mOwner.SetCurrentIndex(0);
    FillList();
}

void PlaylistDialog::OnClearAll()
{
    mOwner.PlayList().clear();
    mOwner.SetCurrentIndex(0);
    FillList();
}

void PlaylistDialog::OnAddFiles()
{
    const QStringList files = mPrompts.OpenFileNames(this, QStringLiteral("Open Media Files..."),
                                                     QString(), AddFilesFilters(), true);
    if (files.isEmpty())
        return;
    mOwner.PlayList().append(files);
    FillList();
}

void PlaylistDialog::OnAddLocation()
{
    UrlDialog dialog(this);
    if (ModalLoops::Exec(dialog) == QDialog::Accepted)
        mOwner.PlayList().append(dialog.Address());
    FillList();
}

void PlaylistDialog::FileError(const QString& path, const QString& reason)
{
    // Both values go into one arg call, so a "%2" within the file name is not mistaken for the
    // place of the reason.
    mPrompts.MessageBox(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), reason),
                        QStringLiteral("Marvolin"),
                        MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
}

void PlaylistDialog::ReadList(bool replace)
{
    const QStringList chosen = mPrompts.OpenFileNames(this, QStringLiteral("Load Playlist"),
                                                      QString(), M3uFilters(), false);
    if (chosen.isEmpty())
        return;
    // Read first: a list that cannot be read leaves the play list and what plays as they are.
    QString error;
    QStringList entries;
    if (!ReadM3u(chosen.constFirst(), entries, &error)) {
        FileError(chosen.constFirst(), QStringLiteral("The play list cannot be read: ") + error);
        return;
    }
    // Clearing has to come before the append, or the new entries would go too.
    if (replace)
        mOwner.CloseAndClearPlaylist();
    // Relative entries are played from the list file's folder.
    mOwner.PlayList().append(entries, QFileInfo(chosen.constFirst()).absolutePath());
    FillList();
}

void PlaylistDialog::OnLoadList()
{
    ReadList(true);
}

void PlaylistDialog::OnAddList()
{
    ReadList(false);
}

void PlaylistDialog::OnSaveList()
{
    const QString path =
        mPrompts.SaveFileName(this, QStringLiteral("Save Playlist"), QString(), M3uFilters());
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteM3u(path, mOwner.PlayList().Entries(), &error))
        FileError(path, QStringLiteral("The play list cannot be saved: ") + error);
}

void PlaylistDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (CanTakeDrop(event->mimeData()))
        event->acceptProposedAction();
}

void PlaylistDialog::dropEvent(QDropEvent* event)
{
    // Checked again at the drop itself, before the URLs are read.
    if (!CanTakeDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    // The view, and the selection in it, is left alone when nothing was added.
    if (AppendDropped(event->mimeData()->urls(), mOwner.PlayList(), mPrompts) > 0)
        FillList();
}

void PlaylistDialog::OnSearchFiles()
{
    const QString folder = mPrompts.ChooseFolder(
        this, QStringLiteral("Search media files in the folder you choose"), QString());
    if (folder.isEmpty())
        return;
    // Override cursors stack, so each set needs its restore; a return added between the two would
    // leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList found;
    MediaFinder finder(mPrompts);
    // The result can be ignored: Search reports an unreadable folder itself, and the check on the
    // found files decides whether the list changes.
    finder.Search(folder, found);
    if (!found.isEmpty()) {
        mOwner.PlayList().append(found);
        FillList();
    }
    QApplication::restoreOverrideCursor();
}
