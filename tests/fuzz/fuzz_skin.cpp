// A skin file as it comes from anywhere: its sections, lines and numbers.
#include "FuzzFile.h"
#include "skin/ProfileFile.h"
#include "skin/SkinFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ProfileFile file(WriteFuzzFile("skin.ini", data, size));
    const SkinDescription skin = ReadSkinDescription(file);
    (void)ReadBackground(file);
    // Every line also as each kind of control, since a skin may put any line anywhere.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        (void)ReadButtonEntry(line);
        (void)ReadLabelEntry(line);
        (void)ReadSliderEntry(line);
        (void)ReadProgressEntry(line);
    }
    (void)skin;
    return 0;
}
