// The play-list window: shows the player's play list and adds, removes, loads, saves and
// searches. It is made once, then hidden and shown; every change goes to the list first and
// the view is rebuilt from it (FillList).
#pragma once

#include <QDialog>

class PlaylistOwner;
class Prompts;
class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

class PlaylistDialog : public QDialog {
    Q_OBJECT
public:
    // Control ids, also the widgets' object names ("button1044"...).
    enum Control {
        IDC_LIST = 1043,
        IDC_REMOVE = 1044,
        IDC_ADD_FILES = 1045,
        IDC_ADD_LOCATION = 1046,
        IDC_LOAD_LIST = 1047,
        IDC_ADD_LIST = 1048,
        IDC_SAVE_LIST = 1049,
        IDC_RANDOMIZE = 1103,
        IDC_SEARCH_FILES = 1104,
        IDC_CLEAR_ALL = 1105,
    };

    PlaylistDialog(PlaylistOwner& owner, Prompts& prompts, QWidget* parent = nullptr);

    void FillList();
    // Fills the list again when the play list has changed from outside (an address opened, a
    // hand-over, a disc), leaving it and its selection alone when it has not.
    void FollowList();
    QTreeWidget* List() const { return mList; }

    void accept() override; // Play
    void OnDoubleClick();
    void OnRemove();
    void OnAddFiles();
    void OnAddLocation();
    void OnLoadList();
    void OnAddList();
    void OnSaveList();
    void OnSearchFiles();
    void OnClearAll();

protected:
    void showEvent(QShowEvent* event) override;
    // Files, folders, lists and addresses dropped here are added to the list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QList<int> SelectedRows() const;
    void ReadList(bool replace);
    void FileError(const QString& path, const QString& reason);

    PlaylistOwner& mOwner;
    Prompts& mPrompts;
    QTreeWidget* mList = nullptr;
    QCheckBox* mRandomize = nullptr;
};
