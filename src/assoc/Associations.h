// Which media types open with Marvolin on this desktop. An extension row stands for the MIME
// type the shared MIME database gives it; "associated" means marvolin.desktop is that type's
// default application in the user's mimeapps.list. The default a type had before is kept in the
// settings ("Backup type") and given back when the box is cleared again.
#pragma once

#include <QString>

#include <array>

class SettingsStore;

struct AssociationRow {
    const char* extension;
    const char* contentType;
    const char* description;
};

constexpr int kAssociationRows = 45; // the first 32 as they always were, then the newer kinds
extern const AssociationRow kAssociationTable[kAssociationRows];
// Check box ids: row k is box 1067 + k.
constexpr int kFirstAssociationBox = 1067;

using AssociationBoxes = std::array<bool, kAssociationRows>;

// The specific MIME type of an extension; empty when it has none (only the catch-all
// application/octet-stream, which must never be taken over).
QString MimeTypeForExtension(const QString& extension);

class AssociationStore {
public:
    static constexpr const char* kDesktopId = "marvolin.desktop";

    // `executable`: the player's program file; `applications`: where desktop files go
    // ($XDG_DATA_HOME/applications); `mimeApps`: the user's mimeapps.list.
    AssociationStore(SettingsStore& settings, const QString& executable,
                     const QString& applications, const QString& mimeApps);

    // Sets each box whose type has a default: checked when it is ours. Others are left alone.
    void ShowAssociations(AssociationBoxes& boxes) const;
    // Makes the desktop agree with the boxes; false (with the reason) when a file cannot be
    // written.
    bool ApplyAssociations(const AssociationBoxes& boxes, QString* error);
    // The first-run choice: every row but ".dat" and the first two placeholder rows.
    static AssociationBoxes FirstRunBoxes();

    QString DesktopFilePath() const;
    // The desktop file's contents for this executable (and icon).
    QString DesktopEntry(const QString& icon) const;

private:
    bool WriteDesktopFile(QString* error) const;
    QString BackupKey(const QString& mimeType) const;

    SettingsStore& mSettings;
    QString mExecutable;
    QString mApplications;
    QString mMimeApps;
};
