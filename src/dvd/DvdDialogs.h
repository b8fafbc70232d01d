// The small modal dialogs of an open disc: parental level, subpicture, audio and angle choice,
// chapter, title and chapter, time, and karaoke mixing. Each runs modally over `parent` and
// answers whether it ended with OK. Their controls carry the numbers of the original layouts
// as object names ("1003" is the subpicture list), so that tests can find them.
#pragma once

#include "dvdnav/DvdTypes.h"

#include <QString>

class DvdEngine;
class Prompts;
class QWidget;

namespace DvdDialogs {
// Lists the disc's parental levels 1 to 8; OK sets the chosen one through the navigator.
bool RunParentalLevels(DvdEngine& engine, QWidget* parent);
// The stream dialogs apply their choice themselves. No dialog (false) without streams, with
// fewer than two angles, or when the navigator cannot say (with a box then).
bool RunSubpictureStream(DvdEngine& engine, Prompts& prompts, QWidget* parent);
bool RunAudioStream(DvdEngine& engine, Prompts& prompts, QWidget* parent);
bool RunAngle(DvdEngine& engine, Prompts& prompts, QWidget* parent);
// The numbers come in as the first values and go out as entered.
bool RunPlayChapter(QWidget* parent, unsigned* chapter);
bool RunPlayChapterInTitle(QWidget* parent, unsigned* title, unsigned* chapter);
bool RunPlayAtTime(QWidget* parent, DvdTimecode* time);
// Karaoke mixing of the current audio stream; sets the chosen mode itself.
bool RunKaraoke(DvdEngine& engine, Prompts& prompts, QWidget* parent);

// The name of a karaoke channel's contents by its first set bit; "Unknown" without one.
QString KaraokeContentName(std::uint16_t contents);
// The presentation mode for the three checked channels (2, 3, 4).
int KaraokeMode(bool channel2, bool channel3, bool channel4);
} // namespace DvdDialogs
