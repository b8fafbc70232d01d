// The top-level window an engine shows its pictures in, for clips and discs alike: a
// VideoOutput inside a scroll area (a still image larger than the screen scrolls; a video fills
// the window). It turns the user's mouse, keys and closing into calls to its host, the engine.
// UI thread only.
#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;
class VideoOutput;

// What a video window tells the engine that shows it. Points are in the window's coordinates.
class VideoWindowHost {
public:
    // A key typed in the window (its first character).
    virtual void OnVideoChar(QChar character) = 0;
    virtual void OnVideoKeyUp(int key) = 0;
    // A key without a character (arrows, media keys), and the wheel as Qt::Key_VolumeUp or
    // Qt::Key_VolumeDown, one per notch.
    virtual void OnVideoKeyDown(int key) = 0;
    virtual void OnVideoDoubleClick() = 0;
    virtual void OnVideoMouseMove(const QPoint& window) = 0;
    virtual void OnVideoLeftRelease(const QPoint& window) = 0;
    virtual void OnVideoRightRelease(const QPoint& window, const QPoint& screen) = 0;
    // The close box: the player is asked to close the source, which takes the window away.
    virtual void RequestClose() = 0;

protected:
    ~VideoWindowHost() = default;
};

class VideoWindow : public QWidget {
    Q_OBJECT
public:
    // Who gets the arrow keys: the scroll area (a large still image scrolls) or the host (a
    // disc's menu buttons), in which case the window itself keeps the keyboard focus.
    enum class Arrows { Scroll, ToHost };

    VideoWindow(VideoWindowHost& host, int backend, Arrows arrows);

    VideoOutput* Output() const { return mOutput; }
    QScrollArea* Scroller() const { return mScroller; }
    // Video: the picture fills the window. Still image: the picture keeps `size` and scrolls.
    void SetStillSize(const QSize& size);
    void SetVideoMode();
    // A point of this window in the picture's own coordinates (720 x 576 on a PAL disc);
    // (-1, -1) outside the picture or before the first frame.
    QPoint ToVideo(const QPoint& window) const;
    // Called on every mouse move or button release over the window, before the host hears of
    // it (the idle cursor comes back).
    void SetActivityHandler(std::function<void()> handler) { mActivity = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A still image larger than the window scrolls; a video fills the window.
    bool Scrolls() const;

    VideoWindowHost& mHost;
    int mWheel = 0; // angle delta not yet a whole notch
    QScrollArea* mScroller = nullptr;
    VideoOutput* mOutput = nullptr;
    std::function<void()> mActivity;
};
