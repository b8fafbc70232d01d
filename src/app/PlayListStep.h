// How Next and Previous walk the play list. Pure functions, so the rules can be checked alone.
#pragma once

struct PlayListStep {
    int index = 0; // the new current index
    int play = -1; // the entry to open, or -1 for none
};

// Next: in random order any entry (randomValue in 0..32767 picks it); otherwise the following
// one, wrapping to the first with `loop`, else nothing and the index stays.
inline PlayListStep StepForward(int current, int count, bool random, bool loop, int randomValue)
{
    if (random) {
        const int index = static_cast<int>(static_cast<long long>(randomValue) * count / 32768);
        return {index, index < count ? index : -1};
    }
    const int next = current + 1;
    if (next < count)
        return {next, next};
    if (loop)
        return {0, count > 0 ? 0 : -1};
    return {next - 1, -1};
}

// Previous: the entry before; at the first one nothing happens and the index stays 0.
inline PlayListStep StepBackward(int current)
{
    const int previous = current - 1;
    if (previous < 0)
        return {0, -1};
    return {previous, previous};
}
