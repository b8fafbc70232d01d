// Draws a pipeline's video into a widget: an appsink hands BGRx frames over, the widget paints
// the newest one into its picture rectangle. Works on X11, Wayland and offscreen alike.
#pragma once

#include "platform/Gst.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

class VideoOutput : public QWidget {
    Q_OBJECT
public:
    explicit VideoOutput(QWidget* parent = nullptr);
    ~VideoOutput() override;

    // The sink to put at the end of the video branch; owned by this widget (a reference).
    GstElement* Sink() const { return mSink.get(); }
    // Display size of the newest frame (pixel aspect applied); empty before the first frame.
    QSize NativeSize() const;
    // A copy of the newest frame at its display size, square pixels.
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

private:
    // Streaming thread: keep the sample and ask the UI thread to paint.
    static GstFlowReturn OnSample(GstElement* sink, gpointer self, bool preroll);
    void Store(GstSample* sample);

    GstElementPtr mSink;
    mutable QMutex mLock; // guards mSample, written by the streaming thread
    GstSamplePtr mSample;
    QRect mPicture;
};
