#include "platform/LibFtdi.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <cstring>

namespace velor {

namespace {

// ftdi_usb_get_strings: the chip could not be opened (no permission, gone).
constexpr int kOpenRefused = -4;
// ftdi_read_data and ftdi_set_latency_timer pass libusb's time-out through.
constexpr int kTimedOut = LIBUSB_ERROR_TIMEOUT;

// Walks the list of FTDI devices present; calls visit(index, dev) until it returns true.
template <typename Visit>
int forEachDevice(ftdi_context *ctx, Visit visit)
{
    ftdi_device_list *list = nullptr;
    const int count = ftdi_usb_find_all(ctx, &list, 0, 0);
    if (count > 0) {
        int index = 0;
        for (ftdi_device_list *it = list; it; it = it->next, ++index)
            if (visit(index, it->dev))
                break;
    }
    if (list)
        ftdi_list_free(&list);
    return count;
}

// The description or the serial number of a chip. A chip without a serial number has an empty
// one, as the driver library lists it; a chip this user may not open is not opened (its
// strings cannot be read), which is not the same as absent.
Ftd2xx::Status readString(ftdi_context *ctx, libusb_device *dev, bool serial, Ftd2xx::Text &text)
{
    text.fill('\0');
    libusb_device_descriptor descriptor{};
    if (serial && libusb_get_device_descriptor(dev, &descriptor) == 0 && descriptor.iSerialNumber == 0)
        return Ftd2xx::FT_OK;
    const int rc = serial ? ftdi_usb_get_strings(ctx, dev, nullptr, 0, nullptr, 0, text.data(), int(text.size()))
                          : ftdi_usb_get_strings(ctx, dev, nullptr, 0, text.data(), int(text.size()), nullptr, 0);
    text.back() = '\0';
    if (rc == 0)
        return Ftd2xx::FT_OK;
    text.fill('\0');
    return rc == kOpenRefused ? Ftd2xx::FT_DEVICE_NOT_OPENED : Ftd2xx::FT_IO_ERROR;
}

} // namespace

LibFtdi::LibFtdi() : m_listCtx(ftdi_new()) {}

LibFtdi::~LibFtdi()
{
    for (auto &[handle, dev] : m_devices) {
        ftdi_usb_close(dev->ctx);
        ftdi_free(dev->ctx);
    }
    if (m_listCtx)
        ftdi_free(m_listCtx);
}

LibFtdi::Device *LibFtdi::device(Handle handle)
{
    const auto it = m_devices.find(handle);
    return it == m_devices.end() ? nullptr : it->second.get();
}

Ftd2xx::Status LibFtdi::FT_ListDevices(qint32 &count, quint32 flags)
{
    if (!(flags & FT_LIST_NUMBER_ONLY))
        return FT_INVALID_PARAMETER;
    if (!m_listCtx)
        return FT_OTHER_ERROR;
    const int n = forEachDevice(m_listCtx, [](int, libusb_device *) { return true; });
    if (n < 0) {
        // No USB access at all reads as no device.
        count = 0;
        return FT_OK;
    }
    count = n;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_ListDevices(quint32 index, Text &text, quint32 flags)
{
    if (!(flags & FT_LIST_BY_INDEX) || !m_listCtx)
        return FT_INVALID_PARAMETER;
    const bool bySerial = (flags & 0xFF) == FT_OPEN_BY_SERIAL_NUMBER;
    Status status = FT_DEVICE_NOT_FOUND;
    forEachDevice(m_listCtx, [&](int i, libusb_device *dev) {
        if (quint32(i) != index)
            return false;
        status = readString(m_listCtx, dev, bySerial, text);
        return true;
    });
    return status;
}

Ftd2xx::Status LibFtdi::FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle)
{
    if (flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_SERIAL_NUMBER)
        return FT_INVALID_PARAMETER;
    if (!m_listCtx)
        return FT_OTHER_ERROR;
    auto dev = std::make_unique<Device>();
    dev->ctx = ftdi_new();
    if (!dev->ctx)
        return FT_OTHER_ERROR;
    // The kernel's serial driver is detached while we hold the chip and comes back after close,
    // so the cable is a serial port again for other programs.
    dev->ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    Status status = FT_DEVICE_NOT_FOUND;
    bool refused = false;
    forEachDevice(m_listCtx, [&](int, libusb_device *usb) {
        Text text{};
        const Status read = readString(m_listCtx, usb, flags == FT_OPEN_BY_SERIAL_NUMBER, text);
        refused = refused || read == FT_DEVICE_NOT_OPENED;
        if (read != FT_OK || text[0] == '\0' || arg != QByteArray(text.data()))
            return false;
        // The first device with that text; one that is busy is not passed over.
        status = ftdi_usb_open_dev(dev->ctx, usb) == 0 ? FT_OK : FT_DEVICE_NOT_OPENED;
        return true;
    });
    // A cable whose strings this user may not read may be the one asked for.
    if (status == FT_DEVICE_NOT_FOUND && refused)
        status = FT_DEVICE_NOT_OPENED;
    if (status != FT_OK) {
        ftdi_free(dev->ctx);
        return status;
    }
    // Every bulk read must end within its time limit with what it got (libftdi drops a read that
    // runs out of time). A read ends at the chip's first short packet, which comes within one
    // latency period; while the line brings a full packet per period or more, only full packets
    // come, so a read asks for no more of them than arrive before its limit. A chip that keeps
    // its 16 ms latency timer gets a limit that covers it.
    const bool lowLatency = ftdi_set_latency_timer(dev->ctx, kLatencyMs) == 0;
    const int latency = lowLatency ? kLatencyMs : kFixedLatencyMs;
    dev->ctx->usb_read_timeout = lowLatency ? kReadTimeoutMs : kSlowReadTimeoutMs;
    const int packets = qMax(1, dev->ctx->usb_read_timeout / latency - 1);
    if (ftdi_read_data_set_chunksize(dev->ctx, unsigned(packets * kPacketSize)) != 0) {
        ftdi_usb_close(dev->ctx);
        ftdi_free(dev->ctx);
        return FT_OTHER_ERROR;
    }
    dev->fullRead = packets * (kPacketSize - kStatusBytes);
    handle = m_nextHandle++;
    m_devices.emplace(handle, std::move(dev));
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_SetBaudRate(Handle handle, quint32 baudRate)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > 12000000)
        return FT_INVALID_BAUD_RATE;
    return ftdi_set_baudrate(d->ctx, int(baudRate)) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_SetDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if ((wordLength != FT_BITS_7 && wordLength != FT_BITS_8) || (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2)
        || parity > FT_PARITY_SPACE)
        return FT_INVALID_PARAMETER;
    const auto bits = wordLength == FT_BITS_7 ? BITS_7 : BITS_8;
    const auto stop = stopBits == FT_STOP_BITS_2 ? STOP_BIT_2 : STOP_BIT_1;
    if (ftdi_set_line_property(d->ctx, bits, stop, ftdi_parity_type(parity)) != 0)
        return FT_IO_ERROR;
    d->bits = bits;
    d->stop = stop;
    d->parity = parity;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_SetFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    int rc = 0;
    if (flowControl == FT_FLOW_NONE)
        rc = ftdi_setflowctrl(d->ctx, SIO_DISABLE_FLOW_CTRL);
    else if (flowControl == FT_FLOW_RTS_CTS)
        rc = ftdi_setflowctrl(d->ctx, SIO_RTS_CTS_HS);
    else if (flowControl == FT_FLOW_XON_XOFF)
        rc = ftdi_setflowctrl_xonxoff(d->ctx, xon, xoff);
    else
        return FT_INVALID_PARAMETER;
    return rc == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_GetModemStatus(Handle handle, quint32 &status)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    unsigned short s = 0;
    if (ftdi_poll_modem_status(d->ctx, &s) != 0)
        return FT_IO_ERROR;
    status = s & 0xFF; // the line status byte is not part of the modem status
    return FT_OK;
}

Ftd2xx::Status LibFtdi::lineCall(Handle handle, int (*call)(ftdi_context *, int), int state)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    return call(d->ctx, state) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_SetDtr(Handle handle) { return lineCall(handle, ftdi_setdtr, 1); }
Ftd2xx::Status LibFtdi::FT_ClrDtr(Handle handle) { return lineCall(handle, ftdi_setdtr, 0); }
Ftd2xx::Status LibFtdi::FT_SetRts(Handle handle) { return lineCall(handle, ftdi_setrts, 1); }
Ftd2xx::Status LibFtdi::FT_ClrRts(Handle handle) { return lineCall(handle, ftdi_setrts, 0); }

Ftd2xx::Status LibFtdi::breakCall(Handle handle, bool on)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    return ftdi_set_line_property2(d->ctx, ftdi_bits_type(d->bits), ftdi_stopbits_type(d->stop),
                                   ftdi_parity_type(d->parity), on ? BREAK_ON : BREAK_OFF) == 0
               ? FT_OK
               : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_SetBreakOn(Handle handle) { return breakCall(handle, true); }
Ftd2xx::Status LibFtdi::FT_SetBreakOff(Handle handle) { return breakCall(handle, false); }

Ftd2xx::Status LibFtdi::FT_SetChars(Handle handle, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                                   quint8 errorCharEnabled)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (ftdi_set_event_char(d->ctx, eventChar, eventCharEnabled) != 0
        || ftdi_set_error_char(d->ctx, errorChar, errorCharEnabled) != 0)
        return FT_IO_ERROR;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::collect(Device *d)
{
    // One bulk read, and another only while the chip sends nothing but full packets (a stream
    // faster than the poll), up to a bound that keeps the caller's wait short. Asking libftdi for
    // one byte makes it read once; what else that read brought waits in libftdi's buffer and is
    // taken without going to the chip again.
    for (int got = 0; got < kMaxPerQuery && d->received.size() < kMaxBuffered;) {
        unsigned char first = 0;
        int n = ftdi_read_data(d->ctx, &first, 1);
        // A read that ran out of time found nothing: the chip is there, only quiet.
        if (n == kTimedOut)
            n = 0;
        if (n < 0)
            return FT_IO_ERROR;
        if (n == 0)
            break;
        d->received.append(char(first));
        const int rest = int(d->ctx->readbuffer_remaining);
        if (rest > 0) {
            const qsizetype at = d->received.size();
            d->received.resize(at + rest);
            if (ftdi_read_data(d->ctx, reinterpret_cast<unsigned char *>(d->received.data() + at), rest) != rest)
                return FT_IO_ERROR;
        }
        got += 1 + rest;
        if (1 + rest < d->fullRead)
            break;
    }
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_GetQueueStatus(Handle handle, quint32 &rxBytes)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (const Status s = collect(d); s != FT_OK)
        return s;
    rxBytes = quint32(d->received.size());
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_Read(Handle handle, char *buffer, quint32 bytesToRead, quint32 &bytesReturned)
{
    Device *d = device(handle);
    bytesReturned = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    if (d->received.isEmpty()) {
        quint32 waiting = 0;
        const Status s = FT_GetQueueStatus(handle, waiting);
        if (s != FT_OK)
            return s;
    }
    const quint32 n = qMin(bytesToRead, quint32(d->received.size()));
    std::memcpy(buffer, d->received.constData(), n);
    d->received.remove(0, qsizetype(n));
    bytesReturned = n;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_Write(Handle handle, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten)
{
    Device *d = device(handle);
    bytesWritten = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    if (bytesToWrite == 0)
        return FT_OK;
    const int n = ftdi_write_data(d->ctx, reinterpret_cast<const unsigned char *>(buffer), int(bytesToWrite));
    if (n < 0)
        return FT_IO_ERROR;
    bytesWritten = quint32(n);
    // The write waited for the line; meanwhile the far end may have answered. The chip holds only
    // 256 bytes, so what it has is taken now, as the driver library's own reader would: back-to-back
    // writes (a repeat test) must not make the chip drop the replies.
    return collect(d);
}

Ftd2xx::Status LibFtdi::FT_ResetDevice(Handle handle)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    d->received.clear();
    return ftdi_usb_reset(d->ctx) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_Close(Handle handle)
{
    const auto it = m_devices.find(handle);
    if (it == m_devices.end())
        return FT_INVALID_HANDLE;
    ftdi_usb_close(it->second->ctx);
    ftdi_free(it->second->ctx);
    m_devices.erase(it);
    return FT_OK;
}

} // namespace velor
