// The bus scan against a line the test plays: what it sends, what it finds, when it stops.
#include "console/BusScan.h"
#include "console/Frames.h"
#include "support/FakeLink.h"

#include <QMap>
#include <QSignalSpy>
#include <QTest>

using namespace velor;

namespace {

// Builds the five bytes a display sends back: the address as two decimal ASCII digits, then STX
// (2), the code and ETX (3). For example, reply(3, 0x06) gives '0' '3' 02 06 03.
QByteArray reply(int address, quint8 code)
{
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')).toLatin1() + char(2) + char(code) + char(3);
}

// Joins the key query frame of every address from first to last inclusive, in that order, each
// named by its zero-padded two-digit text. This is the exact byte stream a scan of that range is
// expected to have sent. It is empty when first is above last.
QByteArray queries(int first, int last)
{
    QByteArray all;
    for (int a = first; a <= last; ++a)
        all += Frames::keyQueryFrame(QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0')), 1);
    return all;
}

// A line of displays that answer the key query at their address, at one speed (0: any).
struct Line {
    // The fake line, opened in the constructor; the scan under test sends its queries here.
    FakeLink link;
    BusScan scan;
    // Address of each display present on the line, mapped to the code it answers with.
    QMap<int, quint8> displays;
    // Line speed at which the displays answer; with 0 they answer at any speed. Only the
    // all-speeds test sets it, so that the displays stay silent until the scan reaches that speed.
    qint32 speed = 0;

    // Opens the line and answers each query as it leaves. The slot runs inside the querySent
    // emission, so the reply reaches the scan while it is still waiting for that address. The
    // connection's context is the scan, so the connection is dropped with it.
    Line()
    {
        LineFormat f;
        f.speed = 115200; // line times of 1 ms: the waits are the time-outs
        link.open(f);
        QObject::connect(&scan, &BusScan::querySent, &scan, [this](const QByteArray &, int address) {
            // A display answers only if it is present and the link's current speed is the one it
            // listens at. The link's speed is read at query time because an all-speeds scan
            // changes it between passes.
            if (displays.contains(address) && (speed == 0 || link.lineFormat().speed == speed))
                link.farEndSends(reply(address, displays.value(address)));
        });
    }

    // Settings for quick runs over the given range, 1..99 by default. There is no pause and only
    // the 4 ms time-out, so an address that never answers costs about 4 ms of waiting.
    static ScanSettings fast(int first = 1, int last = 99)
    {
        ScanSettings s;
        s.first = first;
        s.last = last;
        s.pauseMs = 0;
        s.timeoutMs = 4;
        s.waitLineTime = false; // the fake line delivers at once
        return s;
    }
};

} // namespace

// Each test drives a real BusScan against FakeLink and checks three things: the bytes the scan
// sends, the hits and counters it reports, and the finished message.
class TstConsoleScan : public QObject {
    Q_OBJECT
private slots:
    // Each row names one bad input by number, which refused() turns into a bad link or bad
    // settings. The says column is a fragment the refusal reason must contain.
    void refused_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("no link") << 0 << "Aucune liaison ouverte";
        QTest::newRow("link closed") << 1 << "Aucune liaison ouverte";
        QTest::newRow("USB HID") << 2 << "pas par l'USB HID";
        QTest::newRow("address 00") << 3 << "Plage d'adresses invalide";
        QTest::newRow("range backwards") << 4 << "Plage d'adresses invalide";
        QTest::newRow("negative pause") << 5 << "Pause invalide";
        QTest::newRow("no time to answer") << 6 << "Délai de réponse invalide";
        QTest::newRow("all speeds, fixed speed") << 7 << "impossible sur cette liaison : gateway";
    }
    void refused()
    {
        QFETCH(int, fault);
        QFETCH(QString, says);
        // Fault 2 is the only row that uses a HID link; every other row uses a COM link.
        FakeLink link(fault == 2 ? Link::Kind::Hid : Link::Kind::Com);
        // Fault 1 keeps the link closed; fault 0 never passes the link at all.
        if (fault != 1)
            link.open(LineFormat{});
        // Set on every row, but only the all-speeds row (fault 7) expects this text to show up in
        // the reason.
        link.refuseFormat = QStringLiteral("gateway");
        ScanSettings s = Line::fast();
        // Fault 3 starts the range at the invalid address 0, and fault 4 makes it run backwards
        // (50 to 49). All other rows scan 1..99.
        s.first = fault == 3 ? 0 : fault == 4 ? 50 : 1;
        s.last = fault == 4 ? 49 : 99;
        s.pauseMs = fault == 5 ? -1 : 0;
        s.timeoutMs = fault == 6 ? 0 : 4;
        s.allSpeeds = fault == 7;
        BusScan scan;
        const Link::Result r = scan.start(fault == 0 ? nullptr : &link, s);
        QVERIFY(!r);
        QVERIFY2(r.reason.contains(says), qPrintable(r.reason));
        QVERIFY(!scan.running());
        // The wait gives a refused scan time to send anything it had scheduled; the link must
        // still have sent nothing.
        QTest::qWait(10);
        QVERIFY(link.sent.isEmpty());
    }

    // Three displays, one of them at the top address 99. At the start the far end also sends noise
    // and a reply from 50 before 50 is asked; neither may become a hit.
    void findsTheAnsweringAddressesAndSendsNothingElse()
    {
        Line line;
        line.displays = {{3, 0x06}, {17, 0x15}, {99, 0x15}};
        QSignalSpy finished(&line.scan, &BusScan::finished);
        QSignalSpy progress(&line.scan, &BusScan::progress);
        QVERIFY(line.scan.start(&line.link, Line::fast()));
        // Noise and a reply from an address not asked yet are not displays found.
        line.link.farEndSends(QByteArray("\x15\x02\x41") + reply(50, 0x06));
        // A full pass of 99 addresses at 4 ms each needs well under a second, but the limit is
        // kept generous.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);

        QCOMPARE(finished[0][0].value<BusScan::Outcome>(), BusScan::Outcome::Completed);
        QCOMPARE(finished[0][1].toString(), QStringLiteral("3 afficheurs ont répondu de 01 à 99 à 115200 bauds."));
        const QList<ScanHit> hits = line.scan.hits();
        QCOMPARE(hits.size(), 3);
        QCOMPARE((QList<int>{hits[0].address, hits[1].address, hits[2].address}), (QList<int>{3, 17, 99}));
        QCOMPARE((QList<int>{hits[0].code, hits[1].code, hits[2].code}), (QList<int>{0x06, 0x15, 0x15}));
        QCOMPARE(hits[0].speed, 115200);
        // Exactly one query per address, in order, with no retries, even though noise and an early
        // reply arrived.
        QCOMPARE(line.link.allSent(), queries(1, 99));
        // One progress signal per address; the last one carries 99.
        QCOMPARE(progress.size(), 99);
        QCOMPARE(progress.last()[0].toInt(), 99);
        // formats records every line format the scan sets; a single-speed scan never sets one.
        QCOMPARE(line.link.formats.size(), 0); // one speed: the line is left alone
    }

    // A gateway sets its own line speed: the scan names no speed it cannot know.
    void speedOnlyWhereTheProgramSetsIt_data()
    {
        QTest::addColumn<Link::Kind>("kind");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("message");
        QTest::newRow("COM") << Link::Kind::Com << 115200 << "1 afficheur a répondu de 01 à 05 à 115200 bauds.";
        QTest::newRow("FTDI") << Link::Kind::Ftdi << 115200 << "1 afficheur a répondu de 01 à 05 à 115200 bauds.";
        // On TCP the expected speed is 0, both in the hit and in speedChanged, and the message
        // names the gateway setting instead of a baud rate.
        QTest::newRow("TCP") << Link::Kind::Tcp << 0
                             << "1 afficheur a répondu de 01 à 05 à la vitesse réglée sur la passerelle.";
    }
    // Only address 2 answers, with code 0x15, so the hit is counted even though it is a NAK code.
    // The test checks whether the scan reports the link's 115200 or no speed at all.
    void speedOnlyWhereTheProgramSetsIt()
    {
        QFETCH(Link::Kind, kind);
        QFETCH(int, speed);
        QFETCH(QString, message);
        FakeLink link(kind);
        LineFormat f;
        f.speed = 115200;
        link.open(f);
        BusScan scan;
        connect(&scan, &BusScan::querySent, this, [&](const QByteArray &, int address) {
            if (address == 2)
                link.farEndSends(reply(2, 0x15));
        });
        QSignalSpy finished(&scan, &BusScan::finished);
        QSignalSpy speeds(&scan, &BusScan::speedChanged);
        QVERIFY(scan.start(&link, Line::fast(1, 5)));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].toString(), message);
        QCOMPARE(scan.hits().size(), 1);
        QCOMPARE(scan.hits()[0].speed, speed);
        QCOMPARE(scan.speed(), speed);
        QCOMPARE(speeds[0][0].toInt(), speed);
    }

    // What a noisy line makes look like answers is not taken for displays, and the result says
    // when the bytes that belong to no answer outweigh the answers.
    void lateRepliesAndNoise_data()
    {
        QTest::addColumn<QList<int>>("displays");  // addresses that answer at once
        QTest::addColumn<int>("noisePerQuery");    // bytes of noise (no STX, no ETX) after each query
        QTest::addColumn<QByteArray>("oneOff");    // sent once the query for 6 has left
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<int>("late");
        QTest::addColumn<bool>("noisy");
        // Nobody answers at once; 05's reply only comes after the query for 06 has left, so it
        // counts as one late reply and not as a hit.
        QTest::newRow("a reply after its time-out") << QList<int>{} << 0 << reply(5, 0x15) << QList<int>{} << 1 << false;
        // 08 does not answer when asked. Its reply arrives while 06 is waited for, before 08 is
        // queried, so it is neither a hit nor late.
        QTest::newRow("a reply from an address not asked yet") << QList<int>{4} << 0 << reply(8, 0x15) << QList<int>{4} << 0 << false;
        // Three stray bytes beside two answers (ten answer bytes) do not make the line noisy.
        QTest::newRow("a few stray bytes beside the answers") << QList<int>{4, 8} << 0 << QByteArray("\x41\x42\x43", 3)
                                                             << QList<int>{4, 8} << 0 << false;
        // Six stray bytes against the five bytes of one answer do make the line noisy.
        QTest::newRow("stray bytes outweigh the one answer") << QList<int>{4} << 0 << QByteArray("\x41\x42\x43\x44\x45\x46")
                                                             << QList<int>{4} << 0 << true;
        // Two hundred bytes of noise follow each of the five queries, and 05's reply arrives late
        // inside the noise. The result is one late reply on a noisy line.
        QTest::newRow("noise, and a reply in it that comes late") << QList<int>{7} << 200 << reply(5, 0x06) << QList<int>{7} << 1 << true;
    }
    // Scans 4..8; displays listed in the row answer with 0x15. The row's noise and one-off bytes
    // are sent on top.
    void lateRepliesAndNoise()
    {
        QFETCH(QList<int>, displays);
        QFETCH(int, noisePerQuery);
        QFETCH(QByteArray, oneOff);
        QFETCH(QList<int>, found);
        QFETCH(int, late);
        QFETCH(bool, noisy);
        Line line;
        for (int a : displays)
            line.displays.insert(a, 0x15);
        // A fixed-seed linear congruential generator, so every run gets the same noise. (seed >>
        // 16) % 0x60 lies in 0..95, so each byte lies in 0x20..0x7F and is never STX or ETX.
        quint32 seed = 12345;
        connect(&line.scan, &BusScan::querySent, this, [&](const QByteArray &, int address) {
            QByteArray noise;
            for (int i = 0; i < noisePerQuery; ++i) {
                seed = seed * 1103515245u + 12345u;
                noise += char(0x20 + (seed >> 16) % 0x60);
            }
            // Line's own slot was connected first, so a display's reply goes out before this
            // noise.
            line.link.farEndSends(noise);
            if (address == 6)
                line.link.farEndSends(oneOff);
        });
        QSignalSpy finished(&line.scan, &BusScan::finished);
        QVERIFY(line.scan.start(&line.link, Line::fast(4, 8)));
        QTRY_COMPARE(finished.size(), 1);
        QList<int> hits;
        for (const ScanHit &h : line.scan.hits())
            hits << h.address;
        QCOMPARE(hits, found);
        QCOMPARE(line.scan.lateReplies(), late);
        // Each reply is five bytes, so answer bytes are five per display found; late and stray
        // replies add none.
        QCOMPARE(line.scan.tally().answerBytes, qint64(5 * found.size()));
        QCOMPARE(line.scan.tally().noisy(), noisy);
        const QString message = line.scan.message();
        QCOMPARE(message.contains(QStringLiteral("ligne bruitée")), noisy);
        QCOMPARE(message.contains(QStringLiteral("après le délai de réponse")), late > 0);
        // A slow display is told how to be counted; on a noisy line a late reply is as likely noise.
        QCOMPARE(message.contains(QStringLiteral("augmentez le délai de réponse")), late > 0 && !noisy);
        // On a noisy line the message must give both counts, stray bytes first, in this exact
        // wording.
        if (noisy)
            QVERIFY2(message.contains(QStringLiteral("ligne bruitée : %1 octets hors réponse pour %2 octets de réponses")
                                          .arg(line.scan.tally().strayBytes)
                                          .arg(5 * found.size())),
                     qPrintable(message));
    }

    // The displays answer only at 19200, the fifth of the nine default speeds. The scan runs full
    // passes at 1200 through 19200, stops there, and restores the link's 9600.
    void allSpeedsStopsAtTheFirstThatAnswers()
    {
        Line line;
        LineFormat f;
        f.speed = 9600;
        line.link.open(f);
        // Displays at 12 and 14 only; 10, 11 and 13 stay silent at every speed.
        line.displays = {{12, 0x15}, {14, 0x15}};
        line.speed = 19200;
        ScanSettings s = Line::fast(10, 14);
        s.allSpeeds = true;
        QSignalSpy finished(&line.scan, &BusScan::finished);
        QSignalSpy speeds(&line.scan, &BusScan::speedChanged);
        QSignalSpy progress(&line.scan, &BusScan::progress);
        QVERIFY(line.scan.start(&line.link, s));
        // Five passes of five addresses at up to 4 ms each; the long limit covers slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // Ended at the fifth speed of nine: the progress says the scan is done, not 25 / 45.
        QCOMPARE(progress.last(), (QVariantList{25, 25}));
        // The total is cut to the queries actually made: 5 speeds × 5 addresses = 25, not 9 × 5 =
        // 45.
        QCOMPARE(line.scan.total(), 25);

        QCOMPARE(line.scan.hits().size(), 2);
        QCOMPARE(line.scan.hits()[0].speed, 19200);
        QCOMPARE(line.scan.speed(), 19200);
        QCOMPARE(speeds.size(), 5); // 1200 .. 19200
        QVERIFY2(finished[0][1].toString().contains(QStringLiteral("2 afficheurs ont répondu de 10 à 14 à 19200 bauds. "
                                                                   "La liaison revient à 9600 bauds.")),
                 qPrintable(finished[0][1].toString()));
        // The link is back at the speed it was opened with.
        QCOMPARE(line.link.lineFormat().speed, 9600);
        QList<qint32> set;
        for (const LineFormat &x : line.link.formats)
            set << x.speed;
        // The check that the link can change speed, each speed tried, and the way back.
        QCOMPARE(set, (QList<qint32>{9600, 1200, 2400, 4800, 9600, 19200, 9600}));
        // Each speed scans the whole range 10..14, even at 19200 after the first hit; the scan
        // only stops between speeds.
        QCOMPARE(line.link.allSent(), queries(10, 14).repeated(5));
        QCOMPARE(line.link.discards, 5); // what was under way at the old speed
    }

    // With a speed list of two and three addresses, the scan makes 2 × 3 = 6 queries and finds
    // nothing.
    void allSpeedsWithNobodyThere()
    {
        Line line;
        ScanSettings s = Line::fast(1, 3);
        s.allSpeeds = true;
        s.speeds = {4800, 9600};
        QSignalSpy finished(&line.scan, &BusScan::finished);
        QVERIFY(line.scan.start(&line.link, s));
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished[0][1].toString().startsWith(QStringLiteral("Aucun afficheur n'a répondu de 01 à 03, à aucune des 2 vitesses.")));
        QCOMPARE(line.scan.done(), 6);
        QCOMPARE(line.scan.total(), 6);
    }

    // Both rows stop the scan at the tenth address, by cancel() or by losing the link.
    void stopsWhenAsked_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::newRow("cancelled") << false;
        QTest::newRow("link lost") << true;
    }
    // The stop happens inside the progress signal for address 10. The scan must then finish
    // exactly once, after sending queries 1..10 and nothing more.
    void stopsWhenAsked()
    {
        QFETCH(bool, lose);
        Line line;
        QSignalSpy finished(&line.scan, &BusScan::finished);
        connect(&line.scan, &BusScan::progress, this, [&](int done) {
            if (done == 10)
                lose ? line.link.farEndGoesAway(QStringLiteral("câble débranché")) : line.scan.cancel();
        });
        QVERIFY(line.scan.start(&line.link, Line::fast()));
        QTRY_COMPARE(finished.size(), 1);
        // Waits a little longer so that a second finished signal, if any, would be caught.
        QTest::qWait(30);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<BusScan::Outcome>(), lose ? BusScan::Outcome::LinkLost : BusScan::Outcome::Cancelled);
        QVERIFY(finished[0][1].toString().contains(lose ? QStringLiteral("câble débranché") : QStringLiteral("10 interrogations sur 99")));
        QCOMPARE(line.link.allSent(), queries(1, 10));
        QVERIFY(!line.scan.running());
    }

    // Starts an all-speeds scan from 9600, waits until it has set the first speed (1200), then
    // destroys it. Destroying the scan must put the link back at 9600.
    void anOwnerGoingAwayLeavesTheLineAsFound()
    {
        FakeLink link;
        LineFormat f;
        f.speed = 9600;
        link.open(f);
        auto scan = std::make_unique<BusScan>();
        ScanSettings s = Line::fast();
        s.allSpeeds = true;
        QVERIFY(scan->start(&link, s));
        QTRY_COMPARE(link.lineFormat().speed, 1200);
        scan.reset(); // the console closed mid-scan
        QCOMPARE(link.lineFormat().speed, 9600);
        // The default all-speeds list: nine rates in ascending order.
        QCOMPARE(BusScan::listSpeeds(), (QList<qint32>{1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200}));
    }

    // Line time, rounded up: 11 bytes at 10 bits each is 110 bits, and 110 / 9600 s = 11.46 ms,
    // which gives 12. At 1200 with even parity and two stop bits a byte is 12 bits, so 132 bits /
    // 1200 = 110 ms.
    void lineTimes()
    {
        LineFormat f;
        f.speed = 9600; // 10 bits a byte
        QCOMPARE(BusScan::lineTimeMs(f, 11), 12); // 11.46 ms
        f.speed = 1200;
        f.parity = LineFormat::Parity::Even;
        f.stopBits = LineFormat::StopBits::Two;
        QCOMPARE(BusScan::lineTimeMs(f, 11), 110); // 12 bits a byte
        // An address is waited for its time-out and the line time of a query and its reply,
        // or the time-out alone where the line time is left out.
        ScanSettings s;
        s.timeoutMs = 40;
        // With the line time counted, the wait is the time-out plus that 110 ms: 150 ms.
        QCOMPARE(BusScan::waitMs(s, f), 40 + 110);
        s.waitLineTime = false;
        QCOMPARE(BusScan::waitMs(s, f), 40);
    }
};

QTEST_GUILESS_MAIN(TstConsoleScan)
#include "tst_console_scan.moc"
