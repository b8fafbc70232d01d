#include "dvd/LineCaptions.h"

#include <QStringList>

#include <algorithm>

namespace {
// The basic characters that differ from ASCII.
char16_t Basic(std::uint8_t c)
{
    switch (c) {
    case 0x2A:
        return u'á';
    case 0x5C:
        return u'é';
    case 0x5E:
        return u'í';
    case 0x5F:
        return u'ó';
    case 0x60:
        return u'ú';
    case 0x7B:
        return u'ç';
    case 0x7C:
        return u'÷';
    case 0x7D:
        return u'Ñ';
    case 0x7E:
        return u'ñ';
    case 0x7F:
        return u'█';
    default:
        return char16_t(c);
    }
}

constexpr char16_t kSpecial[16] = {u'®', u'°', u'½', u'¿', u'™', u'¢', u'£', u'♪',
                                   u'à', u' ', u'è', u'â', u'ê', u'î', u'ô', u'û'};
constexpr char16_t kExtended12[32] = {
    u'Á', u'É', u'Ó', u'Ú', u'Ü', u'ü', u'‘', u'¡', u'*', u'’', u'—', u'©', u'℠', u'•', u'“', u'”',
    u'À', u'Â', u'Ç', u'È', u'Ê', u'Ë', u'ë', u'Î', u'Ï', u'ï', u'Ô', u'Ù', u'ù', u'Û', u'«', u'»'};
constexpr char16_t kExtended13[32] = {u'Ã', u'ã', u'Í', u'Ì',  u'ì', u'Ò', u'ò', u'Õ',
                                      u'õ', u'{', u'}', u'\\', u'^', u'_', u'|', u'~',
                                      u'Ä', u'ä', u'Ö', u'ö',  u'ß', u'¥', u'¤', u'¦',
                                      u'Å', u'å', u'Ø', u'ø',  u'┌', u'┐', u'└', u'┘'};

// The row (0..14) a preamble address code names, from its first byte (0x10..0x17) and whether
// its second byte is in the upper half (0x60..0x7F); -1 for none.
int PreambleRow(std::uint8_t a, bool upper)
{
    static constexpr int kRowPairs[8] = {10, 0, 2, 11, 13, 4, 6, 8};
    const int row = kRowPairs[a & 7];
    if (a == 0x10)
        return upper ? -1 : 10;
    return row + (upper ? 1 : 0);
}
} // namespace

void LineCaptions::Clear(Screen& screen)
{
    for (auto& row : screen)
        row.fill(u' ');
}

void LineCaptions::Reset()
{
    Clear(mShown);
    Clear(mHidden);
    mMode = Mode::None;
    mRow = kRows - 1;
    mColumn = 0;
    mRollRows = 2;
    mLastControl = 0;
    mOtherChannel = false;
}

bool LineCaptions::FeedCcData(const std::uint8_t* data, std::size_t size)
{
    bool changed = false;
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        // cc_valid set and cc_type 0: field 1 (the only field with channel 1).
        if ((data[i] & 0x07) == 0x04)
            changed |= Feed(data[i + 1], data[i + 2]);
    }
    return changed;
}

bool LineCaptions::Feed(std::uint8_t first, std::uint8_t second)
{
    const std::uint8_t a = first & 0x7F;
    const std::uint8_t b = second & 0x7F;
    if (a == 0 && b == 0)
        return false; // padding
    const Screen before = mShown;
    if (a >= 0x10 && a <= 0x1F) {
        const std::uint16_t code = std::uint16_t(a << 8 | b);
        if (code == mLastControl) {
            mLastControl = 0; // the repeat of the code just done
            return false;
        }
        mLastControl = code;
        mOtherChannel = a >= 0x18;
        if (!mOtherChannel)
            Control(a, b);
    } else {
        mLastControl = 0;
        if (!mOtherChannel && a >= 0x20) {
            Put(Basic(a));
            if (b >= 0x20)
                Put(Basic(b));
        }
    }
    return mShown != before;
}

void LineCaptions::Control(std::uint8_t a, std::uint8_t b)
{
    if (b >= 0x40) {
        // A preamble address: row, and an indent or a style (read past).
        const int row = PreambleRow(a, b >= 0x60);
        if (row < 0)
            return;
        if (mMode == Mode::RollUp && row != mRow) {
            // The roll-up window moves with its base row.
            Screen moved;
            Clear(moved);
            for (int r = 0; r < mRollRows; ++r)
                if (mRow - r >= 0 && row - r >= 0)
                    moved[std::size_t(row - r)] = mShown[std::size_t(mRow - r)];
            mShown = moved;
        }
        mRow = row;
        mColumn = (b & 0x10) ? ((b & 0x0E) >> 1) * 4 : 0;
        return;
    }
    if (a == 0x11 && b >= 0x30) {
        Put(kSpecial[b - 0x30]);
        return;
    }
    if (a == 0x11 && b >= 0x20) {
        Put(u' '); // a mid-row style change takes a space
        return;
    }
    if ((a == 0x12 || a == 0x13) && b >= 0x20 && b < 0x40) {
        // An extended character replaces the basic one sent before it for older decoders.
        mColumn = std::max(0, mColumn - 1);
        Put((a == 0x12 ? kExtended12 : kExtended13)[b - 0x20]);
        return;
    }
    if (a == 0x17 && b >= 0x21 && b <= 0x23) {
        mColumn = std::min(kColumns - 1, mColumn + (b - 0x20));
        return;
    }
    if (a != 0x14 || b < 0x20 || b > 0x2F)
        return;
    switch (b) {
    case 0x20: // resume caption loading
        mMode = Mode::PopOn;
        break;
    case 0x21: // backspace
        if (mColumn > 0)
            Target()[std::size_t(mRow)][std::size_t(--mColumn)] = u' ';
        break;
    case 0x24: // delete to the end of the row
        for (int c = mColumn; c < kColumns; ++c)
            Target()[std::size_t(mRow)][std::size_t(c)] = u' ';
        break;
    case 0x25:
    case 0x26:
    case 0x27: // roll-up with 2, 3 or 4 rows
        if (mMode != Mode::RollUp) {
            Clear(mShown);
            Clear(mHidden);
            mRow = kRows - 1;
            mColumn = 0;
        }
        mMode = Mode::RollUp;
        mRollRows = b - 0x23;
        break;
    case 0x29: // resume direct captioning
        mMode = Mode::PaintOn;
        break;
    case 0x2C: // erase what is shown
        Clear(mShown);
        break;
    case 0x2D: // carriage return
        if (mMode == Mode::RollUp)
            RollUp();
        break;
    case 0x2E: // erase what is loaded
        Clear(mHidden);
        break;
    case 0x2F: // end of caption: what was loaded shows
        std::swap(mShown, mHidden);
        mMode = Mode::PopOn;
        break;
    default: // text mode and alarm codes: nothing to show
        break;
    }
}

void LineCaptions::RollUp()
{
    const int top = std::max(0, mRow - mRollRows + 1);
    for (int r = 0; r < kRows; ++r)
        if (r < top || r > mRow)
            mShown[std::size_t(r)].fill(u' ');
    for (int r = top; r < mRow; ++r)
        mShown[std::size_t(r)] = mShown[std::size_t(r + 1)];
    mShown[std::size_t(mRow)].fill(u' ');
    mColumn = 0;
}

void LineCaptions::Put(char16_t c)
{
    if (mMode == Mode::None)
        return;
    if (mColumn >= kColumns)
        mColumn = kColumns - 1; // the last column takes what comes
    Target()[std::size_t(mRow)][std::size_t(mColumn)] = c;
    ++mColumn;
}

QString LineCaptions::Text() const
{
    QStringList rows;
    bool any = false;
    for (const auto& row : mShown) {
        QString text = QString::fromUtf16(row.data(), kColumns);
        text.replace(QChar(0), QLatin1Char(' '));
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (text.isEmpty() && !any)
            continue;
        any = true;
        rows << text;
    }
    while (!rows.isEmpty() && rows.constLast().isEmpty())
        rows.removeLast();
    return rows.join(QLatin1Char('\n'));
}

int LineCaptions::TopRow() const
{
    for (int r = 0; r < kRows; ++r)
        for (char16_t c : mShown[std::size_t(r)])
            if (c != u' ' && c != 0)
                return r;
    return -1;
}
