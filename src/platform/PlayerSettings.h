// The player's settings: what the settings file's [Setup] section holds. Each setting is declared
// once, in the table of PlayerSettings.cpp (its name in the file, its member and its range); its
// default is the member's initial value below. Reading, writing, the engines and the Settings
// dialog all use these.
#pragma once

#include <QString>

#include <initializer_list>
#include <vector>

class SettingsStore;

struct PlayerSettings {
    int fullScreenOnPlay = 0; // as stored; the player also keeps the last closed file's choice
    int autoStart = 0;        // play a disc as soon as it is inserted
    int skipForward = 20;     // seconds
    int skipBackward = 10;
    int fastForward = 2; // times the normal rate
    int fastBackward = 2;
    float slowlyForward = 0.5f;
    float slowlyBackward = 0.5f;
    int volume = 100;  // the volume slider, 0..100: the level sound starts at
    int dvdRegion = 0; // the player's DVD region 1..8; 0 plays discs of every region
    QString currentSkin;
    QString homePage = QStringLiteral("https://marvolin.tovrand.com/");
    QString supportPage = QStringLiteral("https://marvolin.tovrand.com/support");
    QString helpPage;      // help on supported media types
    QString decoderFolder; // the player's own decoders (GStreamer plugin files)
    QString soundFont;     // General MIDI sound font; empty: the system's
    QString videoOutput = QStringLiteral("auto"); // "painting", "overlay" or "auto"
    QString bookmarkFile; // the DVD bookmark (a compound document); empty: none kept
};

// One setting: its name in the file, the member it fills and, for numbers, the range a value
// read is clamped to. Exactly one of the member pointers is set.
struct SettingRow {
    const char* name;
    int PlayerSettings::*number = nullptr;
    float PlayerSettings::*rate = nullptr; // stored as text ("0.5")
    QString PlayerSettings::*text = nullptr;
    double low = 0;
    double high = 0;
};

const std::vector<SettingRow>& SettingRows();
const SettingRow* FindSetting(const QString& name);

// Every setting from the store's [Setup] section; one missing or unreadable keeps its value in
// `defaults`, a number or rate out of its range is clamped.
PlayerSettings ReadPlayerSettings(const SettingsStore& store,
                                  const PlayerSettings& defaults = PlayerSettings());
// Writes the named settings (every one when `names` is empty); false when one could not be stored.
bool WritePlayerSettings(SettingsStore& store, const PlayerSettings& settings,
                         std::initializer_list<const char*> names = {});

// Rate text as the settings file stores it: three significant digits ("0.333", "0.5").
QString FormatRate(double value);
