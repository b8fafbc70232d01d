// What the status display shows, as pure functions of the engine's values.
#pragma once

#include <QString>

#include <cstdint>

// "hh:mm:ss     hh:mm:ss": elapsed, five blanks, total.
QString TimeLine(std::int64_t elapsedSeconds, std::int64_t totalSeconds);
// "STOP", "PAUSE", "PLAY", "SCAN" for a media engine's state; "OPEN" for anything else.
QString MediaStatusWord(int state);
// "STOP", "PAUSE", "PLAY", "SCAN" for a DVD engine's state; empty for one without a graph.
QString DvdStatusWord(int state);
// The song name: a URL whole, a DVD as its volume's folder, a file as its bare name.
QString DisplayNameOf(const QString& path);
// The position slider (0..600) for a place in a clip of known length; 0 when it has none.
int SliderPositionOf(std::int64_t current, std::int64_t stop);
// The clip position (100-ns units) the slider position stands for.
std::int64_t SeekTargetOf(std::int64_t stop, int sliderPosition);
// The folder part of a path, up to and including its last "/"; empty without one.
QString FolderOf(const QString& path);
// The DVD line for "TEXT_POS": "DVD", the title and chapter, and " PROHIBITED" while the disc
// refused an operation less than 5 s ago.
QString DvdPositionText(unsigned title, unsigned chapter, bool prohibited);
