// The navigator's calls that take their arguments to the disc reader and answer with a result,
// declared once: X(name, number, parameters, arguments). From this table come the call's number
// on the wire (dvdwire::Op), the player's side (DvdNavigator::name asks the reader and waits for
// the answer, see DvdNavigator.h) and the reader's (it reads the arguments, calls
// DvdNavigatorCore::name, the handler, and writes its result). A new call of this kind is a row
// here and its handler in the core. The numbers stay as they are: both ends and the fuzzing
// corpus use them.
//
// The calls with more to them (the open, the speeds, the audio choice, the state, attributes and
// texts, the calls without an answer) are written out in DvdWire.h and at both ends.
#pragma once

// clang-format off
#define MARVOLIN_DVD_CALLS(X)                                                                      \
    X(Stop, 6, (bool reset), (reset))                                                              \
    X(NextChapter, 7, (), ())                                                                      \
    X(PreviousChapter, 8, (), ())                                                                  \
    X(TopChapter, 9, (), ())                                                                       \
    X(PlayChapter, 10, (int chapter), (chapter))                                                   \
    X(PlayChapterInTitle, 11, (int title, int chapter), (title, chapter))                          \
    X(PlayTitle, 12, (int title), (title))                                                         \
    X(PlayAtTime, 13, (const DvdTimecode& time), (time))                                           \
    /* menu: 2 title menu, 3 root menu */                                                          \
    X(ShowMenu, 14, (int menu), (menu))                                                            \
    X(Resume, 15, (), ())                                                                          \
    X(SelectAtPosition, 16, (int x, int y), (x, y))                                                \
    X(ActivateAtPosition, 17, (int x, int y), (x, y))                                              \
    /* direction: 1 upper, 2 lower, 3 left, 4 right */                                             \
    X(SelectRelativeButton, 18, (int direction), (direction))                                      \
    X(SelectButton, 19, (int button), (button))                                                    \
    X(ActivateButton, 20, (), ())                                                                  \
    X(StillOff, 21, (), ())                                                                        \
    X(SetSubpictureState, 23, (bool shown), (shown))                                               \
    X(SelectSubpictureStream, 24, (int stream), (stream))                                          \
    X(SelectAngle, 25, (int angle), (angle))                                                       \
    X(SelectParentalLevel, 26, (int level), (level))                                               \
    X(SelectKaraokeMode, 27, (int mode), (mode))
// clang-format on
