#pragma once

#include "platform/HidService.h"

#include <QHash>
#include <QMap>

struct hid_device_;

namespace velor {

// The real HID services on hidapi (hidraw on Linux, the HID class driver on Windows). Report
// lengths come from the hidraw report descriptor on Linux, from the system's own parse
// (HidP_GetCaps) on Windows; reads of a device without report IDs get a 0 in front, so callers
// always see the report ID first.
class HidapiService : public HidService {
public:
    HidapiService();
    ~HidapiService() override;
    HidapiService(const HidapiService &) = delete;
    HidapiService &operator=(const HidapiService &) = delete;

    QList<QByteArray> enumerate() override;
    Handle open(const QByteArray &path) override;
    bool attributes(Handle handle, HidAttributes &out) override;
    bool capabilities(Handle handle, HidCapabilities &out) override;
    qint64 write(Handle handle, const QByteArray &report) override;
    bool beginRead(Handle handle, int length) override;
    WaitResult waitRead(Handle handle, int timeoutMs, QByteArray &report) override;
    void cancelRead(Handle handle) override;
    bool close(Handle handle) override;

    quint32 lastError() const override { return m_lastError; }
    QString errorMessage(quint32 code) const override;

private:
    struct Open {
        hid_device_ *device = nullptr;
        QByteArray path;
        bool usesReportIds = false;
        int pendingLength = 0; // a read begun and not yet waited for
    };
    struct Identity {
        quint16 vendorId = 0;
        quint16 productId = 0;
        quint16 version = 0;
    };

    Open *find(Handle handle);
#ifndef Q_OS_WIN
    // The hidraw report descriptor of a node; fails on anything that is not a hidraw node.
    bool fetchDescriptor(const QByteArray &path, QByteArray &out);
#endif
    // The capabilities (when caps is given) and whether input reports carry an ID; fails on
    // anything that is not a HID interface.
    bool describe(const QByteArray &path, HidCapabilities *caps, bool *usesReportIds);
    void setError(int code) { m_lastError = quint32(code); }

    bool m_initialised = false;
    QHash<Handle, Open> m_open;
    QMap<QByteArray, Identity> m_identities; // from the last enumeration
    Handle m_nextHandle = 0x100;
    quint32 m_lastError = 0;
};

} // namespace velor
