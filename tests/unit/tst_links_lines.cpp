#include "links/ComLink.h"
#include "links/LineControl.h"
#include "platform/QtSerialPort.h"
#include "platform/Rs485.h"
#include "support/FakeLink.h"
#include "support/FakeSerialPort.h"
#include "support/RawPty.h"

#include <QSignalSpy>
#include <QTest>

#include <termios.h>

using namespace velor;

namespace {

// A COM link on a port in memory, open.
struct ComRig {
    test::FakeSerialPort *port = nullptr;
    std::unique_ptr<ComLink> link;
    explicit ComRig(bool linesWork = true)
    {
        auto p = std::make_unique<test::FakeSerialPort>();
        p->modemLinesWork = linesWork;
        port = p.get();
        link = std::make_unique<ComLink>(std::move(p), QStringLiteral("/dev/fake1"));
        const Link::Result r = link->open(LineFormat());
        QVERIFY2(r.ok, qPrintable(r.reason));
    }
};


} // namespace

class TstLinksLines : public QObject {
    Q_OBJECT
private slots:
    // RTS and DTR are on at open; what the user sets stays set, sends included.
    void outputsFollowTheUser_data()
    {
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        QTest::newRow("both off") << false << false;
        QTest::newRow("DTR only") << true << false;
        QTest::newRow("RTS only") << false << true;
        QTest::newRow("both on") << true << true;
    }
    void outputsFollowTheUser()
    {
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        ComRig r;
        QVERIFY(r.port->dtr && r.port->rts);
        QVERIFY(r.link->dtr() && r.link->rts());
        QVERIFY(r.link->setDtr(dtr));
        QVERIFY(r.link->setRts(rts));
        QVERIFY(r.link->send("x"));
        QCOMPARE(r.port->dtr, dtr);
        QCOMPARE(r.port->rts, rts);
        QCOMPARE(r.link->dtr(), dtr);
        QCOMPARE(r.link->rts(), rts);
    }

    // Sends leave the lines alone, so RTS must come back as the user set it when hardware flow
    // control (the driver's hand on RTS) is given up.
    void rtsBackAfterHardwareFlow()
    {
        ComRig r;
        QVERIFY(r.link->setRts(false));
        QVERIFY(r.link->setFlowControl(Link::FlowControl::RtsCts));
        r.port->rts = true; // the driver raises it to receive
        QVERIFY(r.link->send("x"));
        QVERIFY(r.port->rts);
        QVERIFY(r.link->setFlowControl(Link::FlowControl::None));
        QVERIFY(!r.port->rts);
        QVERIFY(!r.link->rts());
    }

    // A break holds the line for its length, then releases it; closing releases it at once.
    void breakIsTimedAndReleased()
    {
        ComRig r;
        QSignalSpy ended(r.link.get(), &Link::breakEnded);
        QVERIFY(r.link->sendBreak(30));
        QVERIFY(r.link->breakActive());
        QCOMPARE(r.port->breaks, QList<bool>{true});
        QVERIFY(!r.link->sendBreak(30)); // one at a time
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
        QCOMPARE(r.port->breaks, (QList<bool>{true, false}));
        QVERIFY(!r.link->breakActive());

        QVERIFY(r.link->sendBreak(5000));
        r.link->close();
        QCOMPARE(r.port->breaks, (QList<bool>{true, false, true, false}));
        QCOMPARE(ended.size(), 2);
        QVERIFY(!r.link->sendBreak(30)); // closed
    }

    void breakLengthIsBounded_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("longest") << ComLink::kMaxBreakMs << true;
        QTest::newRow("too long") << ComLink::kMaxBreakMs + 1 << false;
    }
    void breakLengthIsBounded()
    {
        QFETCH(int, ms);
        QFETCH(bool, accepted);
        ComRig r;
        const Link::Result result = r.link->sendBreak(ms);
        QCOMPARE(result.ok, accepted);
        QCOMPARE(r.port->breaks.size(), accepted ? 1 : 0);
        if (!accepted)
            QVERIFY(result.reason.contains(QStringLiteral("durée de break")));
    }

    // The inputs are read and shown as they change; a link without them says so, and stays
    // usable.
    void inputsShownLive()
    {
        FakeLink link;
        link.linesWork = true;
        link.open(LineFormat());
        LineControl lines;
        QSignalSpy changed(&lines, &LineControl::changed);
        lines.attach(&link);
        QVERIFY(lines.inputsAvailable());
        QCOMPARE(lines.inputs(), Link::ModemInputs{});
        const int before = changed.size();
        link.inputs.cts = true;
        link.inputs.ri = true;
        QTRY_COMPARE_WITH_TIMEOUT(lines.inputs(), (Link::ModemInputs{true, false, false, true}), 2000);
        QCOMPARE(changed.size(), before + 1);
        // Nothing new: no repaint.
        QTest::qWait(3 * LineControl::kPollMs);
        QCOMPARE(changed.size(), before + 1);

        QCOMPARE(lines.setRts(false), QString());
        QVERIFY(!lines.rts());
        QCOMPARE(lines.sendBreak(100), QString());
        QCOMPARE(link.breaks, QList<int>{100});

        lines.attach(nullptr);
        QVERIFY(!lines.inputsAvailable());
        QCOMPARE(lines.setDtr(true), QStringLiteral("DTR : aucune liaison ouverte"));
    }

    void notAvailable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("TCP") << int(Link::Kind::Tcp);
        QTest::newRow("HID") << int(Link::Kind::Hid);
    }
    void notAvailable()
    {
        QFETCH(int, kind);
        FakeLink link{Link::Kind(kind)};
        link.open(LineFormat());
        LineControl lines;
        lines.attach(&link);
        QVERIFY(!lines.inputsAvailable());
        QCOMPARE(lines.inputsReason(), Link::linesNotAvailableText());
        QCOMPARE(lines.setRts(false), QStringLiteral("RTS : ") + Link::linesNotAvailableText());
        QCOMPARE(lines.sendBreak(100), QStringLiteral("Break : ") + Link::linesNotAvailableText());
        QVERIFY(link.send("still usable"));
    }

    // The flow control chosen reaches the line as the far end sees it (the terminal's settings,
    // read from the other side), and goes back to none.
    void flowControlAtTheFarEnd_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("crtscts");
        QTest::addColumn<bool>("xonxoff");
        QTest::newRow("RTS/CTS") << int(Link::FlowControl::RtsCts) << true << false;
        QTest::newRow("XON/XOFF") << int(Link::FlowControl::XonXoff) << false << true;
        QTest::newRow("none") << int(Link::FlowControl::None) << false << false;
    }
    void flowControlAtTheFarEnd()
    {
        QFETCH(int, flow);
        QFETCH(bool, crtscts);
        QFETCH(bool, xonxoff);
        test::RawPty pty;
        ComLink link(std::make_unique<QtSerialPort>(QStringList{pty.slave}), pty.slave);
        QVERIFY(link.open(LineFormat()));
        LineControl lines;
        lines.attach(&link);
        QCOMPARE(lines.setFlowControl(Link::FlowControl::XonXoff), QString());
        QCOMPARE(lines.setFlowControl(Link::FlowControl(flow)), QString());
        QCOMPARE(link.flowControl(), Link::FlowControl(flow));
        termios t{};
        QCOMPARE(::tcgetattr(pty.master, &t), 0);
        QCOMPARE(bool(t.c_cflag & CRTSCTS), crtscts);
        QCOMPARE(bool(t.c_iflag & IXON) && bool(t.c_iflag & IXOFF), xonxoff);
        QVERIFY(link.send("AB"));
        QTRY_COMPARE_WITH_TIMEOUT(pty.got(), QByteArray("AB"), 2000);
    }

    // The choice holds for COM links opened later; a link that has no flow control says so and
    // keeps none.
    void flowPreferenceFollowsTheLinks()
    {
        LineControl lines;
        QCOMPARE(lines.setFlowControl(Link::FlowControl::RtsCts), QString()); // nothing open yet
        FakeLink com;
        com.linesWork = true;
        com.open(LineFormat());
        lines.attach(&com);
        QCOMPARE(com.flow, Link::FlowControl::RtsCts);
        QVERIFY(lines.flowFailure().isEmpty());
        FakeLink tcp{Link::Kind::Tcp};
        tcp.open(LineFormat());
        lines.attach(&tcp);
        QCOMPARE(lines.flowControl(), Link::FlowControl::None); // a gateway's line is set on the gateway
        QCOMPARE(lines.setFlowControl(Link::FlowControl::XonXoff),
                 QStringLiteral("Contrôle de flux XON/XOFF : ") + Link::linesNotAvailableText());
        QCOMPARE(lines.flowFailure(), QStringLiteral("Contrôle de flux XON/XOFF : ") + Link::linesNotAvailableText());
    }

    // Under RTS/CTS the driver holds RTS: a send does not drive it.
    void hardwareFlowLeavesRtsToTheDriver()
    {
        ComRig r;
        QVERIFY(r.link->setFlowControl(Link::FlowControl::RtsCts));
        QCOMPARE(r.port->flow, SerialPort::FlowControl::RtsCts);
        r.port->rts = false;
        QVERIFY(r.link->send("x"));
        QVERIFY(!r.port->rts);
        QVERIFY(r.link->setFlowControl(Link::FlowControl::None));
        QVERIFY(r.link->send("x"));
        QVERIFY(r.port->rts);
    }

    // RS 485: the driver holds RTS around each send, so a send leaves RTS alone; the mode is
    // turned off before the port closes (the driver would keep it for the next program), and the
    // choice holds for the COM links opened later.
    void rs485LeavesRtsToTheDriver()
    {
        LineControl lines;
        ComRig r;
        lines.attach(r.link.get());
        QCOMPARE(lines.setRs485(true), QString());
        QVERIFY(lines.rs485());
        r.port->rts = false;
        QVERIFY(r.link->send("x"));
        QVERIFY(!r.port->rts);
        r.link->close();
        QCOMPARE(r.port->rs485Changes, (QList<bool>{true, false}));
        lines.attach(nullptr);

        ComRig next;
        lines.attach(next.link.get());
        QCOMPARE(next.port->rs485Changes, QList<bool>{true});
        QVERIFY(lines.rs485Failure().isEmpty());
        QCOMPARE(lines.setRs485(false), QString());
        QCOMPARE(next.port->rs485Changes, (QList<bool>{true, false}));
        QVERIFY(next.port->rts); // back as the user set it
    }

    // A driver without the mode, or a link that is no COM port: said, and the box shows off.
    void rs485Refused_data()
    {
        QTest::addColumn<bool>("com");
        QTest::addColumn<QString>("says");
        QTest::newRow("driver without it") << true << "Mode RS 485 : le pilote de ce port n'a pas de mode RS 485";
        QTest::newRow("gateway") << false << "Mode RS 485 : non disponible sur cette liaison";
    }
    void rs485Refused()
    {
        QFETCH(bool, com);
        QFETCH(QString, says);
        ComRig r;
        r.port->rs485Works = false;
        FakeLink tcp{Link::Kind::Tcp};
        tcp.open(LineFormat());
        LineControl lines;
        lines.attach(com ? static_cast<Link *>(r.link.get()) : &tcp);
        QCOMPARE(lines.setRs485(true), says);
        QVERIFY(!lines.rs485());
        QVERIFY(!lines.rs485Preference());
        QVERIFY(r.link->send("x"));
        QVERIFY(r.port->rts);
    }

    // What is asked of the kernel: enabled with RTS on while sending, or every flag clear.
    void rs485Request()
    {
        QCOMPARE(rs485::request(true), (rs485::Request{rs485::kEnabled | rs485::kRtsOnSend, 0, 0}));
        QCOMPARE(rs485::request(false), rs485::Request{});
    }

    // A pseudo-terminal's driver has no RS 485 mode (ENOTTY): said in French, the line carries on.
    void rs485OnAPseudoTerminal()
    {
        test::RawPty pty;
        ComLink link(std::make_unique<QtSerialPort>(QStringList{pty.slave}), pty.slave);
        QVERIFY(link.open(LineFormat()));
        const Link::Result r = link.setRs485(true);
        QVERIFY(!r);
        QCOMPARE(r.reason, QStringLiteral("le pilote de ce port n'a pas de mode RS 485 (opération inadaptée à ce périphérique)"));
        QVERIFY(!link.rs485());
        QVERIFY(link.send("AB"));
        QTRY_COMPARE_WITH_TIMEOUT(pty.got(), QByteArray("AB"), 2000);
        QString why;
        QVERIFY(!rs485::apply(-1, true, &why));
        QVERIFY2(why.startsWith(QStringLiteral("mode RS 485 refusé (")), qPrintable(why));
    }

    // A pseudo-terminal has no modem lines: said in French, and the line goes on carrying bytes.
    void pseudoTerminalHasNoLines()
    {
        test::RawPty pty;
        QVERIFY(!pty.slave.isEmpty());
        ComLink link(std::make_unique<QtSerialPort>(QStringList{pty.slave}), pty.slave);
        QSignalSpy lost(&link, &Link::lost);
        QVERIFY(link.open(LineFormat()));
        LineControl lines;
        lines.attach(&link);
        QVERIFY(!lines.inputsAvailable());
        QVERIFY(!lines.inputsReason().isEmpty());
        QVERIFY2(!lines.inputsReason().contains(QStringLiteral("Inappropriate")), qPrintable(lines.inputsReason()));
        // Nor a break that anyone could see: refused rather than reported as sent.
        QCOMPARE(lines.sendBreak(50), QStringLiteral("Break : non disponible sur un pseudo-terminal"));
        QVERIFY(!link.breakActive());
        QTest::qWait(50);
        QVERIFY(link.isOpen());
        QVERIFY(link.send("AB"));
        QTRY_COMPARE_WITH_TIMEOUT(pty.got(), QByteArray("AB"), 2000);
        QCOMPARE(lost.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstLinksLines)
#include "tst_links_lines.moc"
