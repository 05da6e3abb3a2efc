#pragma once

#include "sim/FrameAssembler.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <array>
#include <optional>

namespace velor::sim {

enum class Link { Serial, Tcp, Hid };
enum class LedState : quint8 { Off, On, Blinking };
enum class BuzzerState : quint8 { Off, On, Intermittent };

struct Cell {
    quint8 code = ' ';
    bool blink = false;
    bool operator==(const Cell &) const = default;
};

// What the display shows and signals, apart from its EEPROM record.
struct ScreenState {
    int format = 1; // 1..4, an entry of the record
    QList<Cell> cells; // rows x columns of that format, row by row
    std::array<LedState, 3> leds{LedState::Off, LedState::Off, LedState::Off}; // red, green, blue
    BuzzerState buzzer = BuzzerState::Off;
    bool whiteBackground = false;
    bool operator==(const ScreenState &) const = default;
};

struct ScreenGeometry {
    int rows = 1;
    int columns = 20;
    int cellCount() const { return rows * columns; }
    bool operator==(const ScreenGeometry &) const = default;
};

// The display itself: its 24-byte EEPROM record, the live screen, LEDs, buzzer, keys, and the
// display side of every byte format: frames on a line, HID commands. Bytes in, bytes out; the
// endpoints carry them.
class DisplayModel : public QObject {
    Q_OBJECT
public:
    static constexpr int RecordSize = 24;
    static constexpr char Ack = 0x06;
    static constexpr char Nak = 0x15;

    // The record of a display as it leaves the factory, and an erased EEPROM.
    static QByteArray factoryRecord();
    static QByteArray blankRecord();
    static bool isValidRecord(const QByteArray &record);
    // Geometry of a format list entry (0..37); a blank or separator entry is one row of 20.
    static ScreenGeometry geometryForEntry(int entry);
    // The same, nullopt for an entry that names no format.
    static std::optional<ScreenGeometry> formatOfEntry(int entry);

    explicit DisplayModel(QObject *parent = nullptr);
    explicit DisplayModel(const QByteArray &record, QObject *parent = nullptr);

    // EEPROM
    QByteArray record() const { return m_record; }
    // Replaces the record (any 24 bytes), as programming or a loaded file does.
    void setRecord(const QByteArray &record);
    // The screen kept for power-on by the save frame, if one was saved.
    const std::optional<ScreenState> &savedScreen() const { return m_saved; }
    void setSavedScreen(const std::optional<ScreenState> &screen);

    // Settings in force. An invalid record runs on the factory settings.
    int address() const; // 1..99, 0 when the record gives none (broadcasts only)
    bool repliesEnabled() const;
    // The speed of the record's line, in baud (0 when the record names none).
    qint32 lineSpeed() const;
    // The speeds of the line speed list, by index (0..8).
    static qint32 speedOfEntry(int index);
    // Index of a speed in that list, -1 when it is not one of them.
    static int entryOfSpeed(qint32 speed);
    // A display on a shared line hears a frame only when the line runs at its own speed; at any
    // other speed the bytes reach it garbled and it answers nothing. Off by default: a lone
    // display answers at whatever speed the program opened the line with.
    void setChecksLineSpeed(bool on) { m_checksLineSpeed = on; }
    bool checksLineSpeed() const { return m_checksLineSpeed; }
    // Whether a frame sent at lineSpeed (0: not known) reaches this display intact.
    bool hearsAt(qint32 lineSpeed) const;
    // Bytes that arrived garbled on a line: a frame in progress there is lost.
    void lineGarbled(Link link) { assembler(link).reset(); }
    ScreenGeometry geometryOfFormat(int format) const; // format 1..4

    // Live state
    const ScreenState &screen() const { return m_screen; }
    ScreenGeometry geometry() const { return geometryOfFormat(m_screen.format); }
    QByteArray rowText(int row) const;
    LedState led(int index) const { return m_screen.leds.at(index); }
    BuzzerState buzzer() const { return m_screen.buzzer; }
    bool whiteBackground() const { return m_screen.whiteBackground; }
    bool standby() const { return m_standby; }
    bool keyPressed(int key) const; // key 1..3
    void setKeyPressed(int key, bool pressed);

    // Bytes received on a line (serial or TCP); returns the reply bytes due, in order.
    QByteArray receive(Link link, QByteArrayView bytes);
    // Data bytes of an HID output report (after the report ID); returns the data bytes of the
    // input report, possibly shorter than the report (the rest is zeros).
    QByteArray hidReport(QByteArrayView data);
    // Back to the power-on state; the EEPROM is kept.
    void reset();

    // Fault injection
    // A silent display takes nothing in and answers nothing, on any link, as a hung one does.
    void setSilent(bool silent);
    bool silent() const { return m_silent; }
    // A write-protected EEPROM refuses every write command (answer 10 15) and keeps its record.
    void setWriteProtected(bool on) { m_writeProtected = on; }
    bool writeProtected() const { return m_writeProtected; }
    void setReplyDelayMs(int ms) { m_replyDelayMs = qMax(0, ms); }
    int replyDelayMs() const { return m_replyDelayMs; }
    // Each reply on a line waits the delay plus up to this much more, at random.
    void setReplyJitterMs(int ms) { m_replyJitterMs = qBound(0, ms, 60000); }
    int replyJitterMs() const { return m_replyJitterMs; }
    // The wait of the next reply on a line: the delay and its jitter.
    int nextReplyDelayMs() const;
    void dropNextReplies(int count) { m_dropCount = qMax(0, count); }
    int repliesToDrop() const { return m_dropCount; }
    // Bytes put on the serial and TCP lines before every reply.
    void setLineNoise(const QByteArray &noise) { m_noise = noise; }
    QByteArray lineNoise() const { return m_noise; }

    quint64 framesExecuted() const { return m_executed; }
    quint64 framesRejected() const { return m_rejected; }

signals:
    void stateChanged();
    void recordChanged();
    void savedScreenChanged();
    // Every frame for this display (or broadcast); reply is empty when none went out.
    void frameHandled(velor::sim::Link link, const QByteArray &frame, const QByteArray &reply);
    void hidCommandHandled(const QByteArray &data, const QByteArray &answer);

private:
    ScreenState powerOnScreen() const;
    QByteArray settingsRecord() const;
    std::optional<QByteArray> execute(Link link, const FrameAssembler::Frame &frame);
    char run(Link link, const QByteArray &body);
    void writeText(const QByteArray &body);
    void setFormat(int format);
    FrameAssembler &assembler(Link link) { return m_assemblers[int(link)]; }

    QByteArray m_record;
    std::optional<ScreenState> m_saved;
    ScreenState m_screen;
    bool m_standby = false;
    std::array<bool, 3> m_keys{false, false, false};
    std::array<FrameAssembler, 3> m_assemblers;
    int m_replyDelayMs = 0;
    int m_replyJitterMs = 0;
    bool m_silent = false;
    bool m_writeProtected = false;
    bool m_checksLineSpeed = false;
    int m_dropCount = 0;
    QByteArray m_noise;
    quint64 m_executed = 0;
    quint64 m_rejected = 0;
};

} // namespace velor::sim
