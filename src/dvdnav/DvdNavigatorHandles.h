// What the navigator core's source files share: the handles of an open disc, the log libdvdnav
// and libdvdread write to, and conversions of their records. Only for DvdNavigator*.cpp of the
// helper's library.
#pragma once

#include "dvdnav/DvdNavigatorCore.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <dvdread/nav_types.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace dvdcore {

Q_DECLARE_LOGGING_CATEGORY(lcNav)

// libdvdnav and libdvdread report through these instead of stderr: every line goes to the
// navigator's logging category (errors as warnings, warnings as information, the rest as debug
// lines), and the last error is kept for the message the user sees when a disc cannot be opened.
enum class LogLevel { Error, Warning, Other };
struct LogSink {
    std::mutex mutex;
    std::string lastError;
    void Write(LogLevel level, const char* format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        switch (level) {
        case LogLevel::Error:
            qCWarning(lcNav, "%s", line.c_str());
            break;
        case LogLevel::Warning:
            qCInfo(lcNav, "%s", line.c_str());
            break;
        case LogLevel::Other:
            qCDebug(lcNav, "%s", line.c_str());
            return;
        }
        if (level == LogLevel::Error) {
            std::lock_guard<std::mutex> lock(mutex);
            lastError = line;
        }
    }
};

// The user operations a navigation record forbids, as DvdUserOperation bits.
std::uint32_t UopMask(const user_ops_t& u);
DvdAudioAttributes AudioFrom(const audio_attr_t& a);
// The active subpicture stream (0 when none) and whether subpictures are shown.
int ActiveSubpicture(dvdnav_t* nav, bool* shown);

} // namespace dvdcore

struct DvdNavigatorCore::Handles {
    dvdcore::LogSink log;
    dvdnav_t* nav = nullptr;
    dvd_reader_t* reader = nullptr;
    ifo_handle_t* vmg = nullptr;
    ifo_handle_t* vts = nullptr;
    // Copies of the disc's folder read instead of it (mended files, a program to start from).
    // They live in the helper's temporary folder, which the player removes when the helper
    // ends: the helper itself may not remove files once the disc is open.
    std::unique_ptr<QTemporaryDir> mended;    // what libdvdread reads
    std::unique_ptr<QTemporaryDir> startCopy; // what libdvdnav reads
    ~Handles()
    {
        if (vts)
            ifoClose(vts);
        if (vmg)
            ifoClose(vmg);
        if (reader)
            DVDClose(reader);
        if (nav)
            dvdnav_close(nav);
        for (QTemporaryDir* copy : {mended.get(), startCopy.get()})
            if (copy)
                copy->setAutoRemove(false);
    }
};

template <typename F> DvdResult DvdNavigatorCore::Do(F&& f)
{
    DvdResult result = DvdResult::NotOpen;
    Call([&] { result = f(); });
    return result;
}
