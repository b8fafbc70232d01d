/*
 * Carries the [Setup] section of a SettingsStore into a PlayerSettings and back through one table,
 * whose rows pair a name in the file with a pointer to a member. Reading and writing both walk
 * that table and let the pointer that is set choose the conversion, so a new setting needs a
 * member and a row but no further code here. Ranges are applied on reading only. Writing stores
 * numbers and texts as they are and rates rounded by FormatRate.
 */
#include "platform/PlayerSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {
const QString kSetup = QStringLiteral("Setup");

// A number (int) or a rate (float) with the range a value read is clamped to.
template <typename T>
SettingRow Ranged(const char* name, T PlayerSettings::*member, double low, double high)
{
    // The other fields start null or zero, so setting one pointer below keeps the rule that a row
    // has exactly one. T follows from the member's type, which makes the choice at compile time.
    SettingRow row{name};
    if constexpr (std::is_same_v<T, int>)
        row.number = member;
    else
        row.rate = member;
    row.low = low;
    row.high = high;
    return row;
}
SettingRow Text(const char* name, QString PlayerSettings::*member)
{
    SettingRow row{name};
    row.text = member;
    return row;
}
} // namespace

// The names are those of the settings file as users and older versions have it.
const std::vector<SettingRow>& SettingRows()
{
    // Built on the first call and kept until the program ends, so pointers to its rows, as
    // FindSetting returns them, stay valid.
    static const std::vector<SettingRow> rows = {
        Ranged("g_bFullscreen", &PlayerSettings::fullScreenOnPlay, 0, 1),
        Ranged("AutoStart", &PlayerSettings::autoStart, 0, 1),
        Ranged("SkipForward", &PlayerSettings::skipForward, 1, 600),
        Ranged("SkipBackward", &PlayerSettings::skipBackward, 1, 600),
        Ranged("FastForward", &PlayerSettings::fastForward, 1, 4),
        Ranged("FastBackward", &PlayerSettings::fastBackward, 1, 4),
        Ranged("SlowlyForward", &PlayerSettings::slowlyForward, 0.1, 0.9),
        Ranged("SlowlyBackward", &PlayerSettings::slowlyBackward, 0.1, 0.9),
        Ranged("Volume", &PlayerSettings::volume, 0, 100),
        Ranged("DvdRegion", &PlayerSettings::dvdRegion, 0, 8),
        Text("mCurrentSkin", &PlayerSettings::currentSkin),
        Text("HomePage", &PlayerSettings::homePage),
        Text("SupportPage", &PlayerSettings::supportPage),
        Text("HelpPage", &PlayerSettings::helpPage),
        Text("DecoderFolder", &PlayerSettings::decoderFolder),
        Text("SoundFont", &PlayerSettings::soundFont),
        Text("VideoOutput", &PlayerSettings::videoOutput),
        Text("BookmarkFile", &PlayerSettings::bookmarkFile),
    };
    return rows;
}

const SettingRow* FindSetting(const QString& name)
{
    for (const SettingRow& row : SettingRows()) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

PlayerSettings ReadPlayerSettings(const SettingsStore& store, const PlayerSettings& defaults)
{
    PlayerSettings settings = defaults;
    for (const SettingRow& row : SettingRows()) {
        const QString name = QLatin1String(row.name);
        if (row.number) {
            // A missing value comes back as the default and is clamped too: "150" for Volume gives
            // 100, "-1" for DvdRegion gives 0.
            const int value = store.ReadInt(kSetup, name, defaults.*row.number);
            settings.*row.number = std::clamp(value, int(row.low), int(row.high));
        } else if (row.rate) {
            // Anything that is not a number reads as the default.
            bool ok = false;
            // The empty fallback does not parse, so a missing rate takes the same path as a bad
            // one. Text such as "nan" does parse, and std::clamp would let it through, hence the
            // isfinite test. For SlowlyForward "0.95" gives 0.9.
            const double value = store.ReadString(kSetup, name, QString()).trimmed().toDouble(&ok);
            settings.*row.rate = ok && std::isfinite(value)
                                     ? static_cast<float>(std::clamp(value, row.low, row.high))
                                     : defaults.*row.rate;
        } else {
            settings.*row.text = store.ReadString(kSetup, name, defaults.*row.text);
        }
    }
    return settings;
}

bool WritePlayerSettings(SettingsStore& store, const PlayerSettings& settings,
                         std::initializer_list<const char*> names)
{
    // A failed write clears this for good but does not stop the rows after it from being written.
    bool saved = true;
    for (const SettingRow& row : SettingRows()) {
        if (names.size() && std::none_of(names.begin(), names.end(), [&](const char* name) {
                return QLatin1String(name) == row.name;
            }))
            continue;
        const QString name = QLatin1String(row.name);
        if (row.number)
            saved &= store.WriteInt(kSetup, name, settings.*row.number);
        else if (row.rate)
            saved &= store.WriteString(kSetup, name, FormatRate(settings.*row.rate));
        else
            saved &= store.WriteString(kSetup, name, settings.*row.text);
    }
    return saved;
}

QString FormatRate(double value)
{
    // A float widened to double shows its rounding error, and three digits hide it: 0.9f arrives
    // as 0.89999998 and is stored as "0.9".
    return QString::number(value, 'g', 3);
}
