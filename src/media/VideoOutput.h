// Shows a pipeline's video in a widget, in one of two ways:
// - painting: an appsink hands frames over (4:2:0 as decoded, or BGRx) and the widget paints the
//   newest one into its picture rectangle (X11, Wayland, offscreen alike);
// - overlay: an X video sink draws into this widget's native window through GstVideoOverlay,
//   while a tap before it keeps the newest frame as decoded, for the native size; a capture
//   takes the frame the screen sink drew last and converts it.
// Either way mouse and keys reach our widgets, never the sink.
#pragma once

#include "gstreamer/Gst.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

#include <memory>

class FrameConverter;

class VideoOutput : public QWidget {
    Q_OBJECT
public:
    enum class Backend { Painting, Overlay };
    // "painting", "overlay" or "auto" (overlay where an XVideo sink works, else painting).
    static Backend Choose(const QString& setting);

    explicit VideoOutput(QWidget* parent = nullptr, Backend backend = Backend::Painting);
    Backend Kind() const { return mBackend; }
    ~VideoOutput() override;

    // The sink to put at the end of the video branch; owned by this widget (a reference).
    GstElement* Sink() const { return mSink.get(); }
    // Display size of the newest frame (pixel aspect applied); empty before the first frame.
    QSize NativeSize() const;
    // The newest frame's size in pixels as decoded (no pixel aspect applied).
    QSize CodedSize() const;
    // A copy of the frame on show (the newest one; the overlay's: the one its sink drew last)
    // at its display size, square pixels.
    QImage CurrentFrame() const;
    bool HasFrame() const;

    // Where the picture goes inside the widget; the whole widget when empty.
    void SetPictureRect(const QRect& rect);
    QRect PictureRect() const;

    // Forgets the last frame (the widget shows black).
    void Clear();

Q_SIGNALS:
    // A new frame has arrived (UI thread).
    void FrameArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    // Streaming thread: keep the sample and ask the UI thread to paint.
    static GstFlowReturn OnSample(GstElement* sink, gpointer self, bool preroll);
    void Store(GstSample* sample);
    bool BuildOverlay();
    void PlaceOverlay();

    Backend mBackend;
    GstElementPtr mSink;           // what the pipeline links to: the appsink, or the overlay bin
    GstElement* mTap = nullptr;    // the appsink that keeps the newest frame (owned by mSink)
    GstElement* mScreen = nullptr; // overlay: the sink drawing into our window (owned by mSink)
    mutable QMutex mLock;          // guards mSample, written by the streaming thread
    GstSamplePtr mSample;
    bool mSampleConverted = false; // mSample is what mConverted shows (guarded by mLock)
    // Painting decoded frames, UI thread: the converter, and the picture it made last.
    std::unique_ptr<FrameConverter> mConverter;
    const QImage* mConverted = nullptr;
    QRect mPicture;
};
