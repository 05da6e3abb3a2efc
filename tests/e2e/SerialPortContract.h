#pragma once

// The contract of the SerialPort seam, written once: the Linux backend over a pseudo-terminal,
// the fake the other tests use and the Windows backend over a Wine COM port all run it.
#include "platform/SerialPort.h"

#include <QTest>

namespace velor::test {

// A port under test and the test's hands on the far end of its line.
struct SerialRig {
    virtual ~SerialRig() = default;
    virtual SerialPort &port() = 0;
    virtual QString linePath() const = 0;
    virtual QString absentPath() const = 0;
    virtual void farEndSends(const QByteArray &bytes) = 0;
    virtual QByteArray farEndGot() = 0;
};

// Refused opens and their reasons, reopen, errors, close while bytes wait, and the event loop as
// the only place news is told from. A QTest failure returns early: the caller's test fails.
inline void serialPortContract(SerialRig &rig)
{
    SerialPort &port = rig.port();
    int readyReads = 0;
    QStringList losses;
    port.setNotifiers([&] { ++readyReads; }, [&](const QString &why) { losses << why; });
    port.setInputLen(0);

    // Closed: nothing to read, nothing sent, no modem line, each with its reason.
    QVERIFY(!port.portOpen());
    QCOMPARE(port.inBufferCount(), 0);
    QVERIFY(port.input().isEmpty());
    QVERIFY(!port.output("x"));
    QCOMPARE(port.errorString(), QStringLiteral("port non ouvert"));
    QVERIFY(!port.setDTREnable(true));
    QCOMPARE(port.errorString(), QStringLiteral("port non ouvert"));
    QVERIFY(!port.setRTSEnable(true));
    QCOMPARE(port.errorString(), QStringLiteral("port non ouvert"));

    // Malformed settings are refused and change nothing.
    QVERIFY(port.setSettings(QStringLiteral("9600,N,8,1")));
    for (const char *bad : {"abc", "9600,X,8,1", "9600,N,9,1", "0,N,8,1", ""}) {
        QVERIFY2(!port.setSettings(QString::fromLatin1(bad)), bad);
        QVERIFY(port.errorString().startsWith(QStringLiteral("réglages de ligne invalides")));
        QCOMPARE(port.settings(), QStringLiteral("9600,N,8,1"));
    }

    // A line that is not there: refused, with the path in the reason.
    QVERIFY(port.setPortPath(rig.absentPath()));
    QVERIFY(!port.setPortOpen(true));
    QVERIFY(!port.portOpen());
    QVERIFY2(port.errorString().startsWith(rig.absentPath() + QStringLiteral(" : ")), qPrintable(port.errorString()));

    // Open; a second open, another port or another path are refused while it is.
    QVERIFY(port.setPortPath(rig.linePath()));
    QVERIFY2(port.setPortOpen(true), qPrintable(port.errorString()));
    QVERIFY(port.portOpen());
    QVERIFY(!port.setPortOpen(true));
    QCOMPARE(port.errorString(), QStringLiteral("port déjà ouvert"));
    QVERIFY(port.portOpen());
    QVERIFY(!port.setPortPath(rig.absentPath()));
    QCOMPARE(port.errorString(), QStringLiteral("port déjà ouvert"));
    QVERIFY(!port.setCommPort(2));
    QCOMPARE(port.errorString(), QStringLiteral("port déjà ouvert"));
    QCOMPARE(port.currentPath(), rig.linePath());

    // Bytes both ways; the arrival is told from the event loop, never inside the far end's
    // write or inside a read.
    QVERIFY(port.output("01\x02" "AB\x03"));
    QTRY_COMPARE(rig.farEndGot(), QByteArray("01\x02" "AB\x03"));
    rig.farEndSends("\x06");
    QCOMPARE(readyReads, 0);
    QTRY_VERIFY(readyReads > 0);
    QTRY_COMPARE(port.inBufferCount(), 1);
    const int told = readyReads;
    QCOMPARE(port.input(), QByteArray("\x06"));
    QCOMPARE(readyReads, told);

    // Closed while bytes wait: they are gone, nothing is told afterwards, no loss either.
    rig.farEndSends("late");
    QTRY_VERIFY(port.inBufferCount() > 0);
    const int beforeClose = readyReads;
    QVERIFY(port.setPortOpen(false));
    QVERIFY(!port.portOpen());
    QVERIFY(port.setPortOpen(false)); // closing a closed port is no fault
    QTest::qWait(30);
    QCOMPARE(readyReads, beforeClose);
    QCOMPARE(port.inBufferCount(), 0);
    QVERIFY(port.input().isEmpty());
    QVERIFY(losses.isEmpty());

    // Reopened, the line works again, without what waited before.
    QVERIFY2(port.setPortOpen(true), qPrintable(port.errorString()));
    rig.farEndSends("\x15");
    QTRY_COMPARE(port.inBufferCount(), 1);
    QCOMPARE(port.input(), QByteArray("\x15"));
    QVERIFY(port.setPortOpen(false));
}

} // namespace velor::test
