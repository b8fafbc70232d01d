// The navigator core's queries and the snapshot the navigator thread publishes from them.
#include "dvdnav/DvdLanguages.h"
#include "dvdnav/DvdNavigatorCore.h"
#include "dvdnav/DvdNavigatorHandles.h"

#include <algorithm>
#include <cstring>

using namespace dvdcore;

namespace {
// The language is converted only for type 1. Any other type reports language 0, so a caller can't
// take an unset code for a real language.
DvdSubpictureAttributes SubpictureFrom(const subp_attr_t& s)
{
    DvdSubpictureAttributes out;
    out.type = s.type;
    out.coding = s.code_mode;
    out.language = s.type == 1 ? LcidFromIso639(s.lang_code) : 0;
    out.languageExtension = s.code_extension;
    return out;
}

// Turns the IFO's packed video record into plain numbers. Only format 1 counts as PAL (25 frames,
// 576 lines); every other value is treated as NTSC (30 frames, 480 lines).
DvdVideoAttributes VideoFrom(const video_attr_t& v)
{
    DvdVideoAttributes out;
    const bool pal = v.video_format == 1;
    // permitted_df: 0 pan-scan and letterbox, 1 pan-scan only, 2 letterbox only.
    out.panScanPermitted = v.permitted_df == 0 || v.permitted_df == 1;
    out.letterboxPermitted = v.permitted_df == 0 || v.permitted_df == 2;
    // Aspect code 3 means 16:9; every other code comes out as 4:3.
    out.aspectX = v.display_aspect_ratio == 3 ? 16 : 4;
    out.aspectY = v.display_aspect_ratio == 3 ? 9 : 3;
    out.frameRate = pal ? 25 : 30;
    out.frameHeight = pal ? 576 : 480;
    // The record's 0 and 1 become MPEG version numbers 1 and 2; any other value becomes 0, for
    // unknown.
    out.compression = v.mpeg_version == 0 ? 1 : v.mpeg_version == 1 ? 2 : 0;
    out.line21Field1 = v.line21_cc_1 != 0;
    out.line21Field2 = v.line21_cc_2 != 0;
    static const int kWidths[] = {720, 704, 352, 352};
    // The mask keeps the index within the four widths. Size 3 is the only one with halved height:
    // a PAL record with size 3 gives 352 x 288, while size 2 gives 352 x 576.
    out.sourceWidth = kWidths[v.picture_size & 3];
    out.sourceHeight = (v.picture_size & 3) == 3 ? out.frameHeight / 2 : out.frameHeight;
    out.sourceLetterboxed = v.letterboxed != 0;
    out.filmMode = v.film_mode != 0;
    return out;
}

// Channel contents of a karaoke stream from its multichannel extension entry.
std::array<std::uint16_t, 8> KaraokeContents(const multichannel_ext_t& m)
{
    // One bit per kind of content, so a channel that carries several is the OR of their bits.
    enum : std::uint16_t {
        Vocal1 = 0x01,
        Vocal2 = 0x02,
        Melody1 = 0x04,
        Melody2 = 0x08,
        MelodyA = 0x10,
        MelodyB = 0x20,
        EffectA = 0x40,
        EffectB = 0x80,
    };
    // Zeroed at the start: only channels 0 to 4 have entries in the record, so 5 to 7 stay 0.
    std::array<std::uint16_t, 8> c{};
    c[0] = m.ach0_gme ? Melody1 : 0;
    c[1] = m.ach1_gme ? Melody2 : 0;
    // The OR is computed as int, hence the cast back to 16 bits. With ach2_gv1e and ach2_gm1e set,
    // the channel reads 0x01 | 0x04 = 0x05.
    c[2] = static_cast<std::uint16_t>((m.ach2_gv1e ? Vocal1 : 0) | (m.ach2_gv2e ? Vocal2 : 0) |
                                      (m.ach2_gm1e ? Melody1 : 0) | (m.ach2_gm2e ? Melody2 : 0));
    c[3] = static_cast<std::uint16_t>((m.ach3_gv1e ? Vocal1 : 0) | (m.ach3_gv2e ? Vocal2 : 0) |
                                      (m.ach3_gmAe ? MelodyA : 0) | (m.ach3_se2e ? EffectA : 0));
    c[4] = static_cast<std::uint16_t>((m.ach4_gv1e ? Vocal1 : 0) | (m.ach4_gv2e ? Vocal2 : 0) |
                                      (m.ach4_gmBe ? MelodyB : 0) | (m.ach4_seBe ? EffectB : 0));
    return c;
}
} // namespace

// ---------------------------------------------------------------- queries

// Navigator thread: the calls below run inline here.
void DvdNavigatorCore::Publish()
{
    if (!mHandles || !mHandles->nav)
        return;
    // The snapshot is gathered in a local while this function does not hold mMutex, so Snapshot()
    // callers wait only for the final copy and never see a half-filled state.
    DvdSnapshot s;
    s.location = Location();
    s.rate = Rate();
    s.totalResult = TotalTitleTime(s.total);
    s.titleCount = TitleCount();
    s.buttonCount = ButtonCount();
    s.currentButton = CurrentButton();
    s.restrictions = Restrictions();
    s.audioResult = AudioStreams(s.audio);
    s.subpictureResult = SubpictureStreams(s.subpicture);
    s.anglesResult = Angles(s.angles);
    // The loops cover the full fixed arrays, not just the streams that exist. With two audio
    // streams, entries 0 and 1 hold attributes and the later ones hold InvalidArgument as their
    // result, so readers must check the result first.
    for (int i = 0; i < DvdSnapshot::kAudioStreams; ++i)
        s.audioAttributesResult[i] = AudioAttributes(i, s.audioAttributes[i]);
    for (int i = 0; i < DvdSnapshot::kSubpictureStreams; ++i)
        s.subpictureAttributesResult[i] = SubpictureAttributes(i, s.subpictureAttributes[i]);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The local starts with a fresh version, so the count is carried on from the snapshot
        // being replaced. Each publication raises it by one, which lets a reader notice a change.
        s.version = mSnapshot.version + 1;
        mSnapshot = s;
        // Everything queued so far is now described by this snapshot. Both marks are cleared under
        // the same lock that stores it, so a marker is never released ahead of the state that
        // belongs to it.
        mUnpublished = 0;
        mMarkerUnpublished = false;
    }
    // The consumer may be waiting on a marker that was held back until now, so it has to be woken
    // although no new item was pushed.
    mItemsReady.notify_all();
}

DvdSnapshot DvdNavigatorCore::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSnapshot;
}

DvdLocation DvdNavigatorCore::Location()
{
    DvdLocation location;
    // The task writes to the caller's local by reference; that works because Call returns only
    // after the task has run. When the navigator is closed the task does not run and the default
    // location is returned.
    Call([&] {
        location.domain = CurrentDomain();
        // Outside a title only the domain is filled in; title, chapter and time keep their
        // defaults.
        if (location.domain != DvdDomain::Title)
            return;
        int32_t title = 0;
        int32_t part = 0;
        if (dvdnav_current_title_info(mHandles->nav, &title, &part) == DVDNAV_STATUS_OK) {
            location.title = title;
            location.chapter = part;
        }
        location.time = TimecodeFromTicks(CurrentTicks(), FramesPerSecond());
    });
    return location;
}

int DvdNavigatorCore::TitleCount()
{
    int count = 0;
    Call([&] {
        int32_t titles = 0;
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) == DVDNAV_STATUS_OK)
            count = titles;
    });
    return count;
}

int DvdNavigatorCore::ChapterCount(int title)
{
    int count = 0;
    Call([&] {
        int32_t titles = 0;
        int32_t parts = 0;
        // The order of the tests matters: the title count must be fetched before `title` is
        // checked against it, and libdvdnav is asked for the parts only of a title that exists.
        // Title 5 on a disc of 4 gives 0.
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) == DVDNAV_STATUS_OK && title >= 1 &&
            title <= titles &&
            dvdnav_get_number_of_parts(mHandles->nav, title, &parts) == DVDNAV_STATUS_OK)
            count = parts;
    });
    return count;
}

DvdResult DvdNavigatorCore::TotalTitleTime(DvdTimecode& time)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        int32_t title = 0;
        int32_t part = 0;
        if (dvdnav_current_title_info(mHandles->nav, &title, &part) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        std::uint64_t* times = nullptr;
        std::uint64_t duration = 0;
        // Only the duration is wanted, but libdvdnav also allocates an array of chapter times,
        // which the caller has to free.
        const std::uint32_t chapters =
            dvdnav_describe_title_chapters(mHandles->nav, title, &times, &duration);
        // Freed before the result is tested, so the failing path releases it too; freeing the
        // initial null pointer does nothing.
        std::free(times);
        if (chapters == 0)
            return DvdResult::Failed;
        time = TimecodeFromTicks(static_cast<std::int64_t>(duration), FramesPerSecond());
        return DvdResult::Ok;
    });
}

// Audio or subpicture streams the current domain has; -1 when stopped.
int DvdNavigatorCore::StreamCount(bool audio) const
{
    const DvdDomain domain = CurrentDomain();
    const ifo_handle_t* vts = mHandles->vts;
    if (domain == DvdDomain::Title && vts)
        return audio ? vts->vtsi_mat->nr_of_vts_audio_streams
                     : vts->vtsi_mat->nr_of_vts_subp_streams;
    if (domain == DvdDomain::VideoTitleSetMenu && vts)
        return audio ? vts->vtsi_mat->nr_of_vtsm_audio_streams
                     : vts->vtsi_mat->nr_of_vtsm_subp_streams;
    if (domain == DvdDomain::VideoManagerMenu || domain == DvdDomain::FirstPlay) {
        const vmgi_mat_t* vmg = mHandles->vmg->vmgi_mat;
        return audio ? vmg->nr_of_vmgm_audio_streams : vmg->nr_of_vmgm_subp_streams;
    }
    // Also reached in a title or title set menu while no title set's IFO is open.
    return -1;
}

// The streams the title's current program chain marks present (navigator thread).
std::uint32_t DvdNavigatorCore::PresentStreams(bool audio) const
{
    const ifo_handle_t* vts = mHandles->vts;
    int32_t title = 0;
    int32_t pgcn = 0;
    int32_t pgn = 0;
    if (CurrentDomain() != DvdDomain::Title || !vts || !vts->vts_pgcit ||
        dvdnav_current_title_program(mHandles->nav, &title, &pgcn, &pgn) != DVDNAV_STATUS_OK ||
        pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp)
        return 0xFFFFFFFFu;
    // Program chains are numbered from 1 but stored from 0, which is why pgcn was checked against
    // both ends above.
    const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    if (!pgc)
        return 0xFFFFFFFFu;
    std::uint32_t present = 0;
    for (int i = 0; i < (audio ? 8 : 32); ++i) {
        // The top bit of a control word marks the stream as present. If only audio words 0 and 2
        // have it, the mask is 1 | 4 = 5.
        const bool there = audio ? (pgc->audio_control[i] & 0x8000) != 0
                                 : (pgc->subp_control[i] & 0x80000000u) != 0;
        if (there)
            present |= 1u << i;
    }
    return present;
}

DvdResult DvdNavigatorCore::AudioStreams(DvdStreamInfo& info)
{
    return Do([&] {
        info.count = StreamCount(true);
        if (info.count < 0)
            return DvdResult::InvalidDomain;
        info.present = PresentStreams(true);
        const int active = ActiveAudio();
        // With no active stream known (-1), stream 0 is reported, so `current` is never negative
        // here.
        info.current = active >= 0 ? active : 0;
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SubpictureStreams(DvdStreamInfo& info)
{
    return Do([&] {
        info.count = StreamCount(false);
        if (info.count < 0)
            return DvdResult::InvalidDomain;
        info.present = PresentStreams(false);
        bool shown = false;
        info.current = ActiveSubpicture(mHandles->nav, &shown);
        info.disabled = !shown;
        // Outside a title libdvdnav cannot tell (it says stream 0, shown): the title's state
        // as last seen, with the choice waiting for it.
        if (CurrentDomain() != DvdDomain::Title) {
            // A choice still waiting for a title wins over the stream last seen in one: with 3
            // pending and 1 last seen, 3 is reported.
            info.current = mPendingSubpicture >= 0 ? mPendingSubpicture : mTitleSubpicture;
            info.disabled = !mTitleSubpictureShown;
        }
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::Angles(DvdStreamInfo& info)
{
    return Do([&] {
        int32_t current = 1;
        int32_t count = 1;
        if (CurrentDomain() != DvdDomain::Title ||
            dvdnav_get_angle_info(mHandles->nav, &current, &count) != DVDNAV_STATUS_OK) {
            // Set again because a failed call may have changed the locals. Outside a title the
            // answer is one angle out of one, with Ok rather than an error. Angles count from 1,
            // unlike streams.
            info.count = 1;
            info.current = 1;
            return DvdResult::Ok;
        }
        info.count = count;
        info.current = current;
        return DvdResult::Ok;
    });
}

namespace {
// The stream number is narrowed to 8 bits, so -1 would turn into 255. Callers run ResolveStream
// first.
bool ReadAudioAttr(dvdnav_t* nav, int stream, audio_attr_t* attr)
{
    return dvdnav_get_audio_attr(nav, static_cast<std::uint8_t>(stream), attr) == DVDNAV_STATUS_OK;
}
} // namespace

// A stream number of the current domain (-1: the current stream); InvalidArgument past the end.
DvdResult DvdNavigatorCore::ResolveStream(bool audio, int& stream)
{
    DvdStreamInfo info;
    const DvdResult streams = audio ? AudioStreams(info) : SubpictureStreams(info);
    if (streams != DvdResult::Ok)
        return streams;
    // `stream` is replaced in place, so the caller goes on with a real number. With 3 streams and
    // current 1, -1 becomes 1 and 3 is refused; with no streams, even the current one is refused.
    if (stream < 0)
        stream = info.current;
    return stream < info.count ? DvdResult::Ok : DvdResult::InvalidArgument;
}

DvdResult DvdNavigatorCore::AudioAttributes(int stream, DvdAudioAttributes& attributes)
{
    const DvdResult resolved = ResolveStream(true, stream);
    if (resolved != DvdResult::Ok)
        return resolved;
    return Do([&] {
        audio_attr_t attr;
        if (!ReadAudioAttr(mHandles->nav, stream, &attr))
            return DvdResult::Failed;
        attributes = AudioFrom(attr);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::KaraokeAttributes(int stream, DvdKaraokeAttributes& attributes)
{
    const DvdResult resolved = ResolveStream(true, stream);
    if (resolved != DvdResult::Ok)
        return resolved;
    return Do([&] {
        audio_attr_t attr;
        if (!ReadAudioAttr(mHandles->nav, stream, &attr))
            return DvdResult::Failed;
        // app_info is a union, and its karaoke part is meaningful only in application mode 1.
        if (attr.application_mode != 1)
            return DvdResult::InvalidArgument;
        attributes.version = attr.app_info.karaoke.version;
        attributes.masterOfCeremoniesInGuideVocal1 = attr.app_info.karaoke.mc_intro == 0;
        attributes.duet = attr.app_info.karaoke.mode == 1;
        attributes.channelAssignment = attr.app_info.karaoke.channel_assignment;
        // The channel contents come from the title set's own table, which describes title streams
        // only. Elsewhere channelContents is left untouched, so check this flag before reading it.
        attributes.contentsAvailable = CurrentDomain() == DvdDomain::Title && mHandles->vts;
        if (attributes.contentsAvailable)
            attributes.channelContents =
                KaraokeContents(mHandles->vts->vtsi_mat->vts_mu_audio_attr[stream]);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::VideoAttributes(DvdVideoAttributes& attributes)
{
    return Do([&] {
        const DvdDomain domain = CurrentDomain();
        const ifo_handle_t* vts = mHandles->vts;
        // The manager menu's video record is the fallback for all other cases, including a stopped
        // disc or a title set that is not open, so an open navigator always answers Ok.
        if (domain == DvdDomain::Title && vts)
            attributes = VideoFrom(vts->vtsi_mat->vts_video_attr);
        else if (domain == DvdDomain::VideoTitleSetMenu && vts)
            attributes = VideoFrom(vts->vtsi_mat->vtsm_video_attr);
        else
            attributes = VideoFrom(mHandles->vmg->vmgi_mat->vmgm_video_attr);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SubpictureAttributes(int stream, DvdSubpictureAttributes& attributes)
{
    const DvdResult resolved = ResolveStream(false, stream);
    if (resolved != DvdResult::Ok)
        return resolved;
    return Do([&] {
        subp_attr_t attr;
        if (dvdnav_get_spu_attr(mHandles->nav, static_cast<std::uint8_t>(stream), &attr) !=
            DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        attributes = SubpictureFrom(attr);
        return DvdResult::Ok;
    });
}

std::vector<DvdTextLanguage> DvdNavigatorCore::TextLanguages()
{
    // Copied directly, without Call, so this query does not wait for the navigator thread.
    return mTexts;
}

std::uint32_t DvdNavigatorCore::Restrictions()
{
    // A closed navigator reports 0, which reads as nothing forbidden.
    std::uint32_t mask = 0;
    Call([&] { mask = UopMask(dvdnav_get_restrictions(mHandles->nav)); });
    return mask;
}

int DvdNavigatorCore::CurrentButton()
{
    // Stays 0 when libdvdnav reports failure or the navigator is closed; buttons themselves count
    // from 1.
    int button = 0;
    Call([&] {
        int32_t b = 0;
        if (dvdnav_get_current_highlight(mHandles->nav, &b) == DVDNAV_STATUS_OK)
            button = b;
    });
    return button;
}

int DvdNavigatorCore::ButtonCount()
{
    int count = 0;
    Call([&] {
        // The count comes from the highlight data of libdvdnav's current navigation packet, so it
        // changes as playback moves on and is 0 where that packet defines no buttons.
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (pci)
            count = pci->hli.hl_gi.btn_ns;
    });
    return count;
}
