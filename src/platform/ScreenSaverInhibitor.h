// Keeps the display on while the player runs: org.freedesktop.ScreenSaver Inhibit on construction,
// UnInhibit on Release() or destruction. Without a session bus or a screen-saver service it does
// nothing and says so only in the log.
#pragma once

#include <QString>

#include <cstdint>

class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor(const QString& application, const QString& reason);
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    bool IsActive() const { return mActive; }
    std::uint32_t Cookie() const { return mCookie; }
    void Release();

private:
    std::uint32_t mCookie = 0;
    bool mActive = false;
};
