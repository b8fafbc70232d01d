// The computer's optical drives: their roots (mount points), labels and doors.
//
// Tests replace detection with MARVOLIN_DRIVE_ROOTS, a colon-separated list of folders that act
// as drives; "folder=LABEL" gives such a drive a volume label.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct OpticalDrive {
    QString device; // "/dev/sr0"; empty for a test folder
    QString root;   // mount point ending in "/"; empty when no disc is mounted
    QString label;  // the disc's volume identifier; empty when unknown
    // What menus show for the drive: its root, or the device when nothing is mounted.
    QString Name() const { return root.isEmpty() ? device : root; }
};

class OpticalDrives {
public:
    virtual ~OpticalDrives() = default;
    // The drives in the system's order.
    virtual std::vector<OpticalDrive> List() const;
    // Opens or closes the door; false when the drive would not. Unmounts first when mounted.
    virtual bool OpenDoor(const OpticalDrive& drive) const;
    virtual bool CloseDoor(const OpticalDrive& drive) const;
};

// Looks for `relative` ("VIDEO_TS/VIDEO_TS.IFO") below `root` without regard to case, since a
// mounted disc may show its names in either; returns the real path or an empty string.
QString FindFileNoCase(const QString& root, const QString& relative);
