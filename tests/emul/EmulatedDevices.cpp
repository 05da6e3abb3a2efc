/*
 * Builds test doubles that connect the display model to the preloaded USB emulation. lineOfRecord
 * turns a configuration record into a serial format. EmulatedCable registers a sink on one
 * emulated FTDI chip: bytes the chip sends reach the model, and the model's replies go back
 * through velor_ftdi_emul_line_in. EmulatedHidDisplay adds a hidraw node whose answer callback
 * passes each output report to the model's hidReport and returns a 64-byte input report.
 */
#include "EmulatedDevices.h"

#include "EmulControl.h"

#include <cstring>

namespace velor::test {

velor_ftdi_line lineOfRecord(const QByteArray &record)
{
    // Indexed by the record's speed entry: 0 gives 1200 and 8 gives 115200. Any index of 9 or more
    // keeps 9600.
    static const quint32 speeds[] = {1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};
    velor_ftdi_line line{9600, 8, 0, 0, 0};
    if (!sim::DisplayModel::isValidRecord(record))
        return line;
    // Byte positions are read only after isValidRecord has accepted the record.
    const int speed = quint8(record.at(7));
    const int parity = quint8(record.at(9));
    if (speed < 9)
        line.baud = speeds[speed];
    line.bits = quint8(record.at(8)) == 0 ? 7 : 8;
    line.parity = parity < 5 ? parity : 0;
    // A record value of 1 gives stop code 2, which the chip emulation times as two stop bits. Any
    // other value gives code 0, one stop bit.
    line.stop = quint8(record.at(10)) == 1 ? 2 : 0;
    return line;
}

EmulatedCable::EmulatedCable(sim::DisplayModel *model, int chip, QObject *parent)
    : LineEndpoint(model, sim::Link::Serial, parent)
    , m_chip(chip)
{
    // The far line is set before the sink is registered, so the first bytes delivered already use
    // the record's format.
    setFarLine(lineOfRecord(model->record()));
    EMUL(velor_ftdi_emul_set_sink)(m_chip, &EmulatedCable::sink, this);
}

EmulatedCable::~EmulatedCable()
{
    // Clearing the sink first stops the emulation from calling back into a destroyed cable.
    EMUL(velor_ftdi_emul_set_sink)(m_chip, nullptr, nullptr);
}

void EmulatedCable::setFarLine(const velor_ftdi_line &line)
{
    EMUL(velor_ftdi_emul_set_far_line)(m_chip, &line);
}

bool EmulatedCable::writeLine(const QByteArray &bytes)
{
    EMUL(velor_ftdi_emul_line_in)(m_chip, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                  size_t(bytes.size()));
    // The emulation queues the reply with its own arrival times, so the write always counts as
    // accepted.
    return true;
}

void EmulatedCable::sink(void *context, int, const unsigned char *bytes, size_t count)
{
    auto *self = static_cast<EmulatedCable *>(context);
    const QByteArray got(reinterpret_cast<const char *>(bytes), qsizetype(count));
    // Bytes are recorded before the model handles them, so receivedBytes also includes a frame
    // whose reply is sent synchronously.
    self->m_received += got;
    self->handleIncoming(got);
}

QByteArray EmulatedHidDisplay::descriptor(int inBytes, int outBytes, int reportId)
{
    QByteArray d = QByteArray::fromHex("0600FF" "0901" "A101");
    if (reportId != 0)
        d += QByteArray::fromHex("85") + char(reportId);
    auto report = [&d](int usage, int bytes, char mainItem) {
        d += QByteArray::fromHex("09") + char(usage);
        d += QByteArray::fromHex("1500" "26FF00" "7508");
        // Report Count with a two-byte value, so counts above 127 stay positive.
        d += QByteArray::fromHex("96") + char(bytes & 0xFF) + char(bytes >> 8);
        d += mainItem;
        d += char(0x02);
    };
    if (inBytes > 0)
        report(2, inBytes, char(0x81));
    if (outBytes > 0)
        report(3, outBytes, char(0x91));
    d += char(0xC0);
    return d;
}

EmulatedHidDisplay::EmulatedHidDisplay(sim::DisplayModel *model, quint16 vendor, quint16 product,
                                       const QByteArray &descriptor)
    : m_model(model)
{
    m_node = EMUL(velor_hidraw_emul_add)(vendor, product, 0x0100,
                                         reinterpret_cast<const unsigned char *>(descriptor.constData()),
                                         size_t(descriptor.size()), "VELOR-SERIE V1");
    if (m_model)
        EMUL(velor_hidraw_emul_set_device)(m_node, &EmulatedHidDisplay::answer, this);
}

EmulatedHidDisplay::~EmulatedHidDisplay()
{
    EMUL(velor_hidraw_emul_set_device)(m_node, nullptr, nullptr);
    // The callback is cleared before unplugging, so no late answer reaches this object during
    // teardown.
    EMUL(velor_hidraw_emul_set_plugged)(m_node, 0);
}

QByteArray EmulatedHidDisplay::path() const
{
    return QByteArray(EMUL(velor_hidraw_emul_path)(m_node));
}

void EmulatedHidDisplay::setPlugged(bool plugged)
{
    EMUL(velor_hidraw_emul_set_plugged)(m_node, plugged ? 1 : 0);
}

int EmulatedHidDisplay::writes() const
{
    return EMUL(velor_hidraw_emul_write_count)(m_node);
}

int EmulatedHidDisplay::openCount() const
{
    return EMUL(velor_hidraw_emul_open_count)(m_node);
}

size_t EmulatedHidDisplay::answer(void *context, int, const unsigned char *report, size_t length, unsigned char *out,
                                  size_t capacity)
{
    auto *self = static_cast<EmulatedHidDisplay *>(context);
    // An empty report has no leading byte to strip, so it gets no answer, just like a silent
    // device.
    if (self->m_silent || length < 1)
        return 0;
    // No report IDs: the 0 in front is the system's, the device sees the 64 data bytes.
    QByteArray data(reinterpret_cast<const char *>(report) + 1, qsizetype(length - 1));
    // A shorter report is zero-padded; for example, 9 bytes in gives 8 data bytes plus 56 zeros.
    // The model always sees 64 bytes.
    data.resize(64, '\0');
    QByteArray input = self->m_model->hidReport(data).left(64);
    input.resize(64, '\0');
    // The reply is always 64 bytes, but never more than the caller's buffer can hold.
    const size_t n = qMin(capacity, size_t(input.size()));
    std::memcpy(out, input.constData(), n);
    return n;
}

} // namespace velor::test
