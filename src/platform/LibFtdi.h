#pragma once

#include "platform/Ftd2xx.h"

#include <QByteArray>

#include <map>
#include <memory>

struct ftdi_context;

namespace velor {

// The FTDI cable library over libftdi1. libftdi has no queue status: each status query reads
// what the chip holds, with a short time limit, into a buffer of our own whose fill level is
// the answer; FT_Read takes from that buffer.
class LibFtdi : public Ftd2xx {
public:
    LibFtdi();
    ~LibFtdi() override;

    Status FT_ListDevices(qint32 &count, quint32 flags) override;
    Status FT_ListDevices(quint32 index, Text &text, quint32 flags) override;
    Status FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle) override;
    Status FT_SetBaudRate(Handle handle, quint32 baudRate) override;
    Status FT_SetDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity) override;
    Status FT_SetFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff) override;
    Status FT_SetChars(Handle handle, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                       quint8 errorCharEnabled) override;
    Status FT_GetQueueStatus(Handle handle, quint32 &rxBytes) override;
    Status FT_Read(Handle handle, char *buffer, quint32 bytesToRead, quint32 &bytesReturned) override;
    Status FT_Write(Handle handle, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten) override;
    Status FT_ResetDevice(Handle handle) override;
    Status FT_Close(Handle handle) override;
    Status FT_GetModemStatus(Handle handle, quint32 &status) override;
    Status FT_SetDtr(Handle handle) override;
    Status FT_ClrDtr(Handle handle) override;
    Status FT_SetRts(Handle handle) override;
    Status FT_ClrRts(Handle handle) override;
    Status FT_SetBreakOn(Handle handle) override;
    Status FT_SetBreakOff(Handle handle) override;

    // Milliseconds a bulk read waits for the chip: a few latency periods of 1 ms, or of the
    // 16 ms a chip without a settable latency timer keeps.
    static constexpr int kReadTimeoutMs = 5;
    static constexpr int kSlowReadTimeoutMs = 40;
    static constexpr int kLatencyMs = 1;
    static constexpr int kFixedLatencyMs = 16;
    // A bulk-in packet: two status bytes, then at most 62 received bytes.
    static constexpr int kPacketSize = 64;
    static constexpr int kStatusBytes = 2;
    // Bytes one status query takes from a chip that streams full packets.
    static constexpr int kMaxPerQuery = 4096;
    // The receive buffer never grows past this; older bytes are kept, newer ones wait in the chip.
    static constexpr int kMaxBuffered = 65536;

private:
    struct Device {
        ftdi_context *ctx = nullptr;
        QByteArray received;
        int fullRead = 0; // received bytes of a bulk read made of full packets only
        // The line as last set: a break is set with it.
        int bits = 8, stop = 0, parity = 0;
    };
    Device *device(Handle handle);
    // Takes what the chip holds into the device's buffer (a few bulk reads at most).
    Status collect(Device *d);
    Status lineCall(Handle handle, int (*call)(ftdi_context *, int), int state);
    Status breakCall(Handle handle, bool on);

    ftdi_context *m_listCtx = nullptr;
    std::map<Handle, std::unique_ptr<Device>> m_devices;
    Handle m_nextHandle = 1;
};

} // namespace velor
