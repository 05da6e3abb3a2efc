#pragma once

#include "platform/PortIdentity.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace velor {

class SerialPort;

// The COM rows T_COM/T_DISPO(1..16) and their detection: each port of the table is opened at
// 9600,N,8,1 and closed again; a port that opens is "Libre.", one this user may not open is
// listed as refused. A row keeps the device path it was detected on and what is behind it.
class ComTable : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 16;
    // What gives this user access to a device path (empty: nothing to say).
    using PermissionAdvice = std::function<QString(const QString &path)>;

    // probe may be null (a program without serial ports): detection finds nothing.
    explicit ComTable(SerialPort *probe, QObject *parent = nullptr);

    QString text(int i) const { return m_rows.at(size_t(i)).text; }
    QString dispo(int i) const { return m_rows.at(size_t(i)).dispo; }
    QString path(int i) const { return m_rows.at(size_t(i)).path; }
    PortIdentity identity(int i) const { return m_rows.at(size_t(i)).identity; }
    bool listed(int i) const { return i >= 1 && i <= kRows && !m_rows[size_t(i)].text.isEmpty(); }
    // The listed row detected on path, 0 when none.
    int rowOfPath(const QString &path) const;
    // The detail lines of a row: its number and what is behind it.
    QStringList detail(int i) const;

    void clear();
    void detect(const PermissionAdvice &advice);

    // The ports present now, as the device watch compares them (nothing opened), and as the
    // last detection saw them.
    QStringList present() const;
    QStringList seen() const { return m_seen; }

signals:
    void rowChanged(int i);

private:
    struct Row {
        QString text, dispo, path;
        PortIdentity identity;
    };
    void setRow(int i, const QString &text, const QString &dispo, const QString &path);
    QStringList signatures() const;

    SerialPort *m_probe;
    std::array<Row, kRows + 1> m_rows{};
    QStringList m_seen;
};

} // namespace velor
