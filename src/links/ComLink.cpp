#include "links/ComLink.h"

#include "platform/SerialPort.h"

#include <QElapsedTimer>

namespace velor {

ComLink::ComLink(std::unique_ptr<SerialPort> port, const QString &path, QObject *parent)
    : Link(parent)
    , m_port(std::move(port))
    , m_path(path)
    , m_break([this] {
        QString why;
        if (m_port && m_port->portOpen())
            m_port->setBreak(false, &why);
    })
{
    connect(&m_break, &LineBreak::ended, this, &Link::breakEnded);
}

ComLink::~ComLink()
{
    close();
}

Link::Result ComLink::open(const LineFormat &format)
{
    close();
    if (m_path.isEmpty())
        return Result::failure(QStringLiteral("aucun chemin de périphérique"));
    m_port->setInputLen(0);
    m_port->setInBufferSize(kInBufferSize);
    if (!m_port->setPortPath(m_path))
        return Result::failure(m_port->errorString());
    // Stored now, applied setting by setting when the port opens.
    if (!m_port->setSettings(format.settingsText()))
        return Result::failure(m_port->errorString());
    if (!m_port->setPortOpen(true) || !m_port->portOpen())
        return Result::failure(m_port->errorString());
    // What waited before the open belongs to an earlier conversation: a late reply would be
    // counted as the answer to the next frame.
    m_port->clearInBuffer();
    m_open = true;
    m_rs485 = false;
    // RTS and DTR on unless the user turned them off; a port without them is still a line.
    m_port->setDTREnable(m_dtr);
    m_port->setRTSEnable(m_rts);
    QString why;
    if (m_flow != FlowControl::None && !m_port->setFlowControl(m_flow, &why))
        m_flow = FlowControl::None; // the port's own, said by flowControl()
    setFormatInForce(format);
    m_port->setNotifiers([this] { drain(); }, [this](const QString &why) { onLost(why); });
    // Bytes that waited before the notifier was set, once the caller has named the link.
    scheduleDrain();
    return Result::success();
}

void ComLink::close()
{
    m_open = false;
    m_break.endNow(); // never leave the line held
    if (!m_port)
        return;
    m_port->setNotifiers(nullptr, nullptr);
    // The driver keeps its mode past a close: the next program on the port must not inherit it.
    if (m_rs485 && m_port->portOpen()) {
        QString why;
        m_port->setRs485(false, &why);
    }
    m_rs485 = false;
    if (m_port->portOpen())
        m_port->setPortOpen(false);
}

Link::Result ComLink::send(const QByteArray &bytes)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    // The lines are set when they change (open, a switch, the flow control or RS 485 let go of
    // RTS), not before every frame: each set is two system calls, five times a second under the
    // key poll, and only this program drives them.
    if (!m_port->output(bytes))
        return Result::failure(m_port->errorString());
    emit transmitted(bytes);
    return Result::success();
}

Link::Result ComLink::setDtr(bool on)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    if (!m_port->setDTREnable(on))
        return Result::failure(m_port->errorString());
    m_dtr = on; // only what the port took: the view shows the line as it is
    return Result::success();
}

Link::Result ComLink::setRts(bool on)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    if (!m_port->setRTSEnable(on))
        return Result::failure(m_port->errorString());
    m_rts = on;
    return Result::success();
}

Link::Result ComLink::setFlowControl(FlowControl flow)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    QString why;
    if (!m_port->setFlowControl(flow, &why))
        return Result::failure(why);
    m_flow = flow;
    // Out of hardware flow control RTS is ours again, as the user set it.
    if (m_flow != FlowControl::RtsCts && !m_rs485)
        m_port->setRTSEnable(m_rts);
    return Result::success();
}

Link::Result ComLink::setRs485(bool on)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    QString why;
    if (!m_port->setRs485(on, &why))
        return Result::failure(why);
    m_rs485 = on;
    if (!on)
        m_port->setRTSEnable(m_rts); // RTS back as the user set it
    return Result::success();
}

Link::Result ComLink::readModemInputs(ModemInputs *inputs)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    QString why;
    if (!m_port->readModemInputs(inputs, &why))
        return Result::failure(why);
    return Result::success();
}

Link::Result ComLink::sendBreak(int ms)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    return m_break.start(ms, [this] {
        QString why;
        return m_port->setBreak(true, &why) ? QString() : why;
    });
}

Link::Result ComLink::setLineFormat(const LineFormat &format)
{
    if (!m_open)
        return Result::failure(QStringLiteral("port non ouvert"));
    if (!m_port->setSettings(format.settingsText()))
        return Result::failure(m_port->errorString());
    setFormatInForce(format);
    return Result::success();
}

void ComLink::discardPending()
{
    if (!m_open)
        return;
    m_port->clearInBuffer();
    m_port->clearOutBuffer();
}

void ComLink::scheduleDrain()
{
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(this, &ComLink::drain, Qt::QueuedConnection);
}

void ComLink::drain()
{
    m_drainQueued = false;
    // The port's own wait for more input may call back in here: the pass under way takes it.
    if (m_draining)
        return;
    m_draining = true;
    QElapsedTimer pass;
    pass.start();
    qint64 taken = 0;
    bool more = false;
    // A far end that never stops writing must not keep the event loop from the window: each pass
    // is bounded in bytes and time, and the rest waits for the next turn of the loop.
    while (m_open) {
        const QByteArray bytes = m_port->input();
        if (bytes.isEmpty())
            break;
        if (!deliver(bytes))
            return; // a listener destroyed the link

        taken += bytes.size();
        if (taken >= kPassBytes || pass.elapsed() >= kPassMs) {
            more = true;
            break;
        }
    }
    m_draining = false;
    if (more && m_open)
        scheduleDrain();
}

void ComLink::onLost(const QString &reason)
{
    if (!m_open)
        return;
    m_open = false;
    m_port->setNotifiers(nullptr, nullptr);
    // Told from the event loop, never from inside the port's own error signal: the listener may
    // delete this link.
    QMetaObject::invokeMethod(this, [this, reason] { emit lost(reason); }, Qt::QueuedConnection);
}

} // namespace velor
