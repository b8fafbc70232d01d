// Line 21 closed captions (CEA-608), channel 1 of field 1, as NTSC discs carry them in their
// pictures' user data: byte pairs in, the caption on screen out. Pop-on, roll-up and paint-on
// captions; the basic, special and extended characters; rows and indents from the preamble
// codes. Colours, italics and underlines are read past (the text is drawn plain).
//
// One decoder per graph, fed on the picture's streaming thread; not thread-safe on its own.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

class LineCaptions {
public:
    LineCaptions() { Reset(); }
    // One pair of bytes with their parity bits. True when the caption on screen changed.
    bool Feed(std::uint8_t first, std::uint8_t second);
    // Every cc_data triplet of a picture (marker and type byte, two data bytes): only field 1
    // data is read. True when the caption on screen changed.
    bool FeedCcData(const std::uint8_t* data, std::size_t size);
    // The rows on screen, top to bottom, trailing spaces cut; empty when nothing shows.
    QString Text() const;
    // The highest row with text (0..14), or -1.
    int TopRow() const;
    void Reset();

    static constexpr int kRows = 15;
    static constexpr int kColumns = 32;

private:
    using Screen = std::array<std::array<char16_t, kColumns>, kRows>;
    enum class Mode { None, PopOn, RollUp, PaintOn };
    void Control(std::uint8_t a, std::uint8_t b);
    void Put(char16_t c);
    Screen& Target() { return mMode == Mode::PopOn ? mHidden : mShown; }
    static void Clear(Screen& screen);
    void RollUp();

    Screen mShown{};
    Screen mHidden{};
    Mode mMode = Mode::None;
    int mRow = kRows - 1;
    int mColumn = 0;
    int mRollRows = 2;
    // The last control pair: the same pair at once after it is its repeat, sent for safety.
    std::uint16_t mLastControl = 0;
    bool mOtherChannel = false; // the data since the last control code is channel 2's
};
