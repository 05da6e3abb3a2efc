// The bus scan over the program's own links to a simulated line of three displays: 03 and 99 at
// 9600 baud, 17 at 19200, on a pseudo-terminal and behind a TCP gateway.
#include "console/BusScan.h"
#include "console/Frames.h"
#include "links/ComLink.h"
#include "links/TcpLink.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/TcpGateway.h"

#include <QSignalSpy>
#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;

namespace {

// Three displays share one simulated line, reachable both through a pseudo-terminal and through a
// TCP gateway. Each starts from the factory record, with byte 4 set to its address and byte 7 to
// its speed entry. Entry 3 is used for 03 and 99 and entry 4 for 17, matching the 9600 and 19200
// baud in the header. With line-speed checks on, a display only answers at its own speed.
struct Bus {
    DisplayModel d03, d17, d99;
    sim::PtyEndpoint pty{&d03};
    sim::TcpGateway gateway{&d03};
    QByteArray heard; // every byte the line carried to the displays

    Bus()
    {
        const struct {
            DisplayModel *d;
            int address;
            int speedEntry;
        } rows[] = {{&d03, 3, 3}, {&d17, 17, 4}, {&d99, 99, 3}};
        for (const auto &r : rows) {
            QByteArray record = DisplayModel::factoryRecord();
            record[4] = char(r.address);
            record[7] = char(r.speedEntry);
            r.d->setRecord(record);
            r.d->setChecksLineSpeed(true);
            pty.addDisplay(r.d);
            gateway.addDisplay(r.d);
        }
        d03.setKeyPressed(1, true); // its reply code tells it apart: ACK where the others say NAK
        // The gateway runs its line at 9600, so a scan over TCP only reaches 03 and 99.
        gateway.setLineSpeed(9600);
        // Both endpoints feed one buffer, so the tests can compare it against the exact queries a
        // scan should send.
        QObject::connect(&pty, &sim::LineEndpoint::received, [this](const QByteArray &b) { heard += b; });
        QObject::connect(&gateway, &sim::LineEndpoint::received, [this](const QByteArray &b) { heard += b; });
    }

    // Opens the pseudo-terminal, then a ComLink on it at the given speed. Returns null if either
    // step fails, so QVERIFY(link) stops the test.
    std::unique_ptr<Link> openCom(qint32 speed)
    {
        if (!pty.open())
            return nullptr;
        auto link = std::make_unique<ComLink>(std::make_unique<QtSerialPort>(), pty.portPath());
        LineFormat f;
        f.speed = speed;
        return link->open(f) ? std::move(link) : nullptr;
    }

    // Starts the gateway listening, then opens a TcpLink to its port on loopback with the default
    // line format; returns null on either failure.
    std::unique_ptr<Link> openTcp()
    {
        if (!gateway.listen())
            return nullptr;
        auto link = std::make_unique<TcpLink>(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"),
                                              QString::number(gateway.port()));
        return link->open(LineFormat{}) ? std::move(link) : nullptr;
    }
};

// Scan settings with a short pause and timeout so 99 addresses finish quickly; the default range
// is 1 to 99.
ScanSettings quick(int first = 1, int last = 99)
{
    ScanSettings s;
    s.first = first;
    s.last = last;
    s.pauseMs = 2;
    s.timeoutMs = 15;
    s.waitLineTime = false; // the simulated line delivers at once
    return s;
}

// Formats hits as address:code, with the address as two decimal digits and the code as two hex
// digits. For example, address 3 with code 6 gives "03:06". No hits give an empty string.
QString found(const BusScan &scan)
{
    QStringList out;
    for (const ScanHit &h : scan.hits())
        out << QStringLiteral("%1:%2").arg(h.address, 2, 10, QLatin1Char('0')).arg(h.code, 2, 16, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

// Concatenates the key-1 query frame for each address from first to last, with two-digit
// addresses. It is the exact byte stream a clean scan should put on the line.
QByteArray queries(int first, int last)
{
    QByteArray all;
    for (int a = first; a <= last; ++a)
        all += Frames::keyQueryFrame(QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0')), 1);
    return all;
}

// The spy exists before start, so a finished signal emitted during start is still counted. Returns
// false if start refuses, otherwise whether finished arrived within the timeout or had already
// been emitted.
bool runToEnd(BusScan &scan, Link *link, const ScanSettings &s, int timeoutMs = 30000)
{
    QSignalSpy finished(&scan, &BusScan::finished);
    if (!scan.start(link, s))
        return false;
    return finished.wait(timeoutMs) || finished.size() == 1;
}

} // namespace

class TstConsoleScanSim : public QObject {
    Q_OBJECT
private slots:
    // Only the displays set to the link's speed answer, so 28800 finds nobody.
    void overThePseudoTerminal_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("hits");
        QTest::newRow("9600") << 9600 << "03:06 99:15";
        QTest::newRow("19200") << 19200 << "17:15";
        QTest::newRow("28800, nobody") << 28800 << "";
    }
    void overThePseudoTerminal()
    {
        QFETCH(int, speed);
        QFETCH(QString, hits);
        Bus bus;
        std::unique_ptr<Link> link = bus.openCom(speed);
        QVERIFY(link);
        QCOMPARE(bus.pty.lineSpeed(), speed); // what the displays go by
        BusScan scan;
        QVERIFY(runToEnd(scan, link.get(), quick()));
        QCOMPARE(scan.outcome(), BusScan::Outcome::Completed);
        QCOMPARE(found(scan), hits);
        // Every hit carries the speed at which it was found.
        for (const ScanHit &h : scan.hits())
            QCOMPARE(h.speed, speed);
        QCOMPARE(bus.heard, queries(1, 99)); // nothing but the 99 queries
    }

    // Scanning 15 to 20 at every speed finds 17 at 19200 baud. Afterwards the link and the
    // pseudo-terminal are back at 9600. A second scan on the same BusScan, over 1 to 5, then finds
    // 03.
    void allSpeedsFindsTheOneAtAnotherSpeed()
    {
        Bus bus;
        std::unique_ptr<Link> link = bus.openCom(9600);
        QVERIFY(link);
        BusScan scan;
        ScanSettings s = quick(15, 20);
        s.allSpeeds = true;
        QVERIFY(runToEnd(scan, link.get(), s));
        QCOMPARE(found(scan), QStringLiteral("17:15"));
        QCOMPARE(scan.speed(), 19200);
        QVERIFY2(scan.message().contains(QStringLiteral("à 19200 bauds")), qPrintable(scan.message()));
        // The program's line is back where it was, and the displays hear it there.
        QCOMPARE(link->lineFormat().speed, 9600);
        QCOMPARE(bus.pty.lineSpeed(), 9600);
        QVERIFY(runToEnd(scan, link.get(), quick(1, 5)));
        QCOMPARE(found(scan), QStringLiteral("03:06"));
    }

    void behindTheGateway()
    {
        Bus bus;
        std::unique_ptr<Link> link = bus.openTcp();
        QVERIFY(link);
        BusScan scan;
        QVERIFY(runToEnd(scan, link.get(), quick()));
        QCOMPARE(found(scan), QStringLiteral("03:06 99:15"));
        QCOMPARE(bus.heard, queries(1, 99));
        // The gateway's speed is set on the gateway, not from here.
        ScanSettings s = quick();
        s.allSpeeds = true;
        // Link::Result is false when start refuses, and its reason names the all-speeds option
        // that a TCP link cannot honour.
        const Link::Result r = scan.start(link.get(), s);
        QVERIFY(!r);
        QVERIFY(r.reason.contains(QStringLiteral("Toutes les vitesses")));
    }

    // Cancelling when progress reports 40 stops the scan with 03 as its only hit. After a short
    // wait to let any late bytes arrive, the line must have carried the first 40 queries and
    // nothing more.
    void cancelledMidway()
    {
        Bus bus;
        std::unique_ptr<Link> link = bus.openCom(9600);
        QVERIFY(link);
        BusScan scan;
        connect(&scan, &BusScan::progress, this, [&](int done) {
            if (done == 40)
                scan.cancel();
        });
        QVERIFY(runToEnd(scan, link.get(), quick()));
        QCOMPARE(scan.outcome(), BusScan::Outcome::Cancelled);
        QCOMPARE(found(scan), QStringLiteral("03:06"));
        QTest::qWait(50);
        QCOMPARE(bus.heard, queries(1, 40));
    }

    // Hanging up the pseudo-terminal at progress 10 ends the scan with LinkLost and leaves it not
    // running.
    void lineHungUpMidway()
    {
        Bus bus;
        std::unique_ptr<Link> link = bus.openCom(9600);
        QVERIFY(link);
        BusScan scan;
        connect(&scan, &BusScan::progress, this, [&](int done) {
            if (done == 10)
                bus.pty.hangUp();
        });
        QVERIFY(runToEnd(scan, link.get(), quick()));
        QCOMPARE(scan.outcome(), BusScan::Outcome::LinkLost);
        QVERIFY(!scan.running());
    }
};

QTEST_GUILESS_MAIN(TstConsoleScanSim)
#include "tst_console_scan_sim.moc"
