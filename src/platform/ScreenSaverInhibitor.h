// Keeps the display awake while it is asked to (a picture playing): org.freedesktop.ScreenSaver
// Inhibit, or where the desktop has only the XDG desktop portal, its Inhibit (idle); given back
// at once when no longer asked for, and at destruction. Calls go out without waiting; an answer
// that comes after the wish has changed is given back. Without a session bus or either service
// it does nothing and says so only in the log. UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor(const QString& application, const QString& reason);
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    void Hold(bool on);
    bool IsActive() const { return mHeld != Held::None; }

private:
    enum class Held { None, ScreenSaver, Portal };
    void Update();
    void AskScreenSaver();
    void AskPortal();
    void GiveBack(bool wait);

    QString mApplication;
    QString mReason;
    bool mWanted = false;
    bool mAsking = false; // an Inhibit call is out
    Held mHeld = Held::None;
    std::uint32_t mCookie = 0;
    QString mRequest; // the portal's request object while it holds
    // Parent of the calls' watchers: they go with the inhibitor, and so do their answers.
    std::unique_ptr<QObject> mCalls;
};
