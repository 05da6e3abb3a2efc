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

namespace velor {

namespace {

// hidapi leaves errno from the system call that failed; a failure without one still
// needs a code the log can show.
int errnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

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
        setError(EBADF);
        return nullptr;
    }
    return &it.value();
}

QList<QByteArray> HidapiService::enumerate()
{
    QList<QByteArray> paths;
    m_identities.clear();
    if (!m_initialised) {
        setError(ENODEV);
        return paths;
    }
    errno = 0;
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
        setError(ENODEV);
        return InvalidHandle;
    }
    // Only a hidraw node answers the descriptor request; hidapi itself must never see another
    // kind of node (0.13 crashes in its error path).
    QByteArray descriptor;
    if (!fetchDescriptor(path, descriptor))
        return InvalidHandle;
    errno = 0;
    hid_device *device = hid_open_path(path.constData());
    if (!device) {
        setError(errnoOr(ENODEV));
        return InvalidHandle;
    }
    Open o;
    o.device = device;
    o.path = path;
    // Needed by every read; a descriptor we cannot parse means no report IDs.
    const HidReportDescriptor parsed = HidReportDescriptor::parse(descriptor);
    o.usesReportIds = parsed.isValid() && parsed.usesReportIds();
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
    errno = 0;
    const hid_device_info *info = hid_get_device_info(o->device);
    if (!info) {
        setError(errnoOr(EIO));
        return false;
    }
    out.vendorId = info->vendor_id;
    out.productId = info->product_id;
    out.versionNumber = info->release_number;
    setError(0);
    return true;
}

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

bool HidapiService::readDescriptor(Open &o, HidCapabilities *caps)
{
    QByteArray bytes;
    if (!fetchDescriptor(o.path, bytes))
        return false;
    const HidReportDescriptor parsed = HidReportDescriptor::parse(bytes);
    if (!parsed.isValid()) {
        setError(EPROTO);
        return false;
    }
    o.usesReportIds = parsed.usesReportIds();
    if (caps)
        *caps = parsed.capabilities();
    setError(0);
    return true;
}

bool HidapiService::capabilities(Handle handle, HidCapabilities &out)
{
    Open *o = find(handle);
    if (!o)
        return false;
    HidCapabilities caps;
    if (!readDescriptor(*o, &caps))
        return false;
    out = caps;
    return true;
}

qint64 HidapiService::write(Handle handle, const QByteArray &report)
{
    Open *o = find(handle);
    if (!o)
        return -1;
    errno = 0;
    const int written = hid_write(o->device, reinterpret_cast<const unsigned char *>(report.constData()),
                                  size_t(report.size()));
    if (written < 0) {
        setError(errnoOr(EIO));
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
        setError(EINVAL);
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
        setError(EINVAL);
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
        errno = 0;
        got = hid_read_timeout(o->device, bytes + skip, size_t(length - skip), int(deadline.remainingTime()));
    } while (got < 0 && errno == EINTR && !deadline.hasExpired());
    if (got < 0 && errno == EINTR)
        got = 0;
    if (got < 0) {
        setError(errnoOr(EIO));
        return WaitResult::Failed;
    }
    if (got == 0) {
        setError(ETIME);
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
    return posixErrorMessage(code);
}

} // namespace velor
