/*
 * Reads and writes single values in a per-user QSettings file. Reads fall back to the caller's
 * value, and both writes end in Commit(), which brings the file up to date before they return.
 */
#include "platform/SettingsStore.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSettings, "marvolin.settings")

namespace {
const char kOrganisation[] = "Tovrand";

// QSettings takes the slash as a group separator, so "Setup/Volume" is the entry Volume in the
// [Setup] section.
QString Key(const QString& section, const QString& name)
{
    return section + QLatin1Char('/') + name;
}
} // namespace

SettingsStore::SettingsStore(const QString& application)
    : mSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganisation), application))
{
    // This is only logged: the object stays usable, and values that were not loaded read as the
    // caller's fallback.
    if (mSettings->status() != QSettings::NoError)
        qCWarning(lcSettings) << "settings file" << mSettings->fileName()
                              << "is unreadable; using defaults";
}

SettingsStore::~SettingsStore() = default;

int SettingsStore::ReadInt(const QString& section, const QString& name, int fallback) const
{
    const QVariant value = mSettings->value(Key(section, name));
    if (!value.isValid())
        return fallback;
    bool ok = false;
    // Going through text lets " 20 " read as 20, while "20.5" or an empty entry gives the
    // fallback.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : fallback;
}

QString SettingsStore::ReadString(const QString& section, const QString& name,
                                  const QString& fallback) const
{
    const QVariant value = mSettings->value(Key(section, name));
    // An entry that is present but empty yields an empty string, not the fallback.
    return value.isValid() ? value.toString() : fallback;
}

bool SettingsStore::WriteInt(const QString& section, const QString& name, int value)
{
    mSettings->setValue(Key(section, name), value);
    return Commit();
}

bool SettingsStore::WriteString(const QString& section, const QString& name, const QString& value)
{
    mSettings->setValue(Key(section, name), value);
    return Commit();
}

QString SettingsStore::FilePath() const
{
    return mSettings->fileName();
}

bool SettingsStore::Commit()
{
    // setValue() changes only the copy in memory; the status can tell of a failed write only after
    // the sync.
    mSettings->sync();
    if (mSettings->status() == QSettings::AccessError) {
        qCWarning(lcSettings) << "cannot write" << mSettings->fileName();
        return false;
    }
    return true;
}
