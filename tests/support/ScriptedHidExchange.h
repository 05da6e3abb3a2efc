#pragma once

#include "hid/HidExchange.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace velor::test {

// The HID report cells with a scripted display behind them: every exchange records the 64
// cells sent; a read-back replaces them with the scripted reply (padded with "00"), as a present
// display does. With no display present nothing is sent and the cells stay as they are.
class ScriptedHidExchange : public HidExchange {
public:
    enum class Kind { Read, Write };
    struct Exchange {
        Kind kind;
        QStringList sent; // cells 0..63
    };

    static constexpr int kCells = 64;

    QStringList cells;                     // 0..64
    bool displayPresent = true;
    QStringList reply;                     // data bytes of the next input reports
    QList<Exchange> exchanges;             // only those that reached the display
    std::function<void(Kind)> onExchange;  // called at the start of each exchange, present or not

    ScriptedHidExchange()
    {
        for (int i = 0; i < kCells; ++i)
            cells.append(QStringLiteral("00"));
        cells.append(QStringLiteral("0"));
    }

    QString cellText(int index) const override { return cells.value(index); }
    void setCellText(int index, const QString &text) override
    {
        if (index >= 0 && index < cells.size())
            cells[index] = text;
    }
    void but_RD_HID_Click() override { exchange(Kind::Read); }
    void but_WR_HID_Click() override { exchange(Kind::Write); }

private:
    void exchange(Kind kind)
    {
        if (onExchange)
            onExchange(kind);
        if (!displayPresent)
            return;
        exchanges.append({kind, cells.mid(0, kCells)});
        if (kind == Kind::Read)
            for (int i = 0; i < kCells; ++i)
                cells[i] = reply.value(i, QStringLiteral("00"));
    }
};

} // namespace velor::test
