#pragma once

#include "sim/DisplayModel.h"
#include "sim/LineEndpoint.h"

#include "velor_emul.h"

#include <QByteArray>

#include <atomic>

namespace velor::test {

// Line format of a configuration record (speed, data bits, parity, stop bits entries), as the
// display's own serial port runs it; the factory 9600 8N1 for an invalid record.
velor_ftdi_line lineOfRecord(const QByteArray &record);

// The display at the far end of an emulated FTDI cable: what the chip puts on the line reaches
// the display model, its replies go back on the line at the line's speed. The far end's format
// follows the display's record unless set otherwise.
class EmulatedCable : public sim::LineEndpoint {
    Q_OBJECT
public:
    EmulatedCable(sim::DisplayModel *model, int chip, QObject *parent = nullptr);
    ~EmulatedCable() override;

    int chip() const { return m_chip; }
    void setFarLine(const velor_ftdi_line &line);
    // Everything the display received so far.
    QByteArray receivedBytes() const { return m_received; }
    // The chip takes every reply at once and paces it on its own line.
    qint64 unsentBytes() const override { return 0; }

protected:
    bool writeLine(const QByteArray &bytes) override;

private:
    static void sink(void *context, int chip, const unsigned char *bytes, size_t count);
    int m_chip;
    QByteArray m_received;
};

// The display's USB HID interface as an emulated hidraw node: vendor 1234, product 0001, a
// vendor-defined report descriptor of 64-byte input and output reports without report IDs.
class EmulatedHidDisplay {
public:
    // A descriptor of `inBytes`/`outBytes` reports, with report ID `reportId` when not 0.
    static QByteArray descriptor(int inBytes = 64, int outBytes = 64, int reportId = 0);

    explicit EmulatedHidDisplay(sim::DisplayModel *model, quint16 vendor = 0x1234, quint16 product = 0x0001,
                                const QByteArray &descriptor = EmulatedHidDisplay::descriptor());
    ~EmulatedHidDisplay();
    EmulatedHidDisplay(const EmulatedHidDisplay &) = delete;
    EmulatedHidDisplay &operator=(const EmulatedHidDisplay &) = delete;

    int node() const { return m_node; }
    QByteArray path() const;
    // A silent device takes output reports and never answers.
    void setSilent(bool silent) { m_silent = silent; }
    void setPlugged(bool plugged);
    int writes() const;
    int openCount() const;

private:
    static size_t answer(void *context, int node, const unsigned char *report, size_t length, unsigned char *out,
                         size_t capacity);
    sim::DisplayModel *m_model;
    int m_node;
    std::atomic<bool> m_silent{false};
};

} // namespace velor::test
