/*
 * Stores a DVD navigator state in an OLE compound file through libgsf and loads it back. Both
 * directions stack three objects: the file, the storage over it and the named stream inside. They
 * share the stream name and the 16-byte class, which the writer puts before the state and the
 * reader checks before handing over the rest.
 */
#include "dvd/DvdBookmarkFile.h"

#include "gstreamer/Gst.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr char kStreamName[] = "DVDBookmarks";
// The class of the state written after it: this player's DVD navigator state.
constexpr std::uint8_t kStateClass[16] = {0x4d, 0x56, 0x44, 0x56, 0x44, 0x53, 0x54, 0x41,
                                          0x8a, 0x1e, 0x52, 0x0c, 0x3f, 0x6b, 0x11, 0xd0};
// A bookmark is a few dozen bytes; anything far larger is not one.
constexpr gsf_off_t kMaxStream = 64 * 1024;

// The local static's initializer runs gsf_init on the first call only, so both entry points can
// call this freely.
void EnsureGsf()
{
    static const bool ready = [] {
        gsf_init();
        return true;
    }();
    (void)ready;
}
} // namespace

bool WriteBookmarkFile(const QString& path, const std::vector<std::uint8_t>& state)
{
    EnsureGsf();
    GError* error = nullptr;
    // The stdio output writes beside the file and renames it into place when closed.
    GObjectPtr<GsfOutput> sink(gsf_output_stdio_new(QFile::encodeName(path).constData(), &error));
    GErrorPtr failed(error);
    if (!sink)
        return false;
    GObjectPtr<GsfOutfile> storage(gsf_outfile_msole_new(sink.get()));
    if (!storage)
        return false;
    GObjectPtr<GsfOutput> stream(gsf_outfile_new_child(storage.get(), kStreamName, FALSE));
    // The class must go first. An empty state skips the second write and leaves a 16-byte stream,
    // which the reader accepts.
    bool written = stream && gsf_output_write(stream.get(), sizeof kStateClass, kStateClass) &&
                   (state.empty() || gsf_output_write(stream.get(), state.size(), state.data()));
    // Closed from the inside out. Each close stands left of the && so that it runs even after a
    // failed write, while the earlier failure still decides the result.
    if (stream)
        written = gsf_output_close(stream.get()) && written;
    // Closing the storage finishes the file and closes the sink with it.
    written = gsf_output_close(GSF_OUTPUT(storage.get())) && written;
    if (!gsf_output_is_closed(sink.get()))
        written = gsf_output_close(sink.get()) && written;
    return written;
}

bool ReadBookmarkFile(const QString& path, std::vector<std::uint8_t>* state)
{
    EnsureGsf();
    GError* error = nullptr;
    GObjectPtr<GsfInput> source(gsf_input_stdio_new(QFile::encodeName(path).constData(), &error));
    GErrorPtr notOpened(error);
    if (!source)
        return false;
    error = nullptr;
    GObjectPtr<GsfInfile> storage(gsf_infile_msole_new(source.get(), &error));
    GErrorPtr notCompound(error);
    if (!storage)
        return false;
    GObjectPtr<GsfInput> stream(gsf_infile_child_by_name(storage.get(), kStreamName));
    if (!stream)
        return false;
    const gsf_off_t size = gsf_input_size(stream.get());
    // The lower bound keeps the class comparison and the offset below inside the buffer; the upper
    // one limits the allocation.
    if (size < gsf_off_t(sizeof kStateClass) || size > kMaxStream)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!gsf_input_read(stream.get(), bytes.size(), bytes.data()))
        return false;
    if (std::memcmp(bytes.data(), kStateClass, sizeof kStateClass) != 0)
        return false;
    // Only here is *state changed, so every false leaves it as it was. A 48-byte stream yields 32
    // bytes.
    state->assign(bytes.begin() + sizeof kStateClass, bytes.end());
    return true;
}
