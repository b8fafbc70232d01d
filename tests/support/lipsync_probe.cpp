// lipsync_probe X Y SECONDS: watches the root window's pixel at (X, Y) every 2 ms and records the
// test sound server's monitor (marvolin_null.monitor, 5 ms fragments, as `parec --latency-msec=5`
// records) for SECONDS, both on this process's monotonic clock. Prints "ready" once recording,
// then, at the end, "flashes: T..." (when the pixel turned white) and "beeps: T..." (when a
// beep began), in ms since "ready", "hertz: F..." (each beep's pitch) and "colours: T=RRGGBB..."
// (each change of the pixel's colour by more than noise, held for at least 20 ms, and when it
// began).
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point gStart;
double Ms()
{
    return std::chrono::duration<double, std::milli>(Clock::now() - gStart).count();
}

std::mutex gLock; // guards the two below (streaming thread and main)
std::vector<float> gSamples;
double gFirstMs = -1;

GstFlowReturn OnSample(GstAppSink* sink, gpointer)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto* data = reinterpret_cast<const float*>(map.data);
        const std::size_t count = map.size / sizeof(float);
        std::lock_guard<std::mutex> lock(gLock);
        // The live source never skips: sample n was recorded n / 48000 s after the first.
        if (gFirstMs < 0)
            gFirstMs = Ms() - double(count) * 1000 / 48000;
        gSamples.insert(gSamples.end(), data, data + count);
        gst_buffer_unmap(buffer, &map);
    }
    if (sample)
        gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The largest difference of the two colours' channels.
int Distance(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

void Print(const char* name, const std::vector<double>& times)
{
    std::printf("%s:", name);
    for (double t : times)
        std::printf(" %.0f", t);
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: lipsync_probe X Y SECONDS\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    gst_init(nullptr, nullptr);
    gStart = Clock::now();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "pulsesrc device=marvolin_null.monitor buffer-time=20000 latency-time=5000 "
        "! audioconvert ! audioresample ! audio/x-raw,format=F32LE,channels=1,rate=48000 "
        "! appsink name=out sync=false",
        &error);
    if (!pipeline || error) {
        std::fprintf(stderr, "lipsync_probe: %s\n", error ? error->message : "no pipeline");
        return 1;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, nullptr, nullptr);
    gst_object_unref(out);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "lipsync_probe: no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::fprintf(stderr, "lipsync_probe: cannot record the sound server\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<double> flashes;
    bool white = false;
    // Colour changes: a colour counts once it has been read for 20 ms (a frame being drawn
    // over another may show a mix for a moment).
    struct Change {
        double at;
        std::uint32_t rgb;
    };
    std::vector<Change> colours;
    Change candidate{-1, 0};
    while (Ms() < seconds * 1000) {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                              std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                nullptr);
        const double at = Ms();
        if (reply) {
            const std::uint8_t* pixel = xcb_get_image_data(reply);
            const bool now = xcb_get_image_data_length(reply) >= 3 && pixel[0] > 128 &&
                             pixel[1] > 128 && pixel[2] > 128;
            if (now && !white)
                flashes.push_back(at);
            white = now;
            if (xcb_get_image_data_length(reply) >= 3) {
                const std::uint32_t rgb =
                    std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
                if (!colours.empty() && Distance(rgb, colours.back().rgb) <= 48)
                    candidate = {-1, 0};
                else if (candidate.at < 0 || Distance(rgb, candidate.rgb) > 24)
                    candidate = {at, rgb};
                else if (at - candidate.at >= 20)
                    colours.push_back(candidate);
            }
            std::free(reply);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    xcb_disconnect(connection);

    // A beep begins at a 1 ms window above -26 dBFS after at least 50 ms of quiet.
    std::vector<double> beeps;
    std::vector<double> hertz;
    double lastLoud = -1000;
    for (std::size_t at = 0; at + 48 <= gSamples.size(); at += 48) {
        double sum = 0;
        for (std::size_t i = at; i < at + 48; ++i)
            sum += double(gSamples[i]) * gSamples[i];
        const double t = gFirstMs + double(at) / 48;
        if (std::sqrt(sum / 48) > 0.05) {
            if (t - lastLoud > 50) {
                beeps.push_back(t);
                // Zero crossings over the beep's next 80 ms.
                int crossings = 0;
                const std::size_t end = std::min(gSamples.size(), at + 48 * 90);
                for (std::size_t i = at + 48 * 10 + 1; i < end; ++i)
                    crossings += (gSamples[i - 1] < 0) != (gSamples[i] < 0);
                hertz.push_back(
                    end > at + 48 * 10 ? crossings * 48000.0 / (2.0 * double(end - at - 480)) : 0);
            }
            lastLoud = t;
        }
    }
    Print("flashes", flashes);
    Print("beeps", beeps);
    Print("hertz", hertz);
    std::printf("colours:");
    for (const Change& c : colours)
        std::printf(" %.0f=%06x", c.at, unsigned(c.rgb));
    std::printf("\n");
    return 0;
}
