/*
 * Reads the steady clock; only differences between two readings mean anything.
 */
#include "platform/Clock.h"

#include <chrono>

Clock::~Clock() = default;

std::int64_t SteadyClock::Milliseconds() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
