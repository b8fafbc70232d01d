/*
 * Classifies a clip by comparing the text of its path with fixed suffix lists, without opening the
 * file. The tests differ in strictness: some accept a suffix anywhere in the path, so a folder
 * name can satisfy them, while others look only at the end or at the last component. KindOfClip
 * gathers five of these answers into one struct. The remaining functions search the disk for a
 * sound font and supply the open dialog's filters.
 */
#include "media/MediaKinds.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Case counts here, so callers that accept any case pass a lower-cased path. A match in a folder
// name counts as well: "/old.avi/clip.mkv" contains ".avi".
bool ContainsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (text.contains(QLatin1String(part)))
            return true;
    return false;
}
} // namespace

bool IsWindowsMediaFile(const QString& path)
{
    // The path is not lower-cased, so "a.Wmv" fails here though IsAviFamilyFile accepts it.
    return ContainsAny(path, {".asf", ".ASF", ".wma", ".WMA", ".wmv", ".WMV"});
}

bool IsMpegFile(const QString& path)
{
    return ContainsAny(path.toLower(), {".mpg", ".mpeg", ".dat", ".m1v", ".m2v"});
}

bool IsAviFamilyFile(const QString& path)
{
    return ContainsAny(path.toLower(), {".avi", ".divx", ".mp4", ".wmv"});
}

bool IsStillImage(const QString& path)
{
    // Extension as a path splitter sees it: after the last dot of the last component.
    const QString name = path.mid(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last component is searched, so "/a.jpg/clip" has no extension and is no picture.
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot).toLower();
    for (const char* still : {".bmp", ".jpg", ".jpeg", ".gif", ".tga"})
        if (extension == QLatin1String(still))
            return true;
    return false;
}

bool CanPlayBackwards(const QString& path)
{
    const QString lower = path.toLower();
    // WAV and AIFF refuse, AU and MIDI ignore it, Windows Media garbles it, MP4 loses its sound.
    for (const char* refused : {".wav", ".aif", ".aiff", ".au", ".snd", ".mid", ".midi", ".rmi",
                                ".asf", ".wma", ".wmv", ".mp4", ".m4a", ".mov", ".qt"})
        if (lower.endsWith(QLatin1String(refused)))
            return false;
    // A path with a scheme is refused whatever its suffix.
    return !lower.contains(QLatin1String("://"));
}

bool IsMidiFile(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".mid")) || lower.endsWith(QLatin1String(".midi")) ||
           lower.endsWith(QLatin1String(".rmi"));
}

ClipKind KindOfClip(const QString& path)
{
    // The flags are independent: "a.wmv" sets both windowsMedia and aviFamily, and leaves
    // playsBackwards false.
    ClipKind kind;
    kind.still = IsStillImage(path);
    kind.midi = IsMidiFile(path);
    kind.windowsMedia = IsWindowsMediaFile(path);
    kind.aviFamily = IsAviFamilyFile(path);
    kind.playsBackwards = CanPlayBackwards(path);
    return kind;
}

bool IsDiscImage(const QString& path)
{
    return path.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive) &&
           !path.contains(QLatin1String("://"));
}

QString FindSoundFont()
{
    QString dirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    // An unset and an empty variable read alike here, and both fall back to these folders.
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    const QString home = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    QStringList roots = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The user's own data folder goes first, so a font there wins over the shared ones.
    if (!home.isEmpty())
        roots.prepend(home);
    for (const QString& root : roots)
        for (const char* sub : {"/sounds/sf2", "/sounds/sf3", "/sounds"}) {
            const QDir folder(root + QLatin1String(sub));
            const QStringList fonts =
                folder.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.sf3")},
                                 QDir::Files | QDir::Readable, QDir::Name);
            // Folder order outranks file name: a font in an early root is taken before one in a
            // later root. A missing folder lists nothing, and the search moves on.
            if (!fonts.isEmpty())
                return folder.filePath(fonts.constFirst());
        }
    return {};
}

QStringList OpenMediaFilters()
{
    // The semicolon lists are only description. A new extension must go into the space-separated
    // patterns, and into the first entry too if it is to count among all types.
    return {
        QStringLiteral("Media Files (all types) (*.ifo *.asf *.wma *.wmv *.avi *.qt *.mov *.mpg "
                       "*.mpeg *.m1v *.dat *.mp4 *.divx *.div *.ogm *.wav *.mpa *.mp2 *.mp3 *.au "
                       "*.aif *.aiff *.snd *.mid *.midi *.rmi *.ogg *.ac3 *.IFO *.DAT *.MPG *.iso "
                       "*.ISO *.mkv *.webm *.ts *.m2ts *.m4a *.flac *.opus *.mka *.aifc *.jpg "
                       "*.jpeg *.png *.bmp *.gif)"),
        QStringLiteral("Video DVD (*.ifo) (*.ifo *.IFO)"),
        QStringLiteral("DVD-Video image (*.iso) (*.iso *.ISO)"),
        QStringLiteral("Audio files (*.wav;*.mpa;*.mp2;*.mp3;*.wma;*.mid;*.midi;*.rmi;*.au;*.aif;"
                       "*.aiff;*.snd;*.ogg;*.ac3) (*.wav *.mpa *.mp2 *.mp3 *.wma *.au *.aif *.aiff "
                       "*.snd *.ogg *.ac3 *.mid *.midi *.rmi *.m4a *.flac *.opus *.mka *.aifc)"),
        QStringLiteral("Video Files (*.avi;*.mpg;*.mpeg;*.dat;*.asf;*.wmv;*.mp4;*.ogm;*.divx;*.div;"
                       "*.m1v) (*.avi *.qt *.mov *.mpg *.mpeg *.m1v *.dat *.asf *.wmv *.mp4 *.divx "
                       "*.div *.ogm *.mkv *.webm *.ts *.m2ts)"),
        QStringLiteral("Any Files (*.*) (*)"),
    };
}
