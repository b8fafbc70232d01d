// The media engine's owner for a clip a benchmark plays on its own: no player around it.
#pragma once

#include "platform/EngineOwner.h"

#include <QWidget>

class BenchOwner : public EngineOwner {
public:
    QWidget window;
    void PostCommand(int) override {}
    void PostRefresh() override {}
    QWidget* OwnerWidget() override { return &window; }
    PlayerSettings Transport() const override { return {}; }
};
