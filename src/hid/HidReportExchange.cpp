/*
 * Runs one HID exchange: it copies the report cells into an output report sized from the device's
 * capabilities and writes it through the discovery's write handle. It then starts a read on the
 * read handle and waits, optionally copying the answer back into the cells. The discovery object
 * holds the handles and the last result code, so each step logged here reports the code the
 * preceding service call left. The first failure passed to fail() becomes the outcome, which picks
 * the caption and colour sent with label4Changed.
 */
#include "hid/HidReportExchange.h"

#include "hid/HidDiscovery.h"
#include "hid/HidLog.h"
#include "hid/HidReportCells.h"
#include "platform/Colors.h"
#include "platform/Hex.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cerrno>

namespace velor {

HidReportExchange::HidReportExchange(HidService &service, HidDiscovery &device, HidReportCells &cells, HidLog &log,
                                     QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_device(device)
    , m_cells(cells)
    , m_log(log)
{
}

void HidReportExchange::setLabel4(Label4State state)
{
    m_label4 = state;
    emit label4Changed(label4Caption(), label4Color());
}

QString HidReportExchange::label4Caption() const
{
    switch (m_label4) {
    case Label4State::Initial: return QString();
    case Label4State::Starting: return QStringLiteral("    ");
    case Label4State::Sending: return QStringLiteral("Envoi en cours.");
    case Label4State::Done: return QStringLiteral("Fin de l'envoi .");
    case Label4State::Failed:
        // ReadFailed and any outcome not listed share the read-failure caption.
        switch (m_lastResult.outcome) {
        case ExchangeOutcome::DeviceAbsent: return QStringLiteral("Aucun afficheur.");
        case ExchangeOutcome::WriteFailed: return QStringLiteral("Échec de l'envoi.");
        case ExchangeOutcome::TimedOut: return QStringLiteral("Pas de réponse.");
        case ExchangeOutcome::Interrupted: return QStringLiteral("Interrompu.");
        default: return QStringLiteral("Échec de la lecture.");
        }
    }
    return QString();
}

quint32 HidReportExchange::label4Color() const
{
    switch (m_label4) {
    case Label4State::Sending: return kBgrYellow;
    case Label4State::Done: return kBgrGreen;
    case Label4State::Failed: return kBgrRed;
    default: return kBgrWhite;
    }
}

void HidReportExchange::run(bool readBack)
{
    setLabel4(Label4State::Starting);
    m_log.clear();
    setLabel4(Label4State::Sending);
    m_log.append(QStringLiteral("***** HID Test Report *****"));
    m_lastRead = false;
    // Starting as Completed lets fail() record only the first failure; reportSent starts false and
    // is set only by a write attempt.
    m_lastResult = ExchangeResult{ExchangeOutcome::Completed, QString()};
    if (stopAsked()) {
        m_log.append(QStringLiteral("Interrupted before WriteFile"));
        fail(ExchangeOutcome::Interrupted, QStringLiteral("Interrompu : rien n'a été envoyé à l'afficheur."));
    } else if (m_device.found() && m_device.capabilities().outputReportByteLength < 2) {
        // Lengths unknown (descriptor unreadable) or no output data: not one byte of the buffer
        // could go, and a reply to an empty report would pass for the display's answer.
        m_log.append(QStringLiteral("No output report: nothing sent"));
        fail(ExchangeOutcome::WriteFailed,
             QStringLiteral("L'afficheur n'annonce aucun rapport de sortie : rien n'a été envoyé."));
    } else if (m_device.found()) {
        // The read runs even after a failed write; fail keeps the write as the cause while the
        // read still logs its steps.
        sendOutputReport();
        receiveInputReport(readBack);
    } else {
        fail(ExchangeOutcome::DeviceAbsent, QStringLiteral("Aucun afficheur VELOR n'est détecté sur l'USB."));
    }
    setLabel4(m_lastResult.reachedDisplay() ? Label4State::Done : Label4State::Failed);
}

// reportSent carries over from the result it replaces, so a write that was attempted stays
// recorded as sent.
void HidReportExchange::fail(ExchangeOutcome outcome, const QString &reason)
{
    // The first failure of an exchange is its cause; a read failing after a refused write adds nothing.
    if (m_lastResult.outcome == ExchangeOutcome::Completed)
        m_lastResult = ExchangeResult{outcome, reason, m_lastResult.reportSent};
}

void HidReportExchange::sendOutputReport()
{
    // Report byte 0 stays zero for the ID and byte i carries cell i-1: with a length of 65, cells
    // 0 to 63 fill bytes 1 to 64; with 9, only cells 0 to 7 go.
    const int length = m_device.capabilities().outputReportByteLength;
    QByteArray report(length, '\0');
    // Data bytes past the 64 of the buffer (the fill value included) have no source: they go as 0.
    for (int i = 1; i < length && i - 1 < HidReportCells::kData; ++i)
        report[i] = char(m_cells.byte(i - 1));

    qint64 written = 0;
    const bool open = m_device.hidHandle() != HidService::InvalidHandle;
    if (open) {
        written = m_service.write(m_device.hidHandle(), report);
        m_device.takeError();
        m_lastResult.reportSent = true;
        // A negative count becomes 0 for the log and for the short-write check below.
        if (written < 0)
            written = 0;
    } else {
        m_device.setLastError(EBADF); // closed after a read timeout: fails without touching the device
    }
    m_device.logStep(QStringLiteral("WriteFile"));
    m_log.append(QStringLiteral(" NumberOfBytesWritten = ") + QString::number(written));
    for (int i = 1; i < length; ++i)
        m_log.append(hex::twoDigits(quint8(report[i])));
    // A short write counts as refused: 40 of 65 bytes fails with the system text for the code the
    // write left.
    if (!open)
        fail(ExchangeOutcome::WriteFailed,
             QStringLiteral("La liaison USB est fermée depuis une réponse manquante ; "
                            "elle sera rouverte à la prochaine détection."));
    else if (written < length)
        fail(ExchangeOutcome::WriteFailed, QStringLiteral("L'envoi du rapport USB a été refusé : ")
                                               + m_log.errorText(m_device.lastError()));
}

void HidReportExchange::receiveInputReport(bool readBack)
{
    // With a length of 0 the buffer is empty: the ID logs as 0 and no data byte is logged or
    // copied.
    const int length = m_device.capabilities().inputReportByteLength;
    QByteArray buffer(length, '\0');
    m_log.selectLast();

    bool begun = false;
    // A handle dropped by an earlier timeout skips the wait, which stays Failed and ends as
    // ReadFailed with EBADF.
    if (m_device.readHandle() != HidService::InvalidHandle) {
        begun = m_service.beginRead(m_device.readHandle(), length);
        m_device.takeError();
    } else {
        m_device.setLastError(EBADF);
    }
    m_device.logStep(QStringLiteral("ReadFile"));
    m_log.append(QStringLiteral("waiting for ReadFile"));
    m_log.selectLast();

    HidService::WaitResult wait = HidService::WaitResult::Failed;
    bool stopped = false;
    if (begun) {
        QByteArray report;
        wait = waitForReport(length, report, &stopped);
        m_device.takeError();
        if (wait == HidService::WaitResult::Completed)
            buffer.replace(0, qMin(buffer.size(), report.size()), report.left(buffer.size()));
    }
    m_device.logStep(QStringLiteral("WaitForSingleObject"));

    switch (wait) {
    case HidService::WaitResult::Completed:
        m_log.append(QStringLiteral("ReadFile completed successfully."));
        m_lastRead = true;
        break;
    case HidService::WaitResult::TimedOut:
        if (stopped) {
            m_log.append(QStringLiteral("Readfile interrupted"));
            fail(ExchangeOutcome::Interrupted, QStringLiteral("Interrompu avant la réponse de l'afficheur."));
        } else {
            m_log.append(QStringLiteral("Readfile timeout"));
            fail(ExchangeOutcome::TimedOut, QStringLiteral("L'afficheur n'a pas répondu dans les %1 secondes.")
                                                .arg(QLocale(QLocale::French).toString(m_readTimeoutMs / 1000.0)));
        }
        // The unanswered read is dropped with both handles, so a late report cannot answer the
        // next exchange; until rediscovery, writes fail with EBADF.
        m_device.abandonRead();
        m_device.logStep(QStringLiteral("CloseHandle"));
        break;
    case HidService::WaitResult::Failed:
        m_log.append(QStringLiteral("Readfile undefined error"));
        fail(ExchangeOutcome::ReadFailed,
             QStringLiteral("La lecture de la réponse a échoué : ") + m_log.errorText(m_device.lastError()));
        break;
    }

    m_log.append(QStringLiteral(" Report ID: ") + QString::number(length > 0 ? quint8(buffer[0]) : 0));
    m_log.append(QStringLiteral(" Report Data:"));
    for (int i = 1; i < length; ++i) {
        const auto b = quint8(buffer[i]);
        // Box 64 is the fill value, not a data byte.
        if (readBack && i - 1 < HidReportCells::kData)
            m_cells.setByte(i - 1, b, CellForm::TwoDigits);
        m_log.append(hex::twoDigits(b) + QLatin1Char(' '));
    }
}

HidService::WaitResult HidReportExchange::waitForReport(int length, QByteArray &report, bool *stopped)
{
    *stopped = false;
    const HidService::Handle handle = m_device.readHandle();
    // Without a stop flag the whole timeout goes to one wait; with one, slices of at most
    // kReadSliceMs let a stop be seen between them.
    if (!m_stop)
        return m_service.waitRead(handle, m_readTimeoutMs, report);
    // The slices end at the same total wait: by the clock, or by the time granted when the
    // service answers sooner than asked, whichever comes first.
    QElapsedTimer clock;
    clock.start();
    int granted = 0;
    for (;;) {
        // With a 1000 ms timeout and 300 ms slices, a service that uses each full slice gets 300,
        // 300, 300 and 100; one answering at once still ends after four slices, when granted
        // reaches 1000.
        const qint64 left = std::min<qint64>(m_readTimeoutMs - granted, m_readTimeoutMs - clock.elapsed());
        const int slice = int(std::clamp<qint64>(left, 0, kReadSliceMs));
        const HidService::WaitResult r = m_service.waitRead(handle, slice, report);
        granted += slice;
        if (r != HidService::WaitResult::TimedOut)
            return r;
        if (stopAsked()) {
            *stopped = true;
            return r;
        }
        if (granted >= m_readTimeoutMs || clock.elapsed() >= m_readTimeoutMs)
            return r;
        // Each timed-out slice restarts the read before the next wait; a failed restart fails the
        // whole wait.
        if (!m_service.beginRead(handle, length))
            return HidService::WaitResult::Failed;
    }
}

} // namespace velor
