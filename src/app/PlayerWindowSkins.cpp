// Switching skins: the small-skin toggle, applying any skin file, and the skins menu.
#include "app/PlayerWindow.h"

#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/Prompts.h"
#include "playlist/MediaFinder.h"
#include "skin/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace {
// For the whole process: the skin to go back to from the small one, and which way the next
// toggle goes.
QString gSavedSkin;
// 0 means the next toggle goes to the small skin, 1 that it goes back.
int gSmallShown = 0;
} // namespace

QString PlayerWindow::SmallSkinPath() const
{
    return QDir(DataFolder()).filePath(QStringLiteral("skin/small.ini"));
}

bool PlayerWindow::SkinReadable(const QString& path, QString* why) const
{
    const ProfileFile file(path);
    if (file.Error().isEmpty())
        return true;
    *why = file.Error();
    return false;
}

QString PlayerWindow::StartingSkin(const QString& chosen)
{
    QString why;
    if (chosen == DefaultSkinPath() || SkinReadable(chosen, &why))
        return chosen;
    // The setting stays: the skin may be on a drive that is not there now.
    qCWarning(lcPlayer) << "skin" << chosen << "not read:" << why << "- the default skin instead";
    mPrompts.MessageBox(
        this,
        QStringLiteral("The skin %1 could not be loaded: %2.\nThe default skin is shown "
                       "instead.")
            .arg(chosen, why),
        QStringLiteral("Skin"), MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
    return DefaultSkinPath();
}

int PlayerWindow::ApplySkin(const QString& path)
{
    if (path.isEmpty())
        return 0;
    // A skin that cannot be read would leave a window without a picture or a control: the
    // skin shown stays.
    QString why;
    if (!SkinReadable(path, &why)) {
        qCWarning(lcPlayer) << "skin" << path << "not read:" << why;
        mPrompts.MessageBox(
            this, QStringLiteral("The skin %1 could not be loaded: %2.").arg(path, why),
            QStringLiteral("Skin"), MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
        return 0;
    }
    SetSkinFile(path);
    LoadSkin();
    UpdateTransportButtons(mMediaEngine || mDvdEngine ? ID_FILE_SELECTDISC
                                                      : IDC_BUTTON_CLOSE_PLAYLIST);
    SetSliderRange(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), 600);
    SetSliderRange(QStringLiteral("IDC_SLIDER1_VOLUME"), 100);
    SetSliderPos(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), mPosition);
    SetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME"), mOptions.volume);
    return 1;
}

void PlayerWindow::ToggleSmallSkin()
{
    if (mOptions.currentSkin.endsWith(QLatin1String("small.ini")))
        gSmallShown = 1;
    if (!gSmallShown) {
        const QString path = SmallSkinPath();
        ApplySkin(path);
        gSavedSkin = mOptions.currentSkin;
        mOptions.currentSkin = path;
        gSmallShown = 1;
        return;
    }
    const QString path = gSavedSkin.isEmpty() ? DefaultSkinPath() : gSavedSkin;
    if (!ApplySkin(path))
        ApplySkin(DefaultSkinPath());
    mOptions.currentSkin = path;
    gSmallShown = 0;
}

// Gives an empty string when nothing is chosen, which ApplySkin turns down with 0.
QString PlayerWindow::ChooseSkinFile()
{
    const QStringList chosen =
        mPrompts.OpenFileNames(this, QString(), QString(), {QStringLiteral("Skin (*.ini)")}, false);
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

void PlayerWindow::FillSkinMenu(QMenu& menu)
{
    // The skins installed with the player: every skin file below its skin folder.
    QStringList found;
    MediaFinder finder(mPrompts);
    finder.mode = MediaFinder::SkinFiles;
    const QString folder = QFileInfo(DefaultSkinPath()).path();
    if (QFileInfo(folder).isDir())
        finder.Search(folder, found);
    std::sort(found.begin(), found.end());
    mSkinList = found.mid(0, kSkinListSize);
    for (int k = 0; k < mSkinList.size(); ++k) {
        QAction* action = menu.addAction(QFileInfo(mSkinList[k]).completeBaseName());
        action->setData(ID_SKIN_FIRST + k);
        action->setCheckable(true);
        action->setChecked(mSkinList[k] == SkinFile());
    }
    if (!mSkinList.isEmpty())
        menu.addSeparator();
    menu.addAction(QStringLiteral("Other skin..."))->setData(ID_CHOOSE_SKIN);
    // The normal and small skins' switch, as the skin's button and its key give it.
    AddCommand(menu, ID_CHANGE_SKIN);
}
