#include "hid/HidChannel.h"

#include "platform/Colors.h"
#include "platform/Cp1252.h"
#include "platform/Hex.h"
#include "platform/PermissionDoctor.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cerrno>

namespace velor {

namespace {

using hex::bare;

// Handles print as the 32-bit number the log has always shown ("FFFFFFFFh" when invalid).
QString handleText(HidService::Handle handle)
{
    return bare(quint32(handle)) + QLatin1Char('h');
}

constexpr quint8 kChunkCommand = 0x05;
constexpr char kEtx = 0x03;
constexpr int kChunkReplyBytes = 5;

} // namespace

HidChannel::HidChannel(HidService &service, std::function<void()> endProgram, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_endProgram(std::move(endProgram))
    , m_permissionAdvisor([](const QByteArray &path) { return permissionAdvice(QString::fromLocal8Bit(path)); })
    , m_detectTimer(this)
{
    // The boxes start empty; the fill value reads "0".
    m_shown.fill(Shown::AsTyped);
    m_shown[kFillCell] = Shown::Bare;
    m_detectTimer.setObjectName(QStringLiteral("DETECT_CON"));
    m_detectTimer.setInterval(kWatchPeriodMs);
    connect(&m_detectTimer, &QTimer::timeout, this, &HidChannel::DETECT_CON_Timer);
}

HidChannel::~HidChannel()
{
    // CONNEXION unloads: release the pair without touching a log nobody will read.
    if (m_hidHandle != HidService::InvalidHandle)
        m_service.close(m_hidHandle);
    if (m_readHandle != HidService::InvalidHandle)
        m_service.close(m_readHandle);
}

void HidChannel::setCaptionSource(std::function<QString()> caption)
{
    m_caption = std::move(caption);
}

void HidChannel::setTrafficMonitor(Monitor monitor)
{
    m_monitor = std::move(monitor);
}

// ---------------------------------------------------------------- discovery

void HidChannel::start()
{
    m_detectTimer.start();
}

void HidChannel::closeHandle(HidService::Handle &handle)
{
    if (handle == HidService::InvalidHandle) {
        m_lastError = EBADF;
        return;
    }
    m_service.close(handle);
    takeError();
    handle = HidService::InvalidHandle;
}

void HidChannel::setFound(bool found)
{
    if (m_found == found)
        return;
    m_found = found;
    emit hidDeviceFoundChanged(found);
}

bool HidChannel::FindTheHid()
{
    // The pair of an earlier discovery (not one already closed after a read timeout).
    if (m_hidHandle != HidService::InvalidHandle)
        m_service.close(m_hidHandle);
    if (m_readHandle != HidService::InvalidHandle)
        m_service.close(m_readHandle);
    m_hidHandle = HidService::InvalidHandle;
    m_readHandle = HidService::InvalidHandle;
    m_attributes = HidAttributes();
    m_caps = HidCapabilities();
    m_devicePath.clear();
    m_refused.clear();
    m_refusedAdvice.clear();
    setFound(false);
    bool lastInterface = false;

    // There is no interface class identifier to fetch here; the step keeps its place.
    m_lastError = 0;
    LogHidStep(QStringLiteral("GetHidGuid"));

    const QList<QByteArray> paths = m_service.enumerate();
    takeError();
    if (paths.isEmpty() && (m_lastError == EACCES || m_lastError == EPERM))
        m_refused = QByteArrayLiteral("?"); // the place to look for interfaces itself
    LogHidStep(QStringLiteral("SetupDiClassDevs"));

    int index = 0;
    do {
        const bool exists = index < paths.size();
        // Past the last interface the system says there is no more data.
        m_lastError = exists ? 0 : ENODATA;
        LogHidStep(QStringLiteral("SetupDiEnumDeviceInterfaces"));
        if (!exists) {
            lastInterface = true;
        } else {
            const QByteArray &path = paths[index];
            appendLogLine(QStringLiteral("  DeviceInfoSet for device #") + QString::number(index)
                          + QStringLiteral(": "));
            LogHidStep(QStringLiteral("SetupDiGetDeviceInterfaceDetail"));
            // The path with its terminating zero is all the detail there is.
            appendLogLine(QStringLiteral("  Required buffer size for the data: ") + QString::number(path.size() + 1));
            LogHidStep(QStringLiteral(" Result of second call: "));
            appendLogLine(QStringLiteral("  Device pathname: "));
            appendLogLine(QStringLiteral("    ") + QString::fromLocal8Bit(path));

            m_hidHandle = m_service.open(path);
            takeError();
            LogHidStep(QStringLiteral("CreateFile"));
            appendLogLine(QStringLiteral("  Returned handle: ") + handleText(m_hidHandle));
            const bool refused = m_hidHandle == HidService::InvalidHandle
                                 && (m_lastError == EACCES || m_lastError == EPERM);
            if (refused && m_refused.isEmpty())
                m_refused = path;
            if (refused && m_permissionAdvisor) {
                const QString advice = m_permissionAdvisor(path);
                if (m_refused == path)
                    m_refusedAdvice = advice;
                for (const QString &line : advice.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    appendLogLine(QStringLiteral("  ") + line);
            }

            HidAttributes identity;
            identity.size = 12;
            bool identified = false;
            if (m_hidHandle != HidService::InvalidHandle) {
                identified = m_service.attributes(m_hidHandle, identity);
                takeError();
            } // else the open's failure stays the step's result
            LogHidStep(QStringLiteral("HidD_GetAttributes"));
            appendLogLine(identified ? QStringLiteral("HIDD_ATTRIBUTES structure filled without error.")
                                     : QStringLiteral("Error in filling HIDD_ATTRIBUTES structure."));
            appendLogLine(QStringLiteral("Structure size: ") + QString::number(identity.size));
            appendLogLine(QStringLiteral("Vendor ID: ") + bare(identity.vendorId));
            appendLogLine(QStringLiteral("Product ID: ") + bare(identity.productId));
            appendLogLine(QStringLiteral("Version Number: ") + bare(identity.versionNumber));

            // An interface whose identity cannot be read never matches.
            if (identified && identity.vendorId == kVendorId && identity.productId == kProductId) {
                appendLogLine(QStringLiteral("  My device detected"));
                m_attributes = identity;
                m_devicePath = path;
                setFound(true);
            } else {
                setFound(false);
                closeHandle(m_hidHandle);
                LogHidStep(QStringLiteral("CloseHandle"));
            }
        }
        ++index;
    } while (!lastInterface && !m_found);

    m_lastError = 0;
    LogHidStep(QStringLiteral("DestroyDeviceInfoList"));

    if (!m_found) {
        appendLogLine(QStringLiteral(" Device not found."));
        return false;
    }

    readCapabilities();

    m_readHandle = m_service.open(m_devicePath);
    takeError();
    LogHidStep(QStringLiteral("CreateFile, ReadHandle"));
    appendLogLine(QStringLiteral("  Returned handle: ") + handleText(m_readHandle));

    prepareReadEvent();
    return true;
}

void HidChannel::readCapabilities()
{
    // The descriptor is read and parsed in one platform call; the steps that follow report
    // its outcome, as the parsed-data steps always have.
    HidCapabilities caps;
    const bool ok = m_service.capabilities(m_hidHandle, caps);
    takeError();
    m_caps = ok ? caps : HidCapabilities();
    LogHidStep(QStringLiteral("HidD_GetPreparsedData"));
    LogHidStep(QStringLiteral("HidP_GetCaps"));
    appendLogLine(QStringLiteral("  Last error: ") + HidErrorText(m_lastError));

    const HidCapabilities &c = m_caps;
    appendLogLine(QStringLiteral("  Usage: ") + bare(c.usage));
    appendLogLine(QStringLiteral("  Usage Page: ") + bare(c.usagePage));
    const std::pair<const char *, quint16> counts[] = {
        {"  Input Report Byte Length: ", c.inputReportByteLength},
        {"  Output Report Byte Length: ", c.outputReportByteLength},
        {"  Feature Report Byte Length: ", c.featureReportByteLength},
        {"  Number of Link Collection Nodes: ", c.numberLinkCollectionNodes},
        {"  Number of Input Button Caps: ", c.numberInputButtonCaps},
        {"  Number of Input Value Caps: ", c.numberInputValueCaps},
        {"  Number of Input Data Indices: ", c.numberInputDataIndices},
        {"  Number of Output Button Caps: ", c.numberOutputButtonCaps},
        {"  Number of Output Value Caps: ", c.numberOutputValueCaps},
        {"  Number of Output Data Indices: ", c.numberOutputDataIndices},
        {"  Number of Feature Button Caps: ", c.numberFeatureButtonCaps},
        {"  Number of Feature Value Caps: ", c.numberFeatureValueCaps},
        {"  Number of Feature Data Indices: ", c.numberFeatureDataIndices},
    };
    for (const auto &[label, value] : counts)
        appendLogLine(QLatin1String(label) + QString::number(value));

    LogHidStep(QStringLiteral("HidP_GetValueCaps"));
    LogHidStep(QStringLiteral("HidD_FreePreparsedData"));
}

void HidChannel::prepareReadEvent()
{
    // Reads here give up by themselves after their time limit; the event is the record of
    // that mechanism, made once for the life of the channel.
    if (!m_readEventCreated) {
        m_readEventCreated = true;
        ++m_readEventCreations;
        m_lastError = 0;
    }
    LogHidStep(QStringLiteral("CreateEvent"));
}

void HidChannel::DETECT_CON_Timer()
{
    const bool found = FindTheHid();
    const QString text = statusPanelText(found);
    emit statusPanelChanged(found, text, statusImage(found));
    setHidConecCaption(found ? foundCaption() : waitingCaption());
}

void HidChannel::DETECT_HID_Click()
{
    const bool found = FindTheHid();
    setHidConecCaption(found ? foundCaption() : waitingCaption());
}

void HidChannel::CloseHidHandles()
{
    closeHandle(m_hidHandle);
    LogHidStep(QStringLiteral("CloseHandle (HIDHandle)"));
    closeHandle(m_readHandle);
    LogHidStep(QStringLiteral("CloseHandle (ReadHandle)"));
}

void HidChannel::Command1_Click()
{
    CloseHidHandles();
    if (m_endProgram)
        m_endProgram();
}

void HidChannel::LogHidStep(const QString &label)
{
    appendLogLine(QString());
    const QString text = HidErrorText(m_lastError);
    appendLogLine(label);
    appendLogLine(QStringLiteral("  Result = ") + text);
    if (m_selected > kLogClearIndex)
        clearLog();
    selectLastLogLine();
}

QString HidChannel::HidErrorText(quint32 code) const
{
    // System texts end with a line break.
    const QString text = m_service.errorMessage(code).left(128);
    return text.size() > 2 ? text.chopped(2) : QString();
}

void HidChannel::setHidConecCaption(const QString &caption)
{
    if (m_hidConecCaption == caption)
        return;
    m_hidConecCaption = caption;
    emit hidConecCaptionChanged(caption);
}

QString HidChannel::foundCaption()
{
    return QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - ");
}

QString HidChannel::waitingCaption()
{
    return QStringLiteral("En attente de détection.");
}

QString HidChannel::statusPanelText(bool found)
{
    return found ? QStringLiteral(" - VELOR_RIVUR_ZIZEZA CONNECTÉ -")
                 : QStringLiteral("En attente de connexion. Veuillez connecter le VELOR-SERIE V1.");
}

// ---------------------------------------------------------------- log

void HidChannel::appendLogLine(const QString &line)
{
    m_log.append(line);
    emit logLineAppended(line);
}

void HidChannel::clearLog()
{
    m_log.clear();
    m_selected = -1;
    emit logCleared();
}

void HidChannel::selectLastLogLine()
{
    m_selected = int(m_log.size()) - 1;
    emit logSelectionChanged(m_selected);
}

// ---------------------------------------------------------------- report buffer

quint8 HidChannel::byte(int index) const
{
    if (index < 0 || index >= kCellCount)
        return 0;
    return m_bytes[size_t(index)];
}

QString HidChannel::cellText(int index) const
{
    if (index < 0 || index >= kCellCount)
        return QString();
    const auto i = size_t(index);
    switch (m_shown[i]) {
    case Shown::Bare: return formatCell(m_bytes[i], CellForm::Bare);
    case Shown::TwoDigits: return formatCell(m_bytes[i], CellForm::TwoDigits);
    case Shown::AsTyped: return m_typed[i];
    }
    return QString();
}

void HidChannel::setCell(int index, quint8 value, Shown shown, const QString &typed)
{
    if (index < 0 || index >= kCellCount)
        return;
    const QString before = cellText(index);
    const auto i = size_t(index);
    m_bytes[i] = value;
    m_shown[i] = shown;
    m_typed[i] = shown == Shown::AsTyped ? typed : QString();
    const QString after = cellText(index);
    if (after != before)
        emit cellChanged(index, after);
}

void HidChannel::setByte(int index, quint8 value, CellForm form)
{
    setCell(index, value, form == CellForm::TwoDigits ? Shown::TwoDigits : Shown::Bare);
}

void HidChannel::editCell(int index, const QString &text)
{
    setCell(index, hex::leadingByte(text), Shown::AsTyped, text);
}

void HidChannel::but_CLEAR_HID_Click()
{
    // Every box takes the fill box's byte and looks, its text included.
    for (int i = 0; i < kDataCells; ++i)
        setCell(i, m_bytes[kFillCell], m_shown[kFillCell], m_typed[kFillCell]);
}

void HidChannel::setLabel4(Label4State state)
{
    m_label4 = state;
    emit label4Changed(label4Caption(), label4Color());
}

QString HidChannel::label4Caption() const
{
    switch (m_label4) {
    case Label4State::Initial: return QString();
    case Label4State::Starting: return QStringLiteral("    ");
    case Label4State::Sending: return QStringLiteral("Envoi en cours.");
    case Label4State::Done: return QStringLiteral("Fin de l'envoi .");
    case Label4State::Failed:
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

quint32 HidChannel::label4Color() const
{
    switch (m_label4) {
    case Label4State::Sending: return kBgrYellow;
    case Label4State::Done: return kBgrGreen;
    case Label4State::Failed: return kBgrRed;
    default: return kBgrWhite;
    }
}

// ---------------------------------------------------------------- exchange

void HidChannel::but_RD_HID_Click()
{
    exchange(true);
}

void HidChannel::but_WR_HID_Click()
{
    exchange(false);
}

void HidChannel::exchange(bool readBack)
{
    setLabel4(Label4State::Starting);
    clearLog();
    setLabel4(Label4State::Sending);
    appendLogLine(QStringLiteral("***** HID Test Report *****"));
    m_lastExchangeRead = false;
    m_lastResult = ExchangeResult{ExchangeOutcome::Completed, QString()};
    if (stopAsked()) {
        appendLogLine(QStringLiteral("Interrupted before WriteFile"));
        fail(ExchangeOutcome::Interrupted, QStringLiteral("Interrompu : rien n'a été envoyé à l'afficheur."));
    } else if (m_found) {
        SendOutputReport();
        ReceiveInputReport(readBack);
    } else {
        fail(ExchangeOutcome::DeviceAbsent, QStringLiteral("Aucun afficheur VELOR n'est détecté sur l'USB."));
    }
    setLabel4(m_lastResult.reachedDisplay() ? Label4State::Done : Label4State::Failed);
}

void HidChannel::fail(ExchangeOutcome outcome, const QString &reason)
{
    // The first failure of an exchange is its cause; a read failing after a refused write adds nothing.
    if (m_lastResult.outcome == ExchangeOutcome::Completed)
        m_lastResult = ExchangeResult{outcome, reason, m_lastResult.reportSent};
}

void HidChannel::SendOutputReport()
{
    const int length = m_caps.outputReportByteLength;
    QByteArray report(length, '\0');
    // Data bytes past the 64 of the buffer (the fill value included) have no source: they go as 0.
    for (int i = 1; i < length && i - 1 < kDataCells; ++i)
        report[i] = char(m_bytes[size_t(i - 1)]);

    qint64 written = 0;
    const bool open = m_hidHandle != HidService::InvalidHandle;
    if (open) {
        written = m_service.write(m_hidHandle, report);
        takeError();
        m_lastResult.reportSent = true;
        if (written < 0)
            written = 0;
    } else {
        m_lastError = EBADF; // closed after a read timeout: fails without touching the device
    }
    LogHidStep(QStringLiteral("WriteFile"));
    appendLogLine(QStringLiteral(" NumberOfBytesWritten = ") + QString::number(written));
    for (int i = 1; i < length; ++i)
        appendLogLine(hex::twoDigits(quint8(report[i])));
    if (!open)
        fail(ExchangeOutcome::WriteFailed,
             QStringLiteral("La liaison USB est fermée depuis une réponse manquante ; "
                            "elle sera rouverte à la prochaine détection."));
    else if (written < length)
        fail(ExchangeOutcome::WriteFailed, QStringLiteral("L'envoi du rapport USB a été refusé : ")
                                               + HidErrorText(m_lastError));
}

void HidChannel::ReceiveInputReport(bool readBack)
{
    const int length = m_caps.inputReportByteLength;
    QByteArray buffer(length, '\0');
    selectLastLogLine();

    bool begun = false;
    if (m_readHandle != HidService::InvalidHandle) {
        begun = m_service.beginRead(m_readHandle, length);
        takeError();
    } else {
        m_lastError = EBADF;
    }
    LogHidStep(QStringLiteral("ReadFile"));
    appendLogLine(QStringLiteral("waiting for ReadFile"));
    selectLastLogLine();

    HidService::WaitResult wait = HidService::WaitResult::Failed;
    bool stopped = false;
    if (begun) {
        QByteArray report;
        wait = waitForReport(length, report, &stopped);
        takeError();
        if (wait == HidService::WaitResult::Completed)
            buffer.replace(0, qMin(buffer.size(), report.size()), report.left(buffer.size()));
    }
    LogHidStep(QStringLiteral("WaitForSingleObject"));

    switch (wait) {
    case HidService::WaitResult::Completed:
        appendLogLine(QStringLiteral("ReadFile completed successfully."));
        m_lastExchangeRead = true;
        break;
    case HidService::WaitResult::TimedOut:
        if (stopped) {
            appendLogLine(QStringLiteral("Readfile interrupted"));
            fail(ExchangeOutcome::Interrupted, QStringLiteral("Interrompu avant la réponse de l'afficheur."));
        } else {
            appendLogLine(QStringLiteral("Readfile timeout"));
            fail(ExchangeOutcome::TimedOut, QStringLiteral("L'afficheur n'a pas répondu dans les %1 secondes.")
                                                .arg(QLocale(QLocale::French).toString(m_readTimeoutMs / 1000.0)));
        }
        abandonRead();
        LogHidStep(QStringLiteral("CloseHandle"));
        break;
    case HidService::WaitResult::Failed:
        appendLogLine(QStringLiteral("Readfile undefined error"));
        fail(ExchangeOutcome::ReadFailed,
             QStringLiteral("La lecture de la réponse a échoué : ") + HidErrorText(m_lastError));
        break;
    }

    appendLogLine(QStringLiteral(" Report ID: ") + QString::number(length > 0 ? quint8(buffer[0]) : 0));
    appendLogLine(QStringLiteral(" Report Data:"));
    for (int i = 1; i < length; ++i) {
        const auto b = quint8(buffer[i]);
        // Box 64 is the fill value, not a data byte.
        if (readBack && i - 1 < kDataCells)
            setByte(i - 1, b, CellForm::TwoDigits);
        appendLogLine(hex::twoDigits(b) + QLatin1Char(' '));
    }
}

HidService::WaitResult HidChannel::waitForReport(int length, QByteArray &report, bool *stopped)
{
    *stopped = false;
    if (!m_stop)
        return m_service.waitRead(m_readHandle, m_readTimeoutMs, report);
    // The slices end at the same total wait: by the clock, or by the time granted when the
    // service answers sooner than asked, whichever comes first.
    QElapsedTimer clock;
    clock.start();
    int granted = 0;
    for (;;) {
        const qint64 left = std::min<qint64>(m_readTimeoutMs - granted, m_readTimeoutMs - clock.elapsed());
        const int slice = int(std::clamp<qint64>(left, 0, kReadSliceMs));
        const HidService::WaitResult r = m_service.waitRead(m_readHandle, slice, report);
        granted += slice;
        if (r != HidService::WaitResult::TimedOut)
            return r;
        if (stopAsked()) {
            *stopped = true;
            return r;
        }
        if (granted >= m_readTimeoutMs || clock.elapsed() >= m_readTimeoutMs)
            return r;
        if (!m_service.beginRead(m_readHandle, length))
            return HidService::WaitResult::Failed;
    }
}

void HidChannel::abandonRead()
{
    m_service.cancelRead(m_readHandle);
    closeHandle(m_hidHandle);
    closeHandle(m_readHandle);
    // HidDeviceFound stays: the next discovery reopens the device.
}

// ---------------------------------------------------------------- chunked text

void HidChannel::ENVOI_SUR_USB_HID(const QString &text)
{
    ENVOI_SUR_USB_HID(Cp1252::encode(text));
}

void HidChannel::ENVOI_SUR_USB_HID(const QByteArray &bytes)
{
    sendTextInReports(bytes, [this](const QByteArray &reply) {
        if (!m_monitor)
            return;
        // The monitor is only a viewer: whatever it does, the send goes on.
        try {
            m_monitor(reply, m_caption ? m_caption() : QString());
        } catch (...) {
        }
    });
}

void HidChannel::sendTextInReports(const QByteArray &bytes, const ChunkReplyConsumer &consumer)
{
    int pos = 2; // next free data byte
    for (char ch : bytes) {
        setByte(0, kChunkCommand, CellForm::TwoDigits);
        setByte(1, quint8(pos + 1), CellForm::Bare);
        setByte(pos, quint8(ch), CellForm::Bare);
        ++pos;
        if (ch == kEtx) { // ETX closes a frame
            chunkExchange(consumer);
            pos = 2;
        }
        if (pos == 2 + kChunkTextBytes) {
            chunkExchange(consumer);
            pos = 2;
        }
    }
    // The tail that neither ends with ETX nor fills a report still belongs to the text.
    if (pos > 2)
        chunkExchange(consumer);
}

void HidChannel::chunkExchange(const ChunkReplyConsumer &consumer)
{
    but_RD_HID_Click();
    // Only an input report is a reply: with no display, or none answering, the buffer still
    // holds our own chunk.
    if (!m_lastExchangeRead || m_bytes[0] != kChunkCommand || !consumer)
        return;
    QByteArray reply(kChunkReplyBytes, '\0');
    for (int j = 0; j < kChunkReplyBytes; ++j)
        reply[j] = char(m_bytes[size_t(j + 1)]);
    consumer(reply);
}

} // namespace velor
