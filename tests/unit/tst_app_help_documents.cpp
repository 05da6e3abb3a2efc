// The four documents of the "?" menu, as the build generates them beside the program: a PDF of
// a sensible number of pages and a .doc that a word processor opens, each carrying its content.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Page objects of a PDF ("/Type /Page", not the "/Type /Pages" tree).
int pdfPageObjects(const QByteArray &pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int pages = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++pages;
    return pages;
}

// The page count the page tree announces (its largest /Count).
int pdfAnnouncedPages(const QByteArray &pdf)
{
    static const QRegularExpression count(QStringLiteral("/Count\\s+(\\d+)"));
    int most = 0;
    for (const QRegularExpressionMatch &m : count.globalMatch(QString::fromLatin1(pdf)))
        most = qMax(most, m.captured(1).toInt());
    return most;
}
} // namespace

class TestHelpDocuments : public QObject {
    Q_OBJECT
private slots:
    void generated_data();
    void generated();
};

void TestHelpDocuments::generated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minPages");
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<QStringList>("content"); // texts the .doc must hold
    QTest::newRow("protocol") << "VELOR_TANDRIS_QUORAL" << 4 << 12
                              << QStringList{"Protocole de l'afficheur VELOR SÉRIE", "Trames de commande",
                                             "30 31 02 30 31 41 42 03", "0x1234", "Enregistrement de configuration",
                                             "FF D0", "4×20, 7,38 mm"};
    QTest::newRow("interface guide") << "Raccor_Inter_Config_VELOR" << 3 << 10
                                     << QStringList{"Raccordement des interfaces", "RS 485 (2 fils)", "120 Ω",
                                                    "9600,N,8,1", "70-velor-config.rules", "usermod -aG dialout"};
}

void TestHelpDocuments::generated()
{
    QFETCH(QString, name);
    QFETCH(int, minPages);
    QFETCH(int, maxPages);
    QFETCH(QStringList, content);
    const QDir dir(QStringLiteral(VELOR_HELP_DIR));

    const QByteArray pdf = readAll(dir.filePath(name + QStringLiteral(".pdf")));
    QVERIFY2(pdf.startsWith("%PDF-1."), qPrintable(dir.filePath(name + ".pdf")));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    const int pages = pdfPageObjects(pdf);
    QCOMPARE(pdfAnnouncedPages(pdf), pages);
    QVERIFY2(pages >= minPages && pages <= maxPages, qPrintable(QStringLiteral("%1 pages").arg(pages)));

    const QString doc = QString::fromUtf8(readAll(dir.filePath(name + QStringLiteral(".doc"))));
    QVERIFY(doc.contains(QLatin1String("<html")));
    QVERIFY(doc.contains(QLatin1String("charset=utf-8")));
    for (const QString &text : content)
        QVERIFY2(doc.contains(text.toHtmlEscaped()), qPrintable(text));
    // The title is the document's first heading.
    QVERIFY(doc.contains(QStringLiteral("<title>") + content.first().toHtmlEscaped()));
}

QTEST_GUILESS_MAIN(TestHelpDocuments)
#include "tst_app_help_documents.moc"
