#pragma once

#include <QString>

#include <optional>

namespace velor {

// A serial line format: speed, data bits, parity, stop bits. The one place where the four line
// lists of the configuration (SEL_VITESSE, SEL_PARITE, SEL_NBRBIT, SEL_STOP) become a format, used
// by the COM link, the FTDI link and the serial-port settings text ("9600,N,8,1").
struct LineFormat {
    enum class Parity { None, Odd, Even, Mark, Space }; // the order of the parity list and of FT_PARITY_*
    enum class StopBits { One, OneAndHalf, Two };

    qint32 speed = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    bool operator==(const LineFormat &) const = default;

    // From the displayed texts of the four lists ("9600 bauds", "N, Sans parité  ", "8, bits",
    // "1, bit de stop"); nullopt when one of them names no format (nothing chosen).
    static std::optional<LineFormat> fromListTexts(const QString &speed, const QString &parity,
                                                   const QString &dataBits, const QString &stopBits);
    // From a settings text "speed,parity letter,data bits,stop bits"; nullopt when malformed.
    static std::optional<LineFormat> fromSettings(const QString &settings);
    // "9600,N,8,1".
    QString settingsText() const;
    QChar parityLetter() const;
    static std::optional<Parity> parityFromLetter(QChar letter);
};

} // namespace velor
