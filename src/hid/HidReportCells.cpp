/*
 * Holds the 65 report bytes and, beside each, how its box displays it, so the text shown can
 * differ from the byte value until the byte is written again.
 */
#include "hid/HidReportCells.h"

#include "platform/Hex.h"

namespace velor {

HidReportCells::HidReportCells(QObject *parent)
    : QObject(parent)
{
    // The boxes start empty; the fill value reads "0".
    m_shown.fill(Shown::AsTyped);
    m_shown[kFill] = Shown::Bare;
}

quint8 HidReportCells::byte(int index) const
{
    if (index < 0 || index >= kCount)
        return 0;
    return m_bytes[size_t(index)];
}

QString HidReportCells::text(int index) const
{
    if (index < 0 || index >= kCount)
        return QString();
    const auto i = size_t(index);
    switch (m_shown[i]) {
    case Shown::Bare: return formatCell(m_bytes[i], CellForm::Bare);
    case Shown::TwoDigits: return formatCell(m_bytes[i], CellForm::TwoDigits);
    case Shown::AsTyped: return m_typed[i];
    }
    return QString();
}

// changed is emitted only when the shown text differs: rewriting a byte in the form it already
// shows is silent, while retyping "5" as "05" signals with the same byte.
void HidReportCells::set(int index, quint8 value, Shown shown, const QString &typed)
{
    if (index < 0 || index >= kCount)
        return;
    const QString before = text(index);
    const auto i = size_t(index);
    m_bytes[i] = value;
    m_shown[i] = shown;
    m_typed[i] = shown == Shown::AsTyped ? typed : QString();
    const QString after = text(index);
    if (after != before)
        emit changed(index, after);
}

void HidReportCells::setByte(int index, quint8 value, CellForm form)
{
    set(index, value, form == CellForm::TwoDigits ? Shown::TwoDigits : Shown::Bare);
}

void HidReportCells::edit(int index, const QString &text)
{
    set(index, hex::leadingByte(text), Shown::AsTyped, text);
}

void HidReportCells::fillFromFillCell()
{
    // The fill box's display mode and typed text are copied too, so a fill typed as "7z" shows
    // "7z" in every data box.
    for (int i = 0; i < kData; ++i)
        set(i, m_bytes[kFill], m_shown[kFill], m_typed[kFill]);
}

} // namespace velor
