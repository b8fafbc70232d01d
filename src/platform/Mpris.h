// The player on the session bus as an MPRIS 2 media player (org.mpris.MediaPlayer2.marvolin at
// /org/mpris/MediaPlayer2): the desktop's media keys and sound menus drive it through this.
// Without a session bus, or with the name taken by another player, nothing is offered.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

// What the desktop is told of the player.
struct MprisState {
    QString status = QStringLiteral("Stopped"); // "Playing", "Paused" or "Stopped"
    QString trackId;                            // an object path naming what plays; empty: nothing
    QString title;                              // xesam:title
    QString artist;                             // xesam:artist (one); empty: untold
    QString album;                              // xesam:album; empty: untold
    QString artUrl;                             // mpris:artUrl; empty: no cover
    QString url;                                // xesam:url
    qint64 lengthUs = 0;
    qint64 positionUs = 0;
    double volume = 1.0;      // 0..1
    double rate = 1.0;        // the speed of play (a scan's, or 1)
    double minimumRate = 1.0; // the speeds the source can play at
    double maximumRate = 1.0;
    QString loopStatus = QStringLiteral("None"); // "None", "Track" or "Playlist"
    bool shuffle = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
};

// What the player does for the desktop. Every call comes on the UI thread.
class MprisPlayer {
public:
    virtual ~MprisPlayer() = default;
    virtual MprisState CurrentMprisState() const = 0;
    virtual void MprisRaise() = 0;
    virtual void MprisQuit() = 0;
    virtual void MprisPlay() = 0;
    virtual void MprisPause() = 0;
    virtual void MprisStop() = 0;
    virtual void MprisNext() = 0;
    virtual void MprisPrevious() = 0;
    virtual void MprisSeekTo(qint64 positionUs) = 0;
    virtual void MprisSetVolume(double volume) = 0;
    // A speed within the state's minimum and maximum; 1 plays normally.
    virtual void MprisSetRate(double rate) = 0;
    virtual void MprisSetLoopStatus(const QString& status) = 0;
    virtual void MprisSetShuffle(bool on) = 0;
    virtual void MprisOpenUri(const QString& uri) = 0;
};

class MprisService : public QObject {
    Q_OBJECT
public:
    MprisService(MprisPlayer& player, const QStringList& mimeTypes, QObject* parent = nullptr);
    ~MprisService() override;
    bool Registered() const { return mRegistered; }

    // Tells the desktop what changed since the last time (PropertiesChanged), and Seeked when
    // the position jumped. Runs on a timer too; the player may call it after a change.
    void Update();

    // The adaptors' side.
    MprisPlayer& Player() { return mPlayer; }
    MprisState State() const { return mPlayer.CurrentMprisState(); }
    QStringList MimeTypes() const { return mMimeTypes; }
    void SeekBy(qint64 offsetUs);
    void SetPosition(const QString& trackId, qint64 positionUs);

Q_SIGNALS:
    void Seeked(qlonglong positionUs);

private:
    void Announce(const QString& interface, const QVariantMap& changed);

    MprisPlayer& mPlayer;
    QStringList mMimeTypes;
    QObject* mRoot = nullptr; // the object on the bus; the adaptors are its children
    bool mRegistered = false;
    QTimer mPoll;
    MprisState mLast;
    qint64 mLastPolledMs = 0;
};

// The Metadata map of a state (mpris:trackid, mpris:length, xesam:title, xesam:url).
QVariantMap MprisMetadata(const MprisState& state);
