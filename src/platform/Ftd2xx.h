#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

namespace velor {

// The FTDI cable library as the links use it: the calls of the D2XX driver library with its
// published constants, written from what the program needs. Every call returns a status,
// FT_OK on success.
class Ftd2xx {
public:
    using Handle = quintptr; // 0: no device
    using Status = quint32;
    // A fixed text of the list calls, NUL-terminated inside its 256 characters.
    using Text = std::array<char, 256>;

    static constexpr Status FT_OK = 0;
    static constexpr Status FT_INVALID_HANDLE = 1;
    static constexpr Status FT_DEVICE_NOT_FOUND = 2;
    static constexpr Status FT_DEVICE_NOT_OPENED = 3;
    static constexpr Status FT_IO_ERROR = 4;
    static constexpr Status FT_INVALID_PARAMETER = 6;
    static constexpr Status FT_INVALID_BAUD_RATE = 7;
    static constexpr Status FT_OTHER_ERROR = 18;

    static constexpr quint32 FT_LIST_NUMBER_ONLY = 0x80000000u;
    static constexpr quint32 FT_LIST_BY_INDEX = 0x40000000u;
    static constexpr quint32 FT_OPEN_BY_SERIAL_NUMBER = 1;
    static constexpr quint32 FT_OPEN_BY_DESCRIPTION = 2;

    static constexpr quint8 FT_BITS_7 = 7;
    static constexpr quint8 FT_BITS_8 = 8;
    static constexpr quint8 FT_STOP_BITS_1 = 0;
    static constexpr quint8 FT_STOP_BITS_2 = 2;
    static constexpr quint8 FT_PARITY_NONE = 0;
    static constexpr quint8 FT_PARITY_ODD = 1;
    static constexpr quint8 FT_PARITY_EVEN = 2;
    static constexpr quint8 FT_PARITY_MARK = 3;
    static constexpr quint8 FT_PARITY_SPACE = 4;
    static constexpr quint16 FT_FLOW_NONE = 0;
    static constexpr quint16 FT_FLOW_RTS_CTS = 0x0100;
    static constexpr quint16 FT_FLOW_XON_XOFF = 0x0400;
    static constexpr Status FT_NOT_SUPPORTED = 17;
    // Modem status bits (low byte of FT_GetModemStatus).
    static constexpr quint32 FT_MODEM_CTS = 0x10;
    static constexpr quint32 FT_MODEM_DSR = 0x20;
    static constexpr quint32 FT_MODEM_RI = 0x40;
    static constexpr quint32 FT_MODEM_DCD = 0x80;

    virtual ~Ftd2xx() = default;

    // Why the library cannot be used at all (not installed, too old), in French for the
    // technician; empty when it can. Asked after a failed list call.
    virtual QString unavailableReason() { return QString(); }

    // Count form: flags FT_LIST_NUMBER_ONLY, the number of connected devices in count.
    virtual Status FT_ListDevices(qint32 &count, quint32 flags) = 0;
    // By-index form: flags FT_LIST_BY_INDEX + FT_OPEN_BY_DESCRIPTION or + FT_OPEN_BY_SERIAL_NUMBER;
    // the description or serial number of device index, NUL-terminated.
    virtual Status FT_ListDevices(quint32 index, Text &text, quint32 flags) = 0;
    // Opens the first device whose description (or serial number) is arg.
    virtual Status FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle) = 0;
    virtual Status FT_SetBaudRate(Handle handle, quint32 baudRate) = 0;
    virtual Status FT_SetDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity) = 0;
    virtual Status FT_SetFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff) = 0;
    virtual Status FT_SetChars(Handle handle, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                               quint8 errorCharEnabled) = 0;
    // Received bytes waiting.
    virtual Status FT_GetQueueStatus(Handle handle, quint32 &rxBytes) = 0;
    virtual Status FT_Read(Handle handle, char *buffer, quint32 bytesToRead, quint32 &bytesReturned) = 0;
    virtual Status FT_Write(Handle handle, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten) = 0;
    virtual Status FT_ResetDevice(Handle handle) = 0;
    virtual Status FT_Close(Handle handle) = 0;

    // Control lines. A library without them answers FT_NOT_SUPPORTED ("non disponible").
    virtual Status FT_GetModemStatus(Handle, quint32 &status)
    {
        status = 0;
        return FT_NOT_SUPPORTED;
    }
    virtual Status FT_SetDtr(Handle) { return FT_NOT_SUPPORTED; }
    virtual Status FT_ClrDtr(Handle) { return FT_NOT_SUPPORTED; }
    virtual Status FT_SetRts(Handle) { return FT_NOT_SUPPORTED; }
    virtual Status FT_ClrRts(Handle) { return FT_NOT_SUPPORTED; }
    virtual Status FT_SetBreakOn(Handle) { return FT_NOT_SUPPORTED; }
    virtual Status FT_SetBreakOff(Handle) { return FT_NOT_SUPPORTED; }
};

} // namespace velor
