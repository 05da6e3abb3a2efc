// The reply parser: known answers written from the display's reply layout, the same events
// however the stream is cut, and the replies it finds against the byte-by-byte six-byte window
// the console used to count with.
#include "console/ReplyParser.h"

#include <QRandomGenerator>
#include <QTest>

#include <array>

using namespace velor;

namespace {

// Events as text, adjacent noise runs joined: "noise 78 | reply 30 31 06".
QString describe(const ReplyParser::Events &events)
{
    QStringList parts;
    QByteArray noise;
    auto flushNoise = [&] {
        if (!noise.isEmpty())
            parts.append(QStringLiteral("noise ") + QString::fromLatin1(noise.toHex(' ')).toUpper());
        noise.clear();
    };
    for (const ReplyParser::Event &e : events) {
        if (!e.isReply()) {
            noise += e.noise;
            continue;
        }
        flushNoise();
        parts.append(QStringLiteral("reply %1 %2 %3")
                         .arg(e.address1, 2, 16, QLatin1Char('0'))
                         .arg(e.address2, 2, 16, QLatin1Char('0'))
                         .arg(e.code, 2, 16, QLatin1Char('0'))
                         .toUpper()
                         .replace(QStringLiteral("REPLY"), QStringLiteral("reply")));
    }
    flushNoise();
    return parts.join(QStringLiteral(" | "));
}

// Feeds the stream in pieces of the given sizes (the rest in one), then ends it.
ReplyParser::Events parseInPieces(const QByteArray &stream, const QList<int> &sizes)
{
    ReplyParser p;
    ReplyParser::Events events;
    qsizetype at = 0;
    for (int n : sizes) {
        if (at >= stream.size())
            break;
        p.feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(n, stream.size() - at)), events);
        at += n;
    }
    if (at < stream.size())
        p.feed(QByteArrayView(stream).sliced(at), events);
    p.flush(events);
    return events;
}

// A stream drawn from bytes that make and break replies.
QByteArray randomStream(QRandomGenerator &rng, QByteArrayView alphabet, int maxLength)
{
    QByteArray stream;
    const int length = int(rng.bounded(0, maxLength));
    for (int i = 0; i < length; ++i)
        stream.append(alphabet[rng.bounded(int(alphabet.size()))]);
    return stream;
}

QList<int> randomSizes(QRandomGenerator &rng, qsizetype total)
{
    QList<int> sizes;
    for (qsizetype sum = 0; sum < total;) {
        const int n = int(rng.bounded(1, 8));
        sizes.append(n);
        sum += n;
    }
    return sizes;
}

} // namespace

class TstConsoleReplyParser : public QObject {
    Q_OBJECT
private slots:
    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("events");
        // Replies: address character 1, address character 2, STX, code, ETX.
        QTest::newRow("ACK from 01") << QByteArray("\x30\x31\x02\x06\x03", 5) << "reply 30 31 06";
        QTest::newRow("NAK from 01") << QByteArray("\x30\x31\x02\x15\x03", 5) << "reply 30 31 15";
        QTest::newRow("clear echo 07") << QByteArray("\x30\x31\x02\x07\x03", 5) << "reply 30 31 07";
        QTest::newRow("code 41") << QByteArray("\x30\x31\x02\x41\x03", 5) << "reply 30 31 41";
        QTest::newRow("code 00") << QByteArray("\x30\x31\x02\x00\x03", 5) << "reply 30 31 00";
        QTest::newRow("HID key 1D") << QByteArray("\x30\x31\x02\x1D\x03", 5) << "reply 30 31 1D";
        QTest::newRow("one-character address 5") << QByteArray("55\x02\x06\x03", 5) << "reply 35 35 06";
        QTest::newRow("from another address") << QByteArray("12\x02\x06\x03", 5) << "reply 31 32 06";
        QTest::newRow("noise, then a reply") << QByteArray("x01\x02\x06\x03", 6) << "noise 78 | reply 30 31 06";
        QTest::newRow("a reply, then noise") << QByteArray("01\x02\x06\x03yz", 7) << "reply 30 31 06 | noise 79 7A";
        QTest::newRow("two replies back to back") << QByteArray("01\x02\x15\x03" "01\x02\x06\x03", 10)
                                                  << "reply 30 31 15 | reply 30 31 06";
        // Part of a reply followed by a whole one: the part is noise.
        QTest::newRow("truncated, then whole") << QByteArray("01\x02" "01\x02\x06\x03", 8)
                                               << "noise 30 31 02 | reply 30 31 06";
        QTest::newRow("ETX missing") << QByteArray("01\x02\x06\x04" "01\x02\x06\x03", 10)
                                     << "noise 30 31 02 06 04 | reply 30 31 06";
        QTest::newRow("STX missing") << QByteArray("01\x01\x06\x03", 5) << "noise 30 31 01 06 03";
        // A one-byte command frame has a reply's layout; a text frame has not.
        QTest::newRow("a clear frame echoed") << QByteArray("12\x02\x07\x03", 5) << "reply 31 32 07";
        QTest::newRow("a text frame") << QByteArray("01\x02" "01AB\x03", 8) << "noise 30 31 02 30 31 41 42 03";
        QTest::newRow("only part of a reply") << QByteArray("01\x02\x06", 4) << "noise 30 31 02 06";
        QTest::newRow("nothing") << QByteArray() << "";
        // The console's own bytes fed back by an absent HID device: count byte and frame start.
        QTest::newRow("own bytes of an absent device") << QByteArray("\x07" "01\x02\x0A", 5)
                                                       << "noise 07 30 31 02 0A";
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, events);
        QCOMPARE(describe(parseInPieces(stream, {})), events);
        QList<int> ones(stream.size(), 1);
        QCOMPARE(describe(parseInPieces(stream, ones)), events);
        QRandomGenerator rng(quint32(qHash(stream)));
        for (int round = 0; round < 20; ++round)
            QCOMPARE(describe(parseInPieces(stream, randomSizes(rng, stream.size()))), events);
    }

    void heldBytesWaitForTheNextBatch()
    {
        ReplyParser p;
        QVERIFY(p.feed(QByteArray("01\x02\x06", 4)).isEmpty());
        QCOMPARE(p.held(), QByteArray("01\x02\x06", 4));
        const ReplyParser::Events e = p.feed(QByteArray("\x03", 1));
        QCOMPARE(describe(e), QStringLiteral("reply 30 31 06"));
        QVERIFY(p.held().isEmpty());
        // Bytes that cannot begin a reply are given up at once, all but the last two.
        QCOMPARE(describe(p.feed("abcdef")), QStringLiteral("noise 61 62 63 64"));
        QCOMPARE(p.held(), QByteArray("ef"));
        p.reset();
        QVERIFY(p.held().isEmpty());
    }

    // Long random streams rich in reply bytes: whole, byte by byte and in random pieces give the
    // same events, and no byte is lost or invented.
    void anySplitGivesTheSameEvents()
    {
        QRandomGenerator rng(20240611);
        for (int round = 0; round < 200; ++round) {
            const QByteArray stream = randomStream(rng, "012\x02\x03\x06\x15x", 200);
            const ReplyParser::Events whole = parseInPieces(stream, {});
            QByteArray rebuilt;
            for (const ReplyParser::Event &e : whole)
                rebuilt += e.bytes();
            QCOMPARE(rebuilt, stream);
            QCOMPARE(describe(parseInPieces(stream, QList<int>(stream.size(), 1))), describe(whole));
            QCOMPARE(describe(parseInPieces(stream, randomSizes(rng, stream.size()))), describe(whole));
        }
    }

    // The six-byte window tested at every byte (address "01") and the parser find the same
    // replies on streams where no reply can overlap another, as with any two-digit address.
    void findsWhatTheByteWindowFinds()
    {
        QRandomGenerator rng(7);
        for (int round = 0; round < 300; ++round) {
            const QByteArray stream = randomStream(rng, "01\x02\x03\x06\x15\x07x", 120);

            std::array<quint8, 6> window{};
            QList<quint8> windowCodes;
            for (char c : stream) {
                std::copy(window.begin() + 1, window.end(), window.begin());
                window[5] = quint8(c);
                if (window[1] == '0' && window[2] == '1' && window[3] == 0x02 && window[5] == 0x03)
                    windowCodes.append(window[4]);
            }
            QList<quint8> parserCodes;
            for (const ReplyParser::Event &e : parseInPieces(stream, randomSizes(rng, stream.size()))) {
                if (e.isReply() && e.address1 == '0' && e.address2 == '1')
                    parserCodes.append(e.code);
            }
            QCOMPARE(parserCodes, windowCodes);
        }
    }
};

QTEST_GUILESS_MAIN(TstConsoleReplyParser)
#include "tst_console_reply_parser.moc"
