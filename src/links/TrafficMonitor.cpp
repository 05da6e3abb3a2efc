#include "links/TrafficMonitor.h"

#include "platform/Cp1252.h"

#include <QSaveFile>

namespace velor {

TrafficMonitor::TrafficMonitor(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_started.start();
}

void TrafficMonitor::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void TrafficMonitor::moni_RX(QString &text, const QString &source) noexcept
{
    try {
        const qint64 now = m_clock ? m_clock() : m_started.elapsed();
        if (m_rows.size() >= m_limit)
            dropOldest(int(m_rows.size()) - m_limit + 1);
        const int at = int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at);
        m_rows.append(Row{now, source, text});
        endInsertRows();
        emit rowAdded();
    } catch (...) {
        // Out of memory or a failing view: the batch is lost, the receive path goes on.
    }
}

void TrafficMonitor::dropOldest(int count)
{
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), 0, count - 1);
    m_rows.remove(0, count);
    endRemoveRows();
}

void TrafficMonitor::setLimit(int limit)
{
    m_limit = qMax(1, limit);
    if (m_rows.size() > m_limit)
        dropOldest(int(m_rows.size()) - m_limit);
}

void TrafficMonitor::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QByteArray TrafficMonitor::toText() const
{
    QString text;
    text += QStringLiteral("Temps (ms)\tSource\tTexte\r\n");
    for (const Row &row : m_rows) {
        text += QString::number(row.timeMs) + QLatin1Char('\t') + row.source + QLatin1Char('\t') + row.text
              + QStringLiteral("\r\n");
    }
    return Cp1252::encode(text);
}

bool TrafficMonitor::saveTo(const QString &path, QString *error) const
{
    QSaveFile file(path);
    const QByteArray bytes = toText();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Impossible d'enregistrer le fichier ") + path + QStringLiteral(" : ")
                   + file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

int TrafficMonitor::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrafficMonitor::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficMonitor::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return QVariant();
    const Row &row = m_rows[index.row()];
    switch (index.column()) {
    case TimeColumn: return row.timeMs;
    case SourceColumn: return row.source;
    case TextColumn: return row.text;
    default: return QVariant();
    }
}

QVariant TrafficMonitor::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return QStringLiteral("Temps (ms)");
    case SourceColumn: return QStringLiteral("Source");
    case TextColumn: return QStringLiteral("Texte");
    default: return QVariant();
    }
}

} // namespace velor
