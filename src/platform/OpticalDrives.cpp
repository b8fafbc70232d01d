/*
 * Finds the optical drives with their mount points and labels, works their doors, and looks up
 * files on a disc without regard to case. List joins three sources by canonical device path: the
 * kernel's drive names, the mount table and udev's label links. A drive with no disc mounted is
 * still listed, with an empty root, and OpenDoor uses that root to decide whether to unmount
 * first.
 */
#include "platform/OpticalDrives.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDrives, "marvolin.platform.drives")

namespace {
// /proc/self/mounts escapes blanks and a few others as octal.
QString Unescape(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // For example, My\040Disc becomes "My Disc": 040 in octal is 32, a blank. The digits are
        // skipped here and the backslash by the loop. Bytes are gathered first and decoded at the
        // end, so a multi-byte character is not split.
        if (field[i] == '\\' && i + 3 < field.size()) {
            out.append(static_cast<char>(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QFile::decodeName(out);
}

QString WithSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString LabelOf(const QString& device)
{
    // udev keeps a link per labelled volume.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // The links lead to device nodes, which QDir lists only when System is asked for.
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo& link :
         labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath() == canonical) {
            QString name = link.fileName();
            name.replace(QStringLiteral("\\x20"), QStringLiteral(" "));
            return name;
        }
    }
    return {};
}

bool DoorIoctl(const QString& device, unsigned long request)
{
    if (device.isEmpty())
        return false;
    // O_NONBLOCK lets the drive be opened with no disc in it or with its tray out; a plain open
    // would fail then.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, request, 0) == 0;
    ::close(fd);
    return ok;
}

// A mounted disc must be let go before its door opens: ask udisks, as the desktop does.
void Unmount(const QString& device)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // udisks names its objects after the kernel device, so links are resolved first: /dev/sr0
    // gives block_devices/sr0.
    const QString object = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") +
                           QFileInfo(device).canonicalFilePath().section(QLatin1Char('/'), -1);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UDisks2"), object,
        QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Unmount"));
    call << QVariantMap();
    // Blocks the caller for up to ten seconds. A refusal is only logged, and the eject is still
    // tried.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCDebug(lcDrives) << "unmount" << device << reply.errorMessage();
}
} // namespace

std::vector<OpticalDrive> OpticalDrives::List() const
{
    std::vector<OpticalDrive> drives;
    const QByteArray hook = qgetenv("MARVOLIN_DRIVE_ROOTS");
    if (!hook.isNull()) {
        // "/tmp/a=FILM:/tmp/b" gives root /tmp/a/ labelled FILM and root /tmp/b/ without a label.
        // These entries replace the real drives, and no device is set for them.
        for (const QString& entry :
             QFile::decodeName(hook).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            OpticalDrive drive;
            drive.root = WithSlash(entry.section(QLatin1Char('='), 0, 0));
            drive.label = entry.section(QLatin1Char('='), 1);
            drives.push_back(drive);
        }
        return drives;
    }

    QFile info(QStringLiteral("/proc/sys/dev/cdrom/info"));
    if (!info.open(QIODevice::ReadOnly))
        return drives;
    QStringList names;
    // The names follow the 11 characters of the heading, separated by tabs; runs of tabs give
    // empty parts, which are skipped.
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("drive name:"))
            names = QString::fromLatin1(line.mid(11)).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    // The kernel lists the newest drive first.
    std::reverse(names.begin(), names.end());

    QFile mounts(QStringLiteral("/proc/self/mounts"));
    QList<QByteArrayList> mountLines;
    if (mounts.open(QIODevice::ReadOnly))
        for (const QByteArray& line : mounts.readAll().split('\n'))
            mountLines << line.split(' ');
    for (const QString& name : names) {
        OpticalDrive drive;
        drive.device = QStringLiteral("/dev/") + name.trimmed();
        const QString canonical = QFileInfo(drive.device).canonicalFilePath();
        // Canonical paths let a mount made through a link such as /dev/cdrom match /dev/sr0. The
        // first match wins, and the size check passes over the empty last line.
        for (const QByteArrayList& fields : mountLines)
            if (fields.size() > 1 &&
                QFileInfo(Unescape(fields[0])).canonicalFilePath() == canonical) {
                drive.root = WithSlash(Unescape(fields[1]));
                break;
            }
        drive.label = LabelOf(drive.device);
        drives.push_back(drive);
    }
    return drives;
}

bool OpticalDrives::OpenDoor(const OpticalDrive& drive) const
{
    // An empty root means nothing is mounted, so the wait for udisks is spared.
    if (!drive.root.isEmpty() && !drive.device.isEmpty())
        Unmount(drive.device);
    return DoorIoctl(drive.device, CDROMEJECT);
}

bool OpticalDrives::CloseDoor(const OpticalDrive& drive) const
{
    return DoorIoctl(drive.device, CDROMCLOSETRAY);
}

// Walks down one folder at a time and takes each name as the disc spells it, so
// VIDEO_TS/VIDEO_TS.IFO can return video_ts/video_ts.ifo under the root. A part ".." never
// matches, as the listing leaves it out.
QString FindFileNoCase(const QString& root, const QString& relative)
{
    QString path = WithSlash(root);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QDir folder(path);
        QString match;
        const QStringList entries =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (entry.compare(parts[i], Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        if (match.isEmpty())
            return {};
        path += match;
        if (i + 1 < parts.size())
            path += QLatin1Char('/');
    }
    // A path that ends at a folder, or an empty relative path, gives an empty string just as a
    // missing file does.
    return QFileInfo(path).isFile() ? path : QString();
}
