#include "platform/HidapiService.h"

#include "platform/HidReportDescriptor.h"

#include <hidapi/hidapi.h>

#include <QDeadlineTimer>

#include <cerrno>

#ifdef __linux__
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "platform/WinError.h"
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs; MinGW's header declares the C functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <vector>
#endif

namespace velor {

namespace {

// Codes of the system the log's messages come from: errno values, Win32 error codes on Windows.
#ifdef Q_OS_WIN
constexpr int kNoDevice = ERROR_DEVICE_NOT_CONNECTED;
constexpr int kBadHandle = ERROR_INVALID_HANDLE;
constexpr int kIoError = ERROR_GEN_FAILURE;
constexpr int kBadDescriptor = ERROR_INVALID_DATA;
constexpr int kInvalid = ERROR_INVALID_PARAMETER;
constexpr int kTimedOut = ERROR_TIMEOUT;
void clearSystemError() { SetLastError(0); }
int systemErrorOr(int fallback)
{
    const DWORD code = GetLastError();
    return code != 0 ? int(code) : fallback;
}
#else
constexpr int kNoDevice = ENODEV;
constexpr int kBadHandle = EBADF;
constexpr int kIoError = EIO;
constexpr int kBadDescriptor = EPROTO;
constexpr int kInvalid = EINVAL;
constexpr int kTimedOut = ETIME;
void clearSystemError() { errno = 0; }
// hidapi leaves errno from the system call that failed; a failure without one still
// needs a code the log can show.
int systemErrorOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}
#endif

} // namespace

HidapiService::HidapiService()
{
    m_initialised = hid_init() == 0;
}

HidapiService::~HidapiService()
{
    for (const Open &o : std::as_const(m_open))
        hid_close(o.device);
    m_open.clear();
    hid_exit();
}

HidapiService::Open *HidapiService::find(Handle handle)
{
    auto it = m_open.find(handle);
    if (it == m_open.end()) {
        setError(kBadHandle);
        return nullptr;
    }
    return &it.value();
}

QList<QByteArray> HidapiService::enumerate()
{
    QList<QByteArray> paths;
    m_identities.clear();
    if (!m_initialised) {
        setError(kNoDevice);
        return paths;
    }
    clearSystemError();
    hid_device_info *list = hid_enumerate(0, 0);
    // hidraw lists one entry per top-level collection; the device node is what we open.
    for (hid_device_info *info = list; info; info = info->next) {
        const QByteArray path(info->path);
        if (m_identities.contains(path))
            continue;
        paths.append(path);
        m_identities.insert(path, {info->vendor_id, info->product_id, info->release_number});
    }
    hid_free_enumeration(list);
    setError(0);
    return paths;
}

HidService::Handle HidapiService::open(const QByteArray &path)
{
    if (!m_initialised) {
        setError(kNoDevice);
        return InvalidHandle;
    }
    // Only a HID interface answers the description request; hidapi itself must never see another
    // kind of node (0.13 crashes in its error path on Linux).
    bool usesReportIds = false;
    if (!describe(path, nullptr, &usesReportIds))
        return InvalidHandle;
    clearSystemError();
    hid_device *device = hid_open_path(path.constData());
    if (!device) {
        setError(systemErrorOr(kNoDevice));
        return InvalidHandle;
    }
    Open o;
    o.device = device;
    o.path = path;
    // Needed by every read.
    o.usesReportIds = usesReportIds;
    const Handle handle = m_nextHandle++;
    m_open.insert(handle, o);
    setError(0);
    return handle;
}

bool HidapiService::attributes(Handle handle, HidAttributes &out)
{
    Open *o = find(handle);
    if (!o)
        return false;
    auto it = m_identities.constFind(o->path);
    if (it != m_identities.cend()) {
        out.vendorId = it->vendorId;
        out.productId = it->productId;
        out.versionNumber = it->version;
        setError(0);
        return true;
    }
    // Opened without a fresh enumeration: ask the device itself.
    clearSystemError();
    const hid_device_info *info = hid_get_device_info(o->device);
    if (!info) {
        setError(systemErrorOr(kIoError));
        return false;
    }
    out.vendorId = info->vendor_id;
    out.productId = info->product_id;
    out.versionNumber = info->release_number;
    setError(0);
    return true;
}

#ifndef Q_OS_WIN
bool HidapiService::fetchDescriptor(const QByteArray &path, QByteArray &out)
{
#ifdef __linux__
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setError(errno);
        return false;
    }
    int size = 0;
    hidraw_report_descriptor descriptor{};
    bool ok = ::ioctl(fd, HIDIOCGRDESCSIZE, &size) >= 0;
    if (ok && (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE)) {
        errno = EPROTO;
        ok = false;
    }
    if (ok) {
        descriptor.size = quint32(size);
        ok = ::ioctl(fd, HIDIOCGRDESC, &descriptor) >= 0;
    }
    const int error = errno;
    ::close(fd);
    if (!ok) {
        setError(error);
        return false;
    }
    out = QByteArray(reinterpret_cast<const char *>(descriptor.value), int(descriptor.size));
    setError(0);
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(out);
    setError(ENOSYS);
    return false;
#endif
}
#endif

bool HidapiService::describe(const QByteArray &path, HidCapabilities *caps, bool *usesReportIds)
{
#ifdef Q_OS_WIN
    // The system's own parse of the descriptor: HidD_GetPreparsedData and HidP_GetCaps, on a
    // handle opened without access (enough for these queries, and never refused for sharing).
    const HANDLE h = CreateFileA(path.constData(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setError(int(GetLastError()));
        return false;
    }
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!HidD_GetPreparsedData(h, &data)) {
        setError(systemErrorOr(kBadDescriptor));
        CloseHandle(h);
        return false;
    }
    HIDP_CAPS c{};
    const bool ok = HidP_GetCaps(data, &c) == HIDP_STATUS_SUCCESS;
    bool ids = false;
    if (ok) {
        // Report IDs are in use when an input item names one other than 0.
        USHORT n = c.NumberInputButtonCaps;
        std::vector<HIDP_BUTTON_CAPS> buttons(n);
        if (n && HidP_GetButtonCaps(HidP_Input, buttons.data(), &n, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < n; ++i)
                ids = ids || buttons[i].ReportID != 0;
        n = c.NumberInputValueCaps;
        std::vector<HIDP_VALUE_CAPS> values(n);
        if (n && HidP_GetValueCaps(HidP_Input, values.data(), &n, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < n; ++i)
                ids = ids || values[i].ReportID != 0;
    }
    HidD_FreePreparsedData(data);
    CloseHandle(h);
    if (!ok) {
        setError(kBadDescriptor);
        return false;
    }
    if (caps) {
        caps->usage = c.Usage;
        caps->usagePage = c.UsagePage;
        caps->inputReportByteLength = c.InputReportByteLength;
        caps->outputReportByteLength = c.OutputReportByteLength;
        caps->featureReportByteLength = c.FeatureReportByteLength;
        caps->numberLinkCollectionNodes = c.NumberLinkCollectionNodes;
        caps->numberInputButtonCaps = c.NumberInputButtonCaps;
        caps->numberInputValueCaps = c.NumberInputValueCaps;
        caps->numberInputDataIndices = c.NumberInputDataIndices;
        caps->numberOutputButtonCaps = c.NumberOutputButtonCaps;
        caps->numberOutputValueCaps = c.NumberOutputValueCaps;
        caps->numberOutputDataIndices = c.NumberOutputDataIndices;
        caps->numberFeatureButtonCaps = c.NumberFeatureButtonCaps;
        caps->numberFeatureValueCaps = c.NumberFeatureValueCaps;
        caps->numberFeatureDataIndices = c.NumberFeatureDataIndices;
    }
    *usesReportIds = ids;
    setError(0);
    return true;
#else
    QByteArray bytes;
    if (!fetchDescriptor(path, bytes))
        return false;
    const HidReportDescriptor parsed = HidReportDescriptor::parse(bytes);
    // Opening only needs the report IDs: a descriptor we cannot parse means none.
    *usesReportIds = parsed.isValid() && parsed.usesReportIds();
    if (!caps) {
        setError(0);
        return true;
    }
    if (!parsed.isValid()) {
        setError(kBadDescriptor);
        return false;
    }
    *caps = parsed.capabilities();
    setError(0);
    return true;
#endif
}

bool HidapiService::capabilities(Handle handle, HidCapabilities &out)
{
    Open *o = find(handle);
    if (!o)
        return false;
    HidCapabilities caps;
    if (!describe(o->path, &caps, &o->usesReportIds))
        return false;
    out = caps;
    return true;
}

qint64 HidapiService::write(Handle handle, const QByteArray &report)
{
    Open *o = find(handle);
    if (!o)
        return -1;
    clearSystemError();
    const int written = hid_write(o->device, reinterpret_cast<const unsigned char *>(report.constData()),
                                  size_t(report.size()));
    if (written < 0) {
        setError(systemErrorOr(kIoError));
        return -1;
    }
    setError(0);
    return written;
}

bool HidapiService::beginRead(Handle handle, int length)
{
    Open *o = find(handle);
    if (!o)
        return false;
    // Without report IDs the device sends data bytes only: one byte for the ID we put in front.
    if (length < (o->usesReportIds ? 1 : 2)) {
        setError(kInvalid);
        return false;
    }
    o->pendingLength = length;
    setError(0);
    return true;
}

HidService::WaitResult HidapiService::waitRead(Handle handle, int timeoutMs, QByteArray &report)
{
    Open *o = find(handle);
    if (!o)
        return WaitResult::Failed;
    const int length = o->pendingLength;
    if (length == 0) {
        setError(kInvalid);
        return WaitResult::Failed;
    }
    o->pendingLength = 0;
    QByteArray buffer(length, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data());
    const int skip = o->usesReportIds ? 0 : 1;
    // A signal to the process (a child program ending) cuts the system's wait short: wait on
    // for the rest of the time.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    int got = 0;
    do {
        clearSystemError();
        got = hid_read_timeout(o->device, bytes + skip, size_t(length - skip), int(deadline.remainingTime()));
    } while (got < 0 && errno == EINTR && !deadline.hasExpired());
    if (got < 0 && errno == EINTR)
        got = 0;
    if (got < 0) {
        setError(systemErrorOr(kIoError));
        return WaitResult::Failed;
    }
    if (got == 0) {
        setError(kTimedOut);
        return WaitResult::TimedOut;
    }
    report = buffer;
    setError(0);
    return WaitResult::Completed;
}

void HidapiService::cancelRead(Handle handle)
{
    // Reads are synchronous here: nothing is left in flight, only the pending request.
    if (Open *o = find(handle)) {
        o->pendingLength = 0;
        setError(0);
    }
}

bool HidapiService::close(Handle handle)
{
    Open *o = find(handle);
    if (!o)
        return false;
    hid_close(o->device);
    m_open.remove(handle);
    setError(0);
    return true;
}

QString HidapiService::errorMessage(quint32 code) const
{
#ifdef Q_OS_WIN
    // The system's text without our code suffix, ending like a system message.
    return (winErrorText(code).section(QStringLiteral(" ("), 0, -2) + QStringLiteral("\r\n")).left(128);
#else
    return posixErrorMessage(code);
#endif
}

} // namespace velor
