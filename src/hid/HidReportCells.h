#pragma once

#include "hid/HidExchange.h"

#include <QObject>
#include <QString>

#include <array>

namespace velor {

// The report buffer Text1(0..64): 64 data bytes and the fill value, each with the text its box
// shows (the byte bare or in two digits, or what the user typed until the byte changes again).
class HidReportCells : public QObject {
    Q_OBJECT
public:
    static constexpr int kCount = 65;
    static constexpr int kFill = HidExchange::kFillByte;
    static constexpr int kData = HidExchange::kDataBytes;

    explicit HidReportCells(QObject *parent = nullptr);

    // 0 outside 0..64.
    quint8 byte(int index) const;
    void setByte(int index, quint8 value, CellForm form = CellForm::TwoDigits);
    QString text(int index) const;
    // The user typed in a box: its byte is the value of the text's leading hex digits.
    void edit(int index, const QString &text);
    // Every data box takes the fill box's byte and looks, its text included.
    void fillFromFillCell();

signals:
    void changed(int index, const QString &text);

private:
    enum class Shown : quint8 { Bare, TwoDigits, AsTyped };

    void set(int index, quint8 value, Shown shown, const QString &typed = QString());

    std::array<quint8, kCount> m_bytes{};
    std::array<Shown, kCount> m_shown{};
    std::array<QString, kCount> m_typed; // only for boxes shown as typed
};

} // namespace velor
