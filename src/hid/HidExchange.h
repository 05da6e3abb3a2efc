#pragma once

#include <QString>

namespace velor {

// What other features need of the HID channel: the 64 report cells (hex texts) and the two
// exchanges. Cells not written keep their text and travel with the next report.
class HidExchange {
public:
    virtual ~HidExchange() = default;

    virtual QString cellText(int index) const = 0;          // 0..64 (64: fill value)
    virtual void setCellText(int index, const QString &text) = 0;

    // Sends cells 0..63 as one output report; with the device present, replaces cells
    // 0..L_in-2 with the input report's data bytes as two upper-case hex digits.
    virtual void but_RD_HID_Click() = 0;
    // Sends cells 0..63; the reply goes to the log only.
    virtual void but_WR_HID_Click() = 0;
};

} // namespace velor
