#pragma once

#include <QByteArray>
#include <QString>

namespace velor {

class BusWatch;

// The watch's state in the Prometheus text exposition format (version 0.0.4): per address up,
// reply time as a histogram, replies, NAKs, misses, late replies and silences as counters; the
// link's state and the watch's own health.
struct WatchMetrics {
    static QByteArray render(const BusWatch &watch, const QString &linkEndpoint, bool linkOpen);
    // A label value with backslash, double quote and line feed escaped.
    static QByteArray labelValue(const QString &text);
};

} // namespace velor
