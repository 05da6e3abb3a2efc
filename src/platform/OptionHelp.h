#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace velor {

// The option lines of a help text, names aligned: "  -l, --link <liaison>  description".
// Ours rather than QCommandLineParser's, whose headings are not in French.
QString optionHelpLines(const QList<QCommandLineOption> &options);

} // namespace velor
