// One running player per user. The first start listens on a local socket in a private per-user
// folder; a later start connects, hands over its file name (or nothing, to bring the player to the
// front) and exits.
//
// Request: the 8 bytes "MRVLNOPN", a 32-bit big-endian length, then that many bytes of UTF-8 file
// name (length 0: only come to the front). Answer: one byte, 'A' accepted, 'R' refused or 'B'
// busy (too many requests at once: ask again).
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // we listen; later starts reach us through HandOver
        Secondary, // a running player took our request; this process should end
        Alone,     // the channel could not be set up; run without it
    };
    // Longer names are refused by both ends.
    static constexpr int kMaxNameBytes = 32 * 1024;

    explicit SingleInstance(const QString& application, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `file` to a running player or becomes the running player.
    Role Claim(const QString& file);
    QString SocketPath() const { return mSocketPath; }
    QString ErrorString() const { return mError; }

    enum class Parse { Incomplete, Bad, Done };
    static QByteArray EncodeRequest(const QString& file);
    static Parse DecodeRequest(const QByteArray& bytes, QString* file);

Q_SIGNALS:
    // An accepted request from another start of the same user; `file` may be empty.
    void HandOver(const QString& file);

private:
    bool Send(QLocalSocket& socket, const QString& file, bool* busy);
    // Sends `file` on the connected `probe`, asking again while the player is busy.
    Role HandOverTo(QLocalSocket& probe, const QString& file, const QDeadlineTimer& deadline);
    bool Listen();
    void Serve(QLocalSocket* socket);

    QString mApplication;
    QString mFolder;
    QString mSocketPath;
    QString mError;
    QLocalServer* mServer = nullptr;
    int mServing = 0; // requests being read
};
