#pragma once

#include "sim/DisplayModel.h"

#include <QObject>

namespace velor::sim {

// The displays' end of a byte line (serial or TCP): feeds what arrives to every display on the
// line and sends each one's replies after its reply delay. Subclasses move the bytes.
class LineEndpoint : public QObject {
    Q_OBJECT
public:
    LineEndpoint(DisplayModel *model, Link link, QObject *parent = nullptr);

    // The first display on the line.
    DisplayModel *model() const { return m_displays.first(); }
    // Another display on the same line (an RS 485 bus): each answers at its own address.
    void addDisplay(DisplayModel *display);
    const QList<DisplayModel *> &displays() const { return m_displays; }
    // The speed the line runs at now, in baud; 0 when it is not known (every display hears).
    virtual qint32 lineSpeed() const { return 0; }
    // Puts raw bytes on the line now (noise, or a test's own bytes).
    void inject(const QByteArray &bytes);

    quint64 bytesReceived() const { return m_in; }
    quint64 bytesSent() const { return m_out; }

    // Most the output not yet taken by the line may grow to while nobody reads it; older bytes
    // are lost first, as a display's UART would overrun.
    static constexpr qsizetype kPendingLimit = 64 * 1024;
    // Output held here that the line has not taken yet.
    virtual qint64 unsentBytes() const = 0;

signals:
    void received(const QByteArray &bytes);
    void sent(const QByteArray &bytes);

protected:
    void handleIncoming(const QByteArray &bytes);
    // Writes to the line as it is now; false when it is down (the bytes are lost, as on a
    // cut cable).
    virtual bool writeLine(const QByteArray &bytes) = 0;
    // Adds to what waits for the line, keeping it within kPendingLimit.
    static void appendPending(QByteArray &pending, const QByteArray &bytes);
    // Changes whenever the line is replaced, so late replies never reach a new connection.
    quint64 generation() const { return m_generation; }
    void newGeneration() { ++m_generation; }

private:
    void send(const QByteArray &bytes);

    QList<DisplayModel *> m_displays;
    Link m_link;
    quint64 m_generation = 0;
    quint64 m_in = 0;
    quint64 m_out = 0;
};

} // namespace velor::sim
