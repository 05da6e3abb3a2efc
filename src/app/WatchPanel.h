#pragma once

#include "console/BusWatch.h"

#include <QSet>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace velor {

class ConsoleController;
class Settings;
class TrafficMonitor;

// The watched addresses as a grid of cells, each coloured by state with its last reply time.
// A change repaints its own cell only. A click selects an address, Ctrl+click adds to the choice.
class WatchMap : public QWidget {
    Q_OBJECT
public:
    explicit WatchMap(const BusWatch &watch, QWidget *parent = nullptr);
    void rebuild(); // the set of addresses changed
    void updateAddress(int address);
    QRect cellRect(int address) const;
    const QList<int> &selected() const { return m_selected; }
    void setSelected(const QList<int> &addresses);
    static QColor stateColor(WatchState s);
    QSize sizeHint() const override { return {300, 200}; }

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override { layoutCells(); }

private:
    void layoutCells();
    const BusWatch &m_watch;
    QList<int> m_addresses;
    QList<int> m_selected;
    int m_columns = 10;
    QSizeF m_cell;
};

// Reply times of the chosen addresses over the last minutes (ms against clock time), and the
// distribution of the first one's reply times. Painted from the watch's bounded history.
class WatchPlot : public QWidget {
    Q_OBJECT
public:
    explicit WatchPlot(const BusWatch &watch, QWidget *parent = nullptr);
    void setAddresses(const QList<int> &addresses);
    void setWindowMs(qint64 ms) { m_windowMs = ms; }
    // Points drawn in the last paint (for tests: the plot follows the bus).
    int pointsDrawn() const { return m_points; }
    QSize sizeHint() const override { return {360, 200}; }
    static QString msText(double ms);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const BusWatch &m_watch;
    QList<int> m_addresses;
    qint64 m_windowMs = 10 * 60 * 1000;
    int m_points = 0;
};

class WatchHistogram : public QWidget {
    Q_OBJECT
public:
    explicit WatchHistogram(const BusWatch &watch, QWidget *parent = nullptr);
    void setAddress(int address);
    QSize sizeHint() const override { return {240, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const BusWatch &m_watch;
    int m_address = 0;
};

// "Surveillance": start and stop the console's bus watch, its pace and silence threshold; the
// map, the reply-time plot and histogram, the event list (also written to the traffic monitor)
// and the alarm when a display falls silent. What the user sets here is remembered in settings
// (when given) and restored when the tab is built.
class WatchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxEvents = 2000;

    WatchPanel(ConsoleController &console, TrafficMonitor *monitor, Settings *settings = nullptr, QWidget *parent = nullptr);

    WatchMap *map() const { return m_map; }
    WatchPlot *plot() const { return m_plot; }

private:
    void start();
    void fromLastScan();
    void onEvent(const WatchEvent &e);
    void onFinished(BusWatch::Outcome outcome, const QString &message);
    void showRunning();
    void showAlarm();
    void addEventRow(const QString &text);
    void restoreAndRemember(Settings &settings);

    ConsoleController &m_console;
    BusWatch &m_watch;
    TrafficMonitor *m_monitor;
    QLineEdit *m_addresses = nullptr;
    QSpinBox *m_pause = nullptr;
    QSpinBox *m_timeout = nullptr;
    QSpinBox *m_round = nullptr;
    QSpinBox *m_threshold = nullptr;
    QCheckBox *m_sound = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_lastScan = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_alarm = nullptr;
    WatchMap *m_map = nullptr;
    WatchPlot *m_plot = nullptr;
    WatchHistogram *m_histogram = nullptr;
    QListWidget *m_events = nullptr;
    QTimer *m_repaint = nullptr;
    QSet<int> m_dirty;
};

} // namespace velor
