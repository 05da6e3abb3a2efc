#pragma once

#include "platform/HidService.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace velor {

// A HID report descriptor reduced to what the channel needs: the longest report of each kind
// and the usage of the first top-level collection, counted the way the Windows HID parser
// counts them (report lengths include one byte for the report ID, even when the device uses
// none). The descriptor comes from the device, so anything malformed yields an error, never
// a crash; parsing is one pass over the bytes.
class HidReportDescriptor {
public:
    enum class Kind { Input, Output, Feature };

    static HidReportDescriptor parse(const QByteArray &descriptor);

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // Filled only when valid.
    const HidCapabilities &capabilities() const { return m_caps; }
    bool usesReportIds() const { return m_usesReportIds; }
    // Data bits of one report (report ID byte excluded); 0 when the descriptor has none.
    quint64 reportBits(Kind kind, quint8 reportId) const;

private:
    QString m_error;
    HidCapabilities m_caps;
    bool m_usesReportIds = false;
    // key: kind * 256 + report ID
    QMap<int, quint64> m_bits;

    friend class DescriptorParser;
};

} // namespace velor
