// Small owners for GStreamer and GLib objects, and the bus watch that brings a pipeline's
// messages to the UI thread.
#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct GstObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstEventUnref {
    void operator()(GstEvent* event) const { gst_event_unref(event); }
};
struct GstBufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
struct GstSampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using GstPadPtr = std::unique_ptr<GstPad, GstObjectUnref>;
using GstBusPtr = std::unique_ptr<GstBus, GstObjectUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstBufferPtr = std::unique_ptr<GstBuffer, GstBufferUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;
using GstEventPtr = std::unique_ptr<GstEvent, GstEventUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
// Any other GObject (libgsf's storages and streams, for one).
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes an element just made by a factory: sinks its floating reference so that we own one.
inline GstElementPtr AdoptElement(GstElement* element)
{
    if (element)
        gst_object_ref_sink(element);
    return GstElementPtr(element);
}

// The signal handlers connected to a graph's elements, disconnected together before the graph
// (and the object their data points at) goes. Connect may be called from streaming threads
// (an element made there, as by a pad-added handler). Holds a reference of each instance.
class SignalHandlers {
public:
    SignalHandlers() = default;
    ~SignalHandlers() { DisconnectAll(); }
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    void Connect(gpointer instance, const char* signal, GCallback callback, gpointer data);
    // Call with the graph in NULL, so that no handler runs meanwhile.
    void DisconnectAll();

private:
    struct Handler {
        GObjectPtr<GObject> instance;
        gulong id = 0;
    };
    std::mutex mLock;
    std::vector<Handler> mHandlers;
};

// Makes an element with a readable name; null when the factory is missing.
inline GstElementPtr MakeElement(const char* factory, const char* name)
{
    return AdoptElement(gst_element_factory_make(factory, name));
}

// The sink that plays the sound: the desktop's, unless MARVOLIN_AUDIO_SINK names another (tests
// run without a sound server); that one keeps time with the clock. fakesink when none exists.
GstElementPtr MakeAudioSink();

// An error or warning message of `pipeline` as the user reads it (its text), logged with its
// details and source in `category`. For an error, the pipeline's graph is also written to
// GST_DEBUG_DUMP_DOT_DIR when that is set, for a bug report.
QString PipelineProblem(GstMessage* message, GstElement* pipeline,
                        const QLoggingCategory& category);

// Initialises GStreamer once; false (with the reason) when it cannot start.
bool EnsureGstreamer(QString* error = nullptr);

// Reads GStreamer's plug-in registry on a thread of its own, so that a start with a clip does it
// while Qt and the window start; EnsureGstreamer then finds it done or waits for it (GStreamer
// serialises its set-up). Joined when this goes.
class GstreamerWarmUp {
public:
    GstreamerWarmUp();
    ~GstreamerWarmUp();
    GstreamerWarmUp(const GstreamerWarmUp&) = delete;
    GstreamerWarmUp& operator=(const GstreamerWarmUp&) = delete;

private:
    std::thread mThread;
};

// Calls `visit` for every element inside `bin`, at any depth, until it returns false.
void ForEachElement(GstBin* bin, const std::function<bool(GstElement*)>& visit);

// Delivers a pipeline's bus messages on the UI thread: a socket notifier on the bus's poll
// descriptor, draining with gst_bus_pop. The handler owns nothing it is given.
class BusWatch : public QObject {
    Q_OBJECT
public:
    BusWatch(GstBus* bus, std::function<void(GstMessage*)> handler, QObject* parent = nullptr);
    ~BusWatch() override;
    // Handles everything that is waiting now.
    void Drain();

private:
    GstBusPtr mBus;
    std::function<void(GstMessage*)> mHandler;
    class QSocketNotifier* mNotifier = nullptr;
};
