#pragma once

#include "hid/HidExchange.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>

namespace velor::test {

// The HID report buffer with a scripted display behind it: every exchange that reaches the
// display records the 64 bytes sent (and how each cell showed them); a read-back replaces them
// with the scripted reply padded with zeros, as a present display does. An absent display gets
// nothing; a silent one takes the report and never answers (the time-out path: a read-back
// leaves zeros); a refused write reaches nobody.
class ScriptedHidExchange : public HidExchange {
public:
    enum class Kind { Read, Write, Rediscover };
    enum class Display { Present, Absent, Silent, RefusesWrites };
    struct Exchange {
        Kind kind;
        QByteArray sent;  // bytes 0..63
        QStringList shown; // the cells' texts as they went
    };

    static constexpr int kCells = 65;

    std::array<quint8, kCells> bytes{};
    std::array<CellForm, kCells> forms{};
    Display display = Display::Present;
    QByteArray reply;                      // data bytes of the next input reports
    QList<Exchange> exchanges;             // only those a display received
    std::function<void(Kind)> onExchange;  // called at the start of each exchange, whatever happens

    ScriptedHidExchange() { forms.fill(CellForm::TwoDigits); }

    QString text(int index) const { return formatCell(bytes.at(size_t(index)), forms.at(size_t(index))); }
    void fill(const QByteArray &data)
    {
        for (int i = 0; i < kDataBytes; ++i)
            setByte(i, i < data.size() ? quint8(data[i]) : 0);
    }

    quint8 byte(int index) const override { return index >= 0 && index < kCells ? bytes[size_t(index)] : 0; }
    void setByte(int index, quint8 value, CellForm form = CellForm::TwoDigits) override
    {
        if (index < 0 || index >= kCells)
            return;
        bytes[size_t(index)] = value;
        forms[size_t(index)] = form;
    }
    void but_RD_HID_Click() override { exchange(Kind::Read); }
    void but_WR_HID_Click() override { exchange(Kind::Write); }
    ExchangeResult lastExchange() const override { return m_result; }
    void rediscover() override
    {
        ++rediscoveries;
        if (onExchange)
            onExchange(Kind::Rediscover);
    }
    int rediscoveries = 0;

private:
    void exchange(Kind kind)
    {
        if (onExchange)
            onExchange(kind);
        switch (display) {
        case Display::Absent:
            m_result = {ExchangeOutcome::DeviceAbsent, QStringLiteral("no display")};
            return;
        case Display::RefusesWrites:
            m_result = {ExchangeOutcome::WriteFailed, QStringLiteral("write refused")};
            return;
        case Display::Silent:
        case Display::Present:
            break;
        }
        Exchange e{kind, QByteArray(), QStringList()};
        for (int i = 0; i < kDataBytes; ++i) {
            e.sent.append(char(bytes[size_t(i)]));
            e.shown.append(text(i));
        }
        exchanges.append(e);
        const bool answers = display == Display::Present;
        m_result = answers ? ExchangeResult{ExchangeOutcome::Completed, QString(), true}
                           : ExchangeResult{ExchangeOutcome::TimedOut, QStringLiteral("no answer"), true};
        if (kind == Kind::Read)
            fill(answers ? reply : QByteArray());
    }

    ExchangeResult m_result;
};

} // namespace velor::test
