/*
 * Puts the player on the D-Bus session bus and keeps the desktop's view of it current. Calls from
 * the bus arrive at two adaptors, which pass them to the player through the service; property
 * reads ask the player for a fresh state. In the other direction, a timer and the adaptors' own
 * calls run Update, which compares the player's state with the last one seen and signals the
 * differences. That remembered state is shared with the seek methods, which adjust it so their own
 * jump is not taken for a second one. Unless registration succeeds, the timer stays off and Update
 * does nothing.
 */
#include "platform/Mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcMpris, "marvolin.platform.mpris")

namespace {
const char kPath[] = "/org/mpris/MediaPlayer2";
const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
const char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// A jump of the position by more than this, beyond what playing explains, is a seek.
constexpr qint64 kSeekSlackUs = 1500000;
} // namespace

// Builds the map that clients read as Metadata and that Update sends when the track changes. Apart
// from the track id, a key with nothing to tell is left out rather than sent empty.
QVariantMap MprisMetadata(const MprisState& state)
{
    QVariantMap metadata;
    // The id has to travel as a D-Bus object path, which may not be empty, so "nothing playing" is
    // sent as the NoTrack path.
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(
                        state.trackId.isEmpty() ? QString::fromLatin1(kNoTrack) : state.trackId)));
    // A length of 0 means unknown here, so clients see no length instead of a track of zero
    // duration.
    if (state.lengthUs > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(state.lengthUs));
    if (!state.title.isEmpty())
        metadata.insert(QStringLiteral("xesam:title"), state.title);
    if (!state.url.isEmpty())
        metadata.insert(QStringLiteral("xesam:url"), state.url);
    // xesam:artist is a list of strings by definition, so the one artist is wrapped in a list.
    if (!state.artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{state.artist});
    if (!state.album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), state.album);
    if (!state.artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), state.artUrl);
    return metadata;
}

// org.mpris.MediaPlayer2: the application.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The adaptor is owned by `root`, the object put on the bus, and must be its direct child for
    // Qt to find it. The service is held by reference and outlives it, being the parent of `root`.
    MprisRootAdaptor(QObject* root, MprisService& service)
        : QDBusAbstractAdaptor(root), mService(service)
    {
    }
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Marvolin"); }
    QString DesktopEntry() const { return QStringLiteral("marvolin"); }
    QStringList SupportedUriSchemes() const
    {
        return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"),
                QStringLiteral("rtsp"), QStringLiteral("mms")};
    }
    QStringList SupportedMimeTypes() const { return mService.MimeTypes(); }

public Q_SLOTS:
    void Raise() { mService.Player().MprisRaise(); }
    void Quit() { mService.Player().MprisQuit(); }

private:
    MprisService& mService;
};

// org.mpris.MediaPlayer2.Player: the transport, what plays, the volume.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    MprisPlayerAdaptor(QObject* root, MprisService& service)
        : QDBusAbstractAdaptor(root), mService(service)
    {
        // The bus carries signals of the adaptor, not of the service, so the service's Seeked is
        // passed on through the adaptor's signal of the same name.
        connect(&service, &MprisService::Seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    // Each getter here that depends on the player takes a new state from it, so nothing is cached
    // and a client reading several properties causes as many calls to CurrentMprisState.
    QString PlaybackStatus() const { return mService.State().status; }
    double Rate() const { return mService.State().rate; }
    double MinimumRate() const { return mService.State().minimumRate; }
    double MaximumRate() const { return mService.State().maximumRate; }
    void SetRate(double rate)
    {
        // 0 pauses, as media controls mean it; other speeds are held to the source's.
        const MprisState now = mService.State();
        if (rate <= 0.0)
            mService.Player().MprisPause();
        else
            mService.Player().MprisSetRate(qBound(now.minimumRate, rate, now.maximumRate));
        // Announces the outcome now instead of at the next timer tick. The other setters do the
        // same.
        mService.Update();
    }
    QString LoopStatus() const { return mService.State().loopStatus; }
    void SetLoopStatus(const QString& status)
    {
        if (status != QLatin1String("None") && status != QLatin1String("Track") &&
            status != QLatin1String("Playlist"))
            return; // not a loop status: nothing changes
        mService.Player().MprisSetLoopStatus(status);
        mService.Update();
    }
    bool Shuffle() const { return mService.State().shuffle; }
    void SetShuffle(bool on)
    {
        mService.Player().MprisSetShuffle(on);
        mService.Update();
    }
    QVariantMap Metadata() const { return MprisMetadata(mService.State()); }
    double Volume() const { return mService.State().volume; }
    void SetVolume(double volume)
    {
        // Out-of-range volumes are clamped, not refused: 1.7 sets 1.0 and -0.2 sets 0.0.
        mService.Player().MprisSetVolume(qBound(0.0, volume, 1.0));
        mService.Update();
    }
    qlonglong Position() const { return mService.State().positionUs; }
    bool CanGoNext() const { return mService.State().canGoNext; }
    bool CanGoPrevious() const { return mService.State().canGoPrevious; }
    bool CanPlay() const { return mService.State().canPlay; }
    bool CanPause() const { return mService.State().canPause; }
    bool CanSeek() const { return mService.State().canSeek; }
    bool CanControl() const { return true; }

public Q_SLOTS:
    void Next()
    {
        Then([this] { mService.Player().MprisNext(); });
    }
    void Previous()
    {
        Then([this] { mService.Player().MprisPrevious(); });
    }
    void Pause()
    {
        Then([this] { mService.Player().MprisPause(); });
    }
    void PlayPause()
    {
        Then([this] {
            // The status is read when the queued action runs, not when the call came in, so of two
            // quick presses the second decides on the state the first one left.
            if (mService.State().status == QLatin1String("Playing"))
                mService.Player().MprisPause();
            else
                mService.Player().MprisPlay();
        });
    }
    void Stop()
    {
        Then([this] { mService.Player().MprisStop(); });
    }
    void Play()
    {
        Then([this] { mService.Player().MprisPlay(); });
    }
    // Seek and SetPosition act within the call itself instead of going through Then; the service
    // does the checking and the signalling.
    void Seek(qlonglong offset) { mService.SeekBy(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position)
    {
        mService.SetPosition(track.path(), position);
    }
    void OpenUri(const QString& uri)
    {
        // The text is captured by value, since the action runs after this call and its argument
        // are gone.
        Then([this, uri] { mService.Player().MprisOpenUri(uri); });
    }

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    // The caller has its answer at once; the player acts from its own event loop (opening a
    // file may run a box), and the desktop hears of the outcome as a change.
    template <typename F> void Then(F action)
    {
        // The service is the context object, so an action still queued when the service is
        // destroyed is dropped instead of running on a dead adaptor. Queued actions keep the order
        // of their calls.
        QMetaObject::invokeMethod(
            &mService,
            [this, action] {
                action();
                mService.Update();
            },
            Qt::QueuedConnection);
    }

    MprisService& mService;
};

// Each early return leaves mRegistered false, which turns Update and the destructor's clean-up
// into no-ops, so the player can keep the service and call it without a bus.
MprisService::MprisService(MprisPlayer& player, const QStringList& mimeTypes, QObject* parent)
    : QObject(parent), mPlayer(player), mMimeTypes(mimeTypes)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcMpris) << "no session bus; no media keys";
        return;
    }
    // Both adaptors hang on this one child object, so both interfaces appear at the same path, and
    // all of it is deleted with the service.
    mRoot = new QObject(this);
    new MprisRootAdaptor(mRoot, *this);
    new MprisPlayerAdaptor(mRoot, *this);
    if (!bus.registerObject(QString::fromLatin1(kPath), mRoot)) {
        qCWarning(lcMpris) << "could not offer" << kPath << "on the session bus";
        return;
    }
    // Another Marvolin already holds the name: this one takes an instance name of its own
    // (the .instance<pid> suffix media-key clients also look for).
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.marvolin");
    // The second name is asked for only when the first is refused; process 4242 would ask for the
    // plain name followed by .instance4242.
    if (!bus.registerService(name) &&
        !bus.registerService(name + QStringLiteral(".instance") + QString::number(::getpid()))) {
        qCWarning(lcMpris) << "could not take" << name << bus.lastError().message();
        // Without a name the object is withdrawn again, so no half-registered player stays on the
        // bus.
        bus.unregisterObject(QString::fromLatin1(kPath));
        return;
    }
    mRegistered = true;
    // The comparison starts from the state at registration, so the first Update reports what
    // changed since then and not every property. The time is set with it because Update measures
    // playing time from mLastPolledMs.
    mLast = mPlayer.CurrentMprisState();
    mLastPolledMs = QDateTime::currentMSecsSinceEpoch();
    connect(&mPoll, &QTimer::timeout, this, &MprisService::Update);
    // Four looks a second catch changes the player did not report through Update itself.
    mPoll.start(250);
}

MprisService::~MprisService()
{
    if (!mRegistered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kPath));
    // The name taken may be the plain one or the instance one, and which is not remembered, so
    // names are found by their common prefix. The bus releases a name only for the connection that
    // owns it, so another instance keeps its own.
    const QStringList names =
        bus.interface() ? bus.interface()->registeredServiceNames().value() : QStringList();
    for (const QString& name : names)
        if (name.startsWith(QLatin1String("org.mpris.MediaPlayer2.marvolin")))
            bus.unregisterService(name);
}

// Compares a fresh state with mLast, sends all differences in one signal, then makes the fresh
// state the new mLast. Calling it again with nothing changed sends nothing, so extra calls do no
// harm.
void MprisService::Update()
{
    if (!mRegistered)
        return;
    const MprisState now = mPlayer.CurrentMprisState();
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    QVariantMap changed;
    if (now.status != mLast.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.trackId != mLast.trackId || now.title != mLast.title || now.url != mLast.url ||
        now.lengthUs != mLast.lengthUs)
        changed.insert(QStringLiteral("Metadata"), MprisMetadata(now));
    if (now.loopStatus != mLast.loopStatus)
        changed.insert(QStringLiteral("LoopStatus"), now.loopStatus);
    // The names go out on the bus as they stand and must match the Q_PROPERTY names of the player
    // adaptor. A new number or flag that can change needs a row here or in the table below to be
    // announced.
    const std::pair<const char*, double MprisState::*> values[] = {
        {"Volume", &MprisState::volume},
        {"Rate", &MprisState::rate},
        {"MinimumRate", &MprisState::minimumRate},
        {"MaximumRate", &MprisState::maximumRate},
    };
    for (const auto& [name, value] : values)
        if (now.*value != mLast.*value)
            changed.insert(QLatin1String(name), now.*value);
    const std::pair<const char*, bool MprisState::*> flags[] = {
        {"Shuffle", &MprisState::shuffle},     {"CanPlay", &MprisState::canPlay},
        {"CanPause", &MprisState::canPause},   {"CanSeek", &MprisState::canSeek},
        {"CanGoNext", &MprisState::canGoNext}, {"CanGoPrevious", &MprisState::canGoPrevious},
    };
    for (const auto& [name, flag] : flags)
        if (now.*flag != mLast.*flag)
            changed.insert(QLatin1String(name), now.*flag);
    if (!changed.isEmpty())
        Announce(QString::fromLatin1(kPlayerInterface), changed);
    // Position is not announced as a change (clients read it); a jump playing does not
    // explain is a seek.
    const qint64 played =
        mLast.status == QLatin1String("Playing") ? (nowMs - mLastPolledMs) * 1000 : 0;
    // A new track starts at another position without that being a seek; its changed Metadata tells
    // clients already.
    if (now.trackId == mLast.trackId && !now.trackId.isEmpty() &&
        std::llabs(now.positionUs - (mLast.positionUs + played)) > kSeekSlackUs)
        Q_EMIT Seeked(now.positionUs);
    mLast = now;
    mLastPolledMs = nowMs;
}

void MprisService::SeekBy(qint64 offsetUs)
{
    const MprisState state = mPlayer.CurrentMprisState();
    if (!state.canSeek)
        return;
    // Going back past the start stops at 0: from 5 s, an offset of -10 s gives 0, not -5 s.
    const qint64 target = std::max<qint64>(0, state.positionUs + offsetUs);
    // A seek past the end moves on to the next item, as media-key clients expect.
    if (state.lengthUs > 0 && target > state.lengthUs) {
        mPlayer.MprisNext();
        Update();
        return;
    }
    mPlayer.MprisSeekTo(target);
    // Moves the remembered position and its time to the target, so the next Update measures from
    // there and does not report this same jump again.
    mLast.positionUs = target;
    mLastPolledMs = QDateTime::currentMSecsSinceEpoch();
    Q_EMIT Seeked(target);
}

void MprisService::SetPosition(const QString& trackId, qint64 positionUs)
{
    // With nothing playing the state's id is empty while clients were told the NoTrack path, so a
    // request naming that path does not match and is ignored. The id check also drops a late
    // request meant for the track before.
    const MprisState state = mPlayer.CurrentMprisState();
    // A position for another track, or outside this one, is ignored.
    if (!state.canSeek || trackId != state.trackId || positionUs < 0 ||
        (state.lengthUs > 0 && positionUs > state.lengthUs))
        return;
    mPlayer.MprisSeekTo(positionUs);
    mLast.positionUs = positionUs;
    mLastPolledMs = QDateTime::currentMSecsSinceEpoch();
    Q_EMIT Seeked(positionUs);
}

// Sends the standard PropertiesChanged signal by hand, since Qt does not emit it for adaptor
// properties on its own.
void MprisService::Announce(const QString& interface, const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The signal's arguments are, in this order, the interface name, the new values and the names
    // of properties changed without a value. The last list is empty because each change carries
    // its value.
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

#include "Mpris.moc"
