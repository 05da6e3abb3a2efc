/*
 * Holds the table of serial port paths that port numbers resolve to, with numbers as 1-based
 * indexes into it. A fixed table given at construction wins; environmentPortTable() can supply one
 * from VELOR_COM_PORTS. Otherwise the system table is read on first need and kept until refresh().
 */
#include "platform/PortChoice.h"

#include "platform/SerialPort.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#endif

namespace velor {

// An unset variable gives no table, but a set one always gives a table: "/dev/ttyS0::/dev/ttyUSB0"
// gives two paths, and an empty value gives none.
std::optional<QStringList> environmentPortTable()
{
#ifdef Q_OS_WIN
    // The C runtime drops a variable whose value is empty, which is the "no ports" setting; the
    // process environment keeps it.
    SetLastError(0);
    const DWORD size = GetEnvironmentVariableW(L"VELOR_COM_PORTS", nullptr, 0);
    if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
    // The first size counts the terminating null; the second call returns the length without it,
    // and the resize keeps only that.
    std::wstring value(size, L'\0');
    const DWORD length = size ? GetEnvironmentVariableW(L"VELOR_COM_PORTS", value.data(), size) : 0;
    value.resize(length);
    return QString::fromStdWString(value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
#else
    if (!qEnvironmentVariableIsSet("VELOR_COM_PORTS"))
        return std::nullopt;
    return qEnvironmentVariable("VELOR_COM_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
#endif
}

PortChoice::PortChoice(TableReader systemTable, std::optional<QStringList> fixedTable)
    : m_systemTable(std::move(systemTable)), m_fixedTable(std::move(fixedTable))
{
}

QStringList PortChoice::table() const
{
    // A fixed table is cut to SerialPort::kMaxPorts entries; the system table is returned as it
    // was read.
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
    // Numbers outside the current table give an empty path.
    if (number < 1 || number > paths.size())
        return QString();
    return paths.at(number - 1);
}

bool PortChoice::setNumber(int number, QString *error)
{
    // The number is checked against kMaxPorts, not the current table, so it may name a port that
    // is not present yet.
    if (number < 1 || number > SerialPort::kMaxPorts) {
        *error = QStringLiteral("numéro de port invalide");
        return false;
    }
    m_number = number;
    m_pathOverride.clear();
    return true;
}

} // namespace velor
