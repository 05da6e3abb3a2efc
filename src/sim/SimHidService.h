#pragma once

#include "platform/HidService.h"

#include <QByteArray>
#include <QList>
#include <QMap>

namespace velor::sim {

class DisplayModel;

// HID services of a simulated machine: any number of interfaces, some of them simulated
// displays. A silent device (or a silent display) takes the report and never answers: the read
// reports a timeout at once, without waiting.
class SimHidService : public HidService {
public:
    struct Interface {
        QByteArray path;
        quint16 vendorId = 0x1234;
        quint16 productId = 0x0001;
        quint16 version = 0x0100;
        quint16 inputLength = 65;   // report ID byte included
        quint16 outputLength = 65;
        DisplayModel *display = nullptr; // not owned; nullptr for a foreign device
        bool silent = false;        // no input report: reads time out
        bool plugged = true;
    };

    SimHidService();
    ~SimHidService() override;

    int addInterface(const Interface &iface); // index in enumeration order
    Interface &interface(int index);
    void setPlugged(int index, bool plugged);
    bool plugged(int index) const;
    void setSilent(int index, bool silent);

    // Observations for tests.
    int openHandleCount() const;              // handles open right now, all interfaces
    int openCount(int index) const;           // successful opens of that interface, ever
    QList<QByteArray> writtenReports(int index) const; // every output report, report ID first
    int enumerateCount() const;
    int interfaceCount() const;
    void clearWrittenReports(int index);
    // Keeps only the last `limit` written reports per interface (a long demo run); -1: all.
    void setWrittenReportLimit(int limit);

    // HidService
    QList<QByteArray> enumerate() override;
    Handle open(const QByteArray &path) override;
    bool attributes(Handle handle, HidAttributes &out) override;
    bool capabilities(Handle handle, HidCapabilities &out) override;
    qint64 write(Handle handle, const QByteArray &report) override;
    bool beginRead(Handle handle, int length) override;
    WaitResult waitRead(Handle handle, int timeoutMs, QByteArray &report) override;
    void cancelRead(Handle handle) override;
    bool close(Handle handle) override;
    quint32 lastError() const override;
    QString errorMessage(quint32 code) const override;

private:
    struct Private;
    Private *d;
};

} // namespace velor::sim
