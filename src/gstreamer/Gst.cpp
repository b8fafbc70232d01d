/*
 * Starts GStreamer, brings bus messages into the Qt event loop, and gathers the helpers that
 * pipeline code builds on. A watch is woken through the bus's poll descriptor and hands the
 * waiting messages to its handler one at a time; the handler can pass errors and warnings to
 * PipelineProblem for logging and readable text. Signal connections are recorded under a lock and
 * undone together.
 */
#include "gstreamer/Gst.h"

#include <QPointer>
#include <QSocketNotifier>

// The outcome is kept in two statics: once ready is set or failure holds text, GStreamer is not
// asked again, so a failed start stays failed for the whole run.
bool EnsureGstreamer(QString* error)
{
    static bool ready = false;
    static QString failure;
    if (!ready && failure.isEmpty()) {
        GError* raw = nullptr;
        if (gst_init_check(nullptr, nullptr, &raw)) {
            ready = true;
        } else {
            GErrorPtr owned(raw);
            failure = owned ? QString::fromUtf8(owned->message) : QStringLiteral("unknown error");
        }
    }
    // On success this writes an empty string, clearing whatever the caller had there.
    if (error)
        *error = failure;
    return ready;
}

GstreamerWarmUp::GstreamerWarmUp()
    : mThread([] {
          // A failure is found again, and reported, by EnsureGstreamer.
          GError* error = nullptr;
          const bool ready = gst_init_check(nullptr, nullptr, &error);
          g_clear_error(&error);
          // The libav decoders are what most clips need first: loaded here, beside Qt's own
          // set-up, instead of on the streaming thread once the clip's kind is known.
          if (ready)
              if (GstPlugin* libav = gst_plugin_load_by_name("libav"))
                  gst_object_unref(libav);
      })
{
}

GstreamerWarmUp::~GstreamerWarmUp()
{
    mThread.join();
}

BusWatch::BusWatch(GstBus* bus, std::function<void(GstMessage*)> handler, QObject* parent)
    : QObject(parent), mBus(GST_BUS(gst_object_ref(bus))), mHandler(std::move(handler))
{
    GPollFD fd{};
    gst_bus_get_pollfd(mBus.get(), &fd);
    mNotifier = new QSocketNotifier(fd.fd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &BusWatch::Drain);
}

BusWatch::~BusWatch()
{
    // Deleted here because members go before QObject deletes its children: otherwise the notifier
    // would outlive our bus reference and could watch a closed descriptor.
    delete mNotifier;
}

void BusWatch::Drain()
{
    // The handler may destroy the pipeline, and with it this watch: stop then.
    QPointer<BusWatch> alive(this);
    while (alive) {
        GstMessagePtr message(gst_bus_pop(mBus.get()));
        if (!message)
            break;
        mHandler(message.get());
    }
}

QString PipelineProblem(GstMessage* message, GstElement* pipeline, const QLoggingCategory& category)
{
    GError* raw = nullptr;
    gchar* debug = nullptr;
    const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    if (error)
        gst_message_parse_error(message, &raw, &debug);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &raw, &debug);
    GErrorPtr problem(raw);
    GCharPtr details(debug);
    const char* from = GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?";
    const QString text = problem ? QString::fromUtf8(problem->message) : QString();
    if (error) {
        qCWarning(category) << "pipeline error from" << from << ":" << text
                            << (details ? details.get() : "");
        if (pipeline && GST_IS_BIN(pipeline))
            GST_DEBUG_BIN_TO_DOT_FILE_WITH_TS(GST_BIN(pipeline), GST_DEBUG_GRAPH_SHOW_ALL,
                                              "marvolin-error");
    } else {
        qCInfo(category) << "pipeline warning from" << from << ":" << text
                         << (details ? details.get() : "");
    }
    return text;
}

GstElementPtr MakeAudioSink()
{
    const QByteArray chosen = qgetenv("MARVOLIN_AUDIO_SINK");
    GstElementPtr sink =
        MakeElement(chosen.isEmpty() ? "autoaudiosink" : chosen.constData(), "Audio Output");
    if (!sink)
        sink = MakeElement("fakesink", "Audio Output");
    // Also covers the fakesink that replaces a missing named sink. Elements without a sync
    // property are passed over, since setting an unknown one only raises a GObject warning.
    if (sink && !chosen.isEmpty() &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(sink.get()), "sync"))
        g_object_set(sink.get(), "sync", TRUE, nullptr);
    return sink;
}

void SignalHandlers::Connect(gpointer instance, const char* signal, GCallback callback,
                             gpointer data)
{
    const gulong id = g_signal_connect(instance, signal, callback, data);
    // Zero means that nothing was connected, so there is nothing to undo later.
    if (id == 0)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    mHandlers.push_back({GObjectPtr<GObject>(G_OBJECT(g_object_ref(instance))), id});
}

void SignalHandlers::DisconnectAll()
{
    // Swapped out under the lock and disconnected after it is released, so GObject is not called
    // with mLock held. A second call finds an empty list.
    std::vector<Handler> handlers;
    {
        std::lock_guard<std::mutex> lock(mLock);
        handlers.swap(mHandlers);
    }
    for (const Handler& handler : handlers)
        if (g_signal_handler_is_connected(handler.instance.get(), handler.id))
            g_signal_handler_disconnect(handler.instance.get(), handler.id);
}

void ForEachElement(GstBin* bin, const std::function<bool(GstElement*)>& visit)
{
    GstIterator* elements = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    bool more = true;
    while (more && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        more = visit(GST_ELEMENT(g_value_get_object(&item)));
        // Drops the iterator's reference before the next item; a visitor that keeps an element
        // must take its own.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}
