// The DVD engine's top-level window ("EventWindow"): the picture fills it, and the mouse and keys
// over it go to the engine in the picture's own coordinates (720 x 576 on a PAL disc), so that
// the disc's menu buttons can be pointed at and clicked.
#pragma once

#include <QWidget>

class DvdEngine;
class VideoOutput;

class DvdVideoWindow : public QWidget {
    Q_OBJECT
public:
    DvdVideoWindow(DvdEngine& engine, int backend);

    VideoOutput* Output() const { return mOutput; }
    // A point of this window in picture coordinates; (-1, -1) outside the picture or before the
    // first frame.
    QPoint ToVideo(const QPoint& window) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DvdEngine& mEngine;
    VideoOutput* mOutput = nullptr;
};
