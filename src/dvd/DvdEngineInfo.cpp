// The bookmark, the information boxes about the disc and its streams, and the region change.
#include "dvd/DvdEngine.h"

#include "dvd/DvdBookmarkFile.h"
#include "dvdnav/DvdBookmarkState.h"
#include "media/VideoWindow.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {
using namespace MessageBoxFlags;
using namespace MessageBoxAnswers;

namespace {
} // namespace

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A value's name from a table indexed from 0; `other` past its end.
QString Named(int value, std::initializer_list<const char*> names, const char* other)
{
    // The range test comes before the lookup, so a negative value or one past the list takes
    // `other` and nothing outside the list is read. With the three compression names, 2 gives
    // DVD_VideoCompression_MPEG2 and 3 gives UNKNOWN.
    if (value >= 0 && value < int(names.size()))
        return QString::fromLatin1(names.begin()[value]);
    return QString::fromLatin1(other);
}
} // namespace

QString TextTypeName(int type)
{
    // The codes have gaps (0x05 is followed by 0x10, 0x3C by 0x3F), so the type is stored beside
    // its name and searched for; Named, which takes the position as the value, would not do here.
    // The order of the rows does not matter as long as no type appears twice.
    static const struct {
        int type;
        const char* name;
    } kTypes[] = {
        {0x01, "Struct_Volume"},      {0x02, "Struct_Title"},     {0x03, "Struct_ParentalID"},
        {0x04, "Struct_Chapter"},     {0x05, "Struct_Cell"},      {0x10, "Stream_Audio"},
        {0x11, "Stream_Sub-picture"}, {0x12, "Stream_Angle"},     {0x20, "Audio Channel"},
        {0x30, "General_name"},       {0x31, "General_comments"}, {0x38, "Title_Series"},
        {0x39, "Title_Movie"},        {0x3A, "Title_Video"},      {0x3B, "Title_Album"},
        {0x3C, "Title_Song"},         {0x3F, "Title_Other"},      {0x40, "Title_Sub_Series"},
        {0x41, "Title_Sub_Movie"},    {0x42, "Title_Sub_Video"},  {0x43, "Title_Sub_Album"},
        {0x44, "Title_Sub_Song"},     {0x47, "Title_Sub_Other"},  {0x48, "Title_Orig_Series"},
        {0x49, "Title_Orig_Movie"},   {0x4A, "Title_Orig_Video"}, {0x4B, "Title_Orig_Album"},
        {0x4C, "Title_Orig_Song"},    {0x4F, "Title_Orig_Other"},
    };
    for (const auto& entry : kTypes)
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    // A code in one of the gaps, such as 0x3D, still gets a word, so its line in the text box is
    // not left without a label.
    return QStringLiteral("Unknown");
}

// Builds one line per string, in the order given: the type's name, a blank, then the text if the
// type carries one. Type 0x30 with the text "Film" gives "General_name Film", while type 0x10
// gives just "Stream_Audio" and the blank. An empty list gives an empty text.
QString TextInfoText(const std::vector<DvdTextString>& strings)
{
    QString text;
    for (const DvdTextString& s : strings) {
        // Markers of structure, streams and channels carry no text of their own.
        text += TextTypeName(s.type) + QLatin1Char(' ');
        // The test is strict, so 0x20 (Audio Channel) still counts as a marker. Unknown codes
        // above it do show their text. The cut at 1024 UTF-16 units keeps one long string from
        // swelling the box.
        if (s.type > 0x20)
            text += QString::fromStdU16String(s.text).left(1024);
        text += QLatin1Char('\n');
    }
    return text;
}

// Pass null for `karaoke` when the stream has no karaoke data: the text then ends after the
// language extension. The name lists below are read by position, so a name put in or taken out in
// the middle would shift the meaning of those behind it.
QString AudioAttributesText(const DvdAudioAttributes& a, const DvdKaraokeAttributes* karaoke)
{
    QString t = QStringLiteral("Audio Attributes :\n\n");
    t += QStringLiteral("Audio Application Mode =") +
         Named(a.applicationMode,
               {"DVD_AudioMode_None", "DVD_AudioMode_Karaoke", "DVD_AudioMode_Surround",
                "DVD_AudioMode_Other"},
               "UNKNOWN") +
         QLatin1Char('\n');
    // The format is an enumeration, and its number is the index here, so the list has to keep the
    // order of the enumeration's values.
    t += QStringLiteral("Audio Format = ") +
         Named(int(a.format),
               {"DVD_AudioFormat_AC3", "DVD_AudioFormat_MPEG1", "DVD_AudioFormat_MPEG1_DRC",
                "DVD_AudioFormat_MPEG2", "DVD_AudioFormat_MPEG2_DRC", "DVD_AudioFormat_LPCM",
                "DVD_AudioFormat_DTS", "DVD_AudioFormat_SDDS", "DVD_AudioFormat_Other"},
               "UNKNOWN") +
         QLatin1Char('\n');
    t += QStringLiteral("Multichannel Extension = ") + TrueFalse(a.hasMultichannelInfo) +
         QLatin1Char('\n');
    t += QStringLiteral("Number of Audio Channels = %1\n").arg(a.channels);
    t += QStringLiteral("Sampling Frequency = %1\n").arg(a.frequency);
    t += QStringLiteral("Sampling Quantization = %1\n").arg(a.quantization);
    // The language is printed as a plain decimal number, not as a name: US English, 0x0409, reads
    // 1033. SubpictureAttributesText turns its code into a name instead.
    t += QStringLiteral("Language Code LCID = %1\n").arg(a.language);
    t += QStringLiteral("Language Code Extension = ") +
         Named(a.languageExtension,
               {"DVD_AUD_EXT_NotSpecified", "DVD_AUD_EXT_Captions", "DVD_AUD_EXT_VisuallyImpaired",
                "DVD_AUD_EXT_DirectorComments1", "DVD_AUD_EXT_DirectorComments2"},
               "UNKNOWN") +
         QLatin1Char('\n');
    if (!karaoke)
        return t;
    t += QStringLiteral("\nKaraoke Attributes :\n\n");
    t += QStringLiteral("Version = %1\n").arg(karaoke->version);
    t += QStringLiteral("MasterOfCeremoniesInGuideVocal1 = ") +
         TrueFalse(karaoke->masterOfCeremoniesInGuideVocal1) + QLatin1Char('\n');
    t += QStringLiteral("Duet = ") + TrueFalse(karaoke->duet) + QLatin1Char('\n');
    // The two reserved names hold places 0 and 1, so that value 2 lands on DVD_Assignment_LR.
    t += QStringLiteral("ChannelAssignment = ") +
         Named(karaoke->channelAssignment,
               {"DVD_Assignment_reserved0", "DVD_Assignment_reserved1", "DVD_Assignment_LR",
                "DVD_Assignment_LRM", "DVD_Assignment_LR1", "DVD_Assignment_LRM1",
                "DVD_Assignment_LR12", "DVD_Assignment_LRM12"},
               "UNKNOWN") +
         QLatin1Char('\n');
    // Without channel contents the text stops here, and the heading for them is left out too.
    if (!karaoke->contentsAvailable)
        return t;
    // The place in this list is the bit's number in a channel's contents. Each name starts with a
    // blank because the names are strung together right after the colon.
    static const char* const kBits[] = {" GuideVocal1",  " GuideVocal2",  " GuideMelody1",
                                        " GuideMelody2", " GuideMelodyA", " GuideMelodyB",
                                        " SoundEffectA", " SoundEffectB"};
    t += QStringLiteral("\nChannel contents:\n\n");
    // Two limits hold: the stream's own channel count and the size of the contents array, so a
    // stream that reports more channels than the array holds is cut short rather than read past
    // its end.
    for (int n = 0; n < a.channels && n < int(karaoke->channelContents.size()); ++n) {
        t += QStringLiteral("Channel %1:").arg(n);
        // The 8 is the number of names in kBits and has to change with it. Contents of 0x05 have
        // bits 0 and 2 set, so the first channel reads "Channel 0: GuideVocal1 GuideMelody1";
        // contents of 0 leave the line bare after the colon.
        for (int bit = 0; bit < 8; ++bit)
            if (karaoke->channelContents[n] & (1u << bit))
                t += QLatin1String(kBits[bit]);
        t += QLatin1Char('\n');
    }
    return t;
}

QString VideoAttributesText(const DvdVideoAttributes& v)
{
    QString t = QStringLiteral("Video Attributes:\n\n");
    t += QStringLiteral("Pan-Scan permitted: ") + TrueFalse(v.panScanPermitted) + QLatin1Char('\n');
    t += QStringLiteral("Letterbox permitted: ") + TrueFalse(v.letterboxPermitted) +
         QLatin1Char('\n');
    t += QStringLiteral("Aspect: %1 x %2\n").arg(v.aspectX).arg(v.aspectY);
    t += QStringLiteral("Frame Rate: %1\n").arg(v.frameRate);
    t += QStringLiteral("Frame Height: %1\n").arg(v.frameHeight);
    t += QStringLiteral("Compression Mode: ") +
         Named(v.compression,
               {"DVD_VideoCompression_Other", "DVD_VideoCompression_MPEG1",
                "DVD_VideoCompression_MPEG2"},
               "UNKNOWN") +
         QLatin1Char('\n');
    t += QStringLiteral("Line21 Field 1: ") + TrueFalse(v.line21Field1) + QLatin1Char('\n');
    t += QStringLiteral("Line21 Field 2: ") + TrueFalse(v.line21Field2) + QLatin1Char('\n');
    t += QStringLiteral("Source Resolution: %1 x %2\n").arg(v.sourceWidth).arg(v.sourceHeight);
    t += QStringLiteral("Is Source Letterboxed? ") + TrueFalse(v.sourceLetterboxed) +
         QLatin1Char('\n');
    t += QStringLiteral("Is Film Mode? ") + TrueFalse(v.filmMode) + QLatin1Char('\n');
    return t;
}

QString SubpictureAttributesText(const DvdSubpictureAttributes& s)
{
    QString t = QStringLiteral("SubPicture Attributes:\n\n");
    t += QStringLiteral("Subpicture Type = ") +
         Named(s.type, {"DVD_SPType_NotSpecified", "DVD_SPType_Language", "DVD_SPType_Other"},
               "UNKNOWN") +
         QLatin1Char('\n');
    t += QStringLiteral("Subpicture Coding Mode = ") +
         Named(s.coding, {"DVD_SPCoding_RunLength", "DVD_SPCoding_Extended", "DVD_SPCoding_Other"},
               "UNKNOWN") +
         QLatin1Char('\n');
    // An empty name means the system has none for this code. That puts a failure line in place of
    // the language, and the rest of the attributes still follow.
    const QString language = SystemLanguageName(s.language);
    t += language.isEmpty() ? QStringLiteral("GetLocaleInfo Failed !!!\n")
                            : QStringLiteral("Language Code = ") + language + QLatin1Char('\n');
    // The values skip 4, 8 and 10 to 12, so each name is kept with its number instead of being
    // found by position.
    static const struct {
        int value;
        const char* name;
    } kExtensions[] = {{0, "DVD_SP_EXT_NotSpecified"},
                       {1, "DVD_SP_EXT_Caption_Normal"},
                       {2, "DVD_SP_EXT_Caption_Big"},
                       {3, "DVD_SP_EXT_Caption_Children"},
                       {5, "DVD_SP_EXT_CC_Normal"},
                       {6, "DVD_SP_EXT_CC_Big"},
                       {7, "DVD_SP_EXT_CC_Children"},
                       {9, "DVD_SP_EXT_Forced"},
                       {13, "DVD_SP_EXT_DirectorComments_Normal"},
                       {14, "DVD_SP_EXT_DirectorComments_Big"},
                       {15, "DVD_SP_EXT_DirectorComments_Children"}};
    // This stands when the loop finds no match: value 5 becomes DVD_SP_EXT_CC_Normal, value 4
    // stays UNKNOWN.
    QString extension = QStringLiteral("UNKNOWN");
    for (const auto& e : kExtensions)
        if (e.value == s.languageExtension)
            extension = QString::fromLatin1(e.name);
    t += QStringLiteral("Language Code Extension = ") + extension + QLatin1Char('\n');
    return t;
}

// ---------------------------------------------------------------- bookmark

QString DvdEngine::BookmarkPath() const
{
    // An empty name is handed back as it is, and saving and restoring both take that to mean there
    // is no bookmark file. An absolute path is used unchanged.
    const QString name = mOwner.Transport().bookmarkFile;
    if (name.isEmpty() || QFileInfo(name).isAbsolute())
        return name;
    const QFileInfo volume(mVolumePath);
    // A relative name is placed by the disc: inside the volume when that is a folder, beside it
    // when it is a file. With the name "place.dat", the folder /films/disc gives
    // /films/disc/place.dat, and the image /films/disc.iso gives /films/place.dat.
    return QDir(volume.isDir() ? volume.absoluteFilePath() : volume.absolutePath()).filePath(name);
}

bool DvdEngine::SaveBookmark()
{
    std::vector<std::uint8_t> state;
    const QString path = BookmarkPath();
    // Both ways out come before the disk is touched, so an earlier bookmark file stays as it was
    // when the navigator gives no state.
    if (path.isEmpty() || mNavigator->GetState(state) != DvdResult::Ok)
        return false;
    // The navigator's place is where it reads, seconds ahead of the picture: the bookmark keeps
    // the chapter and time on show.
    DvdBookmarkState place;
    const std::int64_t shownMs = ShownMs();
    // The order matters: `place` is filled by the decoding, so its title may be compared only
    // after that. If one of the tests fails, for example because the navigator already reads in
    // another title, its state is written unchanged.
    if (shownMs >= 0 && mCurrentChapter > 0 &&
        DecodeBookmarkState(state.data(), state.size(), place) &&
        place.title == static_cast<int>(mCurrentTitle)) {
        place.chapter = static_cast<int>(mCurrentChapter);
        // The ticks run at 90 to the millisecond, so 2000 ms on show are stored as 180000.
        place.ticks = shownMs * 90;
        state = EncodeBookmarkState(place);
    }
    // Writing a file does not create the folders above it, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteBookmarkFile(path, state);
}

bool DvdEngine::RestoreBookmark()
{
    std::vector<std::uint8_t> state;
    const QString path = BookmarkPath();
    // The navigator is not touched unless the file could be read, so a missing bookmark leaves
    // playback where it is.
    if (path.isEmpty() || !ReadBookmarkFile(path, &state))
        return false;
    return mNavigator->SetState(state) == DvdResult::Ok;
}

// ---------------------------------------------------------------- information boxes

bool DvdEngine::ShowTextInfo()
{
    const std::vector<DvdTextLanguage> languages = mNavigator->TextLanguages();
    if (languages.empty()) {
        mPrompts.MessageBox(mVideo.Window(), QStringLiteral("There is no text on this disc"),
                            QStringLiteral("No Text Present"), MB_OK);
        return false;
    }
    // Only the first language of the disc's text is shown.
    mPrompts.MessageBox(mVideo.Window(), TextInfoText(languages.front().strings),
                        QStringLiteral("Dvd Text Info"), MB_OK);
    return true;
}

// One attribute box: the text when the navigator answered, else the query's failure box.
bool DvdEngine::ShowAttributeBox(DvdResult asked, const char* failure,
                                 const std::function<QString()>& text, const char* caption)
{
    // `text` is called only after a successful query, because it reads the attributes that the
    // query filled in. It runs before this method returns, which is why callers may pass a lambda
    // holding references to their locals.
    if (asked != DvdResult::Ok) {
        mPrompts.MessageBox(mVideo.Window(), QString::fromLatin1(failure), QStringLiteral("Error!"),
                            MB_OK);
        return false;
    }
    mPrompts.MessageBox(mVideo.Window(), text(), QString::fromLatin1(caption), MB_OK);
    return true;
}

bool DvdEngine::ShowAudioAttributes()
{
    DvdAudioAttributes audio;
    const DvdResult asked = mNavigator->AudioAttributes(-1, audio);
    return ShowAttributeBox(
        asked, "GetAudioAttributes Failed",
        [&] {
            // The karaoke part only when the stream is karaoke and its data can be read.
            DvdKaraokeAttributes karaoke;
            // The mode is tested first, so an ordinary stream causes no karaoke query. Mode 1 is
            // the one AudioAttributesText names DVD_AudioMode_Karaoke.
            const bool hasKaraoke = audio.applicationMode == 1 &&
                                    mNavigator->KaraokeAttributes(-1, karaoke) == DvdResult::Ok;
            return AudioAttributesText(audio, hasKaraoke ? &karaoke : nullptr);
        },
        "Audio Attributes");
}

bool DvdEngine::ShowVideoAttributes()
{
    DvdVideoAttributes video;
    const DvdResult asked = mNavigator->VideoAttributes(video);
    return ShowAttributeBox(
        asked, "GetCurrentVideoAttributes Failed", [&] { return VideoAttributesText(video); },
        "Video Attributes");
}

bool DvdEngine::ShowSubpictureAttributes()
{
    DvdSubpictureAttributes subpicture;
    const DvdResult asked = mNavigator->SubpictureAttributes(-1, subpicture);
    return ShowAttributeBox(
        asked, "GetSubpictureAttributes Failed",
        [&] { return SubpictureAttributesText(subpicture); }, "SubPicture Attributes");
}

// ---------------------------------------------------------------- region

bool DvdEngine::ChangeRegion()
{
    // The region error compares the disc with the player's own region, so that is what the
    // change sets (a drive's firmware region is the drive's tool's business). Once per disc.
    QStringList regions;
    // Bit r-1 stands for region r. A mask of 0x12 has bits 1 and 4 set and gives regions 2 and 5.
    for (int r = 1; r <= 8; ++r)
        if (mNavigator->DiscRegions() & (1 << (r - 1)))
            regions << QString::number(r);
    // Each way out of this method emits RegionChangeTried once, with the same value it returns, so
    // a listener hears of refusals as well.
    if (mRegionChangeTried || regions.isEmpty()) {
        Q_EMIT RegionChangeTried(false);
        return false;
    }
    // Set before the question is asked, so answering No uses up the try as well.
    mRegionChangeTried = true;
    // The list was filled upwards, so this is the lowest region the disc allows: 2 for a disc of
    // regions 2 and 5.
    const int region = regions.constFirst().toInt();
    const QString question =
        QStringLiteral("This disc plays in region %1.\nSet the player's DVD region to %2 and play "
                       "it?\nThe player keeps that region for every disc (DvdRegion in its "
                       "settings).")
            .arg(regions.join(QStringLiteral(", ")))
            .arg(region);
    if (mPrompts.MessageBox(mVideo.Window(), question, QStringLiteral("Region"),
                            MB_YESNO | MB_ICONQUESTION) != IDYES) {
        Q_EMIT RegionChangeTried(false);
        return false;
    }
    // Stop with a reset and run again under the new region.
    mOwner.SetDvdRegion(region);
    // The player's setting and the open navigator each hold the region, so both are told, and
    // before the restart below, which has to run under the new one.
    mNavigator->SetRegion(region);
    // Without a pipeline there is nothing to restart: the region is set and the change still
    // counts as done.
    if (mGraph.Pipeline()) {
        gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
        mNavigator->Stop(true);
        RunGraph();
        mNavigator->PlayForwards(1.0);
        mState = Playing;
        mOwner.RepaintPlayer();
    }
    Q_EMIT RegionChangeTried(true);
    return true;
}
