#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velor {

// The colon-separated paths of VELOR_COM_PORTS, empty entries dropped; nullopt when it is not
// set. Set but empty means no ports at all: tests and demos never fall back to the real ones.
std::optional<QStringList> environmentPortTable();

// Which port a serial-port object opens: a number in the port table (1..16), or the path a row
// was detected on. The table is read on first use and again at each refresh(), never per number.
class PortChoice {
public:
    using TableReader = std::function<QStringList()>;
    // systemTable: the system's ports; a fixed table (tests, a program without ports) replaces it.
    PortChoice(TableReader systemTable, std::optional<QStringList> fixedTable);

    QStringList table() const;
    void refresh();
    // Path of port number n; empty when the table has none.
    QString portPath(int number) const;
    // Fails (with the reason in *error) when number is outside 1..kMaxPorts.
    bool setNumber(int number, QString *error);
    int number() const { return m_number; }
    void setPath(const QString &path) { m_pathOverride = path; }
    // The path the next open uses.
    QString chosenPath() const { return !m_pathOverride.isEmpty() ? m_pathOverride : portPath(m_number); }

private:
    TableReader m_systemTable;
    std::optional<QStringList> m_fixedTable;
    mutable QStringList m_cachedTable;
    mutable bool m_tableRead = false;
    int m_number = 1;
    QString m_pathOverride;
};

} // namespace velor
