// Per-user settings: organisation "Tovrand", application = the program's base name, one group per
// section. On Linux this is ~/.config/Tovrand/<program>.conf (XDG_CONFIG_HOME is honoured).
#pragma once

#include <QString>

#include <memory>

class QSettings;

class SettingsStore {
public:
    // `application` is the program file's base name ("marvolin").
    explicit SettingsStore(const QString& application);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A value that is missing, unreadable or not a whole number yields `fallback`.
    int ReadInt(const QString& section, const QString& name, int fallback) const;
    QString ReadString(const QString& section, const QString& name, const QString& fallback) const;

    // Both return false when the value could not be stored on disk.
    bool WriteInt(const QString& section, const QString& name, int value);
    bool WriteString(const QString& section, const QString& name, const QString& value);

    QString FilePath() const;

private:
    bool Commit();

    std::unique_ptr<QSettings> mSettings;
};
