#pragma once

#include "sim/DisplayModel.h"

#include <QList>
#include <QPair>
#include <QString>

namespace velor::sim {

// Texts the simulator window shows, kept apart from the widgets.

// The record decoded field by field: (field, value) in record order.
QList<QPair<QString, QString>> describeRecord(const QByteArray &record);
// "30 31 02 07 03"
QString hexBytes(const QByteArray &bytes);
// One line of the window's log for a frame and its reply (empty reply: none sent).
QString frameLogLine(Link link, const QByteArray &frame, const QByteArray &reply);
QString hidLogLine(const QByteArray &data, const QByteArray &answer);
QString ledStateText(LedState state);
QString buzzerStateText(BuzzerState state);

} // namespace velor::sim
