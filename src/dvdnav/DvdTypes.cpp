/*
 * Maps navigator answers to HRESULT-style codes and converts 90 kHz ticks to time codes and back,
 * rounding down to a whole frame.
 */
#include "dvdnav/DvdTypes.h"

#include <algorithm>

std::uint32_t DvdResultCode(DvdResult result)
{
    switch (result) {
    case DvdResult::Ok:
        return 0;
    case DvdResult::Inhibited:
        return kDvdOperationInhibitedCode;
    case DvdResult::InvalidDomain:
        return kDvdInvalidDomainCode;
    case DvdResult::InvalidArgument:
        return 0x80070057; // E_INVALIDARG
    case DvdResult::NotOpen:
    case DvdResult::Failed:
        // Both share the general failure code below, so a caller cannot tell them apart by it.
        break;
    }
    return 0x80004005; // E_FAIL
}

DvdTimecode TimecodeFromTicks(std::int64_t ticks, int framesPerSecond)
{
    if (ticks < 0)
        ticks = 0;
    const std::int64_t seconds = ticks / 90000;
    DvdTimecode time;
    // Hours stop at 255 to fit their byte; minutes and seconds still follow the full count.
    time.hours = static_cast<std::uint8_t>(std::min<std::int64_t>(seconds / 3600, 255));
    time.minutes = static_cast<std::uint8_t>(seconds % 3600 / 60);
    time.seconds = static_cast<std::uint8_t>(seconds % 60);
    // Multiplying first keeps the fraction: at 25 frames, 45000 left-over ticks give 12, which
    // TicksFromTimecode turns into 43200.
    time.frames = static_cast<std::uint8_t>(ticks % 90000 * framesPerSecond / 90000);
    return time;
}

std::int64_t TicksFromTimecode(const DvdTimecode& time, int framesPerSecond)
{
    // The frame rate must not be zero.
    return SecondsOf(time) * 90000 + std::int64_t(time.frames) * 90000 / framesPerSecond;
}

std::int64_t SecondsOf(const DvdTimecode& time)
{
    return std::int64_t(time.hours) * 3600 + std::int64_t(time.minutes) * 60 + time.seconds;
}
