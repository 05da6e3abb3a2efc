#pragma once

#include "platform/HidService.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace velor {

class HidLog;

// Finds the display among the HID interfaces (FindTheHid) and keeps what it found: the write and
// read handles, the identity and report lengths, the interface it was refused. It also keeps the
// system's last result code, which each step of the log reports, the exchanges' steps included.
class HidDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kVendorId = 0x1234;
    static constexpr quint16 kProductId = 0x0001;

    // Says what gives access to an interface the system refused to open for lack of permission.
    using PermissionAdvisor = std::function<QString(const QByteArray &path)>;

    HidDiscovery(HidService &service, HidLog &log, QObject *parent = nullptr);
    // Releases the pair without touching a log nobody will read.
    ~HidDiscovery() override;

    void setPermissionAdvisor(PermissionAdvisor advisor) { m_permissionAdvisor = std::move(advisor); }

    // Closes the pair of an earlier discovery, then looks at every interface until the display
    // answers to its identity; logs each step.
    bool find();
    // Closes both handles, logging each close.
    void closeHandles();
    // Drops the handles after a read that never completed: a late report must not be taken for
    // the answer to the next exchange. found() stays: the next discovery reopens the device.
    void abandonRead();

    bool found() const { return m_found; }
    QByteArray refusedInterface() const { return m_refused; }
    QString refusedAdvice() const { return m_refusedAdvice; }
    QByteArray devicePath() const { return m_devicePath; }
    HidCapabilities capabilities() const { return m_caps; }
    int readEventCreations() const { return m_readEventCreations; }

    HidService::Handle hidHandle() const { return m_hidHandle; }
    HidService::Handle readHandle() const { return m_readHandle; }

    // The code the next logged step reports.
    quint32 lastError() const { return m_lastError; }
    void setLastError(quint32 code) { m_lastError = code; }
    void takeError() { m_lastError = m_service.lastError(); }
    void logStep(const QString &label);

signals:
    void foundChanged(bool found);

private:
    void setFound(bool found);
    void readCapabilities();
    void prepareReadEvent();
    // Closes a handle that is open, leaving the result in m_lastError; a closed one is not
    // passed to the platform again.
    void closeHandle(HidService::Handle &handle);

    HidService &m_service;
    HidLog &m_log;
    PermissionAdvisor m_permissionAdvisor;

    HidService::Handle m_hidHandle = HidService::InvalidHandle;
    HidService::Handle m_readHandle = HidService::InvalidHandle;
    bool m_found = false;
    QByteArray m_devicePath;
    QByteArray m_refused;
    QString m_refusedAdvice;
    HidCapabilities m_caps;
    bool m_readEventCreated = false;
    int m_readEventCreations = 0;
    quint32 m_lastError = 0;
};

} // namespace velor
