#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "marvolin.platform.instance")

namespace {
constexpr char kMagic[] = "MRVLNOPN";
constexpr int kMagicSize = 8;
constexpr int kHeaderSize = kMagicSize + 4;
constexpr char kAccepted = 'A';
constexpr char kRefused = 'R';
constexpr char kBusy = 'B';
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
constexpr int kServeMs = 3000; // a client that sends nothing useful is dropped after this
constexpr int kMaxClients = 8; // served at once; more are let go at once
constexpr int kWatchMs = 1000;
// Long enough for the slots others hold to be let go (kServeMs) and a backlog of connections to
// be answered; only a busy player makes a start wait.
constexpr int kBusyRetryMs = 15000;

// A folder only we can enter: ours, a real directory, no access for group or others.
bool IsPrivateFolder(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool FitsSocketAddress(const QString& path)
{
    return QFile::encodeName(path).size() < static_cast<int>(sizeof(sockaddr_un::sun_path));
}

QString PrivateFolder(const QString& application)
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && IsPrivateFolder(runtime) &&
        FitsSocketAddress(runtime + QLatin1Char('/') + application + QStringLiteral(".instance")))
        return runtime;
    const QString fallback = QDir::tempPath() + QLatin1Char('/') + application + QLatin1Char('-') +
                             QString::number(::geteuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    return IsPrivateFolder(fallback) ? fallback : QString();
}

// The uid of the process at the other end of a connected local socket, or -1.
long long PeerUid(qintptr descriptor)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return cred.uid;
}
} // namespace

SingleInstance::SingleInstance(const QString& application, QObject* parent)
    : QObject(parent), mApplication(application)
{
    mFolder = PrivateFolder(application);
    if (!mFolder.isEmpty())
        mSocketPath = mFolder + QLatin1Char('/') + application + QStringLiteral(".instance");
}

SingleInstance::~SingleInstance()
{
    StopServing();
}

QByteArray SingleInstance::EncodeRequest(const QStringList& files)
{
    const QByteArray name = files.join(QChar(0)).toUtf8();
    QByteArray out(kHeaderSize, '\0');
    memcpy(out.data(), kMagic, kMagicSize);
    qToBigEndian<quint32>(static_cast<quint32>(name.size()), out.data() + kMagicSize);
    return out + name;
}

SingleInstance::Parse SingleInstance::DecodeRequest(const QByteArray& bytes, QStringList* files)
{
    const int prefix = std::min<int>(bytes.size(), kMagicSize);
    if (memcmp(bytes.constData(), kMagic, static_cast<size_t>(prefix)) != 0)
        return Parse::Bad;
    if (bytes.size() < kHeaderSize)
        return Parse::Incomplete;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + kMagicSize);
    if (length > static_cast<quint32>(kMaxNameBytes))
        return Parse::Bad;
    const qsizetype total = kHeaderSize + static_cast<qsizetype>(length);
    if (bytes.size() < total)
        return Parse::Incomplete;
    if (bytes.size() > total)
        return Parse::Bad;
    const QByteArray names = bytes.mid(kHeaderSize);
    QStringList decoded;
    if (!names.isEmpty()) {
        for (const QByteArray& name : names.split('\0')) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8.decode(name);
            // An empty name between two others is no name at all.
            if (utf8.hasError() || text.isEmpty())
                return Parse::Bad;
            decoded << text;
        }
    }
    *files = decoded;
    return Parse::Done;
}

SingleInstance::Role SingleInstance::Claim(const QStringList& files)
{
    if (mSocketPath.isEmpty()) {
        mError = QStringLiteral("no private folder for the instance socket");
        return Role::Alone;
    }
    // The lock keeps two simultaneous starts from both deciding that nobody runs. It is held
    // only to decide and to start listening, never while a file is handed over: a hundred
    // starts at once would otherwise wait for each other's hand-overs and give up.
    QLockFile lock(mFolder + QLatin1Char('/') + mApplication + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    QDeadlineTimer deadline(kBusyRetryMs);
    for (;;) {
        QLocalSocket probe;
        probe.connectToServer(mSocketPath);
        if (probe.waitForConnected(kConnectMs)) {
            if (lock.isLocked())
                lock.unlock();
            return HandOverTo(probe, files, deadline);
        }
        if (lock.isLocked())
            break; // nobody answers, and this start decides
        if (!lock.tryLock(200) && deadline.hasExpired()) {
            mError = QStringLiteral("cannot lock %1").arg(lock.error());
            return Role::Alone;
        }
        // Locked: look once more, since the start that held the lock may be the player now.
    }

    // Nobody answers: whatever socket file is left there belongs to a run that ended badly.
    // The channel runs on a thread of its own, so that a later start is answered at once even
    // while the window's thread is busy (a disc drive taking seconds to answer, a box being
    // laid out); HandOver reaches the window through its own event queue.
    mThread = new QThread(this);
    mThread->setObjectName(QStringLiteral("Instance channel"));
    mHost = new QObject;
    mHost->moveToThread(mThread);
    mThread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        mHost, [this, &listening] { listening = StartServing(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        StopServing();
        return Role::Alone;
    }
    return Role::Primary;
}

// Channel thread: listens on the socket, owned by the host object.
bool SingleInstance::StartServing()
{
    mServer = new QLocalServer(mHost);
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    mServer->setMaxPendingConnections(kMaxClients);
    if (!Listen()) {
        mError = mServer->errorString();
        delete mServer;
        mServer = nullptr;
        return false;
    }
    connect(mServer, &QLocalServer::newConnection, mHost, [this] {
        while (QLocalSocket* socket = mServer->nextPendingConnection()) {
            if (mServing >= kMaxClients) {
                // Busy: the connection is let go at once rather than held, so that a flood of
                // them cannot use up the descriptors (an accept that fails closes the server).
                // A player starting asks again.
                const char answer = kBusy;
                socket->write(&answer, 1);
                socket->flush();
                socket->abort();
                socket->deleteLater();
                continue;
            }
            Serve(socket);
        }
    });
    // Qt closes the server for good when an accept fails (no descriptors left, for one): it
    // listens again as soon as it can.
    auto* watch = new QTimer(mHost);
    connect(watch, &QTimer::timeout, mHost, [this] {
        if (mServer->isListening())
            return;
        qCWarning(lcInstance) << "the instance channel closed:" << mServer->errorString()
                              << "- listening again";
        Listen();
    });
    watch->start(kWatchMs);
    return true;
}

// Owner's thread: ends the channel's thread, and with it the server and any request being read.
void SingleInstance::StopServing()
{
    if (!mThread)
        return;
    QMetaObject::invokeMethod(
        mHost,
        [this] {
            const QList<QObject*> owned = mHost->children();
            qDeleteAll(owned);
            mServer = nullptr;
        },
        Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    delete mHost;
    mHost = nullptr;
    delete mThread;
    mThread = nullptr;
}

SingleInstance::Role SingleInstance::HandOverTo(QLocalSocket& probe, const QStringList& files,
                                                const QDeadlineTimer& deadline)
{
    // A player busy with other requests says so: ask again for a while.
    for (;;) {
        bool busy = false;
        if (Send(probe, files, &busy))
            return Role::Secondary;
        // A peer that is not a player of ours, or one that hangs: hand nothing over.
        if (!busy || deadline.hasExpired())
            return Role::Alone;
        QThread::msleep(200);
        probe.abort();
        probe.connectToServer(mSocketPath);
        if (!probe.waitForConnected(kConnectMs))
            return Role::Alone;
    }
}

bool SingleInstance::Listen()
{
    QLocalServer::removeServer(mSocketPath);
    return mServer->listen(mSocketPath);
}

bool SingleInstance::Send(QLocalSocket& socket, const QStringList& files, bool* busy)
{
    if (PeerUid(socket.socketDescriptor()) != static_cast<long long>(::geteuid())) {
        mError = QStringLiteral("the instance socket belongs to another user");
        return false;
    }
    const QByteArray request = EncodeRequest(files);
    socket.write(request);
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        mError = socket.errorString();
        return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerMs)) {
            mError = QStringLiteral("the running player did not answer");
            return false;
        }
    }
    char answer = 0;
    socket.getChar(&answer);
    socket.disconnectFromServer();
    if (answer == kBusy) {
        *busy = true;
        mError = QStringLiteral("the running player was busy");
        return false;
    }
    if (answer != kAccepted) {
        mError = QStringLiteral("the running player refused the request");
        return false;
    }
    return true;
}

// Channel thread: reads one request from `socket`; the socket deletes itself when done.
void SingleInstance::Serve(QLocalSocket* socket)
{
    auto* timer = new QTimer(socket);
    ++mServing;
    auto finish = [this, socket, timer](char answer) {
        --mServing;
        timer->stop();
        socket->disconnect();
        socket->write(&answer, 1);
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
    };
    if (PeerUid(socket->socketDescriptor()) != static_cast<long long>(::geteuid())) {
        qCWarning(lcInstance) << "refused a connection from another user";
        finish(kRefused);
        return;
    }
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [finish] {
        qCWarning(lcInstance) << "dropped an incomplete request";
        finish(kRefused);
    });
    timer->start(kServeMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, finish] {
        buffer->append(socket->readAll());
        QStringList files;
        switch (DecodeRequest(*buffer, &files)) {
        case Parse::Incomplete:
            return;
        case Parse::Bad:
            qCWarning(lcInstance) << "refused a malformed request";
            finish(kRefused);
            return;
        case Parse::Done:
            // Queued for the window before the start hears that it was taken.
            Q_EMIT HandOver(files);
            finish(kAccepted);
            return;
        }
    });
}
