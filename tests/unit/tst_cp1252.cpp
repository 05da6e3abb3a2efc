/*
 * Checks the Cp1252 codec both ways. All 256 byte values must decode to 256 characters and encode
 * back to the same bytes. A data-driven table fixes the bytes that each listed text encodes to,
 * and control bytes pass through unchanged. A last case decodes two high bytes. Characters outside
 * the code page must each become a single '?'.
 */
#include "platform/Cp1252.h"

#include <QTest>

using namespace velor;

class TstCp1252 : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = Cp1252::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(Cp1252::encode(text), all);
    }

    void knownCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("e acute") << QStringLiteral("é") << QByteArray("\xE9");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        QTest::newRow("oe ligature") << QStringLiteral("œ") << QByteArray("\x9C");
        QTest::newRow("right quote") << QStringLiteral("’") << QByteArray("\x92");
        QTest::newRow("Y diaeresis") << QStringLiteral("Ÿ") << QByteArray("\x9F");
        QTest::newRow("control bytes") << QStringLiteral("\x02" "A\x03") << QByteArray("\x02" "A\x03");
        QTest::newRow("degree") << QStringLiteral("°C") << QByteArray("\xB0" "C");
        QTest::newRow("outside: greek") << QStringLiteral("aΩb") << QByteArray("a?b");
        // The emoji is one surrogate pair, two UTF-16 units, yet the expected output has a single
        // '?', so encoding must treat the pair as one character.
        QTest::newRow("outside: emoji is one char") << QStringLiteral("x😀y") << QByteArray("x?y");
        QTest::newRow("outside: lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    }
    void knownCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1252::encode(text), bytes);
    }

    void decodesHighRange()
    {
        QCOMPARE(Cp1252::decode(QByteArray("\x80\xE9")), QStringLiteral("€é"));
    }
};

QTEST_GUILESS_MAIN(TstCp1252)
#include "tst_cp1252.moc"
