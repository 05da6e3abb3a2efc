/*
 * optionNames() renders each option's names and value name. optionHelpLines() measures the widest
 * rendering to set one description column, then wraps each description to fit 79 columns.
 */
#include "platform/OptionHelp.h"

#include <QStringList>

namespace velor {

namespace {
// Single-letter names take one dash and others two: names l and link with value name x give "-l,
// --link <x>".
QString optionNames(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
    return text;
}
} // namespace

QString optionHelpLines(const QList<QCommandLineOption> &options)
{
    constexpr qsizetype kLineWidth = 79;
    qsizetype width = 0;
    for (const QCommandLineOption &o : options)
        width = qMax(width, optionNames(o).size());
    // The column is two spaces of margin, plus the widest names, plus two spaces of gap: names 20
    // wide put descriptions at column 24.
    const qsizetype indent = 2 + width + 2;
    QString text;
    for (const QCommandLineOption &o : options) {
        // Descriptions wrap at word boundaries under their own column.
        QString line = QStringLiteral("  ") + optionNames(o).leftJustified(width + 2);
        qsizetype used = indent;
        bool first = true;
        for (const QString &word : o.description().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word that would pass column 79 starts a new indented line. The first word on a
            // line is always placed, so an overlong word overflows instead of leaving an empty
            // line.
            if (!first && used + 1 + word.size() > kLineWidth) {
                text += line + QLatin1Char('\n');
                line = QString(indent, QLatin1Char(' '));
                used = indent;
                first = true;
            }
            if (!first) {
                line += QLatin1Char(' ');
                ++used;
            }
            line += word;
            used += word.size();
            first = false;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace velor
