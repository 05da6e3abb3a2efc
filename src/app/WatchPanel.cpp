/*
 * Builds the "Surveillance" tab around the console's BusWatch. It has a form and buttons to start
 * and stop the watch, a WatchMap with one coloured cell per watched address, a WatchPlot of reply
 * times for up to five selected addresses, a WatchHistogram of the first selected address's reply
 * buckets, and a list of events. The three views only read the watch when they paint.
 * addressUpdated marks cells dirty, and a 200 ms single-shot timer repaints them together with the
 * plot and histogram. stateChanged adds an event row, may beep and refreshes the alarm. The map's
 * selection feeds the plot and histogram, and an optional Settings object restores the form and
 * remembers later changes.
 */
#include "app/WatchPanel.h"

#include "app/Settings.h"
#include "console/ConsoleController.h"
#include "links/TrafficMonitor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velor {

namespace {

// Pads with zeros to at least two digits: 7 gives "07", 123 stays "123".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

const QLocale &french()
{
    // Built once and shared by every number this tab shows, so they all use French digit grouping
    // and the decimal comma.
    static const QLocale l(QLocale::French, QLocale::France);
    return l;
}

// A round step for an axis that shows about `count` ticks over span.
double niceStep(double span, int count)
{
    // raw is the step that gives exactly count ticks, and p is the power of ten at or below it.
    // The first of 1, 2 and 5 times p that covers raw is returned, then 10 times p. Example: span
    // 730 and count 4 give raw 182.5 and p 100; 100 is too small, so 200 is returned. The 1e-9
    // floor keeps log10 finite when the span is 0.
    const double raw = span / std::max(count, 1);
    const double p = std::pow(10.0, std::floor(std::log10(std::max(raw, 1e-9))));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * p)
            return m * p;
    }
    return 10 * p;
}

// One colour per plotted series; the length of this array caps how many addresses the plot takes.
const QColor kSeriesColours[] = {QColor(0x1f, 0x6f, 0xd0), QColor(0xd0, 0x6a, 0x10), QColor(0x20, 0x90, 0x40),
                                 QColor(0x90, 0x30, 0xa0), QColor(0x60, 0x60, 0x60)};

} // namespace

// ------------------------------------------------------------------------------ map

WatchMap::WatchMap(const BusWatch &watch, QWidget *parent)
    : QWidget(parent)
    , m_watch(watch)
{
    setObjectName(QStringLiteral("SURV_CARTE"));
    setAccessibleName(QStringLiteral("Carte des adresses surveillées"));
    setMinimumSize(180, 120);
    // paintEvent fills every exposed pixel itself, so Qt can skip clearing the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor WatchMap::stateColor(WatchState s)
{
    switch (s) {
    case WatchState::NeverSeen: return QColor(0xc8, 0xc8, 0xc8);
    case WatchState::Answers: return QColor(0x5c, 0xc0, 0x5c);
    case WatchState::Nak: return QColor(0x9c, 0xd8, 0x7c);
    case WatchState::Silent: return QColor(0xe0, 0x40, 0x30);
    }
    // Reached only for a value outside the four enumerators.
    return Qt::white;
}

void WatchMap::rebuild()
{
    // Cells follow the order statuses() returns, and that order fixes each address's place on the
    // grid. Selected addresses that are no longer watched are removed. If none remain, the first
    // watched address is selected, so the plot and histogram have something to show.
    m_addresses.clear();
    for (const AddressStatus &st : m_watch.statuses())
        m_addresses.append(st.address);
    m_selected.erase(std::remove_if(m_selected.begin(), m_selected.end(),
                                    [this](int a) { return !m_addresses.contains(a); }),
                     m_selected.end());
    if (m_selected.isEmpty() && !m_addresses.isEmpty())
        m_selected.append(m_addresses.first());
    layoutCells();
    update();
    // Emitted even when the selection is unchanged, so the panel feeds the plot and histogram
    // again after every start.
    emit selectionChanged();
}

void WatchMap::layoutCells()
{
    // n is at least 1, so an empty map still gets one column and one row and the divisions below
    // never divide by zero.
    const int n = std::max<int>(1, int(m_addresses.size()));
    // Columns that make the cells as close to 2:1 as the room allows.
    int best = 1;
    double bestScore = 1e9;
    for (int c = 1; c <= std::min(n, 20); ++c) {
        const int rows = (n + c - 1) / c;
        const double w = double(width()) / c, h = double(height()) / rows;
        // The score is how far the cell's width-to-height ratio is from 2 on a log scale, so 4:1
        // and 1:1 count as equally bad. Example: 100 addresses in 400×300 px. Seven columns give
        // 57×20 cells (score 0.36), nine give 44×25 (0.12), and eight give 50×23 (0.08), so eight
        // wins. A zero width or height gives infinite or undefined scores, none below bestScore,
        // so one column stays.
        const double score = std::abs(std::log((w / h) / 2.0));
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
    }
    m_columns = best;
    const int rows = (n + m_columns - 1) / m_columns;
    // Cell sizes stay fractional so the grid fills the widget exactly; each cell is rounded only
    // in cellRect.
    m_cell = QSizeF(double(width()) / m_columns, double(height()) / rows);
}

QRect WatchMap::cellRect(int address) const
{
    // Cells are placed row by row from the address's index: with 8 columns, index 10 sits in row
    // 1, column 2. An address not on the map gives an empty rectangle.
    const int i = int(m_addresses.indexOf(address));
    if (i < 0)
        return {};
    const int r = i / m_columns, c = i % m_columns;
    return QRectF(c * m_cell.width(), r * m_cell.height(), m_cell.width(), m_cell.height()).toAlignedRect();
}

void WatchMap::updateAddress(int address)
{
    const QRect r = cellRect(address);
    // An address with no cell gives an empty rectangle, so a signal for it causes no repaint.
    if (!r.isEmpty())
        update(r);
}

void WatchMap::setSelected(const QList<int> &addresses)
{
    // Taken as given, without checking against the watched addresses. The whole map is repainted
    // because the frames of both the old and new selection must be redrawn.
    m_selected = addresses;
    update();
    emit selectionChanged();
}

void WatchMap::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Only the exposed rectangle is cleared and only the cells that meet it are drawn, so
    // updateAddress repaints a single cell.
    p.fillRect(event->rect(), palette().window());
    if (m_addresses.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Aucune adresse surveillée : donnez les adresses et cliquez sur « Surveiller »."));
        return;
    }
    QFont big = font();
    big.setBold(true);
    const QFont small = font();
    for (int a : std::as_const(m_addresses)) {
        const QRect r = cellRect(a);
        if (!r.intersects(event->rect()))
            continue;
        const AddressStatus *st = m_watch.status(a);
        // An address the watch has no status for is drawn as never seen.
        const WatchState s = st ? st->state : WatchState::NeverSeen;
        // The 1-pixel inset leaves background lines between cells, and the selection frame sits
        // one pixel further in.
        const QRect box = r.adjusted(1, 1, -1, -1);
        p.fillRect(box, stateColor(s));
        if (m_selected.contains(a)) {
            p.setPen(QPen(Qt::black, 2));
            p.drawRect(box.adjusted(1, 1, -1, -1));
        }
        p.setPen(s == WatchState::Silent ? Qt::white : Qt::black);
        // The address and its detail go on two lines only when the cell is at least two text lines
        // tall; otherwise only the bold address is drawn, centred.
        const bool twoLines = box.height() >= 2 * fontMetrics().height();
        p.setFont(big);
        if (!twoLines) {
            p.drawText(box, Qt::AlignCenter, twoDigits(a));
            continue;
        }
        p.drawText(box.adjusted(0, 0, 0, -box.height() / 2), Qt::AlignHCenter | Qt::AlignBottom, twoDigits(a));
        p.setFont(small);
        // A silent address shows "muet". Otherwise the cell shows the last reply time when
        // lastReplyMs is not negative, and a dash when there is none.
        QString detail = QStringLiteral("—");
        if (s == WatchState::Silent)
            detail = QStringLiteral("muet");
        else if (st && st->lastReplyMs >= 0)
            detail = QStringLiteral("%1 ms").arg(french().toString(st->lastReplyMs));
        p.drawText(box.adjusted(0, box.height() / 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, detail);
    }
}

void WatchMap::mousePressEvent(QMouseEvent *event)
{
    for (int a : std::as_const(m_addresses)) {
        // Every cell is tested; a click outside all cells changes nothing and emits nothing.
        if (!cellRect(a).contains(event->position().toPoint()))
            continue;
        if (event->modifiers() & Qt::ControlModifier) {
            // Ctrl-click adds an address or removes it, but never removes the last selected one,
            // so clicking cannot empty the selection.
            if (m_selected.contains(a) && m_selected.size() > 1)
                m_selected.removeAll(a);
            else if (!m_selected.contains(a))
                m_selected.append(a);
        } else {
            m_selected = {a};
        }
        update();
        emit selectionChanged();
        return;
    }
}

// ------------------------------------------------------------------------------ plot

WatchPlot::WatchPlot(const BusWatch &watch, QWidget *parent)
    : QWidget(parent)
    , m_watch(watch)
{
    setObjectName(QStringLiteral("SURV_COURBE"));
    setAccessibleName(QStringLiteral("Temps de réponse au fil du temps"));
    setMinimumSize(220, 120);
}

void WatchPlot::setAddresses(const QList<int> &addresses)
{
    // Addresses beyond the number of series colours are dropped, so each series drawn has its own
    // colour.
    m_addresses = addresses.mid(0, std::size(kSeriesColours));
    update();
}

QString WatchPlot::msText(double ms)
{
    // Only values under 10 that are not whole keep one decimal: 2.5 gives "2,5", 4.0 gives "4" and
    // 12.4 gives "12".
    return french().toString(ms, 'f', ms < 10 && ms != std::floor(ms) ? 1 : 0);
}

void WatchPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // m_points counts the samples drawn. It is reset at every paint and stays at zero when the
    // widget is too small to draw.
    m_points = 0;
    const QFontMetrics fm = fontMetrics();
    // The left margin fits the "10 000 ms" label; the bottom margin fits the clock labels, and one
    // more text line below them holds the legend.
    const int left = fm.horizontalAdvance(QStringLiteral("10 000 ms")) + 6;
    const int bottom = fm.height() + 6;
    const QRect area(left, 6, width() - left - 8, height() - bottom - 6 - fm.height());
    if (area.width() < 20 || area.height() < 20)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The last ten minutes, or since the watch began when that is shorter (one minute at least).
    const qint64 span = std::clamp<qint64>(m_watch.startedAtMs() > 0 ? now - m_watch.startedAtMs() : m_windowMs,
                                           60000, m_windowMs);
    const qint64 from = now - span;
    // The vertical scale is set by the largest reply time, across the selected addresses, whose
    // sample falls in the window; it is at least 1 ms.
    double maxMs = 1;
    for (int a : std::as_const(m_addresses)) {
        if (const AddressStatus *st = m_watch.status(a)) {
            for (int i = 0; i < st->history.size(); ++i) {
                if (st->history.at(i).atMs >= from)
                    maxMs = std::max(maxMs, double(st->history.at(i).replyMs));
            }
        }
    }
    const double step = niceStep(maxMs, 4);
    // top is maxMs rounded up to a whole step: maxMs 183 gives step 50 (raw 45.75, p 10) and top
    // 200.
    const double top = std::ceil(maxMs / step) * step;
    // Axes: ms up the side, clock time along the bottom.
    p.setPen(QColor(0xe0, 0xe0, 0xe0));
    // The extra half step lets the top gridline be drawn even when adding step to v many times has
    // drifted slightly past top.
    for (double v = 0; v <= top + step / 2; v += step) {
        const int y = area.bottom() - int(v / top * area.height());
        p.setPen(QColor(0xe0, 0xe0, 0xe0));
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 ms").arg(msText(v)));
    }
    qint64 tickMs = 600000;
    for (qint64 candidate : {10000, 15000, 30000, 60000, 120000, 300000, 600000}) {
        // Picks the first interval that gives at most five ticks over the span: for 90000 ms, 10 s
        // gives 9 ticks and 15 s gives 6, so 30 s ticks (3) are chosen.
        if (span / candidate <= 5) {
            tickMs = candidate;
            break;
        }
    }
    const QString clockFormat = tickMs < 60000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    // Ticks fall on whole multiples of tickMs counted from the epoch, starting with the first one
    // after from.
    for (qint64 t = from - from % tickMs + tickMs; t <= now; t += tickMs) {
        const int x = area.left() + int(double(t - from) / span * area.width());
        p.setPen(QColor(0xe0, 0xe0, 0xe0));
        p.drawLine(x, area.top(), x, area.bottom());
        p.setPen(Qt::black);
        const QString label = QDateTime::fromMSecsSinceEpoch(t).toString(clockFormat);
        p.drawText(QRect(x - 40, area.bottom() + 2, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.setPen(Qt::black);
    p.drawRect(area);
    p.setRenderHint(QPainter::Antialiasing);
    // Samples further apart than three times the longest of the set round time, the last round's
    // length and 1 s are not joined: a 2000 ms round and a 500 ms last round give 6000 ms.
    const qint64 gapMs = 3 * std::max<qint64>({m_watch.settings().roundMs, m_watch.lastRoundMs(), 1000});
    int legendX = area.left() + 4;
    for (int k = 0; k < m_addresses.size(); ++k) {
        const AddressStatus *st = m_watch.status(m_addresses[k]);
        if (!st)
            continue;
        // The colour comes from the address's position in the selection, not from the address
        // itself.
        const QColor colour = kSeriesColours[k];
        p.setPen(QPen(colour, 1.5));
        QPointF last;
        bool haveLast = false;
        qint64 lastAt = 0;
        for (int i = 0; i < st->history.size(); ++i) {
            const WatchSample &s = st->history.at(i);
            if (s.atMs < from)
                continue;
            // The same top as the gridlines is used, so points line up with the ms labels.
            const QPointF pt(area.left() + double(s.atMs - from) / span * area.width(),
                             area.bottom() - s.replyMs / top * area.height());
            // Replies more than three rounds apart had a silence between them: left open.
            if (haveLast && s.atMs - lastAt <= gapMs)
                p.drawLine(last, pt);
            lastAt = s.atMs;
            p.drawEllipse(pt, 1.5, 1.5);
            last = pt;
            haveLast = true;
            ++m_points;
        }
        const QString name = twoDigits(m_addresses[k]);
        // The legend gives each series its address in its own pen colour, left to right under the
        // clock labels. Addresses without a status get no legend entry.
        p.drawText(QPoint(legendX, area.bottom() + bottom + fm.ascent() - 2), name);
        legendX += fm.horizontalAdvance(name) + 12;
    }
    if (m_addresses.isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("Choisissez une adresse sur la carte."));
    }
}

// ------------------------------------------------------------------------------ histogram

WatchHistogram::WatchHistogram(const BusWatch &watch, QWidget *parent)
    : QWidget(parent)
    , m_watch(watch)
{
    setObjectName(QStringLiteral("SURV_HISTOGRAMME"));
    setAccessibleName(QStringLiteral("Répartition des temps de réponse"));
    setMinimumSize(160, 90);
}

void WatchHistogram::setAddress(int address)
{
    m_address = address;
    update();
}

void WatchHistogram::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The histogram has only the generic title when no status exists for m_address, including when
    // nothing is selected and the address is 0.
    const AddressStatus *st = m_watch.status(m_address);
    const QFontMetrics fm = fontMetrics();
    const QString title = st ? QStringLiteral("%1 : %2 réponse(s)").arg(twoDigits(m_address), french().toString(qulonglong(st->replies)))
                             : QStringLiteral("Temps de réponse");
    p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignHCenter, title);
    if (!st)
        return;
    const int n = int(st->buckets.size());
    // most starts at 1, so all-empty buckets give bars of zero height rather than a division by
    // zero.
    quint64 most = 1;
    for (quint64 b : st->buckets)
        most = std::max(most, b);
    const QRect area(4, fm.height() + 2, width() - 8, height() - 3 * fm.height() - 6);
    const double w = double(area.width()) / n;
    for (int i = 0; i < n; ++i) {
        const int h = int(double(st->buckets[size_t(i)]) / most * area.height());
        const QRectF bar(area.left() + i * w + 1, area.bottom() - h, w - 2, h);
        p.fillRect(bar, QColor(0x1f, 0x6f, 0xd0));
    }
    // Bucket bounds under the bars, as many as fit without running into each other.
    const int every = std::max(1, int(std::ceil(fm.horizontalAdvance(QStringLiteral("10 s")) * 1.3 / w)));
    for (int i = 0; i < n; i += every) {
        QString label = QStringLiteral("plus");
        // Buckets past the end of kWatchBucketsMs are labelled "plus". Bounds of 1000 ms or more
        // are shown in whole seconds, so 2500 ms shows as "2 s".
        if (i < int(kWatchBucketsMs.size())) {
            const int ms = kWatchBucketsMs[size_t(i)];
            label = ms >= 1000 ? QStringLiteral("%1 s").arg(ms / 1000) : WatchPlot::msText(ms);
        }
        // The label box is three bars wide and centred under bar i, so the text may spread over
        // its neighbours.
        p.drawText(QRectF(area.left() + i * w - w, area.bottom() + 2, 3 * w, fm.height()), Qt::AlignHCenter, label);
    }
    p.drawText(QRect(0, height() - fm.height(), width(), fm.height()), Qt::AlignRight, QStringLiteral("ms"));
}

// ------------------------------------------------------------------------------ panel

WatchPanel::WatchPanel(ConsoleController &console, TrafficMonitor *monitor, Settings *settings, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_watch(console.watch())
    , m_monitor(monitor)
{
    setObjectName(QStringLiteral("Frame_Surveillance"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    // Left: settings, buttons, state and alarm, map.
    auto *leftBox = new QWidget(this);
    auto *left = new QVBoxLayout(leftBox);
    left->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto *addressRow = new QHBoxLayout;
    m_addresses = new QLineEdit(QStringLiteral("1-99"), leftBox);
    m_addresses->setObjectName(QStringLiteral("SURV_ADRESSES"));
    m_addresses->setToolTip(QStringLiteral("Adresses surveillées : 1-20, ou 3,17,40-42."));
    m_addresses->setAccessibleName(QStringLiteral("Adresses surveillées"));
    m_lastScan = new QPushButton(QStringLiteral("Dernier balayage"), leftBox);
    m_lastScan->setObjectName(QStringLiteral("SURV_DERNIER_BALAYAGE"));
    m_lastScan->setToolTip(QStringLiteral("Reprend les adresses qui ont répondu au dernier balayage du bus."));
    addressRow->addWidget(m_addresses, 1);
    addressRow->addWidget(m_lastScan);
    form->addRow(QStringLiteral("&Adresses :"), addressRow);
    // The form creates the row's label; making the line edit its buddy lets the label's mnemonic
    // move the focus there.
    static_cast<QLabel *>(form->labelForField(addressRow))->setBuddy(m_addresses);
    const auto spin = [&](const char *name, int lo, int hi, int value, const QString &suffix, const QString &label,
                          const QString &tip) {
        auto *s = new QSpinBox(leftBox);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(lo, hi);
        s->setValue(value);
        s->setSuffix(suffix);
        s->setToolTip(tip);
        s->setGroupSeparatorShown(true);
        s->setLocale(french());
        // The accessible name is the label without its mnemonic '&' and trailing " :": "&Pause :"
        // gives "Pause". The visible labels are made by pairRow.
        s->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QStringLiteral(" :")));
        return s;
    };
    // A default WatchSettings gives each spin box its starting value; restoreAndRemember may
    // replace these.
    const WatchSettings defaults;
    m_round = spin("SURV_TOUR", 0, 3600000, defaults.roundMs, QStringLiteral(" ms"), QStringLiteral("&Un tour toutes les :"),
                   QStringLiteral("Un tour d'interrogations commence au plus souvent à cet intervalle."));
    m_pause = spin("SURV_PAUSE", 0, BusScan::kMaxPauseMs, defaults.pauseMs, QStringLiteral(" ms"),
                   QStringLiteral("&Pause :"), QStringLiteral("Pause entre deux adresses."));
    m_timeout = spin("SURV_DELAI", 1, BusScan::kMaxTimeoutMs, defaults.timeoutMs, QStringLiteral(" ms"),
                     QStringLiteral("&Délai de réponse :"),
                     QStringLiteral("Attente d'une réponse, en plus du temps de la trame sur la ligne."));
    m_threshold = spin("SURV_SEUIL", 1, WatchSettings::kMaxSilentAfter, defaults.silentAfter, QString(),
                       QStringLiteral("&Muet après :"),
                       QStringLiteral("Interrogations sans réponse de suite avant de déclarer un afficheur muet."));
    m_threshold->setSuffix(QStringLiteral(" sans réponse"));
    // Two labelled fields on one row of the form, each label the buddy of its own field.
    const auto pairRow = [&](const QString &firstText, QWidget *first, const QString &secondText, QWidget *second) {
        auto *row = new QHBoxLayout;
        row->addWidget(first);
        auto *secondLabel = new QLabel(secondText, leftBox);
        secondLabel->setBuddy(second);
        row->addWidget(secondLabel);
        row->addWidget(second);
        form->addRow(firstText, row);
        static_cast<QLabel *>(form->labelForField(row))->setBuddy(first);
    };
    pairRow(QStringLiteral("&Un tour toutes les :"), m_round, QStringLiteral("&Pause :"), m_pause);
    pairRow(QStringLiteral("&Délai de réponse :"), m_timeout, QStringLiteral("&Muet après :"), m_threshold);
    left->addLayout(form);

    auto *buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("Surveiller"), leftBox);
    m_start->setObjectName(QStringLiteral("SURV_MARCHE"));
    m_start->setToolTip(QStringLiteral("Interroge chaque adresse tour après tour par la liaison ouverte."));
    m_stop = new QPushButton(QStringLiteral("Arrêter"), leftBox);
    m_stop->setObjectName(QStringLiteral("SURV_ARRET"));
    m_stop->setAccessibleName(QStringLiteral("Arrêter la surveillance"));
    m_sound = new QCheckBox(QStringLiteral("Alarme sonore"), leftBox);
    m_sound->setObjectName(QStringLiteral("SURV_SON"));
    m_sound->setToolTip(QStringLiteral("Un bip quand un afficheur devient muet."));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_sound);
    buttons->addStretch(1);
    left->addLayout(buttons);
    m_state = new QLabel(QStringLiteral("Surveillance arrêtée."), leftBox);
    m_state->setObjectName(QStringLiteral("SURV_ETAT"));
    m_state->setWordWrap(true);
    left->addWidget(m_state);
    m_alarm = new QLabel(leftBox);
    m_alarm->setObjectName(QStringLiteral("SURV_ALARME"));
    m_alarm->setStyleSheet(QStringLiteral("QLabel { background: #e04030; color: white; font-weight: bold; padding: 2px; }"));
    m_alarm->setWordWrap(true);
    m_alarm->hide();
    left->addWidget(m_alarm);
    m_map = new WatchMap(m_watch, leftBox);
    left->addWidget(m_map, 1);
    // What the colours mean, in the colours themselves.
    QStringList legend;
    // The legend lists the states in this order, each swatch using the map's own colour.
    for (WatchState st : {WatchState::Answers, WatchState::Nak, WatchState::Silent, WatchState::NeverSeen})
        legend.append(QStringLiteral("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
                          .arg(WatchMap::stateColor(st).name(), BusWatch::stateText(st)));
    auto *key = new QLabel(legend.join(QStringLiteral("&nbsp;&nbsp; ")), leftBox);
    key->setObjectName(QStringLiteral("SURV_LEGENDE"));
    key->setTextFormat(Qt::RichText);
    left->addWidget(key);

    // Right: plot, histogram and events.
    auto *split = new QSplitter(Qt::Vertical, this);
    m_plot = new WatchPlot(m_watch, split);
    auto *lowerRight = new QSplitter(Qt::Horizontal, split);
    m_histogram = new WatchHistogram(m_watch, lowerRight);
    m_events = new QListWidget(lowerRight);
    m_events->setObjectName(QStringLiteral("SURV_EVENEMENTS"));
    m_events->setAccessibleName(QStringLiteral("Événements de la surveillance"));
    m_events->setWordWrap(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lowerRight->setStretchFactor(1, 2);
    outer->addWidget(leftBox, 1);
    outer->addWidget(split, 2);

    // Changed cells are repainted together, at most five times a second; the plot follows.
    m_repaint = new QTimer(this);
    m_repaint->setSingleShot(true);
    m_repaint->setInterval(200);
    // The first addressUpdated starts the single-shot timer. Later updates during its 200 ms only
    // add to m_dirty, so a whole round of replies becomes one repaint.
    connect(m_repaint, &QTimer::timeout, this, [this] {
        for (int a : std::as_const(m_dirty))
            m_map->updateAddress(a);
        m_dirty.clear();
        m_plot->update();
        m_histogram->update();
    });
    connect(&m_watch, &BusWatch::addressUpdated, this, [this](int a) {
        m_dirty.insert(a);
        if (!m_repaint->isActive())
            m_repaint->start();
    });
    connect(&m_watch, &BusWatch::stateChanged, this, &WatchPanel::onEvent);
    connect(&m_watch, &BusWatch::finished, this, &WatchPanel::onFinished);
    connect(&m_watch, &BusWatch::roundCompleted, this, [this](quint64) { showRunning(); });
    connect(m_map, &WatchMap::selectionChanged, this, [this] {
        m_plot->setAddresses(m_map->selected());
        // The histogram follows the first selected address; value(0) gives 0 when nothing is
        // selected.
        m_histogram->setAddress(m_map->selected().value(0));
    });
    connect(m_start, &QPushButton::clicked, this, &WatchPanel::start);
    // Stop goes straight to the watch; the panel learns that the watch has ended through finished.
    connect(m_stop, &QPushButton::clicked, &m_watch, &BusWatch::stop);
    connect(m_lastScan, &QPushButton::clicked, this, &WatchPanel::fromLastScan);
    // Round and pause reach a running watch at once. Addresses and timeout are locked while it
    // runs and take effect only at the next start.
    connect(m_round, &QSpinBox::valueChanged, this, [this] { m_watch.setPacing(m_pause->value(), m_round->value()); });
    connect(m_pause, &QSpinBox::valueChanged, this, [this] { m_watch.setPacing(m_pause->value(), m_round->value()); });
    connect(m_threshold, &QSpinBox::valueChanged, this, [this](int n) { m_watch.setSilentAfter(n); });
    // Without a Settings object the form keeps its defaults and nothing is remembered.
    if (settings)
        restoreAndRemember(*settings);
    showRunning();
}

void WatchPanel::restoreAndRemember(Settings &settings)
{
    if (const std::optional<QString> addresses = settings.watchAddresses())
        m_addresses->setText(*addresses);
    using N = Settings::WatchNumber;
    const std::pair<N, QSpinBox *> numbers[] = {
        {N::RoundMs, m_round}, {N::PauseMs, m_pause}, {N::TimeoutMs, m_timeout}, {N::SilentAfter, m_threshold}};
    for (const auto &[which, box] : numbers) {
        // Each stored value is applied before its saving connection is made, so restoring does not
        // write it back.
        if (const std::optional<int> n = settings.watchNumber(which))
            box->setValue(*n);
        // Captures settings by reference, so the Settings object must outlive this panel.
        connect(box, &QSpinBox::valueChanged, this, [&settings, which](int n) { settings.setWatchNumber(which, n); });
    }
    if (const std::optional<bool> on = settings.watchSound())
        m_sound->setChecked(*on);
    connect(m_sound, &QCheckBox::toggled, this, [&settings](bool on) { settings.setWatchSound(on); });
    // Only a list the watch takes is kept: a half-typed one would come back unusable.
    connect(m_addresses, &QLineEdit::textChanged, this, [&settings](const QString &text) {
        QString why;
        // Text is saved only when it parses to at least one address; the reason in why is not used
        // here.
        if (!BusWatch::parseAddresses(text, &why).isEmpty())
            settings.setWatchAddresses(text);
    });
}

void WatchPanel::fromLastScan()
{
    QStringList list;
    // Uses the hits of the last scan in their order, joined by commas: hits 3, 17 and 40 give
    // "3,17,40".
    for (const ScanHit &h : m_console.scan().hits())
        list.append(QString::number(h.address));
    if (list.isEmpty()) {
        m_state->setText(QStringLiteral("Le dernier balayage n'a trouvé aucune adresse : balayez le bus d'abord."));
        return;
    }
    // setText sends textChanged, so with Settings the new list is also remembered.
    m_addresses->setText(list.join(QLatin1Char(',')));
}

void WatchPanel::start()
{
    QString why;
    const QList<int> addresses = BusWatch::parseAddresses(m_addresses->text(), &why);
    if (addresses.isEmpty()) {
        // The parser's reason, capitalised and ended with a period, becomes the state line.
        m_state->setText(why.left(1).toUpper() + why.mid(1) + QLatin1Char('.'));
        return;
    }
    WatchSettings s;
    s.addresses = addresses;
    s.pauseMs = m_pause->value();
    s.timeoutMs = m_timeout->value();
    s.roundMs = m_round->value();
    s.silentAfter = m_threshold->value();
    // If the watch does not start, the map, alarm and events are left as they were.
    if (!m_console.startWatch(s)) {
        m_state->setText(QStringLiteral("La surveillance n'a pas pu démarrer."));
        return;
    }
    m_alarm->hide();
    // Rebuilt after the start so the map takes the new addresses from the watch's statuses.
    m_map->rebuild();
    addEventRow(addresses.size() > 1 ? QStringLiteral("Surveillance de %1 adresses démarrée").arg(addresses.size())
                                     : QStringLiteral("Surveillance de l'adresse %1 démarrée").arg(twoDigits(addresses.first())));
    showRunning();
}

void WatchPanel::addEventRow(const QString &text)
{
    const QString row = QStringLiteral("%1  %2").arg(BusWatch::clockText(QDateTime::currentMSecsSinceEpoch()), text);
    m_events->addItem(row);
    // Oldest rows go first, so the list never holds more than kMaxEvents.
    while (m_events->count() > kMaxEvents)
        delete m_events->takeItem(0);
    m_events->scrollToBottom();
    // Each event row is also noted in the traffic monitor when the panel was given one.
    if (m_monitor)
        m_monitor->note(text, QStringLiteral("Surveillance"));
}

void WatchPanel::onEvent(const WatchEvent &e)
{
    addEventRow(e.text);
    m_map->updateAddress(e.address);
    // The beep comes only on a change into the silent state, not at every round an address stays
    // silent.
    if (e.to == WatchState::Silent && m_sound->isChecked())
        QApplication::beep();
    // The alarm is rebuilt from every status after each change, so it hides again once no address
    // is silent.
    showAlarm();
}

void WatchPanel::showAlarm()
{
    QStringList silent;
    for (const AddressStatus &st : m_watch.statuses()) {
        if (st.state == WatchState::Silent)
            silent.append(twoDigits(st.address));
    }
    if (silent.isEmpty()) {
        m_alarm->hide();
        return;
    }
    m_alarm->setText(silent.size() == 1 ? QStringLiteral("Afficheur muet : %1").arg(silent.first())
                                        : QStringLiteral("%1 afficheurs muets : %2").arg(silent.size()).arg(silent.join(QStringLiteral(", "))));
    m_alarm->show();
}

void WatchPanel::onFinished(BusWatch::Outcome, const QString &message)
{
    addEventRow(message);
    // showRunning unlocks the form; the message is set after it so it remains the state line.
    showRunning();
    m_state->setText(message);
}

void WatchPanel::showRunning()
{
    const bool running = m_watch.running();
    // Addresses, timeout and the last-scan button are locked while the watch runs. Round, pause
    // and threshold stay editable because their changes reach the running watch.
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_addresses->setEnabled(!running);
    m_timeout->setEnabled(!running);
    m_lastScan->setEnabled(!running);
    if (!running)
        return;
    int up = 0, silent = 0;
    for (const AddressStatus &st : m_watch.statuses()) {
        up += st.up() ? 1 : 0;
        silent += st.state == WatchState::Silent ? 1 : 0;
    }
    // never counts the statuses that are neither up nor silent.
    const int never = int(m_watch.statuses().size()) - up - silent;
    // Each count picks its own word: 1 takes "répond", 2 takes "répondent", and 0 takes the
    // singular.
    m_state->setText(QStringLiteral("Tour %1 : %2 %3, %4 %5, %6 jamais %7 ; dernier tour en %8 ms.")
                         .arg(french().toString(qulonglong(m_watch.rounds())))
                         .arg(up)
                         .arg(up > 1 ? QStringLiteral("répondent") : QStringLiteral("répond"))
                         .arg(silent)
                         .arg(silent > 1 ? QStringLiteral("muets") : QStringLiteral("muet"))
                         .arg(never)
                         .arg(never > 1 ? QStringLiteral("vus") : QStringLiteral("vu"))
                         .arg(french().toString(m_watch.lastRoundMs())));
}

} // namespace velor
