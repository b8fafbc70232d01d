// Turns SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C) into a Qt signal on the UI thread, so
// that the player shuts down the normal way and keeps its settings.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One per process; installs the handlers.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void Received(int signalNumber);

private:
    QSocketNotifier* mNotifier = nullptr;
};
