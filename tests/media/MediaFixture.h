// An engine owner that records what the engine posts.
#pragma once

#include "platform/EngineOwner.h"
#include "support/Clips.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

class RecordingOwner : public EngineOwner {
public:
    QList<int> commands;
    int refreshes = 0;
    QWidget window;
    PlayerSettings transport;

    void PostCommand(int id) override
    {
        QMetaObject::invokeMethod(
            &window, [this, id] { commands << id; }, Qt::QueuedConnection);
    }
    void PostRefresh() override { ++refreshes; }
    QWidget* OwnerWidget() override { return &window; }
    PlayerSettings Transport() const override { return transport; }
    // Kept as the player keeps them: the next open of the file finds them.
    TrackChoices ChoicesFor(const QString& path) const override
    {
        return choices.value(path, TrackChoices());
    }
    void KeepChoices(const QString& path, const TrackChoices& kept) override
    {
        choices.insert(path, kept);
    }
    QHash<QString, TrackChoices> choices;
};
