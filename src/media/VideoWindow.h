// The media engine's own top-level window: it shows the picture (a VideoOutput inside a scroll
// area for pictures larger than the screen) and turns the user's mouse, keys and closing into
// engine calls.
#pragma once

#include <QWidget>

class MediaEngine;
class QScrollArea;
class VideoOutput;

class VideoWindow : public QWidget {
    Q_OBJECT
public:
    VideoWindow(MediaEngine& engine, int backend);

    VideoOutput* Output() const { return mOutput; }
    QScrollArea* Scroller() const { return mScroller; }
    // Video: the picture fills the window. Still image: the picture keeps `size` and scrolls.
    void SetStillSize(const QSize& size);
    void SetVideoMode();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MediaEngine& mEngine;
    QScrollArea* mScroller = nullptr;
    VideoOutput* mOutput = nullptr;
};
