// A clip's subtitles: its own text tracks and the subtitle files beside it (movie.srt,
// movie.en.ass ...), all through one selector into the overlay of the picture's branch. Off
// unless a subtitle file lies beside the clip or the clip marks a track as its default; a
// choice is kept for the file by the owner (the player keeps it from run to run).
#include "media/MediaEngine.h"

#include "platform/EngineOwner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

QStringList MediaEngine::SubtitleFilesBeside(const QString& clip)
{
    const QFileInfo info(clip);
    const QString base = info.completeBaseName();
    QStringList found;
    if (!info.isFile() || base.isEmpty())
        return found;
    const QDir dir = info.dir();
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString suffix = file.suffix().toLower();
        if (suffix != QLatin1String("srt") && suffix != QLatin1String("ass") &&
            suffix != QLatin1String("ssa") && suffix != QLatin1String("vtt") &&
            suffix != QLatin1String("sub"))
            continue;
        const QString name = file.completeBaseName();
        if (name != base && !name.startsWith(base + QLatin1Char('.')))
            continue;
        // A .sub beside its .idx holds pictures, not text.
        if (suffix == QLatin1String("sub") &&
            QFileInfo::exists(dir.filePath(name + QStringLiteral(".idx"))))
            continue;
        found << file.filePath();
    }
    return found;
}

// Streaming thread, with mTrackLock held: the selector, made once; it feeds the overlay once
// the picture's branch has one.
bool MediaEngine::SubtitleSelectorLocked()
{
    if (!mSubtitleSelector) {
        GstElementPtr selector = MakeElement("input-selector", "Subtitle Tracks");
        if (!selector)
            return false;
        // Text comes now and then: the tracks not shown are not held back for it.
        g_object_set(selector.get(), "sync-streams", FALSE, nullptr);
        gst_bin_add(GST_BIN(mPipeline.get()), selector.get());
        gst_element_sync_state_with_parent(selector.get());
        mSubtitleSelector = selector.get(); // the pipeline's from here on
    }
    if (mSubtitleOverlay && !mSubtitleLinked) {
        GstPadPtr out(gst_element_get_static_pad(mSubtitleSelector, "src"));
        GstPadPtr in(gst_element_get_static_pad(mVideoBin, "subtitles"));
        mSubtitleLinked = out && in && gst_pad_link(out.get(), in.get()) == GST_PAD_LINK_OK;
    }
    return true;
}

// Streaming thread: a text track joins the selector; it is shown when it is the one chosen
// for the file, or, with no choice made, when it comes first of the preferred ones.
void MediaEngine::AttachSubtitleTrack(GstPad* pad, const QString& name, bool preferred)
{
    std::lock_guard<std::mutex> lock(mTrackLock);
    if (!SubtitleSelectorLocked())
        return;
    GstPadPtr input(gst_element_request_pad_simple(mSubtitleSelector, "sink_%u"));
    if (!input || gst_pad_link(pad, input.get()) != GST_PAD_LINK_OK)
        return;
    const int index = static_cast<int>(mSubtitleTracks.size());
    const bool shown = mChosenSubtitle == index ||
                       (mChosenSubtitle == kSubtitleAuto && preferred && mShownSubtitle < 0);
    if (shown) {
        g_object_set(mSubtitleSelector, "active-pad", input.get(), nullptr);
        mShownSubtitle = index;
        if (mSubtitleOverlay)
            g_object_set(mSubtitleOverlay, "silent", FALSE, nullptr);
    }
    mSubtitleTracks.push_back({std::move(input), name});
}

// Streaming thread: a decoded text stream of the clip.
void MediaEngine::AttachEmbeddedSubtitle(GstPad* pad)
{
    GstEventPtr start(gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0));
    GstStreamFlags flags = GST_STREAM_FLAG_NONE;
    if (start)
        gst_event_parse_stream_flags(start.get(), &flags);
    // Named by its tags, which come later.
    AttachSubtitleTrack(pad, QString(), (flags & GST_STREAM_FLAG_SELECT) != 0);
}

// Streaming thread, once the picture's branch is in: each subtitle file beside the clip is
// read by a parser of its own into the selector, named by its file.
void MediaEngine::AttachSubtitleFiles()
{
    {
        // The clip's own tracks may have made the selector already; it goes to the overlay now.
        std::lock_guard<std::mutex> lock(mTrackLock);
        if ((mSubtitleFiles.isEmpty() && !mSubtitleSelector) || !SubtitleSelectorLocked())
            return;
    }
    for (const QString& path : mSubtitleFiles) {
        GstElementPtr file = MakeElement("filesrc", nullptr);
        GstElementPtr parse = MakeElement("subparse", nullptr);
        if (!file || !parse)
            return;
        g_object_set(file.get(), "location", QFile::encodeName(path).constData(), nullptr);
        gst_bin_add_many(GST_BIN(mPipeline.get()), file.get(), parse.get(), nullptr);
        if (!gst_element_link(file.get(), parse.get()))
            continue;
        GstPadPtr out(gst_element_get_static_pad(parse.get(), "src"));
        AttachSubtitleTrack(out.get(), QFileInfo(path).fileName(), true);
        gst_element_sync_state_with_parent(parse.get());
        gst_element_sync_state_with_parent(file.get());
    }
}

QStringList MediaEngine::SubtitleNames() const
{
    std::lock_guard<std::mutex> lock(mTrackLock);
    QStringList names;
    for (const SubtitleTrack& track : mSubtitleTracks) {
        const QString name =
            track.name.isEmpty() ? SelectorInputName(track.input.get()) : track.name;
        names << (name.isEmpty() ? QStringLiteral("Track %1").arg(names.size() + 1) : name);
    }
    return names;
}

int MediaEngine::CurrentSubtitle() const
{
    std::lock_guard<std::mutex> lock(mTrackLock);
    return mShownSubtitle;
}

bool MediaEngine::SelectSubtitle(int track)
{
    {
        std::lock_guard<std::mutex> lock(mTrackLock);
        if (!mSubtitleOverlay || track < -1 || track >= static_cast<int>(mSubtitleTracks.size()))
            return false;
        if (track >= 0)
            g_object_set(mSubtitleSelector, "active-pad",
                         mSubtitleTracks[static_cast<size_t>(track)].input.get(), nullptr);
        g_object_set(mSubtitleOverlay, "silent", track < 0 ? TRUE : FALSE, nullptr);
        mShownSubtitle = track;
    }
    TrackChoices choices = mOwner.ChoicesFor(mFileName);
    choices.subtitle = track;
    mOwner.KeepChoices(mFileName, choices);
    return true;
}
