#include "platform/PortChoice.h"

#include "platform/SerialPort.h"

namespace velor {

std::optional<QStringList> environmentPortTable()
{
    if (!qEnvironmentVariableIsSet("VELOR_COM_PORTS"))
        return std::nullopt;
    return qEnvironmentVariable("VELOR_COM_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

PortChoice::PortChoice(TableReader systemTable, std::optional<QStringList> fixedTable)
    : m_systemTable(std::move(systemTable)), m_fixedTable(std::move(fixedTable))
{
}

QStringList PortChoice::table() const
{
    if (m_fixedTable)
        return m_fixedTable->mid(0, SerialPort::kMaxPorts);
    if (!m_tableRead) {
        m_cachedTable = m_systemTable();
        m_tableRead = true;
    }
    return m_cachedTable;
}

void PortChoice::refresh()
{
    if (!m_fixedTable) {
        m_cachedTable = m_systemTable();
        m_tableRead = true;
    }
}

QString PortChoice::portPath(int number) const
{
    const QStringList paths = table();
    if (number < 1 || number > paths.size())
        return QString();
    return paths.at(number - 1);
}

bool PortChoice::setNumber(int number, QString *error)
{
    if (number < 1 || number > SerialPort::kMaxPorts) {
        *error = QStringLiteral("numéro de port invalide");
        return false;
    }
    m_number = number;
    m_pathOverride.clear();
    return true;
}

} // namespace velor
