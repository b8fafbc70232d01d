// The pop-up menu over the disc's picture ("DVDMENU"): made afresh each time it opens, with the
// disc's streams, titles and chapters and the graph's elements filled in.
#include "dvd/DvdEngine.h"

#include "media/FilterPropertiesDialog.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"

#include <QMenu>

namespace {
// StreamName therefore cuts the system's names to 49 characters.
constexpr int kNameCharacters = 50; // room for a stream's name, terminator included
// These limits go with the command ranges that OnVideoCommand decodes: 32 numbers from
// kSubpictureFirst, 8 from kAudioFirst, and titles 1 to 99 after kTitleFirst. Raising one here
// without the range there would give items that do nothing or run into another range.
constexpr int kMaxSubpictureItems = 32;
constexpr int kMaxAudioItems = 8;
constexpr int kMaxTitles = 99;
constexpr int kMaxFilterNames = 63;

// The item of `menu` that carries command `id`; null when none does.
QAction* FindCommand(QMenu& menu, int id)
{
    // Looks at the menu's own items and does not go down into sub-menus, so to find a stream or a
    // title the caller passes that sub-menu. Separators and sub-menu entries carry no data and are
    // passed over by the isValid test.
    for (QAction* action : menu.actions())
        if (action->data().isValid() && action->data().toInt() == id)
            return action;
    return nullptr;
}

// Does nothing when the menu has no such item, so callers may pass the number of a stream, title
// or chapter that was not listed. With `on` false the item still becomes checkable, but shows no
// mark.
void Check(QMenu& menu, int id, bool on = true)
{
    if (QAction* action = FindCommand(menu, id)) {
        action->setCheckable(true);
        action->setChecked(on);
    }
}
} // namespace

std::unique_ptr<QMenu> DvdEngine::BuildDvdMenu()
{
    auto menu = std::make_unique<QMenu>(); // no parent: the caller owns it alone
    menu->setTitle(QStringLiteral("DVDMENU"));
    // The order of the items is fixed by the Fill methods, which find their sub-menus by position
    // with separators counted: SubTitles 10, Languages 11, Filters 14, Title 15, Chapter 16. An
    // item put in or taken out before Chapter shifts those numbers.
    AddCommand(*menu, QStringLiteral("Full screen"), ID_VIEW_FULLSCREEN);
    AddCommand(*menu, QStringLiteral("Original size"), ID_VIEW_ORIGINALSIZE);
    menu->addSeparator();
    AddCommand(*menu, QStringLiteral("Play"), ID_PLAYBACK_PLAY);
    AddCommand(*menu, QStringLiteral("Pause"), ID_PLAYBACK_PAUSE);
    AddCommand(*menu, QStringLiteral("Stop"), ID_PLAYBACK_STOP);
    AddCommand(*menu, QStringLiteral("Skip forward"), ID_JUMP_FORWARD);
    AddCommand(*menu, QStringLiteral("Skip backward"), ID_JUMP_BACKWARD);
    AddCommand(*menu, QStringLiteral("Step forward"), ID_PLAYBACK_STEPFORWARD);
    menu->addSeparator();
    QMenu* subtitles = menu->addMenu(QStringLiteral("SubTitles"));
    AddCommand(*subtitles, QStringLiteral("Disable"), kDisableSubpictureCommand);
    subtitles->addSeparator();
    menu->addMenu(QStringLiteral("Languages"))->addSeparator();
    QMenu* bookmark = menu->addMenu(QStringLiteral("&Bookmark"));
    AddCommand(*bookmark, QStringLiteral("Save"), ID_BOOKMARK_SAVE);
    AddCommand(*bookmark, QStringLiteral("Restore"), ID_BOOKMARK_RESTORE);
    AddCommand(*menu, QStringLiteral("Closed caption"), ID_DVD_CLOSEDCAPTION);
    menu->addMenu(QStringLiteral("Filters"))->addSeparator();
    menu->addMenu(QStringLiteral("Title"))->addSeparator();
    menu->addMenu(QStringLiteral("Chapter"))->addSeparator();
    menu->addSeparator();
    AddCommand(*menu, QStringLiteral("Close"), ID_FILE_CLOSE);
    // Appended at the end, behind Close, so the positions above stay as they are.
    AddDiscCommands(*menu);

    // Check marks and gray-outs by the engine's state.
    Check(*menu, ID_DVD_CLOSEDCAPTION, mClosedCaptionsOn);
    Check(*menu, ID_VIEW_FULLSCREEN, mVideo.FullScreen());
    auto gray = [&](int id) {
        if (QAction* action = FindCommand(*menu, id))
            action->setEnabled(false);
    };
    // Grays what would change nothing in the present state. States not named here, such as
    // Scanning, leave play, pause and stop all open.
    switch (mState) {
    case Paused:
    case Stepping:
        gray(ID_PLAYBACK_PAUSE);
        break;
    case Stopped:
    case NavigatorStopped:
        gray(ID_PLAYBACK_PAUSE);
        gray(ID_PLAYBACK_STOP);
        break;
    case Playing:
        gray(ID_PLAYBACK_PLAY);
        break;
    default:
        break;
    }
    // Their results are not needed: a sub-menu that cannot be filled stays short, and the others
    // are still filled. They have to run after the items above exist.
    FillSubtitlesMenu(*menu);
    FillLanguagesMenu(*menu);
    FillFiltersMenu(*menu);
    FillTitlesMenu(*menu);
    FillChaptersMenu(*menu);
    return menu;
}

namespace {
// The sub-menu at `position` of the pop-up's items (separators counted).
QMenu* SubMenu(QMenu& menu, int position)
{
    // Gives null past the end, and also when the item there is not a sub-menu; the Fill methods
    // test for that before they add anything.
    const QList<QAction*> actions = menu.actions();
    return position < actions.size() ? actions.at(position)->menu() : nullptr;
}
} // namespace

// After the menu's own items: the disc's menus, angles, the go-to and stream dialogs, the
// information boxes, the parental level and karaoke, each with its key.
void DvdEngine::AddDiscCommands(QMenu& menu)
{
    menu.addSeparator();
    AddCommand(menu, ID_DVD_ROOTMENU);
    AddCommand(menu, ID_DVD_TITLEMENU);
    QMenu* angles = menu.addMenu(QStringLiteral("Angle"));
    DvdStreamInfo angle;
    // When the navigator gives no answer, the disc is treated as having one angle, the first: the
    // sub-menu then lists "Angle 1" with its mark and is grayed.
    if (mNavigator->Angles(angle) != DvdResult::Ok)
        angle = DvdStreamInfo{1, 1};
    // Stops at 9 because OnVideoCommand takes kAngleFirst + 1 to kAngleFirst + 9 as angles. They
    // count from 1, unlike the subtitle and audio streams, which count from 0.
    for (int a = 1; a <= std::min(angle.count, 9); ++a)
        AddCommand(*angles, QStringLiteral("Angle %1").arg(a), kAngleFirst + a);
    Check(*angles, kAngleFirst + angle.current);
    angles->setEnabled(angle.count > 1);
    AddCommand(menu, ID_DVD_ANGLE)->setEnabled(angle.count > 1);
    AddCommand(menu, ID_DVD_PLAYCHAPTER);
    AddCommand(menu, ID_DVD_PLAYTITLECHAPTER);
    AddCommand(menu, ID_DVD_PLAYATTIME);
    AddCommand(menu, ID_DVD_AUDIOSTREAM);
    AddCommand(menu, ID_DVD_SUBPICTURE);
    QMenu* information = menu.addMenu(QStringLiteral("Information"));
    for (int id : {ID_DVD_TEXTINFO, ID_DVD_AUDIOATTRIBUTES, ID_DVD_VIDEOATTRIBUTES,
                   ID_DVD_SUBPICTUREATTRIBUTES})
        AddCommand(*information, id);
    AddCommand(menu, ID_DVD_PARENTAL);
    DvdAudioAttributes audio;
    // Karaoke is open only when the query succeeds and the mode is 1, the same test that
    // ShowAudioAttributes makes.
    const bool karaoke =
        mNavigator->AudioAttributes(-1, audio) == DvdResult::Ok && audio.applicationMode == 1;
    AddCommand(menu, ID_DVD_KARAOKE)->setEnabled(karaoke);
    AddCommand(menu, ID_DVD_COLOR);
    Check(menu, ID_DVD_COLOR, mBrightened);
    // What the film needs beside: the speeds, the sound and the sizes.
    menu.addSeparator();
    AddScanMenu(menu, ByDiscEngine);
    AddSoundCommands(menu, mAudioVolume == kSilence, mAudioBalance);
    AddCommands(menu, {ID_VIEW_HALFSIZE, ID_VIEW_DOUBLESIZE}, ByDiscEngine);
}

// Looks for a name in two steps: the system's name for the stream's language code, then the
// player's own table with the language from the stream's attributes. `ok` turns false only when
// the language query itself fails; a stream without a language is still a stream, and the table is
// asked about it.
QString DvdEngine::StreamName(bool audio, int stream, bool* ok)
{
    std::uint32_t lcid = 0;
    const DvdResult asked = audio ? mNavigator->AudioLanguage(stream, lcid)
                                  : mNavigator->SubpictureLanguage(stream, lcid);
    *ok = asked == DvdResult::Ok;
    if (!*ok)
        return {};
    // A code of 0, or one the system has no name for, goes on to the attributes below.
    if (lcid != 0) {
        const QString system = SystemLanguageName(lcid);
        if (!system.isEmpty())
            return system.left(kNameCharacters - 1);
    }
    std::uint32_t attributed = 0;
    if (audio) {
        DvdAudioAttributes attributes;
        if (mNavigator->AudioAttributes(stream, attributes) == DvdResult::Ok)
            attributed = attributes.language;
    } else {
        DvdSubpictureAttributes attributes;
        if (mNavigator->SubpictureAttributes(stream, attributes) == DvdResult::Ok)
            attributed = attributes.language;
    }
    QString name;
    LookupLanguageName(mOwner.LanguageNames(), attributed, &name, kNameCharacters);
    return name;
}

int DvdEngine::FillSubtitlesMenu(QMenu& menu)
{
    QMenu* sub = SubMenu(menu, 10);
    DvdStreamInfo info;
    if (!sub || mState == NoGraph || mNavigator->SubpictureStreams(info) != DvdResult::Ok)
        return 0;
    // Kept as 0 or 1, not as a stream number; it decides below whether a stream gets the check
    // mark or Disable keeps it.
    mSubpictureShown = info.disabled ? 0 : 1;
    if (info.disabled)
        Check(*sub, kDisableSubpictureCommand);
    for (int i = 0; i < std::min(info.count, kMaxSubpictureItems); ++i) {
        bool ok = false;
        const QString name = StreamName(false, i, &ok);
        // Items already added stay in the sub-menu, but the mark for the current stream is then
        // not set.
        if (!ok)
            return 0;
        // A stream the title leaves out is listed grayed.
        AddCommand(*sub, name, kSubpictureFirst + i)->setEnabled((info.present >> i) & 1u);
    }
    if (info.count != 0 && mSubpictureShown == 1)
        Check(*sub, kSubpictureFirst + info.current);
    return 1;
}

int DvdEngine::FillLanguagesMenu(QMenu& menu)
{
    QMenu* sub = SubMenu(menu, 11);
    DvdStreamInfo info;
    if (!sub || mState == NoGraph || mNavigator->AudioStreams(info) != DvdResult::Ok)
        return 0;
    for (int i = 0; i < std::min(info.count, kMaxAudioItems); ++i) {
        bool ok = false;
        const QString name = StreamName(true, i, &ok);
        if (!ok)
            return 0;
        // Bit i of `present` tells whether the title has stream i. With 0x5, streams 0 and 2 can
        // be chosen and stream 1 is listed grayed.
        AddCommand(*sub, name, kAudioFirst + i)->setEnabled((info.present >> i) & 1u);
    }
    if (info.count != 0)
        Check(*sub, kAudioFirst + info.current);
    return 1;
}

int DvdEngine::FillFiltersMenu(QMenu& menu)
{
    QMenu* sub = SubMenu(menu, 14);
    if (!sub || !mGraph.Pipeline())
        return 0;
    // The empty first entry makes the list count from 1: the first element gets kFilterFirst + 1,
    // and OnVideoCommand finds its name at index 1. The list is made anew with each menu, so its
    // numbers fit the menu on show.
    mFilterNames = QStringList{QString()};
    const QStringList names = ElementNames(mGraph.Pipeline());
    for (const QString& name : names) {
        // The size includes the empty entry, so it reaches 64 after 63 names, and the loop ends
        // there.
        if (mFilterNames.size() > kMaxFilterNames)
            break;
        const QString text = name.isEmpty() ? QStringLiteral("Unknow filter") : name.left(255);
        // The number is taken from the size before the name is appended, which makes it the index
        // the name is about to get.
        AddCommand(*sub, text, kFilterFirst + int(mFilterNames.size()));
        mFilterNames << text;
    }
    return 1;
}

int DvdEngine::FillTitlesMenu(QMenu& menu)
{
    QMenu* sub = SubMenu(menu, 15);
    if (!sub || !mNavigator->IsOpen())
        return 1;
    // Titles are counted by asking for their chapters until one does not answer.
    int titles = 0;
    // If titles 1 and 2 answer with 12 and 3 chapters and title 3 with 0, the count is 2. The
    // limit of 99 ends the loop even when each title answers.
    while (titles < kMaxTitles && mNavigator->ChapterCount(titles + 1) > 0)
        ++titles;
    for (int t = 1; t <= titles; ++t)
        AddCommand(*sub, QStringLiteral("Title %1").arg(t), kTitleFirst + t);
    // While no title is known the number is 0; no item carries it, so nothing is marked.
    Check(*sub, kTitleFirst + static_cast<int>(mCurrentTitle));
    return 1;
}

int DvdEngine::FillChaptersMenu(QMenu& menu)
{
    QMenu* sub = SubMenu(menu, 16);
    if (!sub || !mNavigator->IsOpen())
        return 1;
    const int chapters = mNavigator->ChapterCount(static_cast<int>(mCurrentTitle));
    // 999 is the last chapter that OnVideoCommand's range takes. A count of 0 leaves the sub-menu
    // with its separator alone.
    for (int c = 1; c <= std::min(chapters, 999); ++c)
        AddCommand(*sub, QStringLiteral("Chapter %1").arg(c), kChapterFirst + c);
    Check(*sub, kChapterFirst + static_cast<int>(mCurrentChapter));
    return 1;
}

void DvdEngine::ShowDvdMenu(const QPoint& window)
{
    if (!mVideo.Window())
        return;
    std::unique_ptr<QMenu> menu = BuildDvdMenu();
    QAction* chosen = ModalLoops::Exec(*menu, mVideo.Window()->mapToGlobal(window));
    // 0 stands for a menu closed without a choice. The number is copied out here because the
    // action belongs to the menu and is gone after the reset below.
    const int id = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    menu.reset();
    // The next click on the picture hides the player window again.
    mVideo.ArmOwnerHide();
    if (!id)
        return;
    // The player's commands (its dialogs) go to the player; the engine's it carries out.
    const CommandInfo* info = FindCommand(id);
    // Numbers missing from the command table go to the engine too: its default branch sorts out
    // the streams, titles, chapters, angles and elements by range.
    if (info && !(info->handlers & ByDiscEngine))
        mOwner.PostCommand(id);
    else
        OnVideoCommand(id);
}

GstElement* DvdEngine::FindFilterByName(const QString& name) const
{
    return mGraph.Pipeline() ? FindElementByName(mGraph.Pipeline(), name) : nullptr;
}

void DvdEngine::ShowFilterPages(const QString& name)
{
    ShowElementProperties(mGraph.Pipeline(), name, mVideo.Window());
}
