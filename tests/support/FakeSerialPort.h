#pragma once

#include "platform/LineFormat.h"
#include "platform/SerialPort.h"
#include "platform/SystemReasons.h"

#include <QHash>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace velor::test {

// A serial-port object in memory: bytes "received" wait in a queue, bytes written are recorded.
// It answers as QtSerialPort does (tst_platform_seams holds both to one contract): refusals
// with the same reasons, the arrival of bytes and a loss told from the event loop.
class FakeSerialPort : public SerialPort {
public:
    bool open = false;
    bool failWrites = false;
    QByteArray received;       // waiting to be read
    QList<QByteArray> written; // one entry per output()
    bool dtr = false;
    bool rts = false;
    bool modemLinesWork = true; // false: like a pseudo-terminal
    int clearInCalls = 0;
    int clearOutCalls = 0;
    int inputCalls = 0;
    QString lastError;
    // Runs inside every input(), before the byte is taken (to act while a poll reads).
    std::function<void()> onInput;

    int port = 1;
    QString settingsText = QStringLiteral("9600,N,8,1");
    int len = 1;
    int inSize = 1024;
    QString tagText;

    QString pathOverride;
    QStringList table;   // port table; empty: /dev/fakeN for every number
    QStringList refusedSettings; // settings texts the port refuses
    QString refuseOpen;  // reason an open fails with
    QStringList absentPaths; // paths with no device behind them
    int tableReads = 0;
    ReadyRead onReadyRead;
    Lost onLost;

    // Bytes from the far end: they wait at once, and the port says so from the event loop.
    void receive(const QByteArray &bytes)
    {
        if (!open || bytes.isEmpty())
            return;
        received += bytes;
        later([this] {
            if (onReadyRead && !received.isEmpty())
                onReadyRead();
        });
    }
    // The far end goes away: from the event loop, the port closes and says why.
    void hangUp(const QString &reason = QStringLiteral("Input/output error"))
    {
        later([this, reason] {
            open = false;
            received.clear();
            lastError = reason;
            if (onLost)
                onLost(reason);
        });
    }
    QByteArray allWritten() const
    {
        QByteArray out;
        for (const QByteArray &w : written)
            out += w;
        return out;
    }

    bool setCommPort(int number) override
    {
        if (open)
            return fail(QStringLiteral("port déjà ouvert"));
        if (number < 1 || number > kMaxPorts)
            return fail(QStringLiteral("le port %1 n'existe pas").arg(number));
        port = number;
        return true;
    }
    int commPort() const override { return port; }
    QString portPath(int number) const override
    {
        if (!table.isEmpty())
            return table.value(number - 1);
        return QStringLiteral("/dev/fake%1").arg(number);
    }
    bool setPortPath(const QString &path) override
    {
        if (open)
            return fail(QStringLiteral("port déjà ouvert"));
        pathOverride = path;
        return true;
    }
    QString currentPath() const override { return pathOverride.isEmpty() ? portPath(port) : pathOverride; }
    void refreshPortTable() override { ++tableReads; }
    bool setSettings(const QString &s) override
    {
        if (!LineFormat::fromSettings(s))
            return fail(QStringLiteral("réglages de ligne invalides : %1").arg(s));
        settingsText = s;
        if (refusedSettings.contains(s)) {
            lastError = QStringLiteral("Line settings refused");
            return false;
        }
        return true;
    }
    QString settings() const override { return settingsText; }
    bool setPortOpen(bool o) override
    {
        if (o && open)
            return fail(QStringLiteral("port déjà ouvert"));
        if (o && absentPaths.contains(currentPath()))
            return fail(currentPath() + QStringLiteral(" : ") + frenchReason(QStringLiteral("No such file or directory")));
        if (o && !refuseOpen.isEmpty()) {
            lastError = refuseOpen;
            return false;
        }
        if (o && currentPath().isEmpty()) {
            lastError = QStringLiteral("No such file or directory");
            return false;
        }
        if (open != o)
            ++m_generation; // notices of the earlier opening are stale
        open = o;
        if (!o)
            received.clear();
        return true;
    }
    bool portOpen() const override { return open; }
    void setInputLen(int length) override { len = length; }
    int inputLen() const override { return len; }
    void setInBufferSize(int size) override { inSize = size; }
    int inBufferSize() const override { return inSize; }
    bool output(const QByteArray &bytes) override
    {
        if (!open)
            return fail(QStringLiteral("port non ouvert"));
        if (failWrites)
            return fail(QStringLiteral("Périphérique débranché"));
        written.append(bytes);
        return true;
    }
    int inBufferCount() override { return open ? int(received.size()) : 0; }
    QByteArray input() override
    {
        ++inputCalls;
        if (onInput)
            onInput();
        if (!open)
            return {};
        const int n = len == 0 ? int(received.size()) : qMin(len, int(received.size()));
        const QByteArray out = received.left(n);
        received.remove(0, n);
        return out;
    }
    int outBufferCount() override { return 0; }
    void clearInBuffer() override
    {
        ++clearInCalls;
        if (open)
            received.clear();
    }
    void clearOutBuffer() override { ++clearOutCalls; }
    bool setDTREnable(bool on) override
    {
        if (!open)
            return fail(QStringLiteral("port non ouvert"));
        dtr = on;
        return modemLinesWork || fail(notAvailableText());
    }
    bool setRTSEnable(bool on) override
    {
        if (!open)
            return fail(QStringLiteral("port non ouvert"));
        rts = on;
        return modemLinesWork || fail(notAvailableText());
    }
    bool readModemInputs(ModemInputs *in, QString *why) override
    {
        if (!open || !modemLinesWork) {
            *why = open ? notAvailableText() : QStringLiteral("port non ouvert");
            return false;
        }
        *in = inputs;
        return true;
    }
    bool setBreak(bool on, QString *why) override
    {
        if (!open || !modemLinesWork) {
            *why = notAvailableText();
            return false;
        }
        breaks.append(on);
        return true;
    }
    bool setFlowControl(FlowControl f, QString *why) override
    {
        if (!open) {
            *why = QStringLiteral("port non ouvert");
            return false;
        }
        flow = f;
        return true;
    }
    // RS 485 as a driver with the mode takes it; every change, in order.
    bool rs485Works = true;
    QList<bool> rs485Changes;
    bool setRs485(bool on, QString *why) override
    {
        if (!open || !rs485Works) {
            *why = open ? QStringLiteral("le pilote de ce port n'a pas de mode RS 485") : QStringLiteral("port non ouvert");
            return false;
        }
        rs485Changes.append(on);
        return true;
    }
    // Identities by path, as a backend reading the system would give them.
    QHash<QString, PortIdentity> identities;
    PortIdentity identity(const QString &path) const override { return identities.value(path, PortIdentity::ofPath(path)); }
    FlowControl flow = FlowControl::None;
    ModemInputs inputs;
    QList<bool> breaks; // each change of the break state, in order
    QString tag() const override { return tagText; }
    void setTag(const QString &t) override { tagText = t; }
    QString errorString() const override { return lastError; }
    void setNotifiers(ReadyRead r, Lost l) override
    {
        onReadyRead = std::move(r);
        onLost = std::move(l);
    }

private:
    bool fail(const QString &why)
    {
        lastError = why;
        return false;
    }
    // Runs f from the event loop if the port is still in the same opening by then.
    template <typename F>
    void later(F f)
    {
        QTimer::singleShot(0, &m_context, [this, generation = m_generation, f] {
            if (open && generation == m_generation)
                f();
        });
    }

    QObject m_context; // pending notices die with the port
    quint64 m_generation = 0;
};

} // namespace velor::test
