#pragma once

#include "platform/HidService.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace velor::sim {

class DisplayModel;

// The simulated display's USB HID interface offered to another process over a local socket, so
// a program run on its own (velor-cli) reaches the simulator's display as it would a hidraw
// device. One message each way per report: two bytes of length (big-endian), then the report,
// report ID first. On connection the display first says who it is: "VH", a version byte, then
// vendor, product, version, input and output report lengths as big-endian 16-bit numbers.
namespace HidSocketProtocol {
inline constexpr char kMagic[] = "VH";
inline constexpr quint8 kVersion = 1;
inline constexpr int kHelloSize = 3 + 5 * 2;
inline constexpr int kReportLength = 65; // report ID byte and 64 data bytes
inline constexpr int kMaxMessage = 1024;
QByteArray frame(const QByteArray &payload);
// Takes one complete message off the front of buffer; nullopt while incomplete. A length
// beyond kMaxMessage is a broken stream: *broken is set.
std::optional<QByteArray> take(QByteArray &buffer, bool *broken);
} // namespace HidSocketProtocol

// The simulator's end: answers every output report with the display's input report, to every
// connection as hidraw does to every open handle (after the display's reply delay; a silent
// display answers nothing). Unplugged, it drops its clients and closes every new connection at
// once.
class HidSocketServer : public QObject {
    Q_OBJECT
public:
    explicit HidSocketServer(DisplayModel *display, QObject *parent = nullptr);
    ~HidSocketServer() override;

    // Listens at path (a stale socket left there by a killed run is replaced; any other file is
    // not). False with errorString() on failure.
    bool listen(const QString &path);
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }
    void setPlugged(bool plugged);
    bool plugged() const { return m_plugged; }
    int clientCount() const { return int(m_clients.size()); }
    // Output reports taken in, so a script knows when the program's report has arrived.
    int reportsReceived() const { return m_reportsReceived; }

private:
    void onNewConnection();
    void onReadable(QLocalSocket *client);

    DisplayModel *m_display;
    QLocalServer *m_server;
    QString m_path;
    QString m_error;
    bool m_plugged = true;
    int m_reportsReceived = 0;
    QHash<QLocalSocket *, QByteArray> m_clients; // pending input per client
};

// The program's end: a HidService whose one interface is the display behind the socket. Reads
// wait on the socket with the time limit asked.
class HidSocketClient : public HidService {
public:
    explicit HidSocketClient(const QString &path);
    ~HidSocketClient() override;

    QList<QByteArray> enumerate() override;
    Handle open(const QByteArray &path) override;
    bool attributes(Handle handle, HidAttributes &out) override;
    bool capabilities(Handle handle, HidCapabilities &out) override;
    qint64 write(Handle handle, const QByteArray &report) override;
    bool beginRead(Handle handle, int length) override;
    WaitResult waitRead(Handle handle, int timeoutMs, QByteArray &report) override;
    void cancelRead(Handle handle) override;
    bool close(Handle handle) override;
    quint32 lastError() const override { return m_lastError; }
    QString errorMessage(quint32 code) const override { return posixErrorMessage(code); }

private:
    struct Connection {
        std::unique_ptr<QLocalSocket> socket;
        QByteArray buffer;
        HidAttributes attributes;
        quint16 inputLength = 0;
        quint16 outputLength = 0;
        int readLength = -1;
    };
    Connection *usable(Handle handle);

    QString m_path;
    QHash<Handle, std::shared_ptr<Connection>> m_handles;
    Handle m_next = 0x200;
    quint32 m_lastError = 0;
};

} // namespace velor::sim
