/*
 * Plays a DVD-Video disc with libdvdnav on one navigator thread and hands the result to a consumer
 * as a queue of items: raw 2048-byte blocks mixed with announcements of domain, title, chapter,
 * time, highlight, still and stream changes. Open checks the disc, reads its information files
 * through libdvdread and starts the thread; public commands and most queries are wrapped as tasks
 * that the thread runs between two reads while the caller waits. The queue, its block count and
 * the flags that decide whether reading may go on are shared under mMutex, while the playback
 * position and the libdvdnav handle belong to the navigator thread. NextItem takes items out,
 * which makes room for more reading, and a jump drops the queued blocks and leaves a Flush item in
 * their place. Close ends the thread before the handles are released.
 */
#include "dvd/DvdNavigatorCore.h"

#include "dvd/DvdDiscCopy.h"
#include "dvd/DvdLanguages.h"
#include "dvd/DvdText.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <dvdread/nav_types.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <future>

#include <sys/stat.h>

namespace {
constexpr int kBlockSize = DVD_VIDEO_LB_LEN;
constexpr int kInfiniteStill = 255;
// The largest text table we read (a real one is a few kilobytes).
constexpr std::size_t kMaxTextTable = 1 << 20;

// libdvdnav and libdvdread report through these instead of stderr; the last error is kept for
// the message the user sees when a disc cannot be opened.
struct LogSink {
    // The libraries log from the navigator thread and from the thread that runs Open, so the text
    // is guarded by a mutex of its own, separate from mMutex.
    std::mutex mutex;
    std::string lastError;
    // Formats outside the lock and keeps only errors. A message longer than 511 characters is cut,
    // since vsnprintf always ends the text within the buffer.
    void Write(bool isError, const char* format, va_list args)
    {
        if (!isError)
            return;
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> lock(mutex);
        lastError = text;
        // Library messages tend to end in a newline; the text goes into the middle of a sentence
        // shown to the user, so trailing newlines and spaces are cut off.
        while (!lastError.empty() && (lastError.back() == '\n' || lastError.back() == ' '))
            lastError.pop_back();
    }
};

// The libraries take plain C function pointers with a private pointer. That pointer is the LogSink
// given when the disc is opened, so the sink must outlive both library handles.
void NavLog(void* sink, dvdnav_logger_level_t level, const char* format, va_list args)
{
    static_cast<LogSink*>(sink)->Write(level == DVDNAV_LOGGER_LEVEL_ERROR, format, args);
}
void ReadLog(void* sink, dvd_logger_level_t level, const char* format, va_list args)
{
    static_cast<LogSink*>(sink)->Write(level == DVD_LOGGER_LEVEL_ERROR, format, args);
}
const dvdnav_logger_cb kNavLogger = {NavLog};
const dvd_logger_cb kReadLogger = {ReadLog};

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which the bytes of a non-ASCII path would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A path to an IFO file means the folder that holds it.
std::string VolumeOf(const std::string& path)
{
    // Only the comparison uses the lowered copy; the folder returned is cut from the path as
    // given, since file names may be case-sensitive. "/media/disc/VIDEO_TS/VIDEO_TS.IFO" gives
    // "/media/disc/VIDEO_TS", and "VTS_01_0.IFO" without a folder gives ".".
    const std::string lower = Lower(path);
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".ifo") == 0) {
        const std::size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    return path;
}

// Packs libdvdread's one-bit fields into a mask in which a set bit forbids the operation. The
// position in the array is the bit number, so the order must stay in step with the Uop constants
// that Allowed tests: forward_scan is the ninth entry and becomes 1 << 8, or 0x100.
std::uint32_t UopMask(const user_ops_t& u)
{
    const unsigned bits[] = {
        u.title_or_time_play,
        u.chapter_search_or_play,
        u.title_play,
        u.stop,
        u.go_up,
        u.time_or_chapter_search,
        u.prev_or_top_pg_search,
        u.next_pg_search,
        u.forward_scan,
        u.backward_scan,
        u.title_menu_call,
        u.root_menu_call,
        u.subpic_menu_call,
        u.audio_menu_call,
        u.angle_menu_call,
        u.chapter_menu_call,
        u.resume,
        u.button_select_or_activate,
        u.still_off,
        u.pause_on,
        u.audio_stream_change,
        u.subpic_stream_change,
        u.angle_change,
        u.karaoke_audio_pres_mode_change,
        u.video_pres_mode_change,
    };
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
        if (bits[i])
            mask |= 1u << i;
    }
    return mask;
}

// Translates the packed attributes of an information file into the player's own structure. Several
// fields are stored as codes or offsets, and the meaning of the quantization field depends on the
// format, so the format is settled first.
DvdAudioAttributes AudioFrom(const audio_attr_t& a)
{
    DvdAudioAttributes out;
    out.applicationMode = a.application_mode;
    // For MPEG audio the quantization field carries the dynamic range control flag.
    const bool drc = a.quantization != 0;
    switch (a.audio_format) {
    case 0:
        out.format = DvdAudioFormat::Ac3;
        break;
    case 2:
        out.format = drc ? DvdAudioFormat::Mpeg1Drc : DvdAudioFormat::Mpeg1;
        break;
    case 3:
        out.format = drc ? DvdAudioFormat::Mpeg2Drc : DvdAudioFormat::Mpeg2;
        break;
    case 4:
        out.format = DvdAudioFormat::Lpcm;
        break;
    case 6:
        out.format = DvdAudioFormat::Dts;
        break;
    case 7:
        out.format = DvdAudioFormat::Sdds;
        break;
    default:
        out.format = DvdAudioFormat::Other;
        break;
    }
    // The language code means something only when the type field is 1; otherwise the language is
    // reported as 0.
    out.language = a.lang_type == 1 ? LcidFromIso639(a.lang_code) : 0;
    out.languageExtension = a.code_extension;
    out.hasMultichannelInfo = a.multichannel_extension != 0;
    out.frequency = a.sample_frequency == 1 ? 96000 : 48000;
    // Only linear PCM has a sample size: 0 is 16 bits, 1 is 20 and anything else is taken as 24.
    // For the other formats the field keeps the structure's default.
    if (out.format == DvdAudioFormat::Lpcm)
        out.quantization = a.quantization == 0 ? 16 : a.quantization == 1 ? 20 : 24;
    // The disc stores the channel count less one, so a stored 5 means six channels.
    out.channels = a.channels + 1;
    return out;
}

DvdSubpictureAttributes SubpictureFrom(const subp_attr_t& s)
{
    DvdSubpictureAttributes out;
    out.type = s.type;
    out.coding = s.code_mode;
    // As for audio, the language code counts only when the type is 1.
    out.language = s.type == 1 ? LcidFromIso639(s.lang_code) : 0;
    out.languageExtension = s.code_extension;
    return out;
}

// Derives the picture's size, shape and rate from the coded fields. The frame rate is the nominal
// whole number, 30 for NTSC, which is also what the timecode conversions here count with.
DvdVideoAttributes VideoFrom(const video_attr_t& v)
{
    DvdVideoAttributes out;
    const bool pal = v.video_format == 1;
    // permitted_df: 0 pan-scan and letterbox, 1 pan-scan only, 2 letterbox only.
    out.panScanPermitted = v.permitted_df == 0 || v.permitted_df == 1;
    out.letterboxPermitted = v.permitted_df == 0 || v.permitted_df == 2;
    // The aspect code 3 stands for 16:9; every other value is reported as 4:3.
    out.aspectX = v.display_aspect_ratio == 3 ? 16 : 4;
    out.aspectY = v.display_aspect_ratio == 3 ? 9 : 3;
    out.frameRate = pal ? 25 : 30;
    out.frameHeight = pal ? 576 : 480;
    // MPEG-1 is stored as 0 and MPEG-2 as 1; they are reported as 1 and 2, and an unknown code as
    // 0.
    out.compression = v.mpeg_version == 0 ? 1 : v.mpeg_version == 1 ? 2 : 0;
    out.line21Field1 = v.line21_cc_1 != 0;
    out.line21Field2 = v.line21_cc_2 != 0;
    static const int kWidths[] = {720, 704, 352, 352};
    // The mask keeps the index inside the four-entry table. Code 3 is the half-height format, so a
    // 352-wide PAL picture with that code is 288 lines high and an NTSC one 240.
    out.sourceWidth = kWidths[v.picture_size & 3];
    out.sourceHeight = (v.picture_size & 3) == 3 ? out.frameHeight / 2 : out.frameHeight;
    out.sourceLetterboxed = v.letterboxed != 0;
    out.filmMode = v.film_mode != 0;
    return out;
}

// Channel contents of a karaoke stream from its multichannel extension entry.
std::array<std::uint16_t, 8> KaraokeContents(const multichannel_ext_t& m)
{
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
    std::array<std::uint16_t, 8> c{};
    c[0] = m.ach0_gme ? Melody1 : 0;
    c[1] = m.ach1_gme ? Melody2 : 0;
    c[2] = static_cast<std::uint16_t>((m.ach2_gv1e ? Vocal1 : 0) | (m.ach2_gv2e ? Vocal2 : 0) |
                                      (m.ach2_gm1e ? Melody1 : 0) | (m.ach2_gm2e ? Melody2 : 0));
    c[3] = static_cast<std::uint16_t>((m.ach3_gv1e ? Vocal1 : 0) | (m.ach3_gv2e ? Vocal2 : 0) |
                                      (m.ach3_gmAe ? MelodyA : 0) | (m.ach3_se2e ? EffectA : 0));
    c[4] = static_cast<std::uint16_t>((m.ach4_gv1e ? Vocal1 : 0) | (m.ach4_gv2e ? Vocal2 : 0) |
                                      (m.ach4_gmBe ? MelodyB : 0) | (m.ach4_seBe ? EffectB : 0));
    return c;
}

// The active subpicture stream comes back as a signed byte with bit 7 set when subpictures are
// hidden; -1 means none.
int ActiveSubpicture(dvdnav_t* nav, bool* shown)
{
    const std::int8_t active = dvdnav_get_active_spu_stream(nav);
    const int bits = static_cast<std::uint8_t>(active);
    if (shown)
        *shown = active != -1 && !(bits & 0x80);
    return active == -1 ? 0 : bits & 0x1F;
}

// Reads the disc's text table out of the video manager's information file. Any failure, or a disc
// without such a table, gives an empty vector, so missing text does not keep a disc from opening.
std::vector<std::uint8_t> ReadTextTable(dvd_reader_t* reader, const ifo_handle_t* vmg)
{
    std::vector<std::uint8_t> table;
    if (!vmg->vmgi_mat->txtdt_mgi)
        return table;
    dvd_file_t* file = DVDOpenFile(reader, 0, DVD_READ_INFO_FILE);
    if (!file)
        return table;
    // The table's place is stored in blocks and is multiplied in 64 bits, so a large number cannot
    // wrap before it is compared with the 32-bit limit of DVDFileSeek.
    const std::int64_t offset = std::int64_t(vmg->vmgi_mat->txtdt_mgi) * kBlockSize;
    std::uint8_t header[0x14];
    if (offset < INT32_MAX && DVDFileSeek(file, static_cast<std::int32_t>(offset)) == offset &&
        DVDReadBytes(file, header, sizeof header) == static_cast<ssize_t>(sizeof header)) {
        // The header holds the table's last byte position, high byte first, so the size is one
        // more: 00 00 07 FF means 2048 bytes. A size smaller than the header or above
        // kMaxTextTable is refused before memory is taken for it.
        const std::size_t end = (std::size_t(header[0x10]) << 24 | std::size_t(header[0x11]) << 16 |
                                 std::size_t(header[0x12]) << 8 | header[0x13]) +
                                1;
        if (end >= sizeof header && end <= kMaxTextTable) {
            table.assign(header, header + sizeof header);
            table.resize(end);
            const ssize_t rest =
                DVDReadBytes(file, table.data() + sizeof header, end - sizeof header);
            // A short read shrinks the table to the bytes that really arrived, and a failed one
            // (negative) leaves just the header.
            table.resize(sizeof header + static_cast<std::size_t>(std::max<ssize_t>(rest, 0)));
        }
    }
    DVDCloseFile(file);
    return table;
}
} // namespace

// Owns everything the two libraries have open for one disc. It is created by Open, released by
// Close or by a failing Open, and hidden behind a pointer so that the header needs none of the
// library types.
struct DvdNavigatorCore::Handles {
    // Members are destroyed only after the destructor's body has run, so this sink is still there
    // for anything the libraries report while they close.
    LogSink log;
    dvdnav_t* nav = nullptr;
    dvd_reader_t* reader = nullptr;
    // The video manager's information, kept open as long as the disc is.
    ifo_handle_t* vmg = nullptr;
    // The information of the title set playing now or last played; OpenTitleSet replaces it, and
    // it may be null.
    ifo_handle_t* vts = nullptr;
    // Copies of the disc's folder read instead of it (mended files, a program to start from).
    // They live in the helper's temporary folder, which the player removes when the helper
    // ends: the helper itself may not remove files once the disc is open.
    std::unique_ptr<QTemporaryDir> mended;    // what libdvdread reads
    std::unique_ptr<QTemporaryDir> startCopy; // what libdvdnav reads
    // The information handles were opened through the reader, so they are closed before it.
    // libdvdnav reads the disc by itself and can be closed independently of them.
    ~Handles()
    {
        if (vts)
            ifoClose(vts);
        if (vmg)
            ifoClose(vmg);
        if (reader)
            DVDClose(reader);
        if (nav)
            dvdnav_close(nav);
        for (QTemporaryDir* copy : {mended.get(), startCopy.get()})
            if (copy)
                copy->setAutoRemove(false);
    }
};

DvdNavigatorCore::DvdNavigatorCore() = default;

DvdNavigatorCore::~DvdNavigatorCore()
{
    Close();
}

// Prepares everything on the caller's thread and starts the navigator thread as the very last
// step, so until then the fields can be set without a race against it. On failure `error`, if
// given, gets a sentence for the user.
bool DvdNavigatorCore::Open(const std::string& path, std::string* error)
{
    // A disc still open is closed first, which also ends its thread; replacing mHandles under a
    // running thread would pull the libraries' handles away from it.
    Close();
    // Shared by the failing exits: it releases whatever was opened so far, so a failed Open leaves
    // no handles behind.
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        mHandles.reset();
        return false;
    };
    mHandles = std::make_unique<Handles>();
    mDirectory = VolumeOf(path);
    Handles& h = *mHandles;
    struct stat info;
    // A missing path is sorted out here so that it gets its own message rather than the libraries'
    // general failure to read.
    if (::stat(mDirectory.c_str(), &info) != 0)
        return fail("The DVD-Video volume \"" + path + "\" does not exist.");
    // Information files shorter than their tables make libdvdread free memory twice: such a
    // file is read from its backup (in a copy of the disc's folder), or the disc is refused.
    const DiscFileCheck files = CheckDiscFiles(QFile::decodeName(mDirectory.c_str()));
    if (!files.unusable.isEmpty())
        return fail("The DVD-Video volume \"" + path +
                    "\" cannot be played: " + files.unusable.toStdString() + ".");
    // From here on there may be two folders: mDirectory, the disc itself as reported by Directory,
    // and the one that the libraries really read.
    std::string readFrom = mDirectory;
    if (!files.fromBackup.isEmpty()) {
        h.mended = MendedDiscCopy(QFile::decodeName(mDirectory.c_str()), false, files.fromBackup);
        if (!h.mended)
            return fail("The DVD-Video volume \"" + path + "\" cannot be played: " +
                        files.fromBackup.join(QLatin1String(", ")).toStdString() + " is damaged.");
        readFrom = QFile::encodeName(h.mended->path()).toStdString();
    }
    h.reader = DVDOpen2(&h.log, &kReadLogger, readFrom.c_str());
    if (!h.reader)
        return fail("The DVD-Video volume \"" + path + "\" cannot be read.");
    h.vmg = ifoOpen(h.reader, 0);
    if (!h.vmg)
        return fail("The DVD-Video volume \"" + path +
                    "\" has no readable VIDEO_TS.IFO (the file is missing or damaged).");
    // libdvdnav opens the title sets only when it gets there; a damaged one is reported now,
    // before anything plays, rather than as a failure half-way through.
    mDiscAudio.clear();
    mDiscSubpictures = 0;
    // Collects which combinations of audio format and stream number occur anywhere on the disc,
    // each once, and the highest subpicture count. AC-3 as stream 0 in five title sets is one
    // entry; AC-3 as streams 0 and 1 is two.
    auto noteStreams = [this](const audio_attr_t* audio, int audioCount, int subpictures) {
        for (int i = 0; i < audioCount && i < 8; ++i) {
            const std::pair<int, int> stream(audio[i].audio_format, i);
            if (std::find(mDiscAudio.begin(), mDiscAudio.end(), stream) == mDiscAudio.end())
                mDiscAudio.push_back(stream);
        }
        mDiscSubpictures = std::max(mDiscSubpictures, std::min(subpictures, 32));
    };
    noteStreams(&h.vmg->vmgi_mat->vmgm_audio_attr, h.vmg->vmgi_mat->nr_of_vmgm_audio_streams,
                h.vmg->vmgi_mat->nr_of_vmgm_subp_streams);
    // Title sets are numbered from 1. Each is opened only to check it and note its streams, then
    // closed again; the one needed for playback is opened later by OpenTitleSet.
    for (int vts = 1; vts <= h.vmg->vmgi_mat->vmg_nr_of_title_sets; ++vts) {
        ifo_handle_t* set = ifoOpen(h.reader, vts);
        if (!set) {
            char name[16];
            std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", vts);
            return fail("The DVD-Video volume \"" + path + "\" has no readable " + name +
                        " (the file is missing or damaged).");
        }
        noteStreams(&set->vtsi_mat->vtsm_audio_attr, set->vtsi_mat->nr_of_vtsm_audio_streams,
                    set->vtsi_mat->nr_of_vtsm_subp_streams);
        noteStreams(set->vtsi_mat->vts_audio_attr, set->vtsi_mat->nr_of_vts_audio_streams,
                    set->vtsi_mat->nr_of_vts_subp_streams);
        ifoClose(set);
    }
    // Neither a first-play chain nor VMG menus: libdvdnav would crash; it reads a copy of the
    // disc's folder that starts title 1 (see DvdDiscCopy.h).
    std::string navigated = readFrom;
    if (!h.vmg->first_play_pgc && !h.vmg->pgci_ut) {
        // This copy starts from the disc's own folder and not from the mended one, so the list of
        // files to take from their backups is passed again.
        h.startCopy = MendedDiscCopy(QFile::decodeName(mDirectory.c_str()), true, files.fromBackup);
        if (!h.startCopy)
            return fail("The DVD-Video volume \"" + path +
                        "\" cannot be played: it has no program to start from (no first-play "
                        "program chain and no menus).");
        navigated = QFile::encodeName(h.startCopy->path()).toStdString();
    }
    if (dvdnav_open2(&h.nav, &h.log, &kNavLogger, navigated.c_str()) != DVDNAV_STATUS_OK) {
        std::lock_guard<std::mutex> lock(h.log.mutex);
        return fail("The DVD-Video volume \"" + path + "\" cannot be played: " +
                    (h.log.lastError.empty() ? std::string("unknown error") : h.log.lastError));
    }
    // Lets libdvdnav read ahead of the block asked for, which evens out a slow drive.
    dvdnav_set_readahead_flag(h.nav, 1);
    // Positions and times relative to the program chain (the title), not the cell.
    dvdnav_set_PGC_positioning_flag(h.nav, 1);

    // The start copy supplies a first program where the disc has none, so either one counts. With
    // neither, StartReading asks the player to choose a title.
    mHasFirstPlay = h.vmg->vmgi_mat->first_play_pgc != 0 || h.startCopy;
    // A set bit in the disc's region byte forbids that region.
    mDiscRegions = ~(h.vmg->vmgi_mat->vmg_category >> 16) & 0xFF;
    // A disc whose identifier cannot be computed still opens and plays. The identifier ties a
    // saved bookmark to its disc.
    if (DVDDiscID(h.reader, mDiscId.data()) < 0)
        mDiscId.fill(0);
    const std::vector<std::uint8_t> table = ReadTextTable(h.reader, h.vmg);
    mTexts = ParseDvdText(table.data(), table.size());

    {
        // These fields are shared with other threads, so they are reset under the lock. Those
        // after the block are used by the navigator thread alone, and starting the thread makes
        // their values visible to it.
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.clear();
        mQueuedBlocks = 0;
        mTasks.clear();
        mRunning = true;
        mQuit = false;
        mReading = false;
        mStillHeld = false;
        mWaitPending = false;
        mRate = 1.0;
    }
    mStarted = false;
    mStopped = false;
    mVmEnded = false;
    mLastDomain = DvdDomain::None;
    mLastTitle = mLastChapter = mLastCell = 0;
    mLastSecond = -1;
    mVts = 0;
    mLastHighlight = DvdItem();
    mRestoreStreams = false;
    mPendingCommands.clear();
    // The thread starts idle: mReading is false, so it only waits for tasks until a play command
    // turns reading on.
    mThread = std::thread([this] { Loop(); });
    return true;
}

// The order matters: ask the thread to quit, wait for it, and only then drop the queue and the
// handles it was using. It may be called again or with nothing open, as Open and the destructor
// do, but not from the navigator thread, which would wait for itself.
void DvdNavigatorCore::Close()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        mItems.clear();
        mQueuedBlocks = 0;
    }
    // Wakes a consumer waiting in NextItem, which then finds the queue empty and returns false at
    // once instead of sitting out its timeout.
    mItemsReady.notify_all();
    mHandles.reset();
}

bool DvdNavigatorCore::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning && !mQuit;
}

std::string DvdNavigatorCore::Directory() const
{
    return mDirectory;
}

// Numbers outside 1 to 8 become 0, which turns the region check off. The value is looked at when
// playback starts from the beginning, so a change does not touch a disc already playing.
void DvdNavigatorCore::SetRegion(int region)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRegion = region >= 1 && region <= 8 ? region : 0;
}

int DvdNavigatorCore::DiscRegions() const
{
    return mDiscRegions;
}

double DvdNavigatorCore::Rate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRate;
}

// Waits up to `timeoutMs` for the next item. False means the time ran out, or the disc was closed
// with nothing left in the queue; `out` is then unchanged.
bool DvdNavigatorCore::NextItem(DvdItem& out, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mItemsReady.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return !mItems.empty() || !mRunning || mQuit; }) ||
        mItems.empty())
        return false;
    out = std::move(mItems.front());
    mItems.pop_front();
    // Only blocks count against the queue's limit, so announcements never hold up reading.
    if (out.kind == DvdItem::Block)
        --mQueuedBlocks;
    lock.unlock();
    // The navigator thread may be waiting for room in the queue, or at a wait point for the queue
    // to run empty; both can come true by taking this item. The lock is released first so the
    // woken thread does not stop on it straight away.
    mWake.notify_all();
    return true;
}

// ---------------------------------------------------------------- the navigator thread

bool DvdNavigatorCore::Call(const std::function<void()>& task)
{
    // A call from the navigator thread itself runs directly: queuing it and then waiting would
    // block the one thread able to run it.
    if (mThread.get_id() == std::this_thread::get_id()) {
        task();
        return true;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Refused under the same lock that Close uses to set mQuit, so a task is either turned
        // away here or queued in time for Loop to run it before it ends.
        if (!mRunning || mQuit)
            return false;
        // Capturing by reference works because this function does not return before the promise is
        // set, so the captured locals live as long as the task needs them.
        mTasks.emplace_back([&] {
            task();
            done.set_value();
        });
    }
    mWake.notify_all();
    finished.wait();
    return true;
}

// Call for tasks that give a DvdResult. The result starts as NotOpen and keeps that value when the
// task was turned away, so the commands need no check of their own.
template <typename F> DvdResult DvdNavigatorCore::Do(F&& f)
{
    DvdResult result = DvdResult::NotOpen;
    Call([&] { result = f(); });
    return result;
}

// The navigator thread. Each round picks one thing to do under the lock and does it after
// releasing it, in this order of rank: a caller's task, quitting, a due backward step, reading a
// block, ending a timed still. With none of these it sleeps until mWake is notified or a deadline
// comes.
void DvdNavigatorCore::Loop()
{
    for (;;) {
        std::function<void()> task;
        bool stillEnded = false;
        bool reverseDue = false;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            for (;;) {
                // Tasks come before mQuit on purpose: a caller waiting in Call must get its answer
                // even while the disc is being closed, or it would wait for ever.
                if (!mTasks.empty()) {
                    task = std::move(mTasks.front());
                    mTasks.pop_front();
                    break;
                }
                if (mQuit)
                    return;
                // Each step shows at least one whole VOBU (a key frame and its group), however
                // slowly the pipeline takes the data, and no more: reading on to the next step
                // would run forwards through the title (and off its end into the menus).
                if (mRate < 0 && mReading && !mStillHeld && mVobusSinceStep >= 2) {
                    if (std::chrono::steady_clock::now() >= mNextReverseStep) {
                        reverseDue = true;
                        break;
                    }
                    // The wait can end early for a task or for quitting, so the loop starts again
                    // from the top rather than taking the step straight away.
                    mWake.wait_until(lock, mNextReverseStep);
                    continue;
                }
                if (CanReadLocked())
                    break;
                if (mStillHeld && mStillTimed) {
                    // Running out of time is not enough by itself: a task queued at the same
                    // moment goes first, since it may end the still in its own way. If it does
                    // not, the next round finds the deadline passed and ends the still then.
                    if (mWake.wait_until(lock, mStillDeadline) == std::cv_status::timeout &&
                        std::chrono::steady_clock::now() >= mStillDeadline && mTasks.empty() &&
                        mStillHeld) {
                        stillEnded = true;
                        break;
                    }
                } else {
                    // An endless still, a full queue, a wait point and stopped playback all end up
                    // here, sleeping until something changes.
                    mWake.wait(lock);
                }
            }
        }
        if (task) {
            // Tells FlushQueue whether a flush comes from a caller's command or from the
            // navigator's own doing.
            mInTask = true;
            // Runs without the lock, because tasks take it themselves through Push, FlushQueue and
            // the like, and the mutex cannot be locked twice by one thread.
            task();
            mInTask = false;
        } else if (reverseDue) {
            ReverseStep();
        } else if (stillEnded) {
            // A timed still has run its course.
            dvdnav_still_skip(mHandles->nav);
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mStillHeld = false;
            }
            Push({DvdItem::StillOff});
        } else {
            ReadOne();
        }
    }
}

// Tells whether the next block may be read; the caller must hold mMutex. The block limit bounds
// memory and keeps the navigator from running far ahead of the picture on screen.
bool DvdNavigatorCore::CanReadLocked() const
{
    if (!mReading || mStillHeld || mQueuedBlocks >= kMaxQueuedBlocks)
        return false;
    // At a wait point the disc wants everything before it played out first.
    return !(mWaitPending && !mItems.empty());
}

// Adds an item at the end of the queue and wakes the consumer. It takes mMutex, so it must not be
// called with the lock held.
void DvdNavigatorCore::Push(DvdItem item)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (item.kind == DvdItem::Block)
            ++mQueuedBlocks;
        mItems.push_back(std::move(item));
    }
    mItemsReady.notify_all();
}

// Drops what was read before a jump and marks the cut. Announcements stay, in their order, since
// the consumer still has to learn of them: Block, TitleChange, Block becomes TitleChange, Flush.
// An older Flush goes too, as the new one covers it.
void DvdNavigatorCore::FlushQueue()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.erase(std::remove_if(mItems.begin(), mItems.end(),
                                    [](const DvdItem& i) {
                                        return i.kind == DvdItem::Block || i.kind == DvdItem::Flush;
                                    }),
                     mItems.end());
        mQueuedBlocks = 0;
        // The wait point stood for the playing out of blocks that have just been dropped, so there
        // is nothing left to wait for.
        mWaitPending = false;
        DvdItem flush;
        flush.kind = DvdItem::Flush;
        // Flushes are numbered, and mCallFlush remembers the latest one a command made, so that
        // flush can be told apart from earlier ones still on their way.
        flush.value = static_cast<int>(++mFlushes);
        // A flush a caller's task made (a jump), not one of the navigator's own (a scan's step).
        if (mInTask)
            mCallFlush = flush.value;
        mItems.push_back(std::move(flush));
    }
    mJumpPending = false;
    // Makes the next navigation packet in a title announce its time even if it falls in the same
    // second as the last one.
    mLastSecond = -1;
    // A jump during a backward scan: the scan goes on back from the new place, once a little
    // of it has been read (which also ends the scan if the place is a menu).
    mReverseFrom = -1;
    mVobusSinceStep = 0;
    mItemsReady.notify_all();
}

// Jumps made while a still shows leave libdvdnav's still flag set, which would stop the new
// place as a false still. An empty command clears only that flag; dvdnav_still_skip would also
// skip the next still of the disc.
void DvdNavigatorCore::ClearStill()
{
    bool held;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Remembers whether a still was really held: the library's flag is cleared in any case,
        // but the consumer hears StillOff only for a still it was told about.
        held = mStillHeld;
        mStillHeld = false;
    }
    vm_cmd_t empty{};
    dvdnav_button_activate_cmd(mHandles->nav, 0, &empty);
    if (held)
        Push({DvdItem::StillOff});
}

// Begins playback from the disc's first program after checking the region. When it cannot start it
// says so through an item and leaves mStarted false, so the next PlayForwards tries again;
// PlayForwards itself returns Ok either way.
void DvdNavigatorCore::StartReading()
{
    int region;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        region = mRegion;
    }
    // Region n is bit n - 1, so region 2 tests 0x02 in the mask of permitted regions. Region 0
    // skips the check.
    if (region && !(mDiscRegions & (1 << (region - 1)))) {
        DvdItem error{DvdItem::Error};
        error.value = 4;
        Push(error);
        return;
    }
    if (!mHasFirstPlay) {
        // Nothing to start from: the player chooses a title, which starts reading.
        Push({DvdItem::NoFirstPlay});
        return;
    }
    mStarted = true;
    std::lock_guard<std::mutex> lock(mMutex);
    mReading = true;
}

// Asks libdvdnav for one step and turns it into items. A step is either a block of data or an
// event, so one call may queue nothing, one item or several. It runs without the lock and takes it
// only for the shared flags.
void DvdNavigatorCore::ReadOne()
{
    dvdnav_t* nav = mHandles->nav;
    {
        bool wait;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // CanReadLocked lets reading go on after a wait point only once the queue is empty, so
            // getting here with the flag set means the consumer has taken everything and the
            // library may be told to go on.
            wait = mWaitPending;
            mWaitPending = false;
        }
        if (wait)
            dvdnav_wait_skip(nav);
    }
    DvdItem item;
    item.data.resize(kBlockSize);
    // The library writes straight into the item, so a block is queued without copying. For an
    // event the same buffer holds the event's structure instead, which is why the cases below cast
    // it.
    std::uint8_t* buffer = item.data.data();
    int event = 0;
    int length = 0;
    if (dvdnav_get_next_block(nav, buffer, &event, &length) != DVDNAV_STATUS_OK) {
        // A file that cannot be opened is a warning (the menus may still work); anything else
        // is a damaged disc. Either is reported once and reading stops.
        const char* why = dvdnav_err_to_string(nav);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReading = false;
        }
        // The library has no separate code for a file it could not open, so the two cases are told
        // apart by the word in its error text.
        const bool openFailed = why && std::strstr(why, "opening");
        DvdItem problem{openFailed ? DvdItem::Warning : DvdItem::Error};
        problem.value = openFailed ? 4 : 1;
        Push(problem);
        return;
    }
    switch (event) {
    case DVDNAV_BLOCK_OK:
        Push(std::move(item));
        break;
    // A navigation packet is part of the stream and is queued like any block. It also opens a new
    // VOBU, which makes it the moment to count for backward scanning, look at the buttons and
    // report the time.
    case DVDNAV_NAV_PACKET: {
        Push(std::move(item));
        ++mVobusSinceStep;
        CheckHighlight(false);
        if (CurrentDomain() == DvdDomain::Title) {
            const std::int64_t ticks = CurrentTicks();
            // Ticks run at 90000 a second, so 450000 is second 5. The test is for a different
            // second, not a later one, so the time is also reported when playback has moved back.
            if (ticks / 90000 != mLastSecond) {
                mLastSecond = ticks / 90000;
                DvdItem time{DvdItem::Time};
                time.time = TimecodeFromTicks(ticks, FramesPerSecond());
                Push(time);
            }
        }
        break;
    }
    case DVDNAV_STILL_FRAME: {
        const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(buffer);
        pci_t* pci = dvdnav_get_current_nav_pci(nav);
        DvdItem on{DvdItem::StillOn};
        // Tells the consumer whether the still has buttons to choose from, that is, whether it is
        // a menu waiting for the user.
        on.value = pci && pci->hli.hl_gi.btn_ns > 0 ? 1 : 0;
        on.physical = still->length;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStillHeld = true;
            // A length of 255 means the still lasts until something ends it; shorter ones are in
            // seconds. The deadline counts from the moment the event is read, and it is set but
            // not used for an endless still.
            mStillTimed = still->length < kInfiniteStill;
            mStillDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(still->length);
        }
        Push(on);
        break;
    }
    // Only noted here. CanReadLocked now holds back reading until the queue is empty, and the next
    // ReadOne releases the library.
    case DVDNAV_WAIT: {
        std::lock_guard<std::mutex> lock(mMutex);
        mWaitPending = true;
        break;
    }
    case DVDNAV_SPU_CLUT_CHANGE: {
        DvdItem clut{DvdItem::Clut};
        std::memcpy(clut.clut.data(), buffer, sizeof(std::uint32_t) * clut.clut.size());
        Push(clut);
        break;
    }
    case DVDNAV_SPU_STREAM_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_spu_stream_change_event_t*>(buffer);
        DvdItem spu{DvdItem::SubpictureStream};
        spu.value = ActiveSubpicture(nav, nullptr);
        // A subpicture stream may have separate versions for wide and letterboxed display. Aspect
        // code 3 is 16:9 and takes the wide one; otherwise the letterbox one is used. `value` is
        // the number the user sees, `physical` the one in the program stream.
        spu.physical =
            dvdnav_get_video_aspect(nav) == 3 ? change->physical_wide : change->physical_letterbox;
        Push(spu);
        break;
    }
    case DVDNAV_AUDIO_STREAM_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_audio_stream_change_event_t*>(buffer);
        Push(AudioItem(change->physical));
        break;
    }
    case DVDNAV_HIGHLIGHT:
        // The event fills only the button, and may come before the navigation packet that
        // holds the buttons: the highlight is announced from the packet (CheckHighlight).
        CheckHighlight(false);
        break;
    case DVDNAV_VTS_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_vts_change_event_t*>(buffer);
        // Number 0 is the video manager, which is already open as `vmg`; the last title set then
        // stays open.
        if (change->new_vtsN > 0)
            OpenTitleSet(change->new_vtsN);
        // Goes out before CheckPosition, so the consumer learns that the video may have changed
        // before it hears of the new domain or title.
        Push({DvdItem::VideoChange});
        CheckPosition();
        break;
    }
    case DVDNAV_CELL_CHANGE: {
        const auto* cell = reinterpret_cast<const dvdnav_cell_change_event_t*>(buffer);
        mLastCell = cell->cellN;
        if (!mPendingCommands.empty()) {
            // The list is moved out first because RunVmCommand may add to mPendingCommands again.
            // No still is held at this point, since Loop does not read during one, so the commands
            // really run now.
            const std::vector<std::array<std::uint8_t, 8>> pending = std::move(mPendingCommands);
            mPendingCommands.clear();
            for (const auto& command : pending) {
                std::uint8_t bytes[8];
                std::copy(command.begin(), command.end(), bytes);
                RunVmCommand(bytes);
            }
        }
        // The restored choice waits for a cell of a title, so a menu cell passed on the way does
        // not use it up. It follows the delayed commands, so it has the last word on the streams.
        if (mRestoreStreams && CurrentDomain() == DvdDomain::Title) {
            mRestoreStreams = false;
            SetStreams(mRestoreAudio, mRestoreSubpicture, mRestoreShown);
        }
        CheckPosition();
        break;
    }
    case DVDNAV_HOP_CHANNEL:
        // Only a jump caused by a pressed button is flushed here. The commands that jump flush for
        // themselves, and a hop the disc makes on its own lets the blocks before it play out.
        if (mJumpPending)
            FlushQueue();
        break;
    // What is already queued stays and plays out, with the change to the Stop domain coming after
    // it.
    case DVDNAV_STOP: {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReading = false;
        }
        // The disc's program has ended: the next start begins again from first play.
        mStopped = true;
        mVmEnded = true;
        mLastDomain = DvdDomain::Stop;
        DvdItem stop{DvdItem::DomainChange};
        stop.value = static_cast<int>(DvdDomain::Stop);
        Push(stop);
        break;
    }
    default:
        break;
    }
}

// libdvdnav ends a still itself when a button is activated; the jump, if any, shows at the next
// hop, where the old place's blocks are dropped.
void DvdNavigatorCore::AfterActivation()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStillHeld) {
            mStillHeld = false;
            // Put into the queue directly because Push would lock the mutex that is already held
            // here.
            mItems.push_back({DvdItem::StillOff});
        }
    }
    mJumpPending = true;
    mItemsReady.notify_all();
    mWake.notify_all();
}

// Announces the highlighted button when it, its place or its colours changed. `activated` takes
// the colours of a pressed button.
void DvdNavigatorCore::CheckHighlight(bool activated)
{
    pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
    int32_t button = 0;
    // If the page has no usable highlight this item keeps its defaults and, when it differs from
    // the last one, tells the consumer to take the highlight away.
    DvdItem hl{DvdItem::Highlight};
    dvdnav_highlight_area_t area{};
    if (pci && pci->hli.hl_gi.hli_ss != 0 && pci->hli.hl_gi.btn_ns > 0 &&
        dvdnav_get_current_highlight(mHandles->nav, &button) == DVDNAV_STATUS_OK && button > 0 &&
        button <= pci->hli.hl_gi.btn_ns &&
        dvdnav_get_highlight_area(pci, button, activated ? 1 : 0, &area) == DVDNAV_STATUS_OK) {
        hl.value = button;
        hl.display = true;
        hl.x0 = area.sx;
        hl.y0 = area.sy;
        hl.x1 = area.ex;
        hl.y1 = area.ey;
        hl.palette = area.palette;
    }
    if (hl.value == mLastHighlight.value && hl.x0 == mLastHighlight.x0 &&
        hl.y0 == mLastHighlight.y0 && hl.x1 == mLastHighlight.x1 && hl.y1 == mLastHighlight.y1 &&
        hl.palette == mLastHighlight.palette)
        return;
    mLastHighlight = hl;
    Push(hl);
}

// Announces domain, title and chapter changes after a cell or title-set change.
void DvdNavigatorCore::CheckPosition()
{
    const DvdDomain domain = CurrentDomain();
    if (domain != mLastDomain) {
        mLastDomain = domain;
        // A scan ends with its title: menus and the next title play at normal speed.
        double rate;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            rate = mRate;
        }
        // The return to normal speed queues its Flush and Rate ahead of the domain change.
        // mLastDomain is already updated by then.
        if (rate != 1.0 && domain != DvdDomain::Title)
            SetRate(1.0);
        DvdItem change{DvdItem::DomainChange};
        change.value = static_cast<int>(domain);
        Push(change);
    }
    if (domain != DvdDomain::Title)
        return;
    int32_t title = 0;
    int32_t part = 0;
    if (dvdnav_current_title_info(mHandles->nav, &title, &part) != DVDNAV_STATUS_OK || title < 1)
        return;
    const bool newTitle = title != mLastTitle;
    if (newTitle) {
        mLastTitle = title;
        mLastSecond = -1;
        DvdItem change{DvdItem::TitleChange};
        change.value = title;
        Push(change);
    }
    // A new title announces its chapter even if the number is the same: going from title 1,
    // chapter 1 to title 2, chapter 1 gives both items.
    if (newTitle || part != mLastChapter) {
        mLastChapter = part;
        DvdItem chapter{DvdItem::ChapterStart};
        chapter.value = part;
        Push(chapter);
    }
}

// The domain as the player sees it. Before the start and after a stop this is Stop, even though
// libdvdnav still holds a position inside the disc. It belongs on the navigator thread, whose
// fields it reads.
DvdDomain DvdNavigatorCore::CurrentDomain() const
{
    dvdnav_t* nav = mHandles->nav;
    if (!mStarted || mStopped)
        return DvdDomain::Stop;
    if (dvdnav_is_domain_vts(nav))
        return DvdDomain::Title;
    if (dvdnav_is_domain_vtsm(nav))
        return DvdDomain::VideoTitleSetMenu;
    if (dvdnav_is_domain_vmgm(nav))
        return DvdDomain::VideoManagerMenu;
    if (dvdnav_is_domain_fp(nav))
        return DvdDomain::FirstPlay;
    return DvdDomain::Stop;
}

// Tests `operation`, one of the Uop bits, against what the disc forbids at this moment. The answer
// can change from one VOBU to the next, so the commands ask inside their task, just before acting.
bool DvdNavigatorCore::Allowed(std::uint32_t operation) const
{
    return !(UopMask(dvdnav_get_restrictions(mHandles->nav)) & operation);
}

// The whole-number rate used for timecodes: 25 for PAL, 30 otherwise. It comes from the open title
// set, or from the video manager's menus if none is open.
int DvdNavigatorCore::FramesPerSecond() const
{
    const ifo_handle_t* vmg = mHandles->vmg;
    const video_attr_t& v =
        mHandles->vts ? mHandles->vts->vtsi_mat->vts_video_attr : vmg->vmgi_mat->vmgm_video_attr;
    return v.video_format == 1 ? 25 : 30;
}

// The time within the program chain in 90 kHz ticks, as set up by the positioning flag in Open.
// Negative answers become 0, so callers can divide and subtract without a further check.
std::int64_t DvdNavigatorCore::CurrentTicks() const
{
    const std::int64_t ticks = dvdnav_get_current_time(mHandles->nav);
    return ticks > 0 ? ticks : 0;
}

// Makes `vts` hold the information of the given title set. On failure it is null and mVts is 0, so
// a later call tries again; users of the handle test it for null first.
bool DvdNavigatorCore::OpenTitleSet(int vts)
{
    if (vts == mVts && mHandles->vts)
        return true;
    if (mHandles->vts)
        ifoClose(mHandles->vts);
    mHandles->vts = ifoOpen(mHandles->reader, vts);
    mVts = mHandles->vts ? vts : 0;
    return mHandles->vts != nullptr;
}

// Runs one VM command as if a button had it. The call needs a button number above 0 and writes
// it to the highlight register, so the current highlight is passed to leave it where it is.
// It also clears the still flag, so while a still shows the command waits for the next cell.
DvdResult DvdNavigatorCore::RunVmCommand(const std::uint8_t (&bytes)[8])
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStillHeld) {
            // Running it now would end the still: it runs when the disc moves on.
            std::array<std::uint8_t, 8> command;
            std::copy(std::begin(bytes), std::end(bytes), command.begin());
            mPendingCommands.push_back(command);
            return DvdResult::Ok;
        }
    }
    // Without a highlighted button, number 1 is used, the lowest the call accepts.
    int32_t button = 0;
    if (dvdnav_get_current_highlight(mHandles->nav, &button) != DVDNAV_STATUS_OK || button < 1)
        button = 1;
    vm_cmd_t command;
    std::memcpy(command.bytes, bytes, sizeof command.bytes);
    return dvdnav_button_activate_cmd(mHandles->nav, button, &command) == DVDNAV_STATUS_OK
               ? DvdResult::Ok
               : DvdResult::Failed;
}

// The item for the active audio stream, carried in the program stream as `physical`.
DvdItem DvdNavigatorCore::AudioItem(int physical)
{
    dvdnav_t* nav = mHandles->nav;
    DvdItem audio{DvdItem::AudioStream};
    audio.value = dvdnav_get_active_audio_stream(nav);
    audio.physical = physical;
    audio_attr_t attr;
    // The format is filled in only if the attributes can be read; otherwise the item keeps its
    // default.
    if (audio.value >= 0 && dvdnav_get_audio_attr(nav, static_cast<std::uint8_t>(audio.value),
                                                  &attr) == DVDNAV_STATUS_OK)
        audio.format = AudioFrom(attr).format;
    return audio;
}

// SetSTN: set-system, immediate operands; a byte left 0 leaves that stream alone.
// audio: 0..7 or -1; subpicture: 0..31 or -1 (then `shown` is not changed either).
DvdResult DvdNavigatorCore::SetStreams(int audio, int subpicture, bool shown)
{
    std::uint8_t bytes[8] = {0x51, 0, 0, 0, 0, 0, 0, 0};
    if (audio >= 0)
        bytes[3] = static_cast<std::uint8_t>(0x80 | audio);
    if (subpicture >= 0)
        bytes[4] = static_cast<std::uint8_t>(0x80 | (shown ? 0x40 : 0) | subpicture);
    return RunVmCommand(bytes);
}

// ---------------------------------------------------------------- transport

// A new rate drops what was read at the old one and tells the consumer, which times the new
// place at that rate.
void DvdNavigatorCore::SetRate(double rate)
{
    double old;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        old = mRate;
        mRate = rate;
        // Puts the first backward step a full interval away, even if the rate is unchanged.
        mNextReverseStep = std::chrono::steady_clock::now() + kReverseStep;
    }
    if (old == rate || !mStarted)
        return;
    FlushQueue();
    DvdItem item{DvdItem::Rate};
    item.rate = rate;
    Push(item);
}

// Scanning backwards: jump back by the rate's worth of one tick and show that place's first
// pictures until the next tick. At the title's start the scan ends.
void DvdNavigatorCore::ReverseStep()
{
    double rate;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        rate = mRate;
        mNextReverseStep = std::chrono::steady_clock::now() + kReverseStep;
    }
    if (rate >= 0)
        return;
    // Clearing the count makes Loop read on instead of coming back here at once. CheckPosition
    // then sees the new domain and sets the rate to 1.0.
    if (CurrentDomain() != DvdDomain::Title) {
        // Read on: the domain change ends the scan.
        mVobusSinceStep = 0;
        return;
    }
    if (mReverseFrom == 0) {
        // The title's start was shown by the last step: the scan ends there and the title
        // plays on, as on a DVD player. (Showing the first pictures again and again at every
        // step left a decoder with nothing whole to show.)
        SetRate(1.0);
        return;
    }
    // The distance is the title time that passes in one interval at this rate. With an interval of
    // 500 ms and a rate of -8 it is 8 * 90000 * 500 / 1000 = 360000 ticks, or 4 seconds.
    const std::int64_t step =
        static_cast<std::int64_t>(-rate * 90000.0 * kReverseStep.count() / 1000.0);
    // The scan keeps a place of its own, because reading the pictures of each step moves the
    // library's time forwards again. A negative value means a jump came between, so the scan takes
    // the current time as its new base.
    if (mReverseFrom < 0)
        mReverseFrom = CurrentTicks();
    // A step past the beginning lands exactly on 0: from 100000 ticks a step of 360000 gives 0.
    // That place is shown once, and the next call ends the scan.
    mReverseFrom = std::max<std::int64_t>(mReverseFrom - step, 0);
    // No flush: the snippets simply follow each other on the timeline, which keeps the pipeline
    // playing instead of prerolling again at every step.
    ClearStill();
    dvdnav_time_search(mHandles->nav, static_cast<std::uint64_t>(mReverseFrom));
    mVobusSinceStep = 0;
}

// Starts playback, resumes it after a stop, or changes the forward speed. Written as a negated
// comparison, the check also turns away a rate that is not a number.
DvdResult DvdNavigatorCore::PlayForwards(double rate)
{
    if (!(rate > 0.0))
        return DvdResult::InvalidArgument;
    return Do([&] {
        // Any speed but the normal one is a scan, which needs a title and the disc's permission.
        // Normal speed is accepted everywhere, since it is also how playback starts.
        if (rate != 1.0) {
            if (CurrentDomain() != DvdDomain::Title)
                return DvdResult::InvalidDomain;
            if (!Allowed(UopForwardScan))
                return DvdResult::Inhibited;
        }
        SetRate(rate);
        // After the disc's program has run to its end there is no place to resume. The reset puts
        // the library back at the beginning, and clearing mStarted sends the code below through
        // StartReading.
        if (mVmEnded) {
            dvdnav_reset(mHandles->nav);
            mVmEnded = false;
            mStarted = false;
            mStopped = false;
            mLastTitle = mLastChapter = mLastCell = 0;
        }
        if (!mStarted) {
            StartReading();
        } else if (mStopped) {
            // Back from a stop without reset: playback goes on where it stopped.
            mStopped = false;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mReading = true;
            }
            // The stop was announced as a domain change, so forgetting the last domain makes
            // CheckPosition announce the real one again. mStopped must be cleared before that, or
            // CurrentDomain would still answer Stop.
            mLastDomain = DvdDomain::None;
            CheckPosition();
        }
        mWake.notify_all();
        return DvdResult::Ok;
    });
}

// Starts a backward scan at a positive `rate`, stored as its negative. The library cannot read
// backwards, so Loop and ReverseStep do it by repeated jumps.
DvdResult DvdNavigatorCore::PlayBackwards(double rate)
{
    if (!(rate > 0.0))
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopBackwardScan))
            return DvdResult::Inhibited;
        // Backwards goes by key frames: from the place shown now, a step back every tick.
        const std::int64_t from = CurrentTicks();
        SetRate(-rate);
        mReverseFrom = from;
        return DvdResult::Ok;
    });
}

// Stops reading and empties the queue. Without `reset` the library keeps its place and
// PlayForwards goes on from there; with it the next start begins at first play. It is Ok when
// nothing has started.
DvdResult DvdNavigatorCore::Stop(bool reset)
{
    return Do([&] {
        if (!mStarted)
            return DvdResult::Ok;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReading = false;
            mStillHeld = false;
            mRate = 1.0;
        }
        mStopped = true;
        FlushQueue();
        // When the disc ended by itself the Stop domain has already been announced, so it is not
        // sent twice.
        if (mLastDomain != DvdDomain::Stop) {
            mLastDomain = DvdDomain::Stop;
            DvdItem stop{DvdItem::DomainChange};
            stop.value = static_cast<int>(DvdDomain::Stop);
            Push(stop);
        }
        if (reset) {
            dvdnav_reset(mHandles->nav);
            mStarted = false;
            mStopped = false;
            mVmEnded = false;
            mLastTitle = mLastChapter = mLastCell = 0;
        }
        return DvdResult::Ok;
    });
}

// ---------------------------------------------------------------- navigation

// A jump inside the current title, allowed unless the disc forbids `operation`.
DvdResult DvdNavigatorCore::JumpInTitle(std::uint32_t operation, dvdnav_status_t (*jump)(dvdnav_t*))
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(operation))
            return DvdResult::Inhibited;
        ClearStill();
        if (jump(mHandles->nav) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::NextChapter()
{
    return JumpInTitle(UopNextPgSearch, dvdnav_next_pg_search);
}

DvdResult DvdNavigatorCore::PreviousChapter()
{
    return JumpInTitle(UopPrevOrTopPgSearch, dvdnav_prev_pg_search);
}

DvdResult DvdNavigatorCore::TopChapter()
{
    return JumpInTitle(UopPrevOrTopPgSearch, dvdnav_top_pg_search);
}

// Jumps to a chapter of the title now playing. The number is checked against that title's chapter
// count before the still is ended.
DvdResult DvdNavigatorCore::PlayChapter(int chapter)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopChapterSearchOrPlay))
            return DvdResult::Inhibited;
        int32_t title = 0;
        int32_t part = 0;
        int32_t parts = 0;
        if (dvdnav_current_title_info(mHandles->nav, &title, &part) != DVDNAV_STATUS_OK ||
            dvdnav_get_number_of_parts(mHandles->nav, title, &parts) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        if (chapter < 1 || chapter > parts)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_part_play(mHandles->nav, title, chapter) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        return DvdResult::Ok;
    });
}

// Works from any domain, even before first play, so it starts playback by itself. It is both a
// title and a chapter choice, and the disc may forbid either.
DvdResult DvdNavigatorCore::PlayChapterInTitle(int title, int chapter)
{
    return Do([&] {
        if (!Allowed(UopChapterSearchOrPlay) || !Allowed(UopTitlePlay))
            return DvdResult::Inhibited;
        int32_t titles = 0;
        int32_t parts = 0;
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) != DVDNAV_STATUS_OK || title < 1 ||
            title > titles ||
            dvdnav_get_number_of_parts(mHandles->nav, title, &parts) != DVDNAV_STATUS_OK ||
            chapter < 1 || chapter > parts)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_part_play(mHandles->nav, title, chapter) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        // Marks playback as started and not stopped; otherwise CurrentDomain would go on answering
        // Stop while the title plays.
        mStarted = true;
        mStopped = false;
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

// Like PlayChapterInTitle, this can be the first start, for instance in answer to a NoFirstPlay
// item. Titles count from 1.
DvdResult DvdNavigatorCore::PlayTitle(int title)
{
    return Do([&] {
        if (!Allowed(UopTitlePlay))
            return DvdResult::Inhibited;
        int32_t titles = 0;
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) != DVDNAV_STATUS_OK || title < 1 ||
            title > titles)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_title_play(mHandles->nav, title) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        mStarted = true;
        mStopped = false;
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

// Jumps to a time within the current title. The timecode is turned into ticks with the frame rate
// of the open title set, the same one used to report times.
DvdResult DvdNavigatorCore::PlayAtTime(const DvdTimecode& time)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopTimeOrChapterSearch))
            return DvdResult::Inhibited;
        ClearStill();
        const std::uint64_t ticks =
            static_cast<std::uint64_t>(TicksFromTimecode(time, FramesPerSecond()));
        if (dvdnav_time_search(mHandles->nav, ticks) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        return DvdResult::Ok;
    });
}

// Only the title and root menus are accepted, each with its own permission bit. Playback must be
// running, because the call leaves a place that Resume can return to.
DvdResult DvdNavigatorCore::ShowMenu(int menu)
{
    if (menu != DVD_MENU_Title && menu != DVD_MENU_Root)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!mStarted || mStopped)
            return DvdResult::InvalidDomain;
        if (!Allowed(menu == DVD_MENU_Title ? UopTitleMenuCall : UopRootMenuCall))
            return DvdResult::Inhibited;
        ClearStill();
        if (dvdnav_menu_call(mHandles->nav, static_cast<DVDMenuID_t>(menu)) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

// Goes back from a menu to the title it was called from, which libdvdnav offers as the Escape
// menu.
DvdResult DvdNavigatorCore::Resume()
{
    return Do([&] {
        const DvdDomain domain = CurrentDomain();
        if (domain != DvdDomain::VideoManagerMenu && domain != DvdDomain::VideoTitleSetMenu)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopResume))
            return DvdResult::Inhibited;
        // Resuming needs a place to go back to: a title left for a menu.
        if (mLastTitle < 1)
            return DvdResult::InvalidDomain;
        ClearStill();
        if (dvdnav_menu_call(mHandles->nav, DVD_MENU_Escape) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        FlushQueue();
        return DvdResult::Ok;
    });
}

// Moves the highlight to the button under the point, if there is one, without pressing it. The
// coordinates go to the library as they are, in the disc's picture.
DvdResult DvdNavigatorCore::SelectAtPosition(int x, int y)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci || dvdnav_mouse_select(mHandles->nav, pci, x, y) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        CheckHighlight(false);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::ActivateAtPosition(int x, int y)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci || dvdnav_mouse_select(mHandles->nav, pci, x, y) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        // Announced before the activation, since the button's command may leave the menu and its
        // buttons at once.
        CheckHighlight(true);
        if (dvdnav_mouse_activate(mHandles->nav, pci, x, y) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        AfterActivation();
        return DvdResult::Ok;
    });
}

// `direction` is 1 for up, 2 for down, 3 for left and 4 for right. Which button that leads to is
// written on the disc with each button, not worked out from their places on screen.
DvdResult DvdNavigatorCore::SelectRelativeButton(int direction)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci)
            return DvdResult::Failed;
        dvdnav_status_t status;
        switch (direction) {
        case 1:
            status = dvdnav_upper_button_select(mHandles->nav, pci);
            break;
        case 2:
            status = dvdnav_lower_button_select(mHandles->nav, pci);
            break;
        case 3:
            status = dvdnav_left_button_select(mHandles->nav, pci);
            break;
        case 4:
            status = dvdnav_right_button_select(mHandles->nav, pci);
            break;
        default:
            return DvdResult::InvalidArgument;
        }
        if (status != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        CheckHighlight(false);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SelectButton(int button)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        // With no buttons on the page btn_ns is 0, so every number is refused.
        if (!pci || button < 1 || button > pci->hli.hl_gi.btn_ns)
            return DvdResult::InvalidArgument;
        if (dvdnav_button_select(mHandles->nav, pci, button) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        CheckHighlight(false);
        return DvdResult::Ok;
    });
}

// Presses the highlighted button. A page without buttons is the wrong domain for this, not a
// failure of the library.
DvdResult DvdNavigatorCore::ActivateButton()
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci || pci->hli.hl_gi.btn_ns == 0)
            return DvdResult::InvalidDomain;
        CheckHighlight(true);
        if (dvdnav_button_activate(mHandles->nav, pci) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        AfterActivation();
        return DvdResult::Ok;
    });
}

// Ends the current still at the user's wish, timed or not. The lock can be let go between the test
// and the skip because only the navigator thread changes mStillHeld while it runs.
DvdResult DvdNavigatorCore::StillOff()
{
    return Do([&] {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mStillHeld)
                return DvdResult::InvalidDomain;
        }
        if (!Allowed(UopStillOff))
            return DvdResult::Inhibited;
        dvdnav_still_skip(mHandles->nav);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStillHeld = false;
        }
        Push({DvdItem::StillOff});
        mWake.notify_all();
        return DvdResult::Ok;
    });
}

// ---------------------------------------------------------------- streams

DvdResult DvdNavigatorCore::SelectAudioStream(int stream)
{
    DvdStreamInfo info;
    const DvdResult streams = AudioStreams(info);
    if (streams != DvdResult::Ok)
        return streams;
    if (stream < 0 || stream >= info.count)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!Allowed(UopAudioStreamChange))
            return DvdResult::Inhibited;
        dvdnav_t* nav = mHandles->nav;
        const bool change = dvdnav_get_active_audio_stream(nav) != stream;
        const DvdResult result = SetStreams(stream, -1, false);
        // If a still is held, the command was only put aside and the active stream is still the
        // old one. No item is sent then; the library reports the change when the command runs.
        if (result != DvdResult::Ok || !change || dvdnav_get_active_audio_stream(nav) != stream)
            return result;
        // Every audio stream is decoded, so the user's choice is heard at once: it goes ahead of
        // what was read before it, which makes the disc's earlier choices past.
        int physical = -1;
        // The library translates from the number in the program stream to the disc's logical one,
        // so the reverse is found by trying all eight.
        for (int p = 0; p < 8 && physical < 0; ++p) {
            if (dvdnav_get_audio_logical_stream(nav, static_cast<std::uint8_t>(p)) == stream)
                physical = p;
        }
        if (physical < 0)
            return result;
        DvdItem audio = AudioItem(physical);
        audio.user = true;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Older audio items would undo the user's choice when their turn came. A queue of
            // Block, stream 0, Block becomes stream 1 (user), Block, Block.
            mItems.erase(
                std::remove_if(mItems.begin(), mItems.end(),
                               [](const DvdItem& i) { return i.kind == DvdItem::AudioStream; }),
                mItems.end());
            mItems.push_front(std::move(audio));
        }
        mItemsReady.notify_all();
        return result;
    });
}

// The instruction carries stream and visibility in one byte, so the current stream is sent again
// with the new visibility.
DvdResult DvdNavigatorCore::SetSubpictureState(bool shown)
{
    return Do([&] {
        if (!Allowed(UopSubpictureStreamChange))
            return DvdResult::Inhibited;
        const int stream = ActiveSubpicture(mHandles->nav, nullptr);
        return SetStreams(-1, stream, shown);
    });
}

// Changes the stream but keeps it shown or hidden as it was, again because both go in one
// instruction.
DvdResult DvdNavigatorCore::SelectSubpictureStream(int stream)
{
    DvdStreamInfo info;
    const DvdResult streams = SubpictureStreams(info);
    if (streams != DvdResult::Ok)
        return streams;
    if (stream < 0 || stream >= info.count)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!Allowed(UopSubpictureStreamChange))
            return DvdResult::Inhibited;
        bool shown = false;
        ActiveSubpicture(mHandles->nav, &shown);
        return SetStreams(-1, stream, shown);
    });
}

// Angles count from 1. The queue is not flushed, so blocks already read from the old angle still
// play before the new one appears.
DvdResult DvdNavigatorCore::SelectAngle(int angle)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopAngleChange))
            return DvdResult::Inhibited;
        int32_t current = 0;
        int32_t count = 0;
        if (dvdnav_get_angle_info(mHandles->nav, &current, &count) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        if (angle < 1 || angle > count)
            return DvdResult::InvalidArgument;
        return dvdnav_angle_change(mHandles->nav, angle) == DVDNAV_STATUS_OK ? DvdResult::Ok
                                                                             : DvdResult::Failed;
    });
}

// Accepts 1 to 8 and 15. All of them fit the low four bits of the byte that carries the level.
DvdResult DvdNavigatorCore::SelectParentalLevel(int level)
{
    if ((level < 1 || level > 8) && level != 15)
        return DvdResult::InvalidArgument;
    return Do([&] {
        // SetTmpPML: a special instruction (type 0, operation 3) with the level in bits 11..8
        // and no line to go to.
        const std::uint8_t bytes[8] = {0x00, 0x03, 0, 0, 0, 0, static_cast<std::uint8_t>(level), 0};
        return RunVmCommand(bytes);
    });
}

DvdResult DvdNavigatorCore::SelectKaraokeMode(int mode)
{
    // Only bits 3 to 5 and 11 to 13 may be set; any other bit makes the mode invalid.
    if (mode & ~0x3838)
        return DvdResult::InvalidArgument;
    DvdAudioAttributes attributes;
    // The mode makes sense only if the current audio stream, asked for as -1, is a karaoke one,
    // which application mode 1 stands for.
    const DvdResult read = AudioAttributes(-1, attributes);
    if (read != DvdResult::Ok)
        return read;
    if (attributes.applicationMode != 1)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!Allowed(UopKaraokeModeChange))
            return DvdResult::Inhibited;
        // SetAMXMD: set-system operation 4 with an immediate 16-bit value (the mixing mode).
        const std::uint8_t bytes[8] = {
            0x54, 0, 0, 0, static_cast<std::uint8_t>(mode >> 8), static_cast<std::uint8_t>(mode),
            0,    0};
        return RunVmCommand(bytes);
    });
}

// ---------------------------------------------------------------- bookmark

DvdResult DvdNavigatorCore::GetState(std::vector<std::uint8_t>& state)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        dvdnav_t* nav = mHandles->nav;
        DvdBookmarkState s;
        s.discId = mDiscId;
        int32_t title = 0;
        int32_t part = 0;
        if (dvdnav_current_title_info(nav, &title, &part) != DVDNAV_STATUS_OK || title < 1)
            return DvdResult::Failed;
        s.title = title;
        s.chapter = part;
        s.cell = mLastCell;
        s.ticks = CurrentTicks();
        // The angle is optional: if it cannot be read, the bookmark keeps its default.
        int32_t angle = 1;
        int32_t angles = 1;
        if (dvdnav_get_angle_info(nav, &angle, &angles) == DVDNAV_STATUS_OK && angle >= 1)
            s.angle = angle;
        const int audio = dvdnav_get_active_audio_stream(nav);
        s.audio = audio >= 0 ? audio : 0;
        s.subpicture = ActiveSubpicture(nav, &s.subpictureShown);
        state = EncodeBookmarkState(s);
        return DvdResult::Ok;
    });
}

// Returns to a saved place. The data is decoded before the navigator is bothered; the disc, title
// and chapter are then checked, so a bookmark that does not fit is refused before anything moves.
DvdResult DvdNavigatorCore::SetState(const std::vector<std::uint8_t>& state)
{
    DvdBookmarkState s;
    if (!DecodeBookmarkState(state.data(), state.size(), s))
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (s.discId != mDiscId)
            return DvdResult::InvalidArgument;
        if (!Allowed(UopTitleOrTimePlay))
            return DvdResult::Inhibited;
        dvdnav_t* nav = mHandles->nav;
        int32_t titles = 0;
        int32_t parts = 0;
        if (dvdnav_get_number_of_titles(nav, &titles) != DVDNAV_STATUS_OK || s.title > titles ||
            dvdnav_get_number_of_parts(nav, s.title, &parts) != DVDNAV_STATUS_OK ||
            s.chapter > parts)
            return DvdResult::InvalidArgument;
        ClearStill();
        // The jump goes to the chapter first, which selects the right title, because a time search
        // works only inside the title that is playing.
        if (dvdnav_part_play(nav, s.title, s.chapter) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        mStarted = true;
        mStopped = false;
        // The time is the title's; a failed search leaves playback at the chapter's start.
        dvdnav_time_search(nav, static_cast<std::uint64_t>(s.ticks));
        int32_t angle = 1;
        int32_t angles = 1;
        // An angle the title does not offer is passed over, and playback goes on with the one it
        // has.
        if (s.angle > 1 && dvdnav_get_angle_info(nav, &angle, &angles) == DVDNAV_STATUS_OK &&
            s.angle <= angles)
            dvdnav_angle_change(nav, s.angle);
        // The title's program chain sets up its streams when it starts; the saved choice goes
        // in after that, at the first cell.
        mRestoreStreams = true;
        mRestoreAudio = s.audio;
        mRestoreSubpicture = s.subpicture;
        mRestoreShown = s.subpictureShown;
        // One flush covers all the moves above, so the consumer sees a single cut.
        FlushQueue();
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

// ---------------------------------------------------------------- queries

DvdDomain DvdNavigatorCore::Domain()
{
    DvdDomain domain = DvdDomain::None;
    Call([&] { domain = CurrentDomain(); });
    return domain;
}

// Reads all parts in one task, so domain, title, chapter and time belong to the same moment.
// Outside a title only the domain is filled in.
DvdLocation DvdNavigatorCore::Location()
{
    DvdLocation location;
    Call([&] {
        location.domain = CurrentDomain();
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

// Gives 0 when no disc is open or the library cannot tell.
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

// Gives 0 for a title number outside the disc's range as well as when no disc is open.
int DvdNavigatorCore::ChapterCount(int title)
{
    int count = 0;
    Call([&] {
        int32_t titles = 0;
        int32_t parts = 0;
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) == DVDNAV_STATUS_OK && title >= 1 &&
            title <= titles &&
            dvdnav_get_number_of_parts(mHandles->nav, title, &parts) == DVDNAV_STATUS_OK)
            count = parts;
    });
    return count;
}

// The length comes from the library's chapter listing, the only part of it used here.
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
        const std::uint32_t chapters =
            dvdnav_describe_title_chapters(mHandles->nav, title, &times, &duration);
        // The library allocates the chapter times with malloc and leaves them to the caller. If
        // there are none the pointer is still null, which free accepts.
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
    // Program chains count from 1 and the table from 0.
    const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    if (!pgc)
        return 0xFFFFFFFFu;
    std::uint32_t present = 0;
    for (int i = 0; i < (audio ? 8 : 32); ++i) {
        // The top bit of each control entry marks the stream as present. With it set in audio
        // entries 0 and 2, the result is 0x5.
        const bool there = audio ? (pgc->audio_control[i] & 0x8000) != 0
                                 : (pgc->subp_control[i] & 0x80000000u) != 0;
        if (there)
            present |= 1u << i;
    }
    return present;
}

// If no stream is active, `current` is given as 0. A negative count means there is no domain with
// streams, and the other fields are then left alone.
DvdResult DvdNavigatorCore::AudioStreams(DvdStreamInfo& info)
{
    return Do([&] {
        info.count = StreamCount(true);
        if (info.count < 0)
            return DvdResult::InvalidDomain;
        info.present = PresentStreams(true);
        const int active = dvdnav_get_active_audio_stream(mHandles->nav);
        info.current = active >= 0 ? active : 0;
        return DvdResult::Ok;
    });
}

// Reports visibility beside the stream number, so `disabled` is true for a hidden stream as well
// as for none.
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
        return DvdResult::Ok;
    });
}

// Outside a title, or if the library cannot tell, this answers Ok with angle 1 of 1 rather than an
// error.
DvdResult DvdNavigatorCore::Angles(DvdStreamInfo& info)
{
    return Do([&] {
        int32_t current = 1;
        int32_t count = 1;
        if (CurrentDomain() != DvdDomain::Title ||
            dvdnav_get_angle_info(mHandles->nav, &current, &count) != DVDNAV_STATUS_OK) {
            info.count = 1;
            info.current = 1;
            return DvdResult::Ok;
        }
        info.count = count;
        info.current = current;
        return DvdResult::Ok;
    });
}

// `lcid` is written only on success. It is 0 for a stream that names no language.
DvdResult DvdNavigatorCore::AudioLanguage(int stream, std::uint32_t& lcid)
{
    DvdAudioAttributes attributes;
    const DvdResult result = AudioAttributes(stream, attributes);
    if (result == DvdResult::Ok)
        lcid = attributes.language;
    return result;
}

DvdResult DvdNavigatorCore::SubpictureLanguage(int stream, std::uint32_t& lcid)
{
    DvdSubpictureAttributes attributes;
    const DvdResult result = SubpictureAttributes(stream, attributes);
    if (result == DvdResult::Ok)
        lcid = attributes.language;
    return result;
}

// A stream number of the current domain (-1: the current stream); InvalidArgument past the end.
DvdResult DvdNavigatorCore::ResolveStream(bool audio, int& stream)
{
    DvdStreamInfo info;
    const DvdResult streams = audio ? AudioStreams(info) : SubpictureStreams(info);
    if (streams != DvdResult::Ok)
        return streams;
    if (stream < 0)
        stream = info.current;
    return stream < info.count ? DvdResult::Ok : DvdResult::InvalidArgument;
}

// The stream is resolved in a task of its own before this one reads the attributes; the structure
// is replaced only on success.
DvdResult DvdNavigatorCore::AudioAttributes(int stream, DvdAudioAttributes& attributes)
{
    const DvdResult resolved = ResolveStream(true, stream);
    if (resolved != DvdResult::Ok)
        return resolved;
    return Do([&] {
        audio_attr_t attr;
        if (dvdnav_get_audio_attr(mHandles->nav, static_cast<std::uint8_t>(stream), &attr) !=
            DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        attributes = AudioFrom(attr);
        return DvdResult::Ok;
    });
}

// Refuses a stream that is not karaoke, because the same bytes of the attributes mean something
// else for other application modes.
DvdResult DvdNavigatorCore::KaraokeAttributes(int stream, DvdKaraokeAttributes& attributes)
{
    const DvdResult resolved = ResolveStream(true, stream);
    if (resolved != DvdResult::Ok)
        return resolved;
    return Do([&] {
        audio_attr_t attr;
        if (dvdnav_get_audio_attr(mHandles->nav, static_cast<std::uint8_t>(stream), &attr) !=
            DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        if (attr.application_mode != 1)
            return DvdResult::InvalidArgument;
        attributes.version = attr.app_info.karaoke.version;
        // The disc's flag has the opposite sense: 0 means the introduction is there.
        attributes.masterOfCeremoniesInGuideVocal1 = attr.app_info.karaoke.mc_intro == 0;
        attributes.duet = attr.app_info.karaoke.mode == 1;
        attributes.channelAssignment = attr.app_info.karaoke.channel_assignment;
        // The contents of the channels are listed only for the streams of a title, so in a menu,
        // or without an open title set, they are marked as not available.
        attributes.contentsAvailable = CurrentDomain() == DvdDomain::Title && mHandles->vts;
        if (attributes.contentsAvailable)
            attributes.channelContents =
                KaraokeContents(mHandles->vts->vtsi_mat->vts_mu_audio_attr[stream]);
        return DvdResult::Ok;
    });
}

// Picks the description that belongs to the current domain. Everything that is neither a title nor
// its menu, including a stopped disc, gets that of the disc's own menus.
DvdResult DvdNavigatorCore::VideoAttributes(DvdVideoAttributes& attributes)
{
    return Do([&] {
        const DvdDomain domain = CurrentDomain();
        const ifo_handle_t* vts = mHandles->vts;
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

// Filled by Open before the thread starts and not changed while the disc plays, so it is returned
// without a task.
std::vector<DvdTextLanguage> DvdNavigatorCore::TextLanguages()
{
    return mTexts;
}

// The forbidden operations as a mask of Uop bits, for a caller that wants to grey out its
// controls. It is 0 when no disc is open.
std::uint32_t DvdNavigatorCore::Restrictions()
{
    std::uint32_t mask = 0;
    Call([&] { mask = UopMask(dvdnav_get_restrictions(mHandles->nav)); });
    return mask;
}

// Gives 0 when no disc is open or there is no highlight to report.
int DvdNavigatorCore::CurrentButton()
{
    int button = 0;
    Call([&] {
        int32_t b = 0;
        if (dvdnav_get_current_highlight(mHandles->nav, &b) == DVDNAV_STATUS_OK)
            button = b;
    });
    return button;
}

// Counts the buttons in the navigation packet read last, which may be ahead of the picture on
// screen by what is still queued.
int DvdNavigatorCore::ButtonCount()
{
    int count = 0;
    Call([&] {
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (pci)
            count = pci->hli.hl_gi.btn_ns;
    });
    return count;
}
