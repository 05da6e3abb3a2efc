#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velor::sim {

// The displays a simulated line carries, as velor-sim's --address gives them: addresses and
// ranges separated by commas, each optionally at a speed of its own: "3,17@19200,99",
// "1-20", "5-8@4800".
struct DisplaySpec {
    int address = 0;   // 1..99
    qint32 speed = 0;  // baud, 0 when not given
    bool operator==(const DisplaySpec &) const = default;
};

// nullopt with a French message naming the faulty item.
std::optional<QList<DisplaySpec>> parseDisplayList(const QString &text, QString *error);

} // namespace velor::sim
