// One running player per user. The first start listens on a local socket in a private per-user
// folder; a later start connects, hands over its file names (or none, to bring the player to the
// front) and exits.
//
// Request: the 8 bytes "MRVLNOPN", a 32-bit big-endian length, then that many bytes of UTF-8 file
// names, each but the last followed by a NUL byte (length 0: only come to the front). Answer: one
// byte, 'A' accepted, 'R' refused or 'B' busy (too many requests at once: ask again).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;
class QThread;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // we listen; later starts reach us through HandOver
        Secondary, // a running player took our request; this process should end
        Alone,     // the channel could not be set up; run without it
    };
    // Longer requests (all names together) are refused by both ends.
    static constexpr int kMaxNameBytes = 32 * 1024;

    explicit SingleInstance(const QString& application, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `files` to a running player or becomes the running player.
    Role Claim(const QStringList& files);
    QString SocketPath() const { return mSocketPath; }
    QString ErrorString() const { return mError; }

    enum class Parse { Incomplete, Bad, Done };
    static QByteArray EncodeRequest(const QStringList& files);
    static Parse DecodeRequest(const QByteArray& bytes, QStringList* files);

Q_SIGNALS:
    // An accepted request from another start of the same user; `files` may be empty. Emitted
    // on the channel's own thread: receivers get it queued on theirs.
    void HandOver(const QStringList& files);

private:
    bool Send(QLocalSocket& socket, const QStringList& files, bool* busy);
    // Sends `files` on the connected `probe`, asking again while the player is busy.
    Role HandOverTo(QLocalSocket& probe, const QStringList& files, const QDeadlineTimer& deadline);
    bool Listen();
    bool StartServing();
    void StopServing();
    void Serve(QLocalSocket* socket);

    QString mApplication;
    QString mFolder;
    QString mSocketPath;
    QString mError;
    QThread* mThread = nullptr; // runs the channel once this start is the player
    QObject* mHost = nullptr;   // lives on mThread; owns the server, its timer and sockets
    // Channel thread only (StopServing clears it once that thread has let it go).
    QLocalServer* mServer = nullptr;
    int mServing = 0; // requests being read
};
