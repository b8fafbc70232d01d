// The video window's pop-up menu, the property pages of the pipeline's elements, and frame
// capture.
#include "media/FilterPropertiesDialog.h"
#include "media/MediaEngine.h"
#include "media/MediaKinds.h"
#include "media/VideoOutput.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/EngineOwner.h"
#include "platform/ModalLoops.h"
#include "platform/Prompts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

// Builds the video window's pop-up menu from the engine's current state, runs the command picked
// from it, and saves the picture on show to a file. ShowVideoMenu calls BuildVideoMenu for each
// showing, so ticks and greyed items are set once from mState, mFullScreen, mMuted, mRepeat and
// mAudioBalance and need no updating afterwards. The choice travels as a number in the action's
// data and goes to OnVideoCommand once the menu is gone. Capture works on the pipeline and window
// that the graph code set up, and refuses when there is no moving picture.
std::unique_ptr<QMenu> MediaEngine::BuildVideoMenu()
{
    auto menu = std::make_unique<QMenu>(); // no parent: the caller owns it alone
    // Filter names are gathered for every menu, shown only where the menu has room for them.
    mFilterNames = FilterNames();
    // A still picture has no playback state, sound or filter list to offer, so its shorter menu
    // returns here and AddSoundAndViewCommands is not reached.
    if (mStill) {
        QAction* full = AddCommand(*menu, QStringLiteral("Full screen\tm"), ID_VIEW_FULLSCREEN);
        full->setCheckable(true);
        full->setChecked(mFullScreen);
        AddCommand(*menu, QStringLiteral("Original size (100%)\tn"), ID_VIEW_ORIGINALSIZE);
        AddCommand(*menu, QStringLiteral("Close"), ID_FILE_CLOSE);
        // What else applies to a picture.
        menu->addSeparator();
        AddCommand(*menu, ID_VIEW_HALFSIZE);
        AddCommand(*menu, ID_VIEW_DOUBLESIZE);
        return menu;
    }
    QAction* full = AddCommand(*menu, QStringLiteral("Full screen"), ID_VIEW_FULLSCREEN);
    full->setCheckable(true);
    full->setChecked(mFullScreen);
    AddCommand(*menu, QStringLiteral("Original size"), ID_VIEW_ORIGINALSIZE);
    menu->addSeparator();
    QAction* play = AddCommand(*menu, QStringLiteral("Play"), ID_PLAYBACK_PLAY);
    QAction* pause = AddCommand(*menu, QStringLiteral("Pause"), ID_PLAYBACK_PAUSE);
    QAction* stop = AddCommand(*menu, QStringLiteral("Stop"), ID_PLAYBACK_STOP);
    AddCommand(*menu, QStringLiteral("Skip forward"), ID_JUMP_FORWARD);
    AddCommand(*menu, QStringLiteral("Skip backward"), ID_JUMP_BACKWARD);
    AddCommand(*menu, QStringLiteral("Step forward"), ID_PLAYBACK_STEPFORWARD);
    // Greys what would change nothing: Stopped leaves only Play of the three, Paused leaves Play
    // and Stop, Running leaves Pause and Stop. Any other state leaves all three enabled.
    switch (mState) {
    case Stopped:
        pause->setEnabled(false);
        stop->setEnabled(false);
        break;
    case Paused:
        pause->setEnabled(false);
        break;
    case Running:
        play->setEnabled(false);
        break;
    default:
        break;
    }
    menu->addSeparator();
    QMenu* filters = menu->addMenu(QStringLiteral("Filters"));
    // The command carries only the position in mFilterNames: the third name has k = 2 and gets
    // ID_FILTER_FIRST + 2. The list must therefore keep its order until the choice has been
    // handled.
    for (int k = 0; k < mFilterNames.size(); ++k)
        AddCommand(*filters, mFilterNames[k], ID_FILTER_FIRST + k);
    menu->addSeparator();
    AddCommand(*menu, QStringLiteral("Close"), ID_FILE_CLOSE);
    AddSoundAndViewCommands(*menu);
    return menu;
}

// After the menu's own items: sound, repeat, sizes and capture, each with its key.
void MediaEngine::AddSoundAndViewCommands(QMenu& menu)
{
    menu.addSeparator();
    QAction* repeat = AddCommand(menu, ID_PLAYBACK_REPEAT);
    repeat->setCheckable(true);
    repeat->setChecked(mRepeat);
    AddSoundCommands(menu, mMuted, mAudioBalance);
    // A clip with more than one sound track (a film's languages): the one to hear.
    const QStringList tracks = AudioTrackNames();
    if (tracks.size() > 1) {
        QMenu* choice = menu.addMenu(QStringLiteral("Audio track"));
        const int current = CurrentAudioTrack();
        for (int k = 0; k < tracks.size() && k < 100; ++k) {
            QAction* track = AddCommand(*choice, tracks[k], kAudioTrackFirst + k);
            track->setCheckable(true);
            track->setChecked(k == current);
        }
    }
    // Subtitles of a film, its own and the files beside it, or none.
    const QStringList subtitles = SubtitleNames();
    if (!subtitles.isEmpty()) {
        QMenu* choice = menu.addMenu(QStringLiteral("Subtitles"));
        const int current = CurrentSubtitle();
        for (int k = -1; k < subtitles.size() && k < 100; ++k) {
            QAction* item = AddCommand(*choice, k < 0 ? QStringLiteral("Off") : subtitles[k],
                                       kSubtitleFirst + 1 + k);
            item->setCheckable(true);
            item->setChecked(k == current);
        }
    }
    menu.addSeparator();
    AddCommand(menu, ID_VIEW_HALFSIZE);
    AddCommand(menu, ID_VIEW_DOUBLESIZE);
    const bool pictures = !mAudioOnly;
    AddCommand(menu, ID_VIDEO_CAPTURE)->setEnabled(pictures);
    AddCommand(menu, ID_VIDEO_SHOWCAPTURE)->setEnabled(pictures);
    AddScanMenu(menu, ByFileEngine);
}

void MediaEngine::ShowVideoMenu(const QPoint& screenPoint)
{
    std::unique_ptr<QMenu> menu = BuildVideoMenu();
    QAction* chosen = ModalLoops::Exec(*menu, screenPoint);
    const int id = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    menu.reset();
    mVideo.ArmOwnerHide();
    if (!id)
        return;
    // The player's commands (the volume, its dialogs) go to the player; the engine's it
    // carries out.
    const CommandInfo* info = FindCommand(id);
    if (info && !(info->handlers & ByFileEngine))
        mOwner.PostCommand(id);
    else
        OnVideoCommand(id);
}

void MediaEngine::ShowFilterPages(const QString& name)
{
    ShowElementProperties(mPipeline.get(), name, mVideo.Window());
}

int MediaEngine::CaptureFrame(const QString& fileName)
{
    // Checked before Pause(), so a refused request leaves playback as it was.
    if (!mPipeline || mAudioOnly || mStill || !mVideo.Window())
        return 0;
    Pause();
    const QImage frame = mVideo.Window()->Output()->CurrentFrame();
    if (frame.isNull()) {
        ReportFailure(QStringLiteral("Failed to capture image!  hr=0x%1").arg(0x80004005u, 0, 16));
        return 0;
    }
    // A Windows bitmap with its file header: every viewer opens it. Square pixels, as shown.
    if (!frame.convertToFormat(QImage::Format_RGB888).save(fileName, "BMP")) {
        mPrompts.MessageBox(nullptr, QStringLiteral("can not capture %1!").arg(fileName),
                            QStringLiteral("error report"), MessageBoxFlags::MB_OK);
        return 0;
    }
    Play();
    return 1;
}

void MediaEngine::ShowCapture(const QString& fileName)
{
    // Made absolute because a file URL needs a full path: "shot.bmp" is resolved against the
    // current directory. An opener that has been set takes precedence over the desktop's own
    // handler.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (mOpener)
        mOpener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
