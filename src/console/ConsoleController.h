#pragma once

#include "config/ConfigState.h"
#include "console/BusScan.h"
#include "console/BusWatch.h"
#include "console/ConsoleLog.h"
#include "console/FrameRepeat.h"
#include "console/Frames.h"
#include "console/KeyPoll.h"
#include "console/QuickSendButtons.h"
#include "console/ReplyCounter.h"
#include "console/ReplyParser.h"
#include "links/Link.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velor {

class Dialogs;
class HidChannel;

// The test console CONSOLE put together: the texts of its boxes, the frame buttons and the
// output routing (the open link or the USB HID channel), and the procedures the window calls.
// The parts do the work: ReplyCounter (receive queue, reply window, counters), KeyPoll,
// FrameRepeat, QuickSendButtons (captions and button files), ConsoleLog, BusScan and BusWatch.
// Everything runs on the UI thread; every visible change is a signal. Timers run by themselves;
// tests call their tick procedures directly.
//
// Received bytes: the attached link's batches wait in a queue (and go to the traffic log at
// once, with their arrival time); MY_RX1 takes the whole queue in one go, finds the replies in
// it and counts them.
class ConsoleController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRxPeriodMs = 1000;
    static constexpr int kKeyPeriodMs = KeyPoll::kPeriodMs;
    static constexpr int kQuickSendCount = QuickSendButtons::kCount;
    static constexpr int kKeyCount = KeyPoll::kKeyCount;
    static constexpr int kAddressMax = 99;
    static constexpr int kPositionMax = 80;
    static constexpr int kReplyWindow = ReplyCounter::kReplyWindow;
    static constexpr int kMaxQueuedBytes = ReplyCounter::kMaxQueuedBytes;
    // The receive poll parses at most this much between two runs of pending events.
    static constexpr qsizetype kRxSlice = 64 * 1024;

    // The interface chosen in CONNEXION (SEL_INTER), read at every frame: USB goes through the
    // HID channel, anything else to the open link.
    using InterfaceChoice = std::function<DisplayInterface()>;
    // Lets the user interface run its pending events (MY_RX1, once per batch).
    using EventPump = std::function<void()>;
    // The traffic monitor's entry: the bytes and the source. The console tells it the replies
    // of the USB route ("CONSOLE RX USB HID"); what a link receives reaches the monitor from the
    // link list.
    using TrafficSink = std::function<void(const QByteArray &bytes, const QString &source)>;

    enum class Route { Serial, Usb };
    // The four rows of LED/buzzer buttons, in their Frames::Device order.
    static constexpr int kDeviceCount = 4;

    // dialogs may be nullptr: nothing is asked. No link is attached at first.
    ConsoleController(InterfaceChoice interfaceChoice, HidChannel &hid, Dialogs *dialogs, QObject *parent = nullptr);
    ~ConsoleController() override;

    static QStringList defaultQuickSendCaptions() { return QuickSendButtons::defaultCaptions(); }
    static QString buttonFileFilter() { return QuickSendButtons::fileFilter(); }
    static QString portNotOpenText();

    // The open link the non-USB route sends to, whatever its kind; nullptr when none is open.
    // A link that is lost detaches itself.
    void attachLink(Link *link);
    // The link was lost underneath: the key poll, the repeat and a scan stop at once, and the
    // keys return to "not known" (released), before any message holds the user.
    void linkLost(const QString &reason);
    Link *link() const { return m_link; }
    // What the log and the monitor call the route: "COM /dev/ttyUSB0", "TCP 127.0.0.1:1470",
    // "USB HID".
    static QString linkName(const Link *link);
    // Where the "port not open" warning remembers it was shown: the application keeps one for
    // the whole run, so a reopened console stays silent too.
    void setPortWarningMark(std::shared_ptr<bool> shown) { m_portWarned = std::move(shown); }
    void setTrafficSink(TrafficSink sink) { m_sink = std::move(sink); }
    // Frames sent over the HID channel, which no link tells the monitor of (a link's own sends
    // reach it from the link list).
    using SentSink = std::function<void(const QByteArray &bytes, const QString &source)>;
    void setSentSink(SentSink sink) { m_sentSink = std::move(sink); }
    ConsoleLog &log() { return m_log; }
    // Asks where, then writes the log's rows of this address (all for an empty one) as CSV.
    bool exportLog(const QString &address = QString());

    void setEventPump(EventPump pump) { m_pump = std::move(pump); }
    // Where the button-file dialogs open (the application's own directory).
    void setFileDirectory(const QString &dir) { m_buttons.setDirectory(dir); }

    // --- texts typed by the user (the window forwards its edits)
    void setAddressText(const QString &text);
    void setPositionText(const QString &text);
    void setEditionText(const QString &text) { m_edition = text; }
    // Check box values as the control holds them: 0 unticked, 1 ticked, 2 greyed.
    void setPositionCheck(int value) { m_positionCheck = value; }
    void setBlinkCheck(int value) { m_blinkCheck = value; }
    QString addressText() const { return m_address; }
    QString positionText() const { return m_position; }
    QString editionText() const { return m_edition; }
    int positionCheck() const { return m_positionCheck; }
    int blinkCheck() const { return m_blinkCheck; }

    // Scrollers VScroll1 (0..99) and VScroll2 (0..80): the box gets the value as two digits.
    void VScroll1_Change(int value);
    void VScroll2_Change(int value);
    static QString scrollerText(int value);

    // --- frame builders (the buttons)
    void BUT_ENVOI_TD_Click();
    void but_envoi_fnct_Click(int index);
    void Command2_Click(); // "Sauve"
    void Command5_Click(); // "Veille"
    void Command6_Click(); // "Fond BLEU"
    void Command7_Click(); // "Fond BLANC"
    // LED/buzzer rows: device 0..3 (red, green, blue, buzzer), index 0 "A", 1 "E", 2 "C".
    void deviceButtonClick(int device, int index);
    // A click on BP_ON(k) or BP_OFF(k), k = 1..3.
    void keyPictureClick(int key);
    void BUT_RAPIDE_Click(int index);
    void BUT_RAPIDE_DblClick(int index) { m_buttons.editCaption(index); }
    void TEST100_Click() { runRepeatTest(100); }
    void TEST200_Click() { runRepeatTest(200); }
    // Repeat of the last frame the user sent: count frames, intervalMs apart, until done or
    // stopped. False (nothing started) without such a frame or while a repeat runs.
    bool startRepeat(int count, int intervalMs) { return m_repeat.start(count, intervalMs); }
    void stopRepeat() { m_repeat.stop(); }
    bool repeatRunning() const { return m_repeat.running(); }
    QByteArray repeatFrame() const { return m_repeat.frame(); }
    int repeatDone() const { return m_repeat.done(); }
    int repeatIntervalMs() const { return m_repeat.intervalMs(); }
    void INTERRO_KEY_Click(int index) { m_keyPoll.chooseButton(index); }
    void Command1_Click(); // "Efface traffic"
    void Command3_Click() { m_buttons.openFile(); } // "Ouvrir"
    void Command4_Click() { m_buttons.saveFile(); } // "Enregistrer"

    // --- bus scan over the attached link
    // Starts a scan of the attached link. While it runs the line is the scan's: the key poll and
    // the repeat stop, a frame from a button is refused with a word, and what comes back is
    // logged but not counted. False (with the reason shown) when it cannot start.
    bool startScan(const ScanSettings &settings);
    BusScan &scan() { return m_scan; }
    bool scanRunning() const { return m_scan.running(); }
    // The bus watch holds the line as the scan does, for as long as it runs.
    bool startWatch(const WatchSettings &settings);
    BusWatch &watch() { return m_watch; }

    // --- output and receive
    // True when the frame reached a link (and was counted).
    bool BUT_OUT_RS(const QByteArray &trame_TX);
    void BUT_OUT_USB(const QByteArray &trame_TX);
    // Receive poll: everything the link delivered since the last one, in one go.
    void MY_RX1();
    // The reply bytes of one HID chunk (USB route), through the reply window at once.
    void MY_RX2(const QByteArray &don);
    int queuedBytes() const { return int(m_counter.queuedBytes()); }
    void Timer_RX_Timer();
    void Timer_KEY_Timer();
    // While the key poll runs, Timer_RX's ticks ride on the poll's: the one falling within half a
    // poll period of its second runs at the start of that poll tick, so the two share one
    // wake-up and one repaint. Its QTimer rests meanwhile (not active), and takes over again,
    // on the same cadence, when the poll stops. A Timer_RX stopped before the poll starts stays
    // stopped (tests tick by hand).
    QTimer &timerRx() { return m_timerRx; }
    QTimer &timerKey() { return m_keyPoll.timer(); }
    bool keyPollRunning() const { return m_keyPoll.running(); }

    // --- state
    qint64 CPT_REQUETE() const { return m_counter.requests(); }
    qint64 CPT_ACK() const { return m_counter.acks(); }
    qint64 CPT_NAK() const { return m_counter.naks(); }
    qint64 framesWithoutReply() const { return m_counter.withoutReply(); }
    // Since "Efface traffic", over the serial route: the bytes of replies to the frames sent
    // against those of noise and of replies beyond one per frame.
    LineTally lineTally() const { return m_counter.lineTally(); }
    std::array<quint8, kReplyWindow> BUF_RX() const { return m_counter.window(); }
    int NUM_KEY() const { return m_keyPoll.nextKey(); }
    bool keyPressed(int key) const { return m_keyPoll.keyPressed(key); }
    int devicePicture(int device) const { return m_devicePicture.at(size_t(device)); }
    // INTERRO_KEY(i) background: nullopt is the system button face.
    std::optional<quint32> interroKeyColour(int index) const { return m_keyPoll.buttonColour(index); }

    QString txHexa() const { return m_txHexa; }
    QString txAscii() const { return m_txAscii; }
    QString rxHexa() const { return m_rxHexa; }
    // NNBR_requete, NNBR_ACK, NNBR_NAK, NNBR_sans_rep; empty until the first Timer_RX tick.
    QStringList counterTexts() const { return m_counterTexts; }

    QStringList quickSendCaptions() const { return m_buttons.captions(); }
    QString quickSendCaption(int index) const { return m_buttons.caption(index); }
    void setQuickSendCaption(int index, const QString &caption) { m_buttons.setCaption(index, caption); }

    // Button files without dialogs; on failure the message is shown and false returned.
    bool loadButtonFile(const QString &path) { return m_buttons.load(path); }
    bool saveButtonFile(const QString &path) { return m_buttons.save(path); }

signals:
    void addressTextChanged(const QString &text);
    void positionTextChanged(const QString &text);
    void transmitViewsChanged(const QString &hexa, const QString &ascii);
    void rxHexaChanged(const QString &text);
    void countersShown(const QStringList &texts);
    void keyPictureChanged(int key, bool pressed);
    void devicePictureChanged(int device, int index);
    void interroKeyColoursChanged();
    void keyPollRunningChanged(bool running);
    void quickSendCaptionChanged(int index, const QString &caption);
    void linkChanged(const QString &name);
    void repeatProgress(int done, int total);
    void repeatRunningChanged(bool running);
    void repeatFrameChanged(const QByteArray &frame);
    // With the counters: "ligne bruitée : ..." while stray bytes outweigh the replies, else empty.
    void lineNoiseShown(const QString &text);
    // The folder of the button file just chosen: the dialogs open there next time.
    void fileDirectoryChanged(const QString &dir);
    // Around a key poll tick: the views may keep what the tick changes and show its end once,
    // at viewsDue (also sent before a message, so the box never covers stale views).
    void viewsHeld();
    void viewsDue();

private:
    Route route() const;
    bool ticked(int value) const { return value == 1; }
    void sendUserFrame(const QByteArray &frame);
    void fillTransmitViews(const QByteArray &frame);
    void setRxHexa(const QString &text);
    void onReceived(const QByteArray &bytes);
    void onLost();
    // Received bytes through the reply window and the parser, the replies counted and handed to
    // the key poll.
    void replyBatch(QByteArrayView bytes, Route from);
    void toMonitor(const QByteArray &bytes, const QString &source);
    void logReceived(const QByteArray &bytes, const QString &link);
    void runRepeatTest(int count);
    bool repeatTick(const QByteArray &frame);
    void stopKeyPoll() { m_keyPoll.stop(); }
    void warn(const QString &text);

    InterfaceChoice m_interface;
    HidChannel &m_hid;
    Dialogs *m_dialogs;
    EventPump m_pump;
    bool m_inRx1 = false;
    TrafficSink m_sink;
    SentSink m_sentSink;
    QPointer<Link> m_link;
    bool m_attached = false;
    QString m_linkName;
    std::shared_ptr<bool> m_portWarned = std::make_shared<bool>(false);

    BusScan m_scan;
    BusWatch m_watch;
    QTimer m_timerRx;
    // Set while Timer_RX rides on the key poll: when its next tick is due (steady clock, ms).
    std::optional<qint64> m_rxRide;
    int m_rxPeriod = kRxPeriodMs;
    // The period to go on with once Timer_RX has run the rest of the one the poll left; 0: none.
    int m_rxRestThen = 0;
    KeyPoll m_keyPoll;
    FrameRepeat m_repeat;
    QuickSendButtons m_buttons;
    ReplyCounter m_counter;
    // Finds the replies and noise the log shows, as they arrive.
    ReplyParser m_logParser;
    ConsoleLog m_log;

    QString m_address = QStringLiteral("01");
    QString m_position = QStringLiteral("01");
    QString m_edition;
    int m_positionCheck = 1;
    int m_blinkCheck = 0;

    QString m_noiseText;
    std::array<int, kDeviceCount> m_devicePicture{1, 1, 1, 1}; // "E": off

    QString m_txHexa;
    QString m_txAscii;
    QString m_rxHexa;
    QStringList m_counterTexts{QString(), QString(), QString(), QString()};
};

} // namespace velor
