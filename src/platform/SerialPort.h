#pragma once

#include "platform/PortIdentity.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace velor {

// The serial-port object of CONNEXION: ports addressed by number 1..16 through the port table,
// properties set one by one, bytes written and read on demand (the console polls).
// A setter that fails returns false and leaves the reason in errorString().
class SerialPort {
public:
    static constexpr int kMaxPorts = 16;

    virtual ~SerialPort() = default;

    // Port number 1..16. Fails while the port is open.
    virtual bool setCommPort(int number) = 0;
    virtual int commPort() const = 0;
    // Device path of port number n in the port table; empty when there is none.
    virtual QString portPath(int number) const = 0;
    // Chooses the port by its device path (the path a row was detected on), whatever number it
    // has now; setCommPort chooses by number again. Fails while the port is open.
    virtual bool setPortPath(const QString &path) = 0;
    // The path the next open uses (or the open port's).
    virtual QString currentPath() const = 0;
    // Reads the system's port table again; numbers refer to this snapshot until the next call.
    virtual void refreshPortTable() {}

    // "speed,parity,data,stop", e.g. "9600,N,8,1"; parity one of N O E M S. Fails when malformed,
    // or when the open port refuses a setting; each setting is applied on its own, so one refused
    // setting does not keep the others from the line.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    // Opening fails when the port does not exist or is in use.
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;

    // Bytes returned by one input() (0: everything waiting). Kept across closes and opens.
    virtual void setInputLen(int length) = 0;
    virtual int inputLen() const = 0;
    virtual void setInBufferSize(int size) = 0;
    virtual int inBufferSize() const = 0;

    // Queues bytes for sending; false when the port is closed or the write fails.
    virtual bool output(const QByteArray &bytes) = 0;
    // Received bytes waiting; 0 when the port is closed.
    virtual int inBufferCount() = 0;
    // The next inputLen() waiting bytes (fewer when fewer are waiting).
    virtual QByteArray input() = 0;
    virtual int outBufferCount() = 0;
    // Discard waiting received bytes / bytes not yet sent. Nothing happens when closed.
    virtual void clearInBuffer() = 0;
    virtual void clearOutBuffer() = 0;

    // Modem lines; some ports (pseudo-terminals) cannot drive them: false, and the caller goes on.
    virtual bool setDTREnable(bool on) = 0;
    virtual bool setRTSEnable(bool on) = 0;

    // What a backend answers for a line operation it does not offer.
    static QString notAvailableText() { return QStringLiteral("non disponible"); }
    // The modem input lines of the open port, read now. A port that cannot read them (a
    // pseudo-terminal, a backend without them) says why.
    struct ModemInputs {
        bool cts = false;
        bool dsr = false;
        bool cd = false;
        bool ri = false;
        bool operator==(const ModemInputs &) const = default;
    };
    virtual bool readModemInputs(ModemInputs *inputs, QString *why)
    {
        Q_UNUSED(inputs);
        *why = notAvailableText();
        return false;
    }
    // Flow control of the open port (none unless set; a close forgets it).
    enum class FlowControl { None, RtsCts, XonXoff };
    virtual bool setFlowControl(FlowControl flow, QString *why)
    {
        Q_UNUSED(flow);
        *why = notAvailableText();
        return false;
    }
    // Holds the line in the break state (on) or releases it; the caller times the break.
    virtual bool setBreak(bool on, QString *why)
    {
        Q_UNUSED(on);
        *why = notAvailableText();
        return false;
    }

    // RS 485 on the open port: the driver drives RTS around each send (on while sending). A port
    // whose driver has no such mode says why. The driver keeps the mode past a close.
    virtual bool setRs485(bool on, QString *why)
    {
        Q_UNUSED(on);
        *why = notAvailableText();
        return false;
    }

    // What is behind a device path of the port table (read now, nothing opened). A backend that
    // knows nothing more gives the path alone.
    virtual PortIdentity identity(const QString &path) const { return PortIdentity::ofPath(path); }

    // Free text kept on the object.
    virtual QString tag() const = 0;
    virtual void setTag(const QString &tag) = 0;

    virtual QString errorString() const = 0;

    // readyRead: received bytes wait. lost: the open port failed underneath (hang-up, unplug); the
    // port is closed when it is called, once, with the system's reason.
    using ReadyRead = std::function<void()>;
    using Lost = std::function<void(const QString &reason)>;
    virtual void setNotifiers(ReadyRead readyRead, Lost lost) = 0;
};

} // namespace velor
