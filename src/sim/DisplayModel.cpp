/*
 * Simulates the display from its record and its screen state. receive() and hidReport() feed bytes
 * to one FrameAssembler per link; execute() keeps frames whose two-digit address is this display's
 * or 00, and run() applies the command and returns a reply code. execute() then wraps that code
 * into a reply unless the frame was a broadcast, replies are forbidden or a drop is pending.
 * Settings are read through settingsRecord(), so an invalid record behaves as the factory one, and
 * power-on, reset and format changes size the cell list to the format.
 */
#include "sim/DisplayModel.h"

#include <QRandomGenerator>

#include <QMetaMethod>

namespace velor::sim {

namespace {

// Record bytes.
constexpr int kAddress = 4;
constexpr int kReplies = 5;
constexpr int kSpeed = 7;
constexpr int kDataBits = 8;
constexpr int kParity = 9;
constexpr int kStopBits = 10;
constexpr int kConfigScreen = 11;
constexpr int kSave = 13;
constexpr int kFormat1 = 16;
constexpr quint8 kForbid = 2; // "Interdire" in the allow/forbid lists

// Inside text, an ENQ toggles blinking for the characters after it and takes no cell.
constexpr char kEnq = 0x05;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two ASCII digits of n, for n in 0..99: 7 gives "07".
QByteArray twoDigits(int n)
{
    return QByteArray(1, char('0' + n / 10)) + char('0' + n % 10);
}

} // namespace

QByteArray DisplayModel::factoryRecord()
{
    // ZOR, protocol 1, address 1, replies allowed, RS 232, 9600 baud 8N1, power-on screens
    // and save allowed, no sleep, alphanumeric, formats 4x20, 1x13, 1x5, 2x20, no sleep
    // screens, no correction, 2 s alternation.
    static const char bytes[RecordSize] = {'Z', 'O', 'R', 1, 1, 1, 1, 3, 1, 0, 0, 1,
                                           1, 1, 1, 1, 37, 31, 3, 33, 0, 0, 0, 1};
    return QByteArray(bytes, RecordSize);
}

QByteArray DisplayModel::blankRecord()
{
    // All 0xFF, as an erased EEPROM reads; it fails isValidRecord, so the settings fall back to
    // the factory ones.
    return QByteArray(RecordSize, char(0xFF));
}

bool DisplayModel::isValidRecord(const QByteArray &record)
{
    // Only the size and the "ZOR" marker are checked; the other bytes may hold anything.
    return record.size() == RecordSize && record.startsWith("ZOR");
}

std::optional<ScreenGeometry> DisplayModel::formatOfEntry(int entry)
{
    // Rows and columns of the entries of the format list; separators and the blank entry
    // have none.
    struct Range { int first, last, rows, columns; };
    // For example, entry 37 is 4 rows of 20 and entry 30 is 2 rows of 13, while entries 0, 2 and 7
    // give nullopt.
    static constexpr Range ranges[] = {
        {1, 1, 1, 4},    {3, 3, 1, 5},    {5, 6, 1, 6},    {8, 10, 1, 7},
        {12, 15, 1, 8},  {17, 21, 1, 10}, {23, 28, 1, 13}, {30, 31, 2, 13},
        {33, 35, 2, 20}, {37, 37, 4, 20},
    };
    for (const Range &r : ranges) {
        if (entry >= r.first && entry <= r.last)
            return ScreenGeometry{r.rows, r.columns};
    }
    return std::nullopt;
}

ScreenGeometry DisplayModel::geometryForEntry(int entry)
{
    return formatOfEntry(entry).value_or(ScreenGeometry{}); // the display keeps one row of 20
}

DisplayModel::DisplayModel(QObject *parent)
    : DisplayModel(factoryRecord(), parent)
{
}

DisplayModel::DisplayModel(const QByteArray &record, QObject *parent)
    : QObject(parent)
    , m_record(record.leftJustified(RecordSize, char(0xFF), true))
{
    // No screen is saved yet, so this is the format 1 screen that the record calls for.
    m_screen = powerOnScreen();
}

void DisplayModel::setRecord(const QByteArray &record)
{
    const QByteArray r = record.leftJustified(RecordSize, char(0xFF), true);
    // An identical record changes nothing and emits no signal.
    if (r == m_record)
        return;
    const ScreenGeometry before = geometry();
    m_record = r;
    // New formats may change the size of the active one: the screen follows, cleared.
    if (geometry() != before) {
        m_screen.cells = QList<Cell>(geometry().cellCount());
        emit stateChanged();
    }
    // recordChanged follows every real change; stateChanged comes only when the active format's
    // size moved.
    emit recordChanged();
}

void DisplayModel::setSavedScreen(const std::optional<ScreenState> &screen)
{
    m_saved = screen;
    // Emitted even when the same screen is stored again.
    emit savedScreenChanged();
}

QByteArray DisplayModel::settingsRecord() const
{
    return isValidRecord(m_record) ? m_record : factoryRecord();
}

int DisplayModel::address() const
{
    const int a = quint8(settingsRecord().at(kAddress));
    // A byte above 99, such as an erased 0xFF, gives 0, so the display then obeys broadcasts only.
    return a <= 99 ? a : 0;
}

bool DisplayModel::repliesEnabled() const
{
    // Any value but 2 allows replies, 0xFF included.
    return quint8(settingsRecord().at(kReplies)) != kForbid;
}

qint32 DisplayModel::speedOfEntry(int index)
{
    static constexpr qint32 speeds[] = {1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};
    // An index outside 0..8 gives 0, which also ends entryOfSpeed's scan: 19200 returns 4, and
    // 14400 returns -1.
    return index >= 0 && index < int(std::size(speeds)) ? speeds[index] : 0;
}

int DisplayModel::entryOfSpeed(qint32 speed)
{
    for (int i = 0; speedOfEntry(i) != 0; ++i) {
        if (speedOfEntry(i) == speed)
            return i;
    }
    return -1;
}

qint32 DisplayModel::lineSpeed() const
{
    // The factory record's byte 3 gives 9600.
    return speedOfEntry(quint8(settingsRecord().at(kSpeed)));
}

bool DisplayModel::hearsAt(qint32 speed) const
{
    // Speed 0 means unknown, so the frame is heard.
    return !m_checksLineSpeed || speed == 0 || speed == lineSpeed();
}

ScreenGeometry DisplayModel::geometryOfFormat(int format) const
{
    if (format < 1 || format > 4)
        return {};
    // Format n reads record byte 15 + n; with the factory record, format 1 is entry 37, which is 4
    // rows of 20.
    return geometryForEntry(quint8(settingsRecord().at(kFormat1 + format - 1)));
}

QByteArray DisplayModel::rowText(int row) const
{
    const ScreenGeometry g = geometry();
    QByteArray text;
    if (row < 0 || row >= g.rows)
        return text;
    // Missing cells read as a default Cell, which is a space.
    for (int c = 0; c < g.columns; ++c)
        text.append(char(m_screen.cells.value(row * g.columns + c).code));
    return text;
}

bool DisplayModel::keyPressed(int key) const
{
    // Keys 1..3 are stored at indices 0..2; any other key reads as released.
    return key >= 1 && key <= 3 && m_keys[key - 1];
}

void DisplayModel::setKeyPressed(int key, bool pressed)
{
    if (key < 1 || key > 3 || m_keys[key - 1] == pressed)
        return;
    m_keys[key - 1] = pressed;
    emit stateChanged();
}

ScreenState DisplayModel::powerOnScreen() const
{
    ScreenState s;
    if (m_saved) {
        s = *m_saved;
        // The record's formats may have changed since the save: keep what still fits.
        s.cells.resize(geometryOfFormat(s.format).cellCount());
        return s;
    }
    // Without a saved screen, the display starts blank in format 1, ScreenState's default.
    s.cells = QList<Cell>(geometryOfFormat(1).cellCount());
    QByteArray text;
    if (!isValidRecord(m_record)) {
        // An invalid record's formats fall back to the factory 4x20, so all 17 characters fit.
        text = "EEPROM NON VALIDE";
    } else if (quint8(m_record.at(kConfigScreen)) == 1) {
        // The configuration screen: address and line format, so a technician can check them.
        const qint32 speed = lineSpeed();
        const int parity = quint8(m_record.at(kParity));
        // With the factory record this reads "ADR 01 9600 8N1": address 1, speed entry 3, data
        // byte 1 for 8 bits, parity 0 for N, stop byte 0 for 1; an unknown speed or a parity of 5
        // or more shows "?".
        text = "ADR " + twoDigits(address()) + ' ' + (speed ? QByteArray::number(speed) : QByteArray("?")) + ' '
            + (quint8(m_record.at(kDataBits)) == 0 ? '7' : '8')
            + (parity < 5 ? "NOEMS"[parity] : '?')
            + (quint8(m_record.at(kStopBits)) == 1 ? '2' : '1');
    }
    // Text longer than the screen is cut.
    for (int i = 0; i < text.size() && i < s.cells.size(); ++i)
        s.cells[i].code = quint8(text.at(i));
    return s;
}

void DisplayModel::reset()
{
    // Partial frames on all three links are dropped; the record, saved screen, keys and fault
    // settings stay as they are.
    for (FrameAssembler &a : m_assemblers)
        a.reset();
    m_screen = powerOnScreen();
    m_standby = false;
    emit stateChanged();
}

int DisplayModel::nextReplyDelayMs() const
{
    // bounded(j + 1) draws from 0..j inclusive, so a delay of 100 with a jitter of 20 gives 100 to
    // 120 ms.
    return m_replyDelayMs + (m_replyJitterMs > 0 ? int(QRandomGenerator::global()->bounded(m_replyJitterMs + 1)) : 0);
}

void DisplayModel::setSilent(bool silent)
{
    if (m_silent == silent)
        return;
    m_silent = silent;
    // Bytes lost while silent must not glue onto what comes after.
    for (FrameAssembler &a : m_assemblers)
        a.reset();
    emit stateChanged();
}

QByteArray DisplayModel::receive(Link link, QByteArrayView bytes)
{
    // Bytes are dropped before the assembler, so none of them counts toward a frame.
    if (m_silent)
        return {};
    QByteArray out;
    // One call may complete several frames; each reply gets the line noise in front, and the
    // replies are joined in order.
    for (const FrameAssembler::Frame &f : assembler(link).feed(bytes)) {
        if (const std::optional<QByteArray> reply = execute(link, f))
            out += m_noise + *reply;
    }
    return out;
}

std::optional<QByteArray> DisplayModel::execute(Link link, const FrameAssembler::Frame &frame)
{
    const QByteArray &a = frame.address;
    // The address must be two ASCII digits; "00" is the broadcast address.
    if (a.size() != 2 || !isDigit(a[0]) || !isDigit(a[1]))
        return std::nullopt;
    const int target = (a[0] - '0') * 10 + (a[1] - '0');
    const bool broadcast = target == 0;
    if (!broadcast && target != address())
        return std::nullopt;

    const char code = run(link, frame.body);
    // Every Nak counts as rejected and any other code as executed, including a key state answered
    // on HID.
    if (code == Nak)
        ++m_rejected;
    else
        ++m_executed;

    std::optional<QByteArray> reply;
    // Broadcasts are never answered, and a pending drop is used up only by a reply that would have
    // gone out; address 01 answering Ack sends "01", STX, Ack, ETX.
    if (!broadcast && repliesEnabled()) {
        if (m_dropCount > 0)
            --m_dropCount;
        else
            reply = twoDigits(address()) + FrameAssembler::Stx + code + FrameAssembler::Etx;
    }
    // The frame bytes are copied for the signal only when something listens.
    if (isSignalConnected(QMetaMethod::fromSignal(&DisplayModel::frameHandled)))
        emit frameHandled(link, frame.bytes(), reply.value_or(QByteArray()));
    return reply;
}

char DisplayModel::run(Link link, const QByteArray &body)
{
    if (body.isEmpty())
        return Nak;
    const char cmd = body[0];
    const qsizetype n = body.size();

    // Two leading digits mean text at that position and are checked before any command, so "05AB"
    // writes A and B from the fifth cell.
    if (n >= 2 && isDigit(body[0]) && isDigit(body[1])) {
        writeText(body);
        return Ack;
    }
    switch (cmd) {
    case 0x07:
        if (n != 1)
            return Nak;
        // Clears the screen; the reply is the command byte itself, not Ack.
        m_screen.cells.fill(Cell{});
        m_standby = false;
        emit stateChanged();
        return cmd;
    case 0x11: case 0x12: case 0x13: case 0x14:
        if (n != 1)
            return Nak;
        // 0x11..0x14 select formats 1..4 and echo the command byte.
        setFormat(cmd - 0x10);
        return cmd;
    case 0x0D:
        // Saving is refused when record byte 13 forbids it.
        if (n != 1 || quint8(settingsRecord().at(kSave)) == kForbid)
            return Nak;
        setSavedScreen(m_screen);
        return Ack;
    case 0x0A:
        if (n != 1)
            return Nak;
        m_standby = true;
        emit stateChanged();
        return Ack;
    case 0x0E: case 0x0F:
        if (n != 1)
            return Nak;
        m_screen.whiteBackground = cmd == 0x0F;
        m_standby = false;
        emit stateChanged();
        // 0x0E clears the white background and echoes itself; 0x0F sets it and answers Ack.
        return cmd == 0x0E ? cmd : Ack;
    case 0x09: {
        // The body is the command, a device digit 1..4 and a state digit 0..2; for example 0x09
        // '4' '2' makes the buzzer intermittent.
        if (n != 3 || body[1] < '1' || body[1] > '4' || body[2] < '0' || body[2] > '2')
            return Nak;
        // Digit 1 is on, 0 off, 2 blinking (intermittent for the buzzer).
        static constexpr quint8 fromDigit[] = {0, 1, 2};
        const quint8 state = fromDigit[body[2] - '0'];
        const int device = body[1] - '1';
        // Device digits 1..3 are the red, green and blue LEDs at indices 0..2; digit 4 is the
        // buzzer.
        if (device == 3)
            m_screen.buzzer = BuzzerState(state);
        else
            m_screen.leds[device] = LedState(state);
        emit stateChanged();
        return Ack;
    }
    case 0x0B: {
        if (n != 2 || body[1] < '1' || body[1] > '3')
            return Nak;
        // On HID the answer itself carries the key state: 0x1D..0x1F when keys 1..3 are pressed
        // and 0x1A..0x1C when released, so key 2 pressed gives 0x1E. On the lines the answer is
        // Ack or Nak.
        const int k = body[1] - '0';
        const bool pressed = m_keys[k - 1];
        if (link == Link::Hid)
            return char(pressed ? 0x1C + k : 0x19 + k);
        return pressed ? Ack : Nak;
    }
    default:
        return Nak;
    }
}

void DisplayModel::writeText(const QByteArray &body)
{
    // On a 4x20 screen, "21" starts at cell 20, the first cell of row 2.
    const int position = (body[0] - '0') * 10 + (body[1] - '0');
    qsizetype cell = qMax(position, 1) - 1; // positions 00 and 01 are both the first cell
    bool blink = false;
    for (qsizetype i = 2; i < body.size(); ++i) {
        if (body[i] == kEnq) {
            blink = !blink;
            continue;
        }
        if (cell < m_screen.cells.size())
            m_screen.cells[cell] = Cell{quint8(body[i]), blink};
        ++cell; // what passes the last cell is dropped
    }
    m_standby = false;
    emit stateChanged();
}

void DisplayModel::setFormat(int format)
{
    m_screen.format = format;
    // The new format's screen starts blank at its own size.
    m_screen.cells = QList<Cell>(geometryOfFormat(format).cellCount());
    m_standby = false;
    emit stateChanged();
}

QByteArray DisplayModel::hidReport(QByteArrayView data)
{
    // Empty data reads as command 0, which falls to the default answer 00 15.
    const quint8 cmd = data.isEmpty() ? 0 : quint8(data[0]);
    QByteArray answer;
    switch (cmd) {
    case 0x11:
        // The raw record is returned, valid or not.
        answer = m_record;
        break;
    case 0x10:
        // A write needs the command byte, 24 record bytes starting with "ZOR" and no write
        // protection; it answers 10 06, else 10 15.
        if (!m_writeProtected && data.size() >= 1 + RecordSize && data.sliced(1, 3) == QByteArrayView("ZOR")) {
            setRecord(data.sliced(1, RecordSize).toByteArray());
            answer = QByteArray("\x10\x06", 2);
        } else {
            answer = QByteArray("\x10\x15", 2);
        }
        break;
    case 0x45:
        reset();
        answer = QByteArray("\x45\x06", 2);
        break;
    case 0x05: {
        // Byte 1 counts the bytes used, itself and the command included.
        const int used = data.size() >= 2 ? quint8(data[1]) : 0;
        std::optional<QByteArray> reply;
        // used counts the command and itself, so the frame bytes are data[2..used-1]: used 7
        // passes 5 bytes, and a used larger than the data passes nothing.
        if (used >= 2 && used <= data.size()) {
            for (const FrameAssembler::Frame &f : assembler(Link::Hid).feed(data.sliced(2, used - 2))) {
                if (std::optional<QByteArray> r = execute(Link::Hid, f))
                    reply = r; // one report answers one frame: the last one completed
            }
        }
        // With no reply the answer is one zero byte, and the rest of the report is zeros.
        answer = reply ? char(0x05) + *reply : QByteArray(1, 0);
        break;
    }
    default:
        // Any other command is echoed with Nak.
        answer = QByteArray(1, char(cmd)) + Nak;
        break;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&DisplayModel::hidCommandHandled)))
        emit hidCommandHandled(data.toByteArray(), answer);
    return answer;
}

} // namespace velor::sim
