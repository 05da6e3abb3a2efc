#pragma once

#include "platform/Hex.h"

#include <QString>

namespace velor {

// How a report cell writes its byte: "5" (no leading zero) or "05". The byte is the same.
enum class CellForm { Bare, TwoDigits };

inline QString formatCell(quint8 byte, CellForm form)
{
    return form == CellForm::TwoDigits ? hex::twoDigits(byte) : hex::bare(byte);
}

// How the last exchange ended. Only Completed means a display received the report and answered.
// Interrupted: a stop was asked before the answer came (or before anything was sent).
enum class ExchangeOutcome { NotRun, Completed, DeviceAbsent, WriteFailed, TimedOut, ReadFailed, Interrupted };

struct ExchangeResult {
    ExchangeOutcome outcome = ExchangeOutcome::NotRun;
    QString reason; // for the user; empty when completed
    // The output report was handed to the device. Without an answer nobody knows whether the
    // display acted on it: a write may fail after the bytes left, an unplug may take the answer.
    bool reportSent = false;
    bool reachedDisplay() const { return outcome == ExchangeOutcome::Completed; }
    // Failed, yet the display may have acted on the report (a record written in part or whole).
    bool outcomeUnknown() const { return !reachedDisplay() && reportSent; }
};

// What other features need of the HID channel: the report buffer (64 data bytes and the fill
// value) and the two exchanges. Bytes not written keep their value and travel with the next report.
class HidExchange {
public:
    static constexpr int kDataBytes = 64;
    static constexpr int kFillByte = 64;

    virtual ~HidExchange() = default;

    virtual quint8 byte(int index) const = 0; // 0..64 (64: fill value)
    virtual void setByte(int index, quint8 value, CellForm form = CellForm::TwoDigits) = 0;

    // Sends bytes 0..63 as one output report; when an input report comes back, replaces bytes
    // 0..L_in-2 with its data bytes.
    virtual void but_RD_HID_Click() = 0;
    // Sends bytes 0..63; the reply goes to the log only.
    virtual void but_WR_HID_Click() = 0;
    virtual ExchangeResult lastExchange() const = 0;
    // Finds the display again now rather than at the next presence tick: an exchange left
    // unanswered closes the handles, and a read asked for right after must not fail on that.
    virtual void rediscover() {}
};

} // namespace velor
