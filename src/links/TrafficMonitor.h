#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

namespace velor {

// The traffic monitor: every batch a receive path hands over becomes one row (time in ms since
// the monitor started, source caption, hex text). The rows are also the table model of the
// monitor window. History is bounded: past the limit the oldest rows are dropped.
class TrafficMonitor : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kDefaultLimit = 10000;
    enum Column { TimeColumn, SourceColumn, TextColumn, ColumnCount };

    struct Row {
        qint64 timeMs = 0;
        QString source;
        QString text;
        bool operator==(const Row &) const = default;
    };

    explicit TrafficMonitor(QObject *parent = nullptr);

    // The one entry point of every receive path. Never throws: a monitor that fails must not
    // stop the caller.
    void moni_RX(QString &text, const QString &source) noexcept;

    const QList<Row> &rows() const { return m_rows; }
    int limit() const { return m_limit; }
    void setLimit(int limit);
    void clear();

    // The rows as Windows-1252 text, one line each: time, source, text, tab-separated, CR LF.
    QByteArray toText() const;
    // Writes toText() atomically: the file is either the old one or the whole new one.
    bool saveTo(const QString &path, QString *error = nullptr) const;

    // For tests: where the time of a row comes from.
    void setClock(std::function<qint64()> clock);

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void rowAdded();

private:
    void dropOldest(int count);

    QList<Row> m_rows;
    int m_limit = kDefaultLimit;
    QElapsedTimer m_started;
    std::function<qint64()> m_clock;
};

} // namespace velor
