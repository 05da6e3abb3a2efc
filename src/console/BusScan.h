#pragma once

#include "console/QueryPacer.h"
#include "console/ReplyParser.h"
#include "links/Link.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace velor {

// What a bus scan asks, and how patiently.
struct ScanSettings {
    int first = 1;
    int last = 99;
    // Quiet time after one address is settled (answer or time-out) before the next query.
    int pauseMs = 20;
    // How long an address may take to answer, beyond the time the query and the reply take on
    // the line at its speed.
    int timeoutMs = 100;
    // Whether that line time is waited for too; tests over a simulated line, which delivers at
    // once whatever its speed, leave it out.
    bool waitLineTime = true;
    // Repeat the scan at each speed until one has addresses that answer.
    bool allSpeeds = false;
    QList<qint32> speeds; // empty: the speeds of the display's speed list
    int key = 1;          // the key query sent (1..3): harmless, it changes nothing on a display
};

// An address that answered.
struct ScanHit {
    int address = 0;
    quint8 code = 0;
    int replyMs = 0;   // from the end of sending its query to the reply's arrival
    qint32 speed = 0;  // the line's speed when it answered; 0 when the gateway sets it
    bool operator==(const ScanHit &) const = default;
};

// Which displays answer on a line: one key query (the console's own, harmless) to each address
// of a range over an open COM, FTDI or TCP link, each answered or given up after its time-out,
// and nothing else sent. "All speeds" sets the link to each speed in turn until addresses answer,
// then puts the link back to the format it had. Driven by its own timers, never blocking;
// cancellable at any time. QtCore only: the console window and velor-cli share it.
class BusScan : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Completed, Cancelled, LinkLost, Failed };
    Q_ENUM(Outcome)
    static constexpr int kQueryBytes = 6; // address, STX, 0x0B, key digit, ETX
    static constexpr int kReplyBytes = ReplyParser::kReplySize;
    static constexpr int kMaxPauseMs = 60000;
    static constexpr int kMaxTimeoutMs = 60000;

    explicit BusScan(QObject *parent = nullptr);
    ~BusScan() override;

    // The speeds of the display's speed list, slowest first.
    static QList<qint32> listSpeeds();
    // Milliseconds that bytes take on a line of this format (start, data, parity, stop bits),
    // rounded up.
    static int lineTimeMs(const LineFormat &format, int bytes);
    // How long the scan waits for one address at this format.
    static int waitMs(const ScanSettings &settings, const LineFormat &format);
    // "9600 bauds", or for 0 what sets the speed when the program cannot know it.
    static QString speedText(qint32 speed);

    // Starts the scan over link; refused (nothing sent) with the reason when there is no usable
    // link or the settings make no sense.
    Link::Result start(Link *link, const ScanSettings &settings);
    void cancel();
    // The link went away: the scan ends at once with the reason (also told by the link itself,
    // but a listener ahead of the scan may hold the user with a message first).
    void linkLost(const QString &reason);
    bool running() const { return m_running; }

    const ScanSettings &settings() const { return m_settings; }
    const QList<ScanHit> &hits() const { return m_hits; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    // The speed being scanned now, or the last one scanned; 0 over a TCP gateway, whose serial
    // line is set on the gateway itself.
    qint32 speed() const { return m_speed; }
    Outcome outcome() const { return m_outcome; }
    QString message() const { return m_message; }
    // The bytes of the last pass (the one whose hits are given): the answers taken against the
    // bytes that belong to none. A noisy line is said in the message.
    const LineTally &tally() const { return m_tally; }
    // Replies of queried addresses that came after their time-out: not hits (on a noisy line
    // they are as likely made by the noise), but said in the message.
    int lateReplies() const { return m_lateReplies; }

signals:
    void speedChanged(qint32 speed);
    // Each query as it leaves, for the traffic log.
    void querySent(const QByteArray &frame, int address);
    void hitFound(const velor::ScanHit &hit);
    void progress(int done, int total);
    void finished(velor::BusScan::Outcome outcome, const QString &message);

private:
    void beginPass();
    void query();
    void settle();
    void next();
    void endPass();
    void onReceived(const QByteArray &bytes);
    void finish(Outcome outcome, const QString &message);
    QString rangeText() const;
    QString notes() const;

    QPointer<Link> m_link;
    ScanSettings m_settings;
    LineFormat m_original;
    bool m_changedFormat = false;
    bool m_running = false;
    int m_speedIndex = 0;
    qint32 m_speed = 0;
    int m_address = 0;
    int m_waitMs = 0;
    int m_done = 0;
    int m_total = 0;
    bool m_passHit = false;
    QList<ScanHit> m_hits;
    ReplyParser m_parser;
    LineTally m_tally;
    int m_lateReplies = 0;
    QueryPacer m_pacer; // queries of this pass
    Outcome m_outcome = Outcome::Completed;
    QString m_message;
};

} // namespace velor

Q_DECLARE_METATYPE(velor::ScanHit)
