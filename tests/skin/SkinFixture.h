// Skins for the tests, written into a temporary folder: flat state pictures in four colours
// (normal red, over green, selected blue, disabled grey), a mask with known holes, and a host
// that records every hook call.
#pragma once

#include "skin/SkinWindow.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace fixture {
const QColor kNormal(200, 0, 0);
const QColor kOver(0, 200, 0);
const QColor kSelected(0, 0, 200);
const QColor kDisabled(100, 100, 100);
const QColor kThumb(250, 250, 0);
const QColor kThumbDown(0, 250, 250);

inline bool SavePicture(const QString& path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

// Writes main/over/selected/disabled (size), thumbs and a mask (maskSize, white outside the
// rounded corners and in a 20x20 hole at (10, 10)).
inline void WritePictures(const QString& folder, QSize size = QSize(240, 100),
                          QSize maskSize = QSize(240, 100))
{
    SavePicture(folder + QStringLiteral("/main.bmp"), size, kNormal);
    SavePicture(folder + QStringLiteral("/over.png"), size, kOver);
    SavePicture(folder + QStringLiteral("/selected.png"), size, kSelected);
    SavePicture(folder + QStringLiteral("/disabled.png"), size, kDisabled);
    SavePicture(folder + QStringLiteral("/thumb.png"), QSize(10, 12), kThumb);
    SavePicture(folder + QStringLiteral("/thumbdown.png"), QSize(10, 12), kThumbDown);
    QImage mask(maskSize, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter p(&mask);
    p.fillRect(10, 10, 20, 20, Qt::white);
    p.fillRect(0, 0, 3, 3, Qt::white);
    p.end();
    mask.save(folder + QStringLiteral("/mask.png"));
}

// The usual controls: two buttons named alike, a fixed-look button, the eject button, a
// disabled-to-be button, labels, the two sliders (200 px wide) and a progress bar.
inline QByteArray StandardIni()
{
    return "[BACKGROUND]\r\nMain=main.bmp\r\nMask=mask.png\r\nOver=over.png\r\nSelected=selected."
           "png\r\n"
           "Disabled=disabled.png\r\n"
           "[BUTTON]\r\n"
           "1=ID_PLAYBACK_PLAY,40,10,30,20,Play,F\r\n"
           "2=ID_PLAYBACK_PLAY,80,10,30,20,Play again,F\r\n"
           "3=ID_FILE_EXIT,120,10,30,20,Exit,T\r\n"
           "4=ID_FILE_EJECT,160,10,30,20,Eject,F\r\n"
           "5=ID_PLAYBACK_STOP,200,10,30,20,Stop,F\r\n"
           "6=ZERO,0,0,0,20,Nothing,F\r\n"
           "[TEXTINFO]\r\n"
           "1=ID_SONG_NAME,DejaVu Sans,N,N,12,65535,40,40,60,16,Short,0\r\n"
           "2=TEXT_HINT,DejaVu Sans,N,N,12,65535,110,40,60,16,hint,0\r\n"
           "[TRACKBARINFO]\r\n"
           "1=IDC_SLIDER1_PLAYBACK_POSITION,thumb.png,thumbdown.png,20,60,200,12,H,600,0\r\n"
           "2=IDC_SLIDER1_VOLUME,thumb.png,thumbdown.png,20,76,200,12,H,100,0\r\n"
           "3=BIG,thumb.png,thumbdown.png,20,88,200,12,H,1000,0\r\n"
           "[PROGRESSINFO]\r\n"
           "1=BAR,Progress,180,40,40,10,H\r\n";
}

inline QString WriteSkin(const QTemporaryDir& dir, const QByteArray& ini,
                         const QString& name = QStringLiteral("skin.ini"))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ini);
    return path;
}
} // namespace fixture

class RecordingHost : public SkinWindow {
public:
    using SkinWindow::SkinWindow;

    QStringList buttons, labels, progress, hovers;
    struct Change {
        QString name;
        int code;
        int position;
        int held;
    };
    QList<Change> changes;
    QList<QPoint> rightUps, ejects;

    void OnButtonClicked(const QString& name) override { buttons << name; }
    void OnLabelClicked(const QString& name) override { labels << name; }
    void OnProgressClicked(const QString& name) override { progress << name; }
    void OnHover(const QString& name, int, int) override { hovers << name; }
    void OnSliderChanged(const QString& name, int code, int position) override
    {
        changes.append({name, code, position, SliderHeld()});
    }
    void OnRightButtonUp(const QPoint& at) override { rightUps << at; }
    void OnEjectClick(const QPoint& at) override { ejects << at; }
    void Forget()
    {
        buttons.clear();
        labels.clear();
        progress.clear();
        hovers.clear();
        changes.clear();
        rightUps.clear();
        ejects.clear();
    }
};
