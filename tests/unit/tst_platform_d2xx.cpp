// The run-time loader of the FTDI driver library: without the library (the clear message), and
// on Windows with our stand-in library (tests/d2xx), through the FTDI link as the program uses it.
#include "console/Frames.h"
#include "links/FtdiLink.h"
#include "platform/D2xxLibrary.h"

#include <QLibrary>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

class TestD2xx : public QObject {
    Q_OBJECT
private slots:
    void absentLibrary()
    {
        QTemporaryDir dir;
        D2xxLibrary lib(dir.filePath(QStringLiteral("FTD2XX.DLL")));
        qint32 count = -1;
        QCOMPARE(lib.FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OTHER_ERROR);
        QCOMPARE(count, 0);
        const QString why = lib.unavailableReason();
        QVERIFY2(why.startsWith(QStringLiteral("pilote FTDI D2XX absent : installez le pilote USB de FTDI")), qPrintable(why));
        // The loader's own words follow, for the details.
        QVERIFY(why.contains(QLatin1Char('\n')));

        // A link on it fails with the message, not with a status number.
        FtdiLink link(lib, 0, QByteArray("USB Serial"), QByteArray("FT1"));
        const Link::Result r = link.open(LineFormat{});
        QVERIFY(!r);
        QCOMPARE(r.reason, why.section(QLatin1Char('\n'), 0, 0));
    }

    // A library that lacks one of the functions is refused as a whole, naming what is missing.
    void libraryWithoutTheFunctions()
    {
        // The toolkit's own core library loads, but exports none of them.
        D2xxLibrary lib(QStringLiteral(VELOR_QTCORE_LIBRARY));
        qint32 count = -1;
        QCOMPARE(lib.FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OTHER_ERROR);
        QVERIFY2(lib.unavailableReason().startsWith(QStringLiteral("pilote FTDI D2XX absent : installez une version à jour")),
                 qPrintable(lib.unavailableReason()));
        QVERIFY(lib.unavailableReason().contains(QStringLiteral("ne fournit pas FT_ListDevices, FT_OpenEx")));
    }

#ifdef VELOR_D2XX_TEST_DLL
    void ourLibrary()
    {
        D2xxLibrary lib(QStringLiteral(VELOR_D2XX_TEST_DLL));
        QLibrary controls(QStringLiteral(VELOR_D2XX_TEST_DLL));
        QVERIFY2(controls.load(), qPrintable(controls.errorString()));
        auto setPlugged = reinterpret_cast<void (*)(int)>(controls.resolve("velor_d2xx_test_set_plugged"));
        auto line = reinterpret_cast<void (*)(char *, int)>(controls.resolve("velor_d2xx_test_line"));
        auto address = reinterpret_cast<int (*)()>(controls.resolve("velor_d2xx_test_display_address"));
        auto setModem = reinterpret_cast<void (*)(int)>(controls.resolve("velor_d2xx_test_set_modem"));
        auto outputs = reinterpret_cast<int (*)()>(controls.resolve("velor_d2xx_test_outputs"));
        QVERIFY(setPlugged && line && address && setModem && outputs);
        setPlugged(1);

        // Listing: the count, then each cable's description and serial number.
        QVERIFY(lib.unavailableReason().isEmpty());
        qint32 count = 0;
        QCOMPARE(lib.FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OK);
        QCOMPARE(count, 1);
        Ftd2xx::Text text{};
        QCOMPARE(lib.FT_ListDevices(0, text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_DESCRIPTION), Ftd2xx::FT_OK);
        QCOMPARE(QByteArray(text.data()), QByteArray("VELOR TEST CABLE"));
        QCOMPARE(lib.FT_ListDevices(0, text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER), Ftd2xx::FT_OK);
        QCOMPARE(QByteArray(text.data()), QByteArray("VT000001"));
        QCOMPARE(lib.FT_ListDevices(1, text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER),
                 Ftd2xx::FT_DEVICE_NOT_FOUND);

        // Open with a line format: it reaches the cable through the library's calls.
        FtdiLink link(lib, 0, QByteArray("VELOR TEST CABLE"), QByteArray("VT000001"));
        LineFormat format;
        format.speed = 19200;
        format.parity = LineFormat::Parity::Even;
        format.dataBits = 7;
        format.stopBits = LineFormat::StopBits::Two;
        const Link::Result opened = link.open(format);
        QVERIFY2(opened, qPrintable(opened.reason));
        char applied[64] = {};
        line(applied, sizeof applied);
        QCOMPARE(QByteArray(applied), QByteArray("19200,2,7,2"));

        // An exchange with the display behind the cable, at its line format.
        format = LineFormat{};
        QVERIFY(link.setLineFormat(format));
        QSignalSpy received(&link, &Link::received);
        const QString to = QStringLiteral("%1").arg(address(), 2, 10, QLatin1Char('0'));
        QVERIFY(link.send(Frames::testFrame(to)));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 5000);
        QVERIFY(!received.first().first().toByteArray().isEmpty());

        // The control lines through the library: DTR and RTS on at open, as on a COM port; the
        // far end's CTS and DCD read back; a break held for its time, then released.
        QCOMPARE(outputs(), 1 | 2);
        QVERIFY(link.setRts(false));
        QCOMPARE(outputs(), 1);
        setModem(int(Ftd2xx::FT_MODEM_CTS | Ftd2xx::FT_MODEM_DCD));
        Link::ModemInputs inputs;
        const Link::Result read = link.readModemInputs(&inputs);
        QVERIFY2(read, qPrintable(read.reason));
        QCOMPARE(inputs, (Link::ModemInputs{true, false, true, false}));
        QVERIFY(link.sendBreak(50));
        QCOMPARE(outputs() & 4, 4);
        QTRY_COMPARE_WITH_TIMEOUT(outputs() & 4, 0, 2000);
        QVERIFY(link.setRts(true));

        // Unplugged: the link is lost once, with the library's status.
        QSignalSpy lost(&link, &Link::lost);
        setPlugged(0);
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QVERIFY2(lost.first().first().toString().contains(QStringLiteral("FT_IO_ERROR")),
                 qPrintable(lost.first().first().toString()));
        QVERIFY(!link.isOpen());
        setPlugged(1);
    }
#endif
};

QTEST_GUILESS_MAIN(TestD2xx)
#include "tst_platform_d2xx.moc"
