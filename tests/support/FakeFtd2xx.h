/*
 * Plays the FTDI D2XX library for tests from a scripted list of devices. A handle is issued by
 * FT_OpenEx and maps to an index in the device list. Every other call resolves the handle through
 * deviceOf and answers FT_INVALID_HANDLE when it is unknown or already closed. The status fields
 * let a test force the count, baud and read calls to fail, and calls records the names of most
 * calls in order for the test to compare.
 */
#pragma once

#include "platform/Ftd2xx.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstring>
#include <map>

namespace velor::test {

// FTDI devices from a script: each has a description, a serial number, a receive queue the
// test fills and a record of what the program set and wrote. Like the library, it refuses a
// device that is already open, any handle it did not hand out and settings the chip cannot take,
// and a reset drops what waited (tst_platform_seams holds it and LibFtdi to one contract).
class FakeFtd2xx : public Ftd2xx {
public:
    struct Device {
        QByteArray description;
        QByteArray serial;
        QByteArray rx;      // bytes waiting to be read
        QByteArray written; // bytes the program wrote
        bool open = false;
        quint32 baud = 0;
        // -1 means the program never set the value; FT_SetDataCharacteristics and
        // FT_SetFlowControl overwrite these only on success.
        int wordLength = -1, stopBits = -1, parity = -1, flow = -1;
        bool charsSet = false;
        int resets = 0;
        bool unplugged = false; // every call on its handle fails as the library's do
        // -1 until the first set or clear; breaks gets one entry per change, true for on.
        int dtr = -1, rts = -1;
        QList<bool> breaks;
        quint32 modemStatus = 0; // what the far end holds (FT_MODEM_* bits)
    };

    QList<Device> devices;
    QStringList calls; // function names, in order
    Status countStatus = FT_OK;
    Status baudStatus = FT_OK;   // answer of FT_SetBaudRate
    Status readStatus = FT_OK;   // answer of FT_Read
    // Lets the count exceed the list; asking for those extra indexes then gives
    // FT_DEVICE_NOT_FOUND.
    int extraCount = 0;          // devices the count reports beyond the list
    QString unavailable;         // the library is missing: every call fails with FT_OTHER_ERROR

    void addDevice(const QByteArray &description, const QByteArray &serial)
    {
        Device d;
        d.description = description;
        d.serial = serial;
        devices.append(d);
    }
    // The pointer goes into devices, so it stays valid only until that list is resized.
    Device *deviceOf(Handle h)
    {
        const auto it = m_handles.find(h);
        return it == m_handles.end() ? nullptr : &devices[it->second];
    }
    QStringList openArgs; // "serial:<arg>" / "description:<arg>", per FT_OpenEx
    int openCount() const { return int(m_handles.size()); }

    QString unavailableReason() override { return unavailable; }

    // Checks run in order: missing library, then the flags, then the scripted countStatus; count
    // is left untouched on any failure.
    Status FT_ListDevices(qint32 &count, quint32 flags) override
    {
        calls << QStringLiteral("FT_ListDevices(count)");
        if (!unavailable.isEmpty())
            return FT_OTHER_ERROR;
        if (flags != FT_LIST_NUMBER_ONLY)
            return FT_INVALID_PARAMETER;
        if (countStatus != FT_OK)
            return countStatus;
        count = qint32(devices.size()) + extraCount;
        return FT_OK;
    }
    Status FT_ListDevices(quint32 index, Text &text, quint32 flags) override
    {
        calls << QStringLiteral("FT_ListDevices(%1,%2)").arg(index).arg(flags, 0, 16);
        if (index >= quint32(devices.size()))
            return FT_DEVICE_NOT_FOUND;
        // Only the two exact flag combinations pick a field; any other gives a null array and
        // FT_INVALID_PARAMETER, as does a device whose chosen field is a null array.
        const QByteArray &src = flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION) ? devices[int(index)].description
                                : flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER) ? devices[int(index)].serial
                                                                                         : QByteArray();
        if (src.isNull())
            return FT_INVALID_PARAMETER;
        text.fill('\0');
        // Zero fill, then a copy of at most 255 bytes, so a longer field is cut and the rest of
        // text stays zero.
        std::memcpy(text.data(), src.constData(), size_t(qMin<qsizetype>(src.size(), 255)));
        return FT_OK;
    }
    Status FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle) override
    {
        calls << QStringLiteral("FT_OpenEx");
        // The argument is recorded before the lookup, so failed opens show in openArgs too; flags
        // other than FT_OPEN_BY_DESCRIPTION match on the serial number.
        openArgs << (flags == FT_OPEN_BY_SERIAL_NUMBER ? QStringLiteral("serial:") : QStringLiteral("description:"))
                        + QString::fromLatin1(arg);
        for (int i = 0; i < devices.size(); ++i) {
            const QByteArray &key = flags == FT_OPEN_BY_DESCRIPTION ? devices[i].description : devices[i].serial;
            if (key != arg)
                continue;
            // A second open of the same device is refused and issues no handle.
            if (devices[i].open)
                return FT_DEVICE_NOT_OPENED;
            devices[i].open = true;
            devices[i].rx.clear(); // opening resets the chip: what waited for nobody is gone
            // Handles count up from 0x100 and are never reused, so a closed handle stays invalid.
            handle = m_next++;
            m_handles[handle] = i;
            return FT_OK;
        }
        return FT_DEVICE_NOT_FOUND;
    }
    Status FT_SetBaudRate(Handle h, quint32 baud) override
    {
        calls << QStringLiteral("FT_SetBaudRate");
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        if (baudStatus != FT_OK)
            return baudStatus;
        // Accepted rates are 1 to 12000000; a scripted baudStatus wins before the range is
        // checked.
        if (baud == 0 || baud > 12000000)
            return FT_INVALID_BAUD_RATE;
        d->baud = baud;
        return FT_OK;
    }
    Status FT_SetDataCharacteristics(Handle h, quint8 wordLength, quint8 stopBits, quint8 parity) override
    {
        calls << QStringLiteral("FT_SetDataCharacteristics");
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        if ((wordLength != FT_BITS_7 && wordLength != FT_BITS_8) || (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2)
            || parity > FT_PARITY_SPACE)
            return FT_INVALID_PARAMETER;
        d->wordLength = wordLength;
        d->stopBits = stopBits;
        d->parity = parity;
        return FT_OK;
    }
    Status FT_SetFlowControl(Handle h, quint16 flow, quint8, quint8) override
    {
        calls << QStringLiteral("FT_SetFlowControl");
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        if (flow != FT_FLOW_NONE && flow != FT_FLOW_RTS_CTS && flow != FT_FLOW_XON_XOFF)
            return FT_INVALID_PARAMETER;
        d->flow = flow;
        return FT_OK;
    }
    Status FT_GetModemStatus(Handle h, quint32 &status) override
    {
        // Like the line setters, the queue status and the reads, this leaves no entry in calls.
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        status = d->modemStatus;
        return FT_OK;
    }
    Status FT_SetDtr(Handle h) override { return line(h, [](Device &d) { d.dtr = 1; }); }
    Status FT_ClrDtr(Handle h) override { return line(h, [](Device &d) { d.dtr = 0; }); }
    Status FT_SetRts(Handle h) override { return line(h, [](Device &d) { d.rts = 1; }); }
    Status FT_ClrRts(Handle h) override { return line(h, [](Device &d) { d.rts = 0; }); }
    Status FT_SetBreakOn(Handle h) override { return line(h, [](Device &d) { d.breaks << true; }); }
    Status FT_SetBreakOff(Handle h) override { return line(h, [](Device &d) { d.breaks << false; }); }
    template<typename F>
    Status line(Handle h, F apply)
    {
        // Only the handle is checked, so an unplugged device still takes line changes.
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        apply(*d);
        return FT_OK;
    }
    Status FT_SetChars(Handle h, quint8, quint8, quint8, quint8) override
    {
        calls << QStringLiteral("FT_SetChars");
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        d->charsSet = true;
        return FT_OK;
    }
    Status FT_GetQueueStatus(Handle h, quint32 &rx) override
    {
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        // An unplugged device keeps its handle; queue status, read and write then fail with
        // FT_IO_ERROR.
        if (d->unplugged)
            return FT_IO_ERROR;
        rx = quint32(d->rx.size());
        return FT_OK;
    }
    Status FT_Read(Handle h, char *buffer, quint32 n, quint32 &got) override
    {
        // got is cleared first, so every failure reports zero bytes. With 5 bytes queued and n =
        // 3, got is 3 and 2 bytes stay for the next read.
        got = 0;
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        // A scripted readStatus wins over an unplugged device.
        if (readStatus != FT_OK)
            return readStatus;
        if (d->unplugged)
            return FT_IO_ERROR;
        got = quint32(qMin<qsizetype>(n, d->rx.size()));
        std::memcpy(buffer, d->rx.constData(), got);
        d->rx.remove(0, got);
        return FT_OK;
    }
    Status FT_Write(Handle h, const char *buffer, quint32 n, quint32 &written) override
    {
        calls << QStringLiteral("FT_Write");
        written = 0;
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        if (d->unplugged)
            return FT_IO_ERROR;
        // The whole buffer is recorded and reported written; writes are never split.
        d->written.append(buffer, n);
        written = n;
        return FT_OK;
    }
    Status FT_ResetDevice(Handle h) override
    {
        calls << QStringLiteral("FT_ResetDevice");
        Device *d = deviceOf(h);
        if (!d)
            return FT_INVALID_HANDLE;
        ++d->resets;
        // Like an open, a reset drops the receive queue; written is kept.
        d->rx.clear();
        return FT_OK;
    }
    Status FT_Close(Handle h) override
    {
        calls << QStringLiteral("FT_Close");
        const auto it = m_handles.find(h);
        if (it == m_handles.end())
            return FT_INVALID_HANDLE;
        // The device can be opened again after this, but its old handle is gone for good.
        devices[it->second].open = false;
        m_handles.erase(it);
        return FT_OK;
    }

private:
    std::map<Handle, int> m_handles;
    Handle m_next = 0x100;
};

} // namespace velor::test
