// Test clips made at test time, and an engine owner that records what the engine posts.
#pragma once

#include "platform/EngineOwner.h"

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

// Every clip kind, made once per test program by make-clips.sh.
inline QString MakeClips(const QTemporaryDir& dir)
{
    const QString script = QFile::decodeName(qgetenv("MARVOLIN_SOURCE_DIR")) +
                           QStringLiteral("/tests/media/make-clips.sh");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QStringLiteral("sh"), {script, dir.path()});
    if (!make.waitForFinished(120000) || make.exitCode() != 0)
        return {};
    return dir.path();
}

class RecordingOwner : public EngineOwner {
public:
    QList<int> commands;
    int refreshes = 0;
    QWidget window;
    TransportSettings transport;

    void PostCommand(int id) override
    {
        QMetaObject::invokeMethod(
            &window, [this, id] { commands << id; }, Qt::QueuedConnection);
    }
    void PostRefresh() override { ++refreshes; }
    QWidget* OwnerWidget() override { return &window; }
    TransportSettings Transport() const override { return transport; }
};
