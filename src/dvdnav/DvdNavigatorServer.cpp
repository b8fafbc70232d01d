#include "dvdnav/DvdNavigatorServer.h"

#include "dvdnav/DvdNavigatorCore.h"
#include "dvdnav/DvdWire.h"

#include <thread>
#include <tuple>
#include <type_traits>

#include <unistd.h>

using dvdwire::Op;
using dvdwire::Reader;
using dvdwire::Received;
using dvdwire::Writer;

namespace {

enum class Then { Reply, NoReply, End };

// A plain call (DvdCalls.h): its arguments as the handler takes them, then its result. A
// request cut short gets an empty answer, which the player reads as a failed call.
template <typename... Params>
void Serve(DvdNavigatorCore& nav, DvdResult (DvdNavigatorCore::*handler)(Params...), Reader& in,
           Writer& out)
{
    std::tuple<std::decay_t<Params>...> arguments;
    std::apply([&in](auto&... each) { ((in >> each), ...); }, arguments);
    if (!in.Ok())
        return;
    out << std::apply([&](auto&... each) { return (nav.*handler)(each...); }, arguments);
}

// Carries out one call and writes its answer.
Then Answer(DvdNavigatorCore& nav, Reader& in, Writer& out, bool (*opened)())
{
    Op op{};
    in >> op;
    int a = 0;
    int b = 0;
    switch (op) {
    case Op::Open: {
        std::string path;
        std::string error;
        in >> path;
        bool ok = in.Ok() && !nav.IsOpen() && nav.Open(path, &error);
        if (ok && opened && !opened()) {
            nav.Close();
            ok = false;
            error = "The disc was not read: the disc reader could not shut itself off from the "
                    "rest of the system.";
        }
        // The titles' chapter counts do not change while the disc is open: the player keeps them.
        std::vector<std::pair<int, int>> chapters;
        for (int title = 1, titles = ok ? nav.TitleCount() : 0; title <= titles; ++title)
            chapters.emplace_back(title, nav.ChapterCount(title));
        out << dvdwire::kVersion << dvdwire::Layout() << ok << error << nav.Directory()
            << nav.DiscRegions() << nav.DiscAudioStreams() << nav.DiscSubpictureStreams()
            << chapters;
        return Then::Reply;
    }
    case Op::Close:
        nav.Close();
        return Then::End;
    case Op::Crash:
        ::_exit(70);
    case Op::SetRegion:
        in >> a;
        nav.SetRegion(a);
        return Then::Reply;
    case Op::PlayForwards:
    case Op::PlayBackwards: {
        double rate = 1.0;
        std::int64_t shownTicks = -1;
        in >> rate >> shownTicks;
        out << (op == Op::PlayForwards ? nav.PlayForwards(rate, shownTicks)
                                       : nav.PlayBackwards(rate, shownTicks));
        return Then::Reply;
    }
    case Op::PostSelectAtPosition:
        in >> a >> b;
        nav.SelectAtPosition(a, b);
        return Then::NoReply;
    case Op::PostStillShowsIn:
        in >> a;
        nav.StillShowsIn(a);
        return Then::NoReply;
    case Op::SelectAudioStream:
        in >> a;
        out << nav.SelectAudioStream(a);
        return Then::Reply;
#define MARVOLIN_DVD_SERVE(name, number, parameters, arguments)                                    \
    case Op::name:                                                                                 \
        Serve(nav, &DvdNavigatorCore::name, in, out);                                              \
        return Then::Reply;
        MARVOLIN_DVD_CALLS(MARVOLIN_DVD_SERVE)
#undef MARVOLIN_DVD_SERVE
    case Op::GetState: {
        std::vector<std::uint8_t> state;
        const DvdResult r = nav.GetState(state);
        out << r << state;
        return Then::Reply;
    }
    case Op::SetState: {
        std::vector<std::uint8_t> state;
        in >> state;
        out << nav.SetState(state);
        return Then::Reply;
    }
    case Op::AudioAttributes: {
        DvdAudioAttributes attributes;
        in >> a;
        const DvdResult r = nav.AudioAttributes(a, attributes);
        out << r << attributes;
        return Then::Reply;
    }
    case Op::KaraokeAttributes: {
        DvdKaraokeAttributes attributes;
        in >> a;
        const DvdResult r = nav.KaraokeAttributes(a, attributes);
        out << r << attributes;
        return Then::Reply;
    }
    case Op::VideoAttributes: {
        DvdVideoAttributes attributes;
        const DvdResult r = nav.VideoAttributes(attributes);
        out << r << attributes;
        return Then::Reply;
    }
    case Op::SubpictureAttributes: {
        DvdSubpictureAttributes attributes;
        in >> a;
        const DvdResult r = nav.SubpictureAttributes(a, attributes);
        out << r << attributes;
        return Then::Reply;
    }
    case Op::TextLanguages:
        out << nav.TextLanguages();
        return Then::Reply;
    }
    // An operation this helper does not know: an empty answer, which the player reads as a
    // failed call.
    return Then::Reply;
}

// Puts the navigator's snapshot into an answer when it is newer than the one this socket sent
// last (a flag, then the snapshot).
void AddSnapshot(const DvdNavigatorCore& nav, std::uint32_t& sent, Writer& out)
{
    const DvdSnapshot snapshot = nav.Snapshot();
    const bool newer = snapshot.version != sent;
    out << newer;
    if (newer) {
        out << snapshot;
        sent = snapshot.version;
    }
}

// The item socket: each request (a wait in milliseconds) is answered with the items queued by
// then, at most a batch.
void ServeItems(DvdNavigatorCore& nav, int fd)
{
    std::uint32_t sent = 0;
    std::vector<std::uint8_t> request;
    while (dvdwire::ReceiveFrame(fd, request, -1) == Received::Frame) {
        Reader in(request);
        int timeoutMs = 0;
        in >> timeoutMs;
        std::vector<DvdItem> items;
        DvdItem item;
        if (nav.NextItem(item, std::max(0, std::min(timeoutMs, 1000)))) {
            items.push_back(std::move(item));
            while (items.size() < dvdwire::kItemBatch && nav.NextItem(item, 0))
                items.push_back(std::move(item));
        }
        Writer out;
        out << static_cast<std::uint32_t>(items.size()) << nav.IsOpen();
        AddSnapshot(nav, sent, out);
        for (const DvdItem& each : items)
            out << each;
        if (!dvdwire::SendFrame(fd, out.Bytes()))
            return;
    }
}

} // namespace

void ServeDvdNavigator(int callFd, int itemFd, bool (*opened)())
{
    DvdNavigatorCore nav;
    std::thread items([&nav, itemFd] { ServeItems(nav, itemFd); });
    // The item thread is not joined: the process ends with the call loop, and the navigator's
    // own thread is stopped by Close or goes with the process.
    items.detach();
    std::vector<std::uint8_t> request;
    std::uint32_t sent = 0;
    while (dvdwire::ReceiveFrame(callFd, request, -1) == Received::Frame) {
        Reader in(request);
        std::uint32_t sequence = 0;
        in >> sequence;
        Writer body;
        nav.TakeCallFlush();
        const Then then = Answer(nav, in, body, opened);
        // Every answer starts with its call's number, then the number of the flush the call made
        // (a jump), 0 for none,
        // so that the player can drop the data from before it, and the snapshot if it changed.
        // Flushes the navigator makes by itself (the steps of a backward scan) drop only what it
        // still holds, as before.
        Writer out;
        out << sequence << nav.TakeCallFlush();
        AddSnapshot(nav, sent, out);
        out.Append(body);
        if (then == Then::End)
            break;
        if (then == Then::Reply && !dvdwire::SendFrame(callFd, out.Bytes()))
            break;
    }
    // Close was asked for or the player has gone: whatever the navigator still holds goes with
    // the process, without waiting for a stuck read.
    ::_exit(0);
}
