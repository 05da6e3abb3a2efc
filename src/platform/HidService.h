#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace velor {

struct HidAttributes {
    quint32 size = 12;
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 versionNumber = 0;
};

// Report lengths count the report ID byte, as the display's host side expects.
struct HidCapabilities {
    quint16 usage = 0;
    quint16 usagePage = 0;
    quint16 inputReportByteLength = 0;
    quint16 outputReportByteLength = 0;
    quint16 featureReportByteLength = 0;
    quint16 numberLinkCollectionNodes = 0;
    quint16 numberInputButtonCaps = 0;
    quint16 numberInputValueCaps = 0;
    quint16 numberInputDataIndices = 0;
    quint16 numberOutputButtonCaps = 0;
    quint16 numberOutputValueCaps = 0;
    quint16 numberOutputDataIndices = 0;
    quint16 numberFeatureButtonCaps = 0;
    quint16 numberFeatureValueCaps = 0;
    quint16 numberFeatureDataIndices = 0;
};

// The operating system's HID services. Every call leaves its outcome in lastError()
// (0 on success), which the diagnostic log turns into text with errorMessage().
class HidService {
public:
    using Handle = qintptr;
    static constexpr Handle InvalidHandle = -1;

    enum class WaitResult { Completed, TimedOut, Failed };

    virtual ~HidService() = default;

    // Device paths of the HID interfaces present, in enumeration order.
    virtual QList<QByteArray> enumerate() = 0;
    // InvalidHandle on failure.
    virtual Handle open(const QByteArray &path) = 0;
    virtual bool attributes(Handle handle, HidAttributes &out) = 0;
    virtual bool capabilities(Handle handle, HidCapabilities &out) = 0;
    // report[0] is the report ID. Returns the bytes written, -1 on failure.
    virtual qint64 write(Handle handle, const QByteArray &report) = 0;
    // Starts a read of one input report of `length` bytes (report ID byte included).
    virtual bool beginRead(Handle handle, int length) = 0;
    // Waits for the read begun on handle. On Completed, report holds the input report,
    // report ID first (0 when the device uses none), padded with zeros to the length asked.
    virtual WaitResult waitRead(Handle handle, int timeoutMs, QByteArray &report) = 0;
    virtual void cancelRead(Handle handle) = 0;
    virtual bool close(Handle handle) = 0;

    virtual quint32 lastError() const = 0;
    // The system's message for an error code, ending with a CR LF line break as system
    // message texts do (at most 128 characters in all).
    virtual QString errorMessage(quint32 code) const = 0;
};

// The French text of an errno with the trailing line break, shared by the POSIX backends.
QString posixErrorMessage(quint32 code);

} // namespace velor
