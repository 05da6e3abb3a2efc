/*
 * Carries HID reports between the simulator and a separate program over a local socket, each
 * message being a two-byte big-endian length followed by the report. The server greets each
 * accepted connection with a fixed hello and gathers each client's bytes in its own buffer. It
 * cuts those bytes into reports with take, asks the display for an input report, and sends it to
 * every connected client, either at once or after the display's delay. The client implements
 * HidService with blocking calls: open checks the hello, then keeps the socket, leftover bytes and
 * parsed lengths in a Connection behind a numeric handle. A read must be armed with beginRead
 * before waitRead delivers one message.
 */
#include "sim/HidSocket.h"

#include "sim/DisplayModel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace velor::sim {

namespace HidSocketProtocol {

QByteArray frame(const QByteArray &payload)
{
    QByteArray out;
    // A 65-byte report goes out as the bytes 00 41 followed by its 65 bytes.
    out.append(char(payload.size() >> 8));
    out.append(char(payload.size() & 0xFF));
    return out + payload;
}

std::optional<QByteArray> take(QByteArray &buffer, bool *broken)
{
    *broken = false;
    if (buffer.size() < 2)
        return std::nullopt;
    const int length = quint8(buffer[0]) << 8 | quint8(buffer[1]);
    // Checked before waiting for the body, so a corrupt length fails at once instead of the buffer
    // growing toward a size that never completes.
    if (length > kMaxMessage) {
        *broken = true;
        return std::nullopt;
    }
    // An incomplete message stays in buffer untouched, and the next call sees it again with the
    // newer bytes appended.
    if (buffer.size() < 2 + length)
        return std::nullopt;
    QByteArray message = buffer.mid(2, length);
    buffer.remove(0, 2 + length);
    return message;
}

} // namespace HidSocketProtocol

namespace {

void putWord(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

quint16 wordAt(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

constexpr quint16 kVendorId = 0x1234;
constexpr quint16 kProductId = 0x0001;
constexpr quint16 kDeviceVersion = 0x0100;

} // namespace

// ------------------------------------------------------------------------------ server

HidSocketServer::HidSocketServer(DisplayModel *display, QObject *parent)
    : QObject(parent)
    , m_display(display)
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &HidSocketServer::onNewConnection);
}

HidSocketServer::~HidSocketServer()
{
    m_server->close(); // removes the socket file
}

bool HidSocketServer::listen(const QString &given)
{
#ifdef Q_OS_UNIX
    // A bare name would be taken as a name in the temporary folder, not here.
    const QString path = QFileInfo(given).absoluteFilePath();
    struct stat st{};
    // lstat does not follow links, so a symlink at the path is refused like any other file that is
    // not a socket.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            m_error = QStringLiteral("%1 existe déjà et n'est pas un socket").arg(path);
            return false;
        }
        // Removing the old socket file first lets listen take the name instead of failing with the
        // address in use.
        QLocalServer::removeServer(path); // left by a run that was killed
    }
#else
    // A named pipe: the name as given (\\.\pipe\ is put in front), nothing left on disk.
    const QString path = given;
#endif
    if (!m_server->listen(path)) {
        m_error = m_server->errorString();
        return false;
    }
    // Set only on success, so a failed listen leaves path() as it was.
    m_path = path;
    return true;
}

void HidSocketServer::setPlugged(bool plugged)
{
    m_plugged = plugged;
    if (plugged)
        return;
    // The keys are copied first because aborting a socket can run its disconnected handler, which
    // removes it from m_clients.
    const QList<QLocalSocket *> clients = m_clients.keys();
    for (QLocalSocket *c : clients)
        c->abort();
}

void HidSocketServer::onNewConnection()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        // While unplugged, each waiting connection is closed before it gets a hello.
        if (!m_plugged) {
            client->abort();
            client->deleteLater();
            continue;
        }
        m_clients.insert(client, QByteArray());
        connect(client, &QLocalSocket::readyRead, this, [this, client] { onReadable(client); });
        connect(client, &QLocalSocket::disconnected, this, [this, client] {
            m_clients.remove(client);
            client->deleteLater();
        });
        // This makes 13 bytes (kHelloSize): the two magic bytes without the terminator, the
        // version byte, then five 16-bit words in the order that HidSocketClient::open reads them
        // at offsets 3, 5, 7, 9 and 11.
        QByteArray hello(HidSocketProtocol::kMagic, 2);
        hello.append(char(HidSocketProtocol::kVersion));
        putWord(hello, kVendorId);
        putWord(hello, kProductId);
        putWord(hello, kDeviceVersion);
        putWord(hello, HidSocketProtocol::kReportLength);
        putWord(hello, HidSocketProtocol::kReportLength);
        client->write(hello);
    }
}

void HidSocketServer::onReadable(QLocalSocket *client)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // Bytes go to this client's own buffer, so a report split across reads is completed on a later
    // call.
    it->append(client->readAll());
    bool broken = false;
    while (std::optional<QByteArray> report = HidSocketProtocol::take(*it, &broken)) {
        // Counted before the silent check, so reports the display ignores still show in
        // reportsReceived.
        ++m_reportsReceived;
        // An empty message has no report ID byte, so sliced(1) could not be taken.
        if (m_display->silent() || report->isEmpty())
            continue;
        // The data bytes follow the report ID; the answer goes back as a whole input report.
        QByteArray input = char(0) + m_display->hidReport(QByteArrayView(*report).sliced(1));
        // Zero-pads or cuts the answer to exactly 65 bytes, report ID 0 included.
        input = input.leftJustified(HidSocketProtocol::kReportLength, '\0', true);
        const QByteArray message = HidSocketProtocol::frame(input);
        // Every open handle gets the input report, as hidraw gives it to every reader: the
        // program reads on another handle than the one it writes on.
        QList<QPointer<QLocalSocket>> targets;
        for (QLocalSocket *c : m_clients.keys())
            targets.append(c);
        const int delay = m_display->replyDelayMs();
        auto deliver = [targets, message] {
            for (const QPointer<QLocalSocket> &t : targets) {
                if (t)
                    t->write(message);
            }
        };
        // With a delay, the copied targets and message are written when the timer fires, and only
        // while this server object still exists.
        if (delay <= 0)
            deliver();
        else
            QTimer::singleShot(delay, this, deliver);
    }
    // The bad length stays in the buffer, and abort ends this client instead of leaving it stuck
    // on that length.
    if (broken)
        client->abort();
}

// ------------------------------------------------------------------------------ client

HidSocketClient::HidSocketClient(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
}

HidSocketClient::~HidSocketClient() = default;

namespace {
// A socket the user may not open is refused, not absent.
quint32 connectError(QLocalSocket::LocalSocketError error)
{
    // Any error other than these three is reported as ENOENT, as if no socket were there.
    switch (error) {
    case QLocalSocket::SocketAccessError: return EACCES;
    case QLocalSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QLocalSocket::SocketTimeoutError: return ETIMEDOUT;
    default: return ENOENT;
    }
}
} // namespace

QList<QByteArray> HidSocketClient::enumerate()
{
    // The interface is there when the simulator takes a connection.
    QLocalSocket probe;
    // The probe is a real connection that the server accepts; it is aborted at once, so the
    // interface is only found, not held.
    probe.connectToServer(m_path);
    if (!probe.waitForConnected(1000)) {
        m_lastError = connectError(probe.error());
        return {};
    }
    probe.abort();
    m_lastError = 0;
    // The single entry is the socket path itself, which open decodes back in order to connect.
    return {QFile::encodeName(m_path)};
}

HidService::Handle HidSocketClient::open(const QByteArray &path)
{
    auto c = std::make_shared<Connection>();
    c->socket = std::make_unique<QLocalSocket>();
    c->socket->connectToServer(QFile::decodeName(path));
    if (!c->socket->waitForConnected(1000)) {
        m_lastError = connectError(c->socket->error());
        return InvalidHandle;
    }
    QDeadlineTimer deadline(2000);
    // Reads until the whole 13-byte hello has arrived, with at most 2 seconds spent across all
    // waits together.
    while (c->buffer.size() < HidSocketProtocol::kHelloSize && !deadline.hasExpired()) {
        if (!c->socket->bytesAvailable() && !c->socket->waitForReadyRead(int(deadline.remainingTime())))
            break;
        c->buffer += c->socket->readAll();
    }
    // A short, foreign or other-version greeting gives EPROTO, and the socket goes away with c.
    if (c->buffer.size() < HidSocketProtocol::kHelloSize || !c->buffer.startsWith(HidSocketProtocol::kMagic)
        || quint8(c->buffer[2]) != HidSocketProtocol::kVersion) {
        m_lastError = EPROTO;
        return InvalidHandle;
    }
    c->attributes.vendorId = wordAt(c->buffer, 3);
    c->attributes.productId = wordAt(c->buffer, 5);
    c->attributes.versionNumber = wordAt(c->buffer, 7);
    c->inputLength = wordAt(c->buffer, 9);
    c->outputLength = wordAt(c->buffer, 11);
    // Any bytes after the hello stay in buffer as the start of the first message.
    c->buffer.remove(0, HidSocketProtocol::kHelloSize);
    // Handles count up from 0x200 and are not reused by this object.
    const Handle h = m_next++;
    m_handles.insert(h, c);
    m_lastError = 0;
    return h;
}

HidSocketClient::Connection *HidSocketClient::usable(Handle handle)
{
    const auto it = m_handles.find(handle);
    // An unknown or closed handle gives EBADF, a known handle whose socket has dropped gives
    // ENODEV, and in both cases the caller gets null.
    if (it == m_handles.end()) {
        m_lastError = EBADF;
        return nullptr;
    }
    if ((*it)->socket->state() != QLocalSocket::ConnectedState) {
        m_lastError = ENODEV; // the simulator unplugged the display or stopped
        return nullptr;
    }
    return it->get();
}

bool HidSocketClient::attributes(Handle handle, HidAttributes &out)
{
    Connection *c = usable(handle);
    if (!c)
        return false;
    out = c->attributes;
    m_lastError = 0;
    return true;
}

bool HidSocketClient::capabilities(Handle handle, HidCapabilities &out)
{
    Connection *c = usable(handle);
    if (!c)
        return false;
    out = HidCapabilities{};
    out.inputReportByteLength = c->inputLength;
    out.outputReportByteLength = c->outputLength;
    m_lastError = 0;
    return true;
}

qint64 HidSocketClient::write(Handle handle, const QByteArray &report)
{
    Connection *c = usable(handle);
    if (!c)
        return -1;
    // Blocks up to 1 second for the bytes to leave; the count returned is the report's size,
    // without the 2-byte prefix.
    if (c->socket->write(HidSocketProtocol::frame(report)) < 0 || !c->socket->waitForBytesWritten(1000)) {
        m_lastError = EIO;
        return -1;
    }
    m_lastError = 0;
    return report.size();
}

bool HidSocketClient::beginRead(Handle handle, int length)
{
    Connection *c = usable(handle);
    if (!c)
        return false;
    // Only the length is stored; nothing is read until waitRead.
    c->readLength = length;
    m_lastError = 0;
    return true;
}

HidService::WaitResult HidSocketClient::waitRead(Handle handle, int timeoutMs, QByteArray &report)
{
    Connection *c = usable(handle);
    // waitRead needs a prior beginRead. When c is null, usable has already set the error.
    if (!c || c->readLength < 0) {
        if (c)
            m_lastError = EINVAL;
        return WaitResult::Failed;
    }
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Bytes already buffered are tried before any wait, so a message that arrived earlier
        // completes without blocking.
        c->buffer += c->socket->readAll();
        bool broken = false;
        if (std::optional<QByteArray> message = HidSocketProtocol::take(c->buffer, &broken)) {
            // The message is zero-padded or cut to the length given to beginRead. Resetting
            // readLength means the next waitRead needs a new beginRead.
            report = message->leftJustified(c->readLength, '\0', true);
            c->readLength = -1;
            m_lastError = 0;
            return WaitResult::Completed;
        }
        if (broken) {
            c->socket->abort();
            m_lastError = EPROTO;
            return WaitResult::Failed;
        }
        if (c->socket->state() != QLocalSocket::ConnectedState) {
            m_lastError = ENODEV;
            return WaitResult::Failed;
        }
        // A failed wait that is neither a disconnection nor the deadline loops back to read again.
        // A negative timeoutMs gives a deadline that never expires and a remainingTime() of -1, so
        // waitForReadyRead then waits without limit.
        if (deadline.hasExpired() || !c->socket->waitForReadyRead(int(deadline.remainingTime()))) {
            if (c->socket->state() != QLocalSocket::ConnectedState) {
                m_lastError = ENODEV;
                return WaitResult::Failed;
            }
            if (deadline.hasExpired()) {
                m_lastError = ETIMEDOUT;
                return WaitResult::TimedOut;
            }
        }
    }
}

void HidSocketClient::cancelRead(Handle handle)
{
    // Unknown handles are ignored, and m_lastError is left as it was.
    if (const auto it = m_handles.find(handle); it != m_handles.end())
        (*it)->readLength = -1;
}

bool HidSocketClient::close(Handle handle)
{
    // Removing the entry drops the hash's shared_ptr to the Connection, and with it the socket
    // that the Connection owns.
    if (!m_handles.remove(handle)) {
        m_lastError = EBADF;
        return false;
    }
    m_lastError = 0;
    return true;
}

} // namespace velor::sim
