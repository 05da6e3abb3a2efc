// velor-sim's --address: the displays a simulated line carries.
#include "sim/DisplayList.h"

#include <QTest>

using namespace velor::sim;

// Data-driven test of parseDisplayList. Each row gives the --address text and either the expected
// specs as "address@speed" separated by spaces, or words that the error message must contain.
class TstSimDisplayList : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("displays"); // "address@speed ...", or the error's words
        // A bare address gets speed 0 ("7@0"). Only an item written with "@speed" carries its own
        // speed: in the next row, 3 and 99 stay at 0.
        QTest::newRow("one") << "7" << "7@0";
        QTest::newRow("three, one at its own speed") << "3,17@19200,99" << "3@0 17@19200 99@0";
        QTest::newRow("range") << "1-4" << "1@0 2@0 3@0 4@0";
        // Spaces around numbers, the dash, "@" and commas are accepted. A speed written after a
        // range applies to each address of that range, so 5 and 6 both get 4800.
        QTest::newRow("range at a speed, spaces") << " 5 - 6 @4800 , 9" << "5@4800 6@4800 9@0";
        QTest::newRow("28800 is a speed of the list") << "8@28800" << "8@28800";
        QTest::newRow("address 0") << "0" << "adresse invalide";
        // The error quotes the rejected item between French guillemets, so this row checks the
        // exact quoted text as well as the words.
        QTest::newRow("address 100") << "5,100" << "adresse invalide : « 100 »";
        QTest::newRow("range backwards") << "9-3" << "adresse invalide";
        // Address 3 is given alone and again inside 1-5. The error names it with two digits, "03".
        QTest::newRow("twice") << "3,1-5" << "l'adresse 03 est donnée deux fois";
        QTest::newRow("speed not in the list") << "3@14400" << "vitesse invalide";
        QTest::newRow("empty item") << "3,,4" << "adresse manquante";
        QTest::newRow("words") << "trois" << "adresse invalide";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, displays);
        QString error;
        const std::optional<QList<DisplaySpec>> list = parseDisplayList(text, &error);
        // A failed parse must leave a message containing the row's words. contains rather than
        // equality lets the message carry more than those words.
        if (!list) {
            QVERIFY2(error.contains(displays), qPrintable(error));
            return;
        }
        QStringList got;
        // Specs are printed in the order the parser returned them and joined with single spaces,
        // so the order is compared as well as the values.
        for (const DisplaySpec &d : *list)
            got << QStringLiteral("%1@%2").arg(d.address).arg(d.speed);
        QCOMPARE(got.join(' '), displays);
    }
};

QTEST_GUILESS_MAIN(TstSimDisplayList)
#include "tst_sim_display_list.moc"
