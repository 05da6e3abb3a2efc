// A COM link on a pseudo-terminal whose far end is a few lines of test code, not the simulator:
// what waited before the open, one device opened under two names, and a far end that hangs up.
#include "support/PtyFeed.h"
#include "links/ComLink.h"
#include "platform/QtSerialPort.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace velor;

namespace {

const QByteArray kReply = "01\x02\x06\x03";

std::unique_ptr<ComLink> comLink(const QString &path)
{
    return std::make_unique<ComLink>(std::make_unique<QtSerialPort>(QStringList{path}), path);
}

// The far end keeps a slave open too, so bytes written before the link opens wait there.
struct Line {
    test::PtyFeed pty;
    int heldSlave = -1;
    Line() { heldSlave = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY); }
    ~Line()
    {
        if (heldSlave >= 0)
            ::close(heldSlave);
    }
    void write(const QByteArray &bytes) { QCOMPARE(::write(pty.master(), bytes.constData(), size_t(bytes.size())), bytes.size()); }
};

} // namespace

class TstLinksSerialLine : public QObject {
    Q_OBJECT
private slots:
    // A late reply to an earlier conversation, or a lone byte, waits in the line when it opens:
    // it is dropped, the link stays open, and the next reply is the only thing received.
    void whatWaitedBeforeOpenIsDropped_data()
    {
        QTest::addColumn<QByteArray>("waiting");
        QTest::newRow("one byte") << QByteArray("\x41");
        QTest::newRow("a late reply") << kReply;
        QTest::newRow("a long run") << QByteArray(3000, '\x55');
    }
    void whatWaitedBeforeOpenIsDropped()
    {
        QFETCH(QByteArray, waiting);
        Line line;
        QVERIFY(line.heldSlave >= 0);
        line.write(waiting);
        QTest::qWait(20);
        auto link = comLink(line.pty.slavePath());
        QSignalSpy received(link.get(), &Link::received);
        QSignalSpy lost(link.get(), &Link::lost);
        const Link::Result opened = link->open(LineFormat());
        QVERIFY2(opened.ok, qPrintable(opened.reason));
        QTest::qWait(200);
        QVERIFY2(lost.isEmpty(), lost.isEmpty() ? "" : qPrintable(lost.first().first().toString()));
        QVERIFY(link->isOpen());
        QCOMPARE(received.size(), 0);
        line.write(kReply);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toByteArray(), kReply);
        QVERIFY(lost.isEmpty());
    }

    // Opened by a symlink and by its real path, one device is one line: the second open is
    // refused, naming who holds it, and succeeds once the first is closed.
    void oneDeviceUnderTwoNames_data()
    {
        QTest::addColumn<bool>("symlinkFirst");
        QTest::newRow("symlink, then real path") << true;
        QTest::newRow("real path, then symlink") << false;
    }
    void oneDeviceUnderTwoNames()
    {
        QFETCH(bool, symlinkFirst);
        test::PtyFeed pty;
        QTemporaryDir dir;
        const QString alias = dir.filePath(QStringLiteral("afficheur"));
        QVERIFY(QFile::link(pty.slavePath(), alias));
        const QString first = symlinkFirst ? alias : pty.slavePath();
        const QString second = symlinkFirst ? pty.slavePath() : alias;

        auto holder = comLink(first);
        const Link::Result held = holder->open(LineFormat());
        QVERIFY2(held.ok, qPrintable(held.reason));
        auto other = comLink(second);
        const Link::Result refused = other->open(LineFormat());
        QVERIFY(!refused.ok);
        QVERIFY2(refused.reason.contains(QStringLiteral("déjà utilisé par")), qPrintable(refused.reason));
        QVERIFY2(refused.reason.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(refused.reason));
        QVERIFY(!other->isOpen());
        QVERIFY(holder->isOpen());

        holder->close();
        const Link::Result reopened = other->open(LineFormat());
        QVERIFY2(reopened.ok, qPrintable(reopened.reason));
    }

    // The far end goes away (a pseudo-terminal's device goes with it): lost once, with a reason
    // that says so, in French, and no leftover system text.
    void farEndHangsUp()
    {
        auto feed = std::make_unique<test::PtyFeed>();
        auto link = comLink(feed->slavePath());
        QSignalSpy lost(link.get(), &Link::lost);
        QVERIFY(link->open(LineFormat()).ok);
        feed.reset(); // closes the master
        QTRY_COMPARE(lost.size(), 1);
        const QString reason = lost.first().first().toString();
        QVERIFY2(reason.startsWith(QStringLiteral("le périphérique a disparu")), qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("ioctl")), qPrintable(reason));
        QVERIFY(!link->isOpen());
        QTest::qWait(100);
        QCOMPARE(lost.size(), 1);
    }
};

QTEST_MAIN(TstLinksSerialLine)
#include "tst_links_serial_line.moc"
