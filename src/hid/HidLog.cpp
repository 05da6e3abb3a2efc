/*
 * Keeps the diagnostic lines and a selected index, emitting a signal on each append, clear and
 * selection change so a view can mirror the list.
 */
#include "hid/HidLog.h"

#include "platform/HidService.h"

namespace velor {

HidLog::HidLog(const HidService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

void HidLog::append(const QString &line)
{
    m_lines.append(line);
    emit lineAppended(line);
}

void HidLog::clear()
{
    m_lines.clear();
    m_selected = -1;
    emit cleared();
}

void HidLog::selectLast()
{
    m_selected = int(m_lines.size()) - 1;
    emit selectionChanged(m_selected);
}

void HidLog::step(const QString &label, quint32 code)
{
    append(QString());
    const QString text = errorText(code);
    append(label);
    append(QStringLiteral("  Result = ") + text);
    // The check follows the three appends, so a clear drops the step just written and selectLast
    // leaves the selection at -1.
    if (m_selected > kClearIndex)
        clear();
    selectLast();
}

QString HidLog::errorText(quint32 code) const
{
    // System texts end with a line break.
    const QString text = m_service.errorMessage(code).left(128);
    // Texts of two characters or fewer become empty; "Done\r\n" becomes "Done".
    return text.size() > 2 ? text.chopped(2) : QString();
}

} // namespace velor
