/*
 * Walks the platform's HID interface list, opening each path and reading its vendor and product
 * identity until one matches kVendorId and kProductId. It then reads that interface's capabilities
 * and opens a second handle on the same path for reads. Every platform call leaves its result code
 * in m_lastError, through takeError or an explicit value, and logStep writes that code beside each
 * step's label, so a step reports whichever call ran last before it. The handles, capabilities and
 * device path mean something only after find() returns true.
 */
#include "hid/HidDiscovery.h"

#include "hid/HidLog.h"
#include "platform/Hex.h"
#include "platform/PermissionDoctor.h"

#include <cerrno>

namespace velor {

namespace {

using hex::bare;

// Handles print as the 32-bit number the log has always shown ("FFFFFFFFh" when invalid).
QString handleText(HidService::Handle handle)
{
    return bare(quint32(handle)) + QLatin1Char('h');
}

} // namespace

// The default advisor decodes the path with the local 8-bit encoding for permissionAdvice;
// setPermissionAdvisor can replace it, and an empty advisor turns advice off, since find checks it
// before calling.
HidDiscovery::HidDiscovery(HidService &service, HidLog &log, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_log(log)
    , m_permissionAdvisor([](const QByteArray &path) { return permissionAdvice(QString::fromLocal8Bit(path)); })
{
}

HidDiscovery::~HidDiscovery()
{
    // Closes through the service directly rather than closeHandle, so neither m_lastError nor the
    // log changes.
    if (m_hidHandle != HidService::InvalidHandle)
        m_service.close(m_hidHandle);
    if (m_readHandle != HidService::InvalidHandle)
        m_service.close(m_readHandle);
}

void HidDiscovery::logStep(const QString &label)
{
    // Callers must set m_lastError first, by takeError or setLastError, or the step repeats an
    // older result.
    m_log.step(label, m_lastError);
}

void HidDiscovery::closeHandle(HidService::Handle &handle)
{
    // An already-closed handle reports EBADF without a platform call, so closeHandles after
    // abandonRead still logs both steps, each with that code.
    if (handle == HidService::InvalidHandle) {
        m_lastError = EBADF;
        return;
    }
    m_service.close(handle);
    takeError();
    handle = HidService::InvalidHandle;
}

void HidDiscovery::setFound(bool found)
{
    // Emits only on a real change; find() resets to false first, so a repeated successful
    // discovery emits false and then true.
    if (m_found == found)
        return;
    m_found = found;
    emit foundChanged(found);
}

bool HidDiscovery::find()
{
    // The pair of an earlier discovery (not one already closed after a read timeout).
    if (m_hidHandle != HidService::InvalidHandle)
        m_service.close(m_hidHandle);
    if (m_readHandle != HidService::InvalidHandle)
        m_service.close(m_readHandle);
    m_hidHandle = HidService::InvalidHandle;
    m_readHandle = HidService::InvalidHandle;
    m_caps = HidCapabilities();
    m_devicePath.clear();
    m_refused.clear();
    m_refusedAdvice.clear();
    setFound(false);
    bool lastInterface = false;

    // There is no interface class identifier to fetch here; the step keeps its place.
    m_lastError = 0;
    logStep(QStringLiteral("GetHidGuid"));

    const QList<QByteArray> paths = m_service.enumerate();
    takeError();
    // An empty list with a permission code means the enumeration itself was refused; "?" marks
    // that, and because m_refused is then no longer empty, no refused path replaces it.
    if (paths.isEmpty() && (m_lastError == EACCES || m_lastError == EPERM))
        m_refused = QByteArrayLiteral("?"); // the place to look for interfaces itself
    logStep(QStringLiteral("SetupDiClassDevs"));

    int index = 0;
    // The loop makes one pass more than there are paths, and that pass logs ENODATA and ends the
    // search. With three paths and no match, indexes 0 to 2 are tried and index 3 ends it; a match
    // at index 1 ends it after that pass.
    do {
        const bool exists = index < paths.size();
        // Past the last interface the system says there is no more data.
        m_lastError = exists ? 0 : ENODATA;
        logStep(QStringLiteral("SetupDiEnumDeviceInterfaces"));
        if (!exists) {
            lastInterface = true;
        } else {
            const QByteArray &path = paths[index];
            m_log.append(QStringLiteral("  DeviceInfoSet for device #") + QString::number(index) + QStringLiteral(": "));
            logStep(QStringLiteral("SetupDiGetDeviceInterfaceDetail"));
            // The path with its terminating zero is all the detail there is.
            m_log.append(QStringLiteral("  Required buffer size for the data: ") + QString::number(path.size() + 1));
            logStep(QStringLiteral(" Result of second call: "));
            m_log.append(QStringLiteral("  Device pathname: "));
            m_log.append(QStringLiteral("    ") + QString::fromLocal8Bit(path));

            m_hidHandle = m_service.open(path);
            takeError();
            logStep(QStringLiteral("CreateFile"));
            m_log.append(QStringLiteral("  Returned handle: ") + handleText(m_hidHandle));
            // Only a permission failure counts as refused. The first refused path is kept with its
            // advice; advice for later refused paths only reaches the log, and none is kept when
            // "?" is already recorded.
            const bool refused = m_hidHandle == HidService::InvalidHandle
                                 && (m_lastError == EACCES || m_lastError == EPERM);
            if (refused && m_refused.isEmpty())
                m_refused = path;
            if (refused && m_permissionAdvisor) {
                const QString advice = m_permissionAdvisor(path);
                if (m_refused == path)
                    m_refusedAdvice = advice;
                for (const QString &line : advice.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    m_log.append(QStringLiteral("  ") + line);
            }

            HidAttributes identity;
            // Preset so the logged structure size has a value even when the open failed and
            // attributes was not called.
            identity.size = 12;
            bool identified = false;
            if (m_hidHandle != HidService::InvalidHandle) {
                identified = m_service.attributes(m_hidHandle, identity);
                takeError();
            } // else the open's failure stays the step's result
            logStep(QStringLiteral("HidD_GetAttributes"));
            m_log.append(identified ? QStringLiteral("HIDD_ATTRIBUTES structure filled without error.")
                                    : QStringLiteral("Error in filling HIDD_ATTRIBUTES structure."));
            m_log.append(QStringLiteral("Structure size: ") + QString::number(identity.size));
            m_log.append(QStringLiteral("Vendor ID: ") + bare(identity.vendorId));
            m_log.append(QStringLiteral("Product ID: ") + bare(identity.productId));
            m_log.append(QStringLiteral("Version Number: ") + bare(identity.versionNumber));

            // An interface whose identity cannot be read never matches.
            if (identified && identity.vendorId == kVendorId && identity.productId == kProductId) {
                m_log.append(QStringLiteral("  My device detected"));
                m_devicePath = path;
                setFound(true);
            } else {
                setFound(false);
                // Each interface that does not match is closed, so after the loop m_hidHandle is
                // open only for the matched device.
                closeHandle(m_hidHandle);
                logStep(QStringLiteral("CloseHandle"));
            }
        }
        ++index;
    } while (!lastInterface && !m_found);

    m_lastError = 0;
    logStep(QStringLiteral("DestroyDeviceInfoList"));

    if (!m_found) {
        m_log.append(QStringLiteral(" Device not found."));
        return false;
    }

    readCapabilities();

    // If this open fails, found() stays true with an invalid read handle, and the exchange's read
    // step then reports EBADF.
    m_readHandle = m_service.open(m_devicePath);
    takeError();
    logStep(QStringLiteral("CreateFile, ReadHandle"));
    m_log.append(QStringLiteral("  Returned handle: ") + handleText(m_readHandle));

    prepareReadEvent();
    return true;
}

void HidDiscovery::readCapabilities()
{
    // The descriptor is read and parsed in one platform call; the steps that follow report
    // its outcome, as the parsed-data steps always have.
    HidCapabilities caps;
    // On failure the lengths fall back to a default HidCapabilities; the exchange checks the
    // output length before sending.
    const bool ok = m_service.capabilities(m_hidHandle, caps);
    takeError();
    m_caps = ok ? caps : HidCapabilities();
    logStep(QStringLiteral("HidD_GetPreparsedData"));
    logStep(QStringLiteral("HidP_GetCaps"));
    m_log.append(QStringLiteral("  Last error: ") + m_log.errorText(m_lastError));

    const HidCapabilities &c = m_caps;
    m_log.append(QStringLiteral("  Usage: ") + bare(c.usage));
    m_log.append(QStringLiteral("  Usage Page: ") + bare(c.usagePage));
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
        m_log.append(QLatin1String(label) + QString::number(value));

    logStep(QStringLiteral("HidP_GetValueCaps"));
    logStep(QStringLiteral("HidD_FreePreparsedData"));
}

void HidDiscovery::prepareReadEvent()
{
    // Reads here give up by themselves after their time limit; the event is the record of
    // that mechanism, made once for the life of the channel.
    if (!m_readEventCreated) {
        // Never reset, so readEventCreations stays 1 after any number of finds, and later
        // CreateEvent steps show the code left by the read-handle open.
        m_readEventCreated = true;
        ++m_readEventCreations;
        m_lastError = 0;
    }
    logStep(QStringLiteral("CreateEvent"));
}

void HidDiscovery::closeHandles()
{
    closeHandle(m_hidHandle);
    logStep(QStringLiteral("CloseHandle (HIDHandle)"));
    closeHandle(m_readHandle);
    logStep(QStringLiteral("CloseHandle (ReadHandle)"));
}

void HidDiscovery::abandonRead()
{
    // The pending read is cancelled before both handles go; neither close is logged here, so the
    // caller logs one step with the last close's code.
    m_service.cancelRead(m_readHandle);
    closeHandle(m_hidHandle);
    closeHandle(m_readHandle);
}

} // namespace velor
