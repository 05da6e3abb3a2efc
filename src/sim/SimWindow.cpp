/*
 * Draws the simulated display and its surroundings from a DisplayModel and keeps them in step with
 * it. ScreenView paints the character grid straight from the model on every paint event. SimWindow
 * builds the panels and turns key presses and fault checkboxes into model calls. It listens to the
 * model's signals: state changes reach refreshState through a zero-interval single-shot timer,
 * record changes refill the EEPROM table, and handled frames and HID commands go to the log. A 500
 * ms timer flips one blink phase that both the LED styles and the blinking cells follow.
 */
#include "sim/SimWindow.h"

#include "platform/Cp1252.h"
#include "platform/QtColors.h"
#include "sim/SimText.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velor::sim {

namespace {

// Both values go through bgrColor like the platform colour constants: one colours an unlit LED,
// the other is the background of a display in standby.
constexpr quint32 kBgrLedOff = 0x404040;
constexpr quint32 kBgrStandby = 0x202020;
// Half a blink period: each timeout flips the phase, so a blinking cell or LED shows for 500 ms,
// then hides for 500 ms.
constexpr int kBlinkMs = 500;

// A fixed-pitch font gives every glyph the same advance, which the grid's column arithmetic relies
// on.
QFont fixedFont(int pointSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(pointSize);
    return f;
}

} // namespace

// Only a const pointer is kept: the view reads the model on every paint and never changes it, so
// the model must outlive the view.
ScreenView::ScreenView(const DisplayModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("screen"));
    setFont(fixedFont(16));
    // The width follows the layout; the height stays at sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Calls with an unchanged phase cause no repaint.
void ScreenView::setBlinkPhase(bool visible)
{
    if (m_blinkVisible != visible) {
        m_blinkVisible = visible;
        update();
    }
}

// Room for 22 columns of 'M' and 4 text rows, plus 16 pixels of margin; paintEvent centres
// whatever geometry the model has in the size actually given.
QSize ScreenView::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QLatin1Char('M')) * 22, fm.height() * 4 + 16};
}

void ScreenView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool white = m_model->whiteBackground();
    // Standby takes precedence over the white or blue background the model asks for.
    const QColor background = bgrColor(m_model->standby() ? kBgrStandby : white ? kBgrWhite : kBgrBlue);
    p.fillRect(rect(), background);
    if (m_model->standby())
        return; // a sleeping display shows nothing
    const ScreenGeometry g = m_model->geometry();
    const QFontMetrics fm(font());
    const int cw = fm.horizontalAdvance(QLatin1Char('M'));
    const int ch = fm.height();
    // The grid is centred but never starts closer than 4 pixels to the edge, so a grid wider than
    // the widget is cut off on the right. Example: width 300, cw 10, 20 columns gives x0 = (300 -
    // 200) / 2 = 50.
    const int x0 = qMax(4, (width() - cw * g.columns) / 2);
    const int y0 = qMax(4, (height() - ch * g.rows) / 2);
    const QList<Cell> &cells = m_model->screen().cells;
    // Each character cell is a slightly different shade, so the format's grid is visible.
    const QColor cellColour = white ? background.darker(106) : background.lighter(125);
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c)
            p.fillRect(QRect(x0 + c * cw + 1, y0 + r * ch + 1, cw - 2, ch - 2), cellColour);
    }
    // The text uses the other of the two colours: blue text on white, white text on blue.
    p.setPen(bgrColor(white ? kBgrBlue : kBgrWhite));
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            // Cells are row-major, at index r * columns + c; value() returns a default Cell when
            // the list is shorter than rows * columns, instead of reading out of range.
            const Cell cell = cells.value(r * g.columns + c);
            // During the hidden half of the phase a blinking cell is skipped, leaving only its
            // shaded box.
            if (cell.blink && !m_blinkVisible)
                continue;
            // Control bytes have no glyph on the display: they show as a middle dot.
            const QChar glyph = cell.code < 0x20 ? QChar(0x00B7) : QChar(Cp1252::toUnicode(cell.code));
            // Centring each glyph in a box one 'M' wide keeps narrower glyphs on the grid.
            p.drawText(QRect(x0 + c * cw, y0 + r * ch, cw, ch), Qt::AlignCenter, QString(glyph));
        }
    }
}

// Widgets are built before the model's signals are connected; the closing calls fill the panels,
// because no signal has fired yet.
SimWindow::SimWindow(DisplayModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("SimWindow"));
    setWindowTitle(QStringLiteral("Afficheur simulé"));

    m_screen = new ScreenView(model, this);

    auto *front = new QHBoxLayout;
    // Object names such as ledRed, SW1 and status let each widget be found by name, for instance
    // with findChild.
    static const char *const ledNames[] = {"ledRed", "ledGreen", "ledBlue"};
    static const char *const ledTips[] = {"Led rouge", "Led verte", "Led bleue"};
    for (int i = 0; i < 3; ++i) {
        m_leds[i] = new QLabel(this);
        m_leds[i]->setObjectName(QLatin1String(ledNames[i]));
        m_leds[i]->setFixedSize(18, 18);
        m_leds[i]->setToolTip(QString::fromUtf8(ledTips[i]));
        front->addWidget(m_leds[i]);
    }
    m_buzzer = new QLabel(this);
    m_buzzer->setObjectName(QStringLiteral("buzzer"));
    front->addSpacing(12);
    front->addWidget(m_buzzer);
    front->addStretch();
    // Each of SW1 to SW3 maps pressed and released to setKeyPressed with its number, so holding
    // the button holds the key.
    for (int k = 1; k <= 3; ++k) {
        auto *key = new QPushButton(QStringLiteral("SW%1").arg(k), this);
        key->setObjectName(QStringLiteral("SW%1").arg(k));
        key->setToolTip(QStringLiteral("Maintenir enfoncé pour appuyer sur la touche."));
        connect(key, &QPushButton::pressed, this, [this, k] { m_model->setKeyPressed(k, true); });
        connect(key, &QPushButton::released, this, [this, k] { m_model->setKeyPressed(k, false); });
        front->addWidget(key);
    }
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));

    auto *displayBox = new QGroupBox(QStringLiteral("Afficheur"), this);
    auto *displayLayout = new QVBoxLayout(displayBox);
    displayLayout->addWidget(m_screen);
    displayLayout->addLayout(front);
    displayLayout->addWidget(m_status);

    // A read-only two-column table of the record as describeRecord decodes it, with the raw bytes
    // in hex underneath.
    m_record = new QTableWidget(0, 2, this);
    m_record->setObjectName(QStringLiteral("record"));
    m_record->setHorizontalHeaderLabels({QStringLiteral("Paramètre"), QStringLiteral("Valeur")});
    m_record->verticalHeader()->hide();
    m_record->horizontalHeader()->setStretchLastSection(true);
    // One line per field, so the whole record fits without scrolling.
    m_record->setWordWrap(false);
    // The row height is one text line plus 4 pixels.
    m_record->verticalHeader()->setDefaultSectionSize(m_record->fontMetrics().height() + 4);
    m_record->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_recordHex = new QLabel(this);
    m_recordHex->setObjectName(QStringLiteral("recordHex"));
    m_recordHex->setFont(fixedFont(9));
    m_recordHex->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_recordHex->setWordWrap(true);
    auto *recordBox = new QGroupBox(QStringLiteral("EEPROM"), this);
    auto *recordLayout = new QVBoxLayout(recordBox);
    recordLayout->addWidget(m_record);
    recordLayout->addWidget(m_recordHex);

    m_endpoints = new QLabel(this);
    m_endpoints->setObjectName(QStringLiteral("endpoints"));
    m_endpoints->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    // Past LogLines blocks, the oldest lines are dropped, so the log stays bounded.
    m_log->setMaximumBlockCount(LogLines);
    m_log->setFont(fixedFont(9));
    // Faults: what a technician meets in the field, to see how the program copes.
    m_hidPlugged = new QCheckBox(QStringLiteral("USB branché"), this);
    m_hidPlugged->setObjectName(QStringLiteral("hidPlugged"));
    m_hidPlugged->setToolTip(QStringLiteral("Décochez pour débrancher l'interface USB HID de l'afficheur, recochez pour la rebrancher."));
    m_hidPlugged->setChecked(true);
    // It stays hidden until setHidInterface is given a service.
    m_hidPlugged->hide(); // only with an HID interface
    m_silent = new QCheckBox(QStringLiteral("Afficheur muet"), this);
    m_silent->setObjectName(QStringLiteral("silent"));
    m_silent->setToolTip(QStringLiteral("Cochez pour que l'afficheur ne reçoive ni ne réponde plus rien, sur aucune liaison."));
    connect(m_hidPlugged, &QCheckBox::toggled, this, [this](bool plugged) {
        // refreshFaults checks this box to follow the service. The early return keeps that toggle
        // from setting the same state again or logging a second line.
        if (!m_hid || m_hid->plugged(m_hidIndex) == plugged)
            return;
        m_hid->setPlugged(m_hidIndex, plugged);
        appendLog(plugged ? QStringLiteral("USB HID rebranché") : QStringLiteral("USB HID débranché"));
    });
    connect(m_silent, &QCheckBox::toggled, this, [this](bool silent) {
        // The same guard: only a change the user makes in the box reaches the model and the log.
        if (m_model->silent() == silent)
            return;
        m_model->setSilent(silent);
        appendLog(silent ? QStringLiteral("Afficheur muet") : QStringLiteral("Afficheur rétabli"));
    });
    auto *faults = new QHBoxLayout;
    faults->addWidget(m_hidPlugged);
    faults->addWidget(m_silent);
    faults->addStretch();

    auto *linkBox = new QGroupBox(QStringLiteral("Liaisons"), this);
    auto *linkLayout = new QVBoxLayout(linkBox);
    linkLayout->addWidget(m_endpoints);
    linkLayout->addLayout(faults);
    linkLayout->addWidget(m_log);

    // The display box sits above the link box on the left, and the record spans both rows on the
    // right; the left column takes 3 parts of 5 of the spare width.
    auto *grid = new QGridLayout(this);
    grid->addWidget(displayBox, 0, 0);
    grid->addWidget(linkBox, 1, 0);
    grid->addWidget(recordBox, 0, 1, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(kBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, &SimWindow::blink);
    m_blinkTimer->start();

    // A flood of frames repaints once per turn of the event loop, not once per frame.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &SimWindow::refreshState);
    // Restarting a zero-interval single-shot timer that is already pending leaves one timeout, so
    // many stateChanged signals in one turn of the loop give one refreshState.
    connect(model, &DisplayModel::stateChanged, m_refreshTimer, qOverload<>(&QTimer::start));
    // A record change refreshes the table at once and also schedules refreshState.
    connect(model, &DisplayModel::recordChanged, this, &SimWindow::refreshRecord);
    connect(model, &DisplayModel::recordChanged, m_refreshTimer, qOverload<>(&QTimer::start));
    connect(model, &DisplayModel::frameHandled, this,
            [this](Link link, const QByteArray &frame, const QByteArray &reply) {
                appendLog(frameLogLine(link, frame, reply));
            });
    connect(model, &DisplayModel::hidCommandHandled, this,
            [this](const QByteArray &data, const QByteArray &answer) {
                // Frames inside HID reports are logged as frames already.
                if (data.isEmpty() || data[0] != 0x05)
                    appendLog(hidLogLine(data, answer));
            });
    // Every endpoint line shows a dash until main calls setEndpoints.
    setEndpoints({}, 0, false);
    refreshState();
    refreshRecord();
}

// Three lines: the serial path, the TCP address and the HID interface; an empty path, port 0 or
// false each show a dash.
void SimWindow::setEndpoints(const QString &ptyPath, quint16 tcpPort, bool hid)
{
    QStringList lines;
    lines << QStringLiteral("Port série : %1").arg(ptyPath.isEmpty() ? QStringLiteral("—") : ptyPath);
    lines << QStringLiteral("TCP : %1").arg(tcpPort ? QStringLiteral("127.0.0.1:%1").arg(tcpPort) : QStringLiteral("—"));
    lines << QStringLiteral("USB HID : %1").arg(hid ? QStringLiteral("1234:0001 (dans le programme)") : QStringLiteral("—"));
    m_endpoints->setText(lines.join(QLatin1Char('\n')));
}

// The index picks which of the service's interfaces the checkbox drives; refreshFaults aligns the
// box with it at once.
void SimWindow::setHidInterface(SimHidService *service, int index)
{
    m_hid = service;
    m_hidIndex = index;
    m_hidPlugged->setVisible(service != nullptr);
    refreshFaults();
}

// Runs at the start of every refreshState, so state changed by commands or tests shows in the
// boxes without the user touching them.
void SimWindow::refreshFaults()
{
    // Commands and tests change them too: the boxes follow.
    if (m_hid && m_hidPlugged->isChecked() != m_hid->plugged(m_hidIndex))
        m_hidPlugged->setChecked(m_hid->plugged(m_hidIndex));
    // setChecked is called only on a real difference, so the toggled handlers see a value the
    // model already has and return.
    if (m_silent->isChecked() != m_model->silent())
        m_silent->setChecked(m_model->silent());
}

// Rebuilds the LED styles, the buzzer label and the status line from the model, then asks the
// screen view to repaint.
void SimWindow::refreshState()
{
    refreshFaults();
    static constexpr quint32 ledColours[] = {kBgrRed, kBgrGreen, kBgrBlue};
    for (int i = 0; i < 3; ++i) {
        const LedState s = m_model->led(i);
        // A blinking LED is lit only when m_phase, flipped by blink(), is true.
        const bool lit = s == LedState::On || (s == LedState::Blinking && m_phase);
        const QString style = QStringLiteral("background-color: %1; border-radius: 9px; border: 1px solid black;")
                                  .arg(bgrColor(lit ? ledColours[i] : kBgrLedOff).name());
        // The stylesheet is replaced only when its text changes, so an unchanged LED is not
        // restyled on every refresh.
        if (m_leds[i]->styleSheet() != style)
            m_leds[i]->setStyleSheet(style);
        // The "state" property carries the LED state as text, so it can be read from the widget
        // without looking at its colour.
        m_leds[i]->setProperty("state", ledStateText(s));
    }
    m_buzzer->setText(QStringLiteral("Buzzer : %1").arg(buzzerStateText(m_model->buzzer())));
    const ScreenGeometry g = m_model->geometry();
    QStringList keys;
    for (int k = 1; k <= 3; ++k) {
        if (m_model->keyPressed(k))
            keys << QStringLiteral("SW%1").arg(k);
    }
    // The address has two digits (3 becomes "03"). The sixth argument puts "muet" before "veille",
    // so a silent display in standby shows only as muet.
    m_status->setText(QStringLiteral("Adresse %1 · format %2 (%3x%4) · fond %5%6 · touches : %7")
                          .arg(m_model->address(), 2, 10, QLatin1Char('0'))
                          .arg(m_model->screen().format)
                          .arg(g.rows)
                          .arg(g.columns)
                          .arg(m_model->whiteBackground() ? QStringLiteral("blanc") : QStringLiteral("bleu"),
                               m_model->silent() ? QStringLiteral(" · muet")
                               : m_model->standby() ? QStringLiteral(" · veille") : QString(),
                               keys.isEmpty() ? QStringLiteral("aucune") : keys.join(QLatin1Char(' '))));
    m_screen->update();
}

// All rows are rebuilt on each call; the table takes ownership of each item given to setItem.
void SimWindow::refreshRecord()
{
    const QList<QPair<QString, QString>> rows = describeRecord(m_model->record());
    m_record->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_record->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        m_record->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    m_record->resizeColumnToContents(0);
    m_recordHex->setText(hexBytes(m_model->record()));
}

// The phase flips on every tick, even when nothing blinks, so everything that starts blinking
// later shares one rhythm.
void SimWindow::blink()
{
    m_phase = !m_phase;
    // Nothing blinks: nothing to paint, so an idle demonstration costs no repaint.
    const ScreenState &screen = m_model->screen();
    // Both the screen cells and the LEDs are checked.
    const bool cellBlinks = std::any_of(screen.cells.begin(), screen.cells.end(), [](const Cell &c) { return c.blink; });
    const bool ledBlinks = std::any_of(screen.leds.begin(), screen.leds.end(),
                                       [](LedState s) { return s == LedState::Blinking; });
    if (!cellBlinks && !ledBlinks)
        return;
    // The screen and the LEDs then change with the same phase.
    m_screen->setBlinkPhase(m_phase);
    refreshState();
}

void SimWindow::appendLog(const QString &line)
{
    // Each line starts with the wall-clock time to the millisecond and two spaces.
    m_log->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz  ")) + line);
}

} // namespace velor::sim
