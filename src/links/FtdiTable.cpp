/*
 * Fills five display rows and a caption from the D2XX device list. detect clears every row, asks
 * for the cable count, then reads each listed cable's description and serial number by index into
 * fixed buffers, which the listedDescription and listedSerial accessors read back later. Rows are
 * numbered 1 to 5; every row change emits rowChanged and every caption change emits
 * captionChanged. recount refreshes the count that detect kept, while present asks the library
 * again and changes no state.
 */
#include "links/FtdiTable.h"

#include "links/LinkTexts.h"

namespace velor {

namespace {

// The buffer may lack a terminator, so qstrnlen caps the length at the buffer size and a full
// buffer gives all its bytes.
QString fixedText(const Ftd2xx::Text &text)
{
    return QString::fromLocal8Bit(text.data(), qsizetype(qstrnlen(text.data(), text.size())));
}

} // namespace

FtdiTable::FtdiTable(Ftd2xx *ftdi, QObject *parent)
    : QObject(parent)
    , m_ftdi(ftdi)
    , m_caption(LinkTexts::detectFtdiInitial())
{
}

int FtdiTable::rowOfSerial(const QString &serial) const
{
    // Rows run 1 to kRows; listed() skips rows with an empty number, so rows cleared by clear()
    // never match.
    for (int k = 1; k <= kRows; ++k)
        if (listed(k) && m_rows[size_t(k)].serial == serial)
            return k;
    return 0;
}

QStringList FtdiTable::detail(int i) const
{
    // at() throws std::out_of_range for an index past the row array; an empty serial is shown as
    // "aucun".
    const Row &row = m_rows.at(size_t(i));
    return {QStringLiteral("Câble FTDI %1").arg(row.number), QStringLiteral("Description : ") + row.description,
            QStringLiteral("N° de série : ") + (row.serial.isEmpty() ? QStringLiteral("aucun") : row.serial)};
}

void FtdiTable::setRow(int i, const QString &number, const QString &description, const QString &serial)
{
    Row &row = m_rows[size_t(i)];
    row.number = number;
    row.description = description;
    row.serial = serial;
    emit rowChanged(i);
}

void FtdiTable::setCaption(const QString &caption)
{
    m_caption = caption;
    emit captionChanged(caption);
}

void FtdiTable::clear()
{
    for (int i = 1; i <= kRows; ++i)
        setRow(i, QString(), QString(), QString());
}

QString FtdiTable::detect()
{
    // Clearing first means rows from an earlier detection vanish even when the listing below
    // fails.
    clear();
    setCaption(LinkTexts::ftdiCountCaption(0));
    if (!m_ftdi)
        return QString();
    qint32 count = 0;
    const Ftd2xx::Status status = m_ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY);
    // m_count takes count even when the call fails, while m_seen is 0 then.
    m_count = count;
    m_seen = status == Ftd2xx::FT_OK ? count : 0;
    if (status != Ftd2xx::FT_OK)
        return m_ftdi->unavailableReason(); // a missing library is said, not shown as "no cable"
    if (count <= 0)
        return QString();
    setCaption(LinkTexts::ftdiCountCaption(count));
    // The window has five rows; further devices are counted but not listed.
    const int listed = qMin(count, kRows);
    for (int k = 0; k < listed; ++k) {
        m_index = quint8(k);
        Ftd2xx::Text &description = m_descriptions[size_t(k)];
        Ftd2xx::Text &serial = m_serials[size_t(k)];
        // Zeroed first so a call that writes nothing leaves empty text; the last byte is forced to
        // '\0' so QByteArray(data()) in the accessors stops inside the buffer.
        description.fill('\0');
        serial.fill('\0');
        m_ftdi->FT_ListDevices(quint32(k), description, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_DESCRIPTION);
        m_ftdi->FT_ListDevices(quint32(k), serial, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER);
        description.back() = '\0';
        serial.back() = '\0';
        setRow(k + 1, QString::number(k), fixedText(description), fixedText(serial));
    }
    // m_index is left at the number of rows listed.
    m_index = quint8(listed);
    return QString();
}

void FtdiTable::recount()
{
    qint32 count = 0;
    // On failure the previous count is kept.
    if (m_ftdi && m_ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY) == Ftd2xx::FT_OK)
        m_count = count;
}

qint32 FtdiTable::present() const
{
    qint32 count = 0;
    // A failing or absent library counts as no cable; no member is touched.
    if (!m_ftdi || m_ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY) != Ftd2xx::FT_OK)
        return 0;
    return count;
}

} // namespace velor
