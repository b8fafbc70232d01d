// Milliseconds from a monotonic clock. Code that measures intervals takes a Clock& so that tests
// can drive time by hand.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock();
    virtual std::int64_t Milliseconds() const = 0;
};

// CLOCK_MONOTONIC: never jumps with the wall clock.
class SteadyClock : public Clock {
public:
    std::int64_t Milliseconds() const override;
};

// A clock that moves only when told; for tests.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t start = 0) : mNow(start) {}
    std::int64_t Milliseconds() const override { return mNow; }
    void Advance(std::int64_t ms) { mNow += ms; }
    void Set(std::int64_t ms) { mNow = ms; }

private:
    std::int64_t mNow;
};
