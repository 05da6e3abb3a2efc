#pragma once

#include <QString>

#include <optional>

namespace velor {

// A serial line format: speed, data bits, parity, stop bits, used by the COM link, the FTDI link
// and the serial-port settings text ("9600,N,8,1"). The configuration's four line lists hold
// one as list rows (ConfigState::lineFormat).
struct LineFormat {
    enum class Parity { None, Odd, Even, Mark, Space }; // the order of the parity list and of FT_PARITY_*
    enum class StopBits { One, OneAndHalf, Two };

    qint32 speed = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    bool operator==(const LineFormat &) const = default;

    // From a settings text "speed,parity letter,data bits,stop bits"; nullopt when malformed.
    static std::optional<LineFormat> fromSettings(const QString &settings);
    // "9600,N,8,1".
    QString settingsText() const;
    QChar parityLetter() const;
    static std::optional<Parity> parityFromLetter(QChar letter);
};

} // namespace velor
