// Test clips of every kind, made at test time by tests/media/make-clips.sh.
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Makes the clips in `dir`; returns its path, or empty when the script failed.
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
