#pragma once

#include "platform/Ftd2xx.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

namespace velor {

// The FTDI rows NumDevices/Description/Numserie(1..5), the caption of their detection and the
// D2XX list behind them: the cables counted, then each one's description and serial number.
class FtdiTable : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 5;
    static constexpr int kSlots = 6;

    // ftdi may be null (a program without the library): detection finds nothing.
    explicit FtdiTable(Ftd2xx *ftdi, QObject *parent = nullptr);

    QString number(int i) const { return m_rows.at(size_t(i)).number; }
    QString description(int i) const { return m_rows.at(size_t(i)).description; }
    QString serial(int i) const { return m_rows.at(size_t(i)).serial; }
    bool listed(int i) const { return i >= 1 && i <= kRows && !m_rows[size_t(i)].number.isEmpty(); }
    // The listed row whose cable has this serial number, 0 when none.
    int rowOfSerial(const QString &serial) const;
    QStringList detail(int i) const;
    // What the open opens by: device k's (0-based) description and serial number as listed.
    QByteArray listedDescription(int k) const { return QByteArray(m_descriptions.at(size_t(k)).data()); }
    QByteArray listedSerial(int k) const { return QByteArray(m_serials.at(size_t(k)).data()); }
    QString caption() const { return m_caption; }

    qint32 count() const { return m_count; }
    quint8 index() const { return m_index; }
    void setIndex(quint8 index) { m_index = index; }

    void clear();
    // Lists the cables. Returns why the driver library is missing when it is, else empty.
    QString detect();
    // Counts the cables again (a close), keeping the count when the library cannot tell.
    void recount();
    // The cables present now, as the device watch compares them (nothing opened, no strings read),
    // and as the last detection saw them.
    qint32 present() const;
    qint32 seen() const { return m_seen; }

signals:
    void rowChanged(int i);
    void captionChanged(const QString &caption);

private:
    struct Row {
        QString number, description, serial;
    };
    void setRow(int i, const QString &number, const QString &description, const QString &serial);
    void setCaption(const QString &caption);

    Ftd2xx *m_ftdi;
    std::array<Row, kRows + 1> m_rows{};
    std::array<Ftd2xx::Text, kSlots> m_descriptions{};
    std::array<Ftd2xx::Text, kSlots> m_serials{};
    QString m_caption;
    qint32 m_count = 0;
    quint8 m_index = 0;
    qint32 m_seen = 0;
};

} // namespace velor
