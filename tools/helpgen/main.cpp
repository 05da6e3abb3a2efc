// Build-time renderer:
//   velor-helpgen document <source.md> <out.pdf> <out.doc>
//   velor-helpgen pages <source.md> <out-prefix>      (each PDF page as <out-prefix>-N.png, to look at)
//   velor-helpgen icon <source.svg> <size> <out.png>
// The help documents are written once in Markdown; the PDF is laid out by Qt's text engine and
// the .doc is the same document as HTML, which word processors open under that name.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdio>
#include <memory>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "velor-helpgen: %s\n", qPrintable(message));
    return 1;
}

bool readText(const QString &path, QString *text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

// Markdown gives bare tables and code; give them the look of a printed manual.
void styleDocument(QTextDocument &doc)
{
    const QColor headerBackground(0xE8, 0xEE, 0xF6);
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        if (QTextTable *table = cursor.currentTable()) {
            QTextTableFormat format = table->format();
            if (format.headerRowCount() != 1) {
                // Collapsed single rules: the table draws its outline, each cell its own edges.
                format.setBorder(0.75);
                format.setBorderBrush(QColor(0x90, 0x90, 0x90));
                format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                format.setBorderCollapse(true);
                format.setCellPadding(3);
                format.setCellSpacing(0);
                format.setHeaderRowCount(1);
                format.setTopMargin(4);
                format.setBottomMargin(8);
                table->setFormat(format);
                for (int r = 0; r < table->rows(); ++r) {
                    for (int c = 0; c < table->columns(); ++c) {
                        QTextTableCell cell = table->cellAt(r, c);
                        QTextTableCellFormat cf = cell.format().toTableCellFormat();
                        cf.setBorder(0.75);
                        cf.setBorderBrush(QColor(0x90, 0x90, 0x90));
                        cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                        if (r == 0)
                            cf.setBackground(headerBackground);
                        cell.setFormat(cf);
                    }
                }
            }
            continue;
        }
        const int heading = block.blockFormat().headingLevel();
        if (heading > 0) {
            QTextBlockFormat bf = block.blockFormat();
            bf.setTopMargin(heading == 1 ? 0 : 14);
            bf.setBottomMargin(6);
            if (heading == 1)
                bf.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            cursor.setBlockFormat(bf);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            QTextCharFormat cf;
            cf.setForeground(QColor(0x1F, 0x3A, 0x68));
            cursor.mergeCharFormat(cf);
        } else if (block.blockFormat().nonBreakableLines()) {
            // Code blocks: a pale background so frames and commands stand out.
            QTextBlockFormat bf = block.blockFormat();
            bf.setBackground(QColor(0xF3, 0xF3, 0xF3));
            bf.setLeftMargin(12);
            cursor.setBlockFormat(bf);
        }
    }
}

QString firstHeading(const QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() == 1)
            return block.text();
    return {};
}

QByteArray wordHtml(const QTextDocument &doc, const QString &title)
{
    QString html = doc.toHtml();
    // Word opens an HTML file saved as .doc in its page view when it finds its own namespaces.
    html.replace(QStringLiteral("<html>"),
                 QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                                "xmlns:w=\"urn:schemas-microsoft-com:office:word\" "
                                "xmlns=\"http://www.w3.org/TR/REC-html40\">"));
    html.replace(QStringLiteral("<head>"),
                 QStringLiteral("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
                                "<meta name=\"ProgId\" content=\"Word.Document\" /><title>")
                     + title.toHtmlEscaped() + QStringLiteral("</title>"));
    return html.toUtf8();
}

void setPageLayout(QPdfWriter &pdf)
{
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 16, 18, 16),
                                  QPageLayout::Millimeter));
}

// French spacing: the space inside « » and before : ; ! ? never breaks, so a line never starts
// with a lone » or colon. Code blocks are left as written.
QString frenchSpacing(const QString &markdown)
{
    static const QRegularExpression before(QStringLiteral(" (»|[:;!?](?=[\\s.,)»]|$))"));
    QStringList lines = markdown.split(QLatin1Char('\n'));
    bool code = false;
    for (QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            code = !code;
            continue;
        }
        if (code)
            continue;
        line.replace(QStringLiteral("« "), QStringLiteral("«\u00A0"));
        line.replace(before, QStringLiteral("\u00A0\\1"));
    }
    return lines.join(QLatin1Char('\n'));
}

bool loadDocument(const QString &source, QTextDocument &doc, QString *title)
{
    QString markdown;
    if (!readText(source, &markdown))
        return false;
    markdown = frenchSpacing(markdown);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    styleDocument(doc);
    *title = firstHeading(doc);
    return true;
}

// The document laid out as print() lays it out on the writer's pages: the writer as paint device,
// its page as the page size, 2 cm of frame margin.
struct PrintLayout {
    std::unique_ptr<QTextDocument> doc;
    qreal textRight = 0; // where the text area ends, in the writer's pixels
};

PrintLayout printLayout(const QTextDocument &doc, QPdfWriter &pdf)
{
    std::unique_ptr<QTextDocument> laid(doc.clone());
    laid->documentLayout()->setPaintDevice(&pdf);
    // As print(): the frame margins in the screen's units, which the layout scales to the device.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal sourceDpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    const int margin = int((2 / 2.54) * sourceDpi);
    QTextFrameFormat fmt = laid->rootFrame()->frameFormat();
    fmt.setMargin(margin);
    laid->rootFrame()->setFrameFormat(fmt);
    laid->setPageSize(QSizeF(pdf.width(), pdf.height()));
    laid->size(); // laid out in full
    return {std::move(laid), pdf.width() - margin * pdf.logicalDpiX() / sourceDpi};
}

// Lines that run past the right edge of the text: code and table text does not wrap by itself.
QStringList overflowingLines(const PrintLayout &printed)
{
    QStringList out;
    const QTextDocument &laid = *printed.doc;
    const qreal right = printed.textRight;
    for (QTextBlock block = laid.begin(); block.isValid(); block = block.next()) {
        const QRectF box = laid.documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (box.left() + line.x() + line.naturalTextWidth() > right + 0.5)
                out << block.text().mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    return out;
}

int document(const QString &source, const QString &pdfPath, const QString &docPath)
{
    QTextDocument doc;
    QString title;
    if (!loadDocument(source, doc, &title))
        return fail(QStringLiteral("cannot read %1").arg(source));
    if (title.isEmpty())
        return fail(QStringLiteral("%1 has no title (a first-level heading)").arg(source));

    {
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter probe(&scratch);
        setPageLayout(probe);
        const QStringList over = overflowingLines(printLayout(doc, probe));
        if (!over.isEmpty())
            return fail(QStringLiteral("%1: lines past the page margin (shorten or break them):\n  %2")
                            .arg(source, over.join(QStringLiteral("\n  "))));
    }
    {
        QPdfWriter pdf(pdfPath);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("velor-config"));
        setPageLayout(pdf);
        // print() lays the document out on the writer's pages and numbers them.
        doc.print(&pdf);
    }
    QFile written(pdfPath);
    if (!written.exists() || written.size() == 0)
        return fail(QStringLiteral("cannot write %1").arg(pdfPath));
    if (!writeAll(docPath, wordHtml(doc, title)))
        return fail(QStringLiteral("cannot write %1").arg(docPath));
    return 0;
}

// Each page as print() lays it out, with the page's margins, so that a reader can look at it.
int pages(const QString &source, const QString &prefix)
{
    QTextDocument doc;
    QString title;
    if (!loadDocument(source, doc, &title))
        return fail(QStringLiteral("cannot read %1").arg(source));
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&scratch);
    setPageLayout(pdf);
    const PrintLayout printed = printLayout(doc, pdf);
    QTextDocument *laid = printed.doc.get();
    const QPageLayout layout = pdf.pageLayout();
    const QRect full = layout.fullRectPixels(pdf.resolution());
    const QRect paint = layout.paintRectPixels(pdf.resolution());
    const qreal scale = 1240.0 / full.width(); // A4 at 150 dpi
    const int count = laid->pageCount();
    for (int page = 0; page < count; ++page) {
        QImage image(QSize(qRound(full.width() * scale), qRound(full.height() * scale)), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(scale, scale);
        // The paper's margins in grey: anything drawn over them runs past the page.
        p.fillRect(full, QColor(0xDD, 0xDD, 0xDD));
        p.fillRect(paint, Qt::white);
        p.translate(paint.topLeft());
        p.translate(0, -page * laid->pageSize().height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(-paint.left(), page * laid->pageSize().height(), full.width(), laid->pageSize().height());
        laid->documentLayout()->draw(&p, ctx);
        p.end();
        const QString file = QStringLiteral("%1-%2.png").arg(prefix).arg(page + 1);
        if (!image.save(file, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(file));
    }
    std::printf("%d pages\n", count);
    return 0;
}

int icon(const QString &source, int size, const QString &pngPath)
{
    QImageReader reader(source);
    if (!reader.canRead())
        return fail(QStringLiteral("cannot read %1 (%2); is Qt's SVG image plugin installed?")
                        .arg(source, reader.errorString()));
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("cannot render %1: %2").arg(source, reader.errorString()));
    if (!image.save(pngPath, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(pngPath));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // A build machine has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("document"))
        return document(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == QLatin1String("pages"))
        return pages(args[2], args[3]);
    bool ok = false;
    const int size = args.size() == 5 ? args[3].toInt(&ok) : 0;
    if (args.size() == 5 && args[1] == QLatin1String("icon") && ok && size > 0 && size <= 1024)
        return icon(args[2], size, args[4]);
    return fail(QStringLiteral("usage: velor-helpgen document <source.md> <out.pdf> <out.doc>\n"
                               "       velor-helpgen pages <source.md> <out-prefix>\n"
                               "       velor-helpgen icon <source.svg> <size> <out.png>"));
}
