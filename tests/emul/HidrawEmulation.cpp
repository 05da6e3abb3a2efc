// hidraw nodes at the udev and system-call boundary, for hidapi's hidraw backend: the libudev
// calls it enumerates with answer from emulated USB HID interfaces (a hidraw node under a HID
// device under a USB interface under a USB device, with their sysfs attributes), and open, read,
// write, poll, ioctl, fstat and close on a node's path reach the emulated device. Each open of a
// node is one end of a SOCK_SEQPACKET socket pair, so reads keep report boundaries as hidraw's
// do; the library holds the other end, where the device's input reports go in.
#include "velor_emul.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Any path starting with this prefix counts as a node path. An unknown one fails with ENOENT
// instead of reaching the real open. Node i's path is this prefix followed by i.
constexpr const char *kNodePrefix = "/dev/hidraw-emul";
// Any open under this root stays emulated. It fails with ENOENT unless it names a plugged node's
// report_descriptor attribute.
constexpr const char *kSysPrefix = "/sys/devices/velor-emul/";
// fstat puts this major number in st_rdev and udev_device_new_from_devnum requires it. The minor
// is the node index, so both resolve a descriptor to the same node.
constexpr unsigned kMajor = 239;
// g_ours and State::files are indexed directly by descriptor number. An open whose descriptor
// reaches this bound is undone with EMFILE.
constexpr int kMaxFd = 65536;
// The largest write writeEmulated accepts, and the size of the buffer the device callback answers
// into.
constexpr size_t kMaxReport = 4096;

template <typename F>
F real(const char *name)
{
    // Finds the next definition of name after this one in symbol search order. The wrappers below
    // use it to pass calls they do not handle to the functions they shadow.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Declares a function-local static, so each wrapper runs dlsym once, on its first call. The
// trailing (void)0 lets a use of the macro end with a semicolon.
#define REAL(name)                                                                                                     \
    static auto real_##name = real<decltype(&::name)>(#name);                                                         \
    (void)0

// Each node is known by its index in State::nodes. Nodes are never removed, so the indexes held by
// open files and udev devices stay valid.
struct Node {
    uint16_t vendor = 0, product = 0, release = 0;
    std::string productName;
    std::vector<unsigned char> descriptor;
    // False hides the node from enumeration, udev lookups and open, and makes its open files dead.
    bool plugged = true;
    // When false, open fails with EACCES while the node still enumerates.
    bool access = true;
    // Incremented on each replug. A file opened under an older generation stays dead even after
    // the node is plugged again.
    int generation = 0;
    // Called for each accepted write, outside the lock. A nonzero answer goes to every live reader
    // as an input report. When null, writes succeed with no answer.
    velor_hidraw_device device = nullptr;
    void *context = nullptr;
    // Counts writes that passed the dead and length checks, whether or not a device answered.
    int writes = 0;
    // nodeOfPath matches this exactly. Reset replaces it with "(removed)", so old paths no longer
    // open.
    std::string path;
};

// One open file of a node: the program's end and the device's end of its socket pair.
struct OpenFile {
    // -1 marks an unused slot. Close restores these defaults.
    int node = -1;
    // The node's generation at open time, which deadLocked compares.
    int generation = 0;
    // Reports sent here become readable on the program's descriptor. Close closes it together with
    // that descriptor.
    int deviceEnd = -1;
};

// The mutex guards everything here. g_ours lives outside, so the read and write wrappers can pass
// foreign descriptors through without locking.
struct State {
    std::mutex mutex;
    std::vector<std::unique_ptr<Node>> nodes;
    // Sized once to kMaxFd slots and indexed by descriptor, so it never reallocates.
    std::vector<OpenFile> files = std::vector<OpenFile>(kMaxFd);
    // Delivery, reset, unplug and open_count walk this list rather than all kMaxFd slots.
    std::vector<int> open; // our descriptors, in opening order
};

// Cheap test on every read and write of the process: is this descriptor one of ours?
std::atomic<bool> g_ours[kMaxFd];

// Created on first use by whichever wrapper or control call comes first.
State &state()
{
    static State *s = new State; // never destroyed: descriptors may be closed from exit handlers
    return *s;
}

bool ours(int fd)
{
    // Rejects negative and out-of-range descriptors before indexing g_ours.
    return fd >= 0 && fd < kMaxFd && g_ours[fd].load(std::memory_order_acquire);
}

// The caller holds the mutex and fd must be ours. A file is dead when its node is unplugged or was
// replugged after the file opened.
bool deadLocked(State &s, int fd)
{
    const OpenFile &f = s.files[size_t(fd)];
    const Node &n = *s.nodes[size_t(f.node)];
    return !n.plugged || n.generation != f.generation;
}

// Locking form of deadLocked, for wrappers that do not already hold the mutex.
bool dead(int fd)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return deadLocked(s, fd);
}

// Vendor 0x1234 and product 0xAB give "0003:1234:00AB", the stem of the HID device directory name.
std::string hidId(const Node &n)
{
    char b[64];
    std::snprintf(b, sizeof b, "0003:%04X:%04X", n.vendor, n.product);
    return b;
}

// sysfs paths of node i: its USB device, USB interface, HID device and hidraw node.
std::string usbDevicePath(int i)
{
    // Node 0 gives ".../usb1/1-1".
    return std::string(kSysPrefix) + "usb1/1-" + std::to_string(i + 1);
}
std::string usbInterfacePath(int i)
{
    // Node 0 gives ".../usb1/1-1/1-1:1.0".
    return usbDevicePath(i) + "/1-" + std::to_string(i + 1) + ":1.0";
}
std::string hidPath(State &s, int i)
{
    char b[16];
    // The suffix is index + 1 in four hex digits: node 0 gives ".0001", so its HID directory is
    // "0003:1234:00AB.0001".
    std::snprintf(b, sizeof b, ".%04X", unsigned(i + 1));
    return usbInterfacePath(i) + "/" + hidId(*s.nodes[size_t(i)]) + b;
}
std::string hidrawPath(State &s, int i)
{
    // Enumeration lists this path, and it is the only syspath udev_device_new_from_syspath
    // accepts. Node 2's path ends "hidraw/hidraw-emul2".
    return hidPath(s, i) + "/hidraw/hidraw-emul" + std::to_string(i);
}

// A linear search that also matches unplugged nodes, so callers check plugged themselves.
int nodeOfPath(State &s, const char *path)
{
    for (size_t i = 0; i < s.nodes.size(); ++i)
        if (s.nodes[i]->path == path)
            return int(i);
    return -1;
}

// open() of a node or of an emulated sysfs file; -2 when the path is none of ours.
int openEmulated(const char *path, int flags)
{
    if (!path)
        return -2;
    const bool node = std::strncmp(path, kNodePrefix, std::strlen(kNodePrefix)) == 0;
    const bool sys = std::strncmp(path, kSysPrefix, std::strlen(kSysPrefix)) == 0;
    if (!node && !sys)
        return -2;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (sys) {
        // The report descriptor attribute of a HID device, read by the enumeration.
        for (size_t i = 0; i < s.nodes.size(); ++i) {
            const std::string hid = hidPath(s, int(i));
            const std::string raw = hidrawPath(s, int(i));
            // Both the HID device's attribute and the same attribute reached through the hidraw
            // node's device link resolve here.
            if (s.nodes[i]->plugged
                && (path == hid + "/report_descriptor" || path == raw + "/device/report_descriptor")) {
                // A memfd holding a copy of the descriptor gives the caller an ordinary file. It
                // is never marked ours, so reads on it go straight to the real read.
                const int fd = memfd_create("report_descriptor", MFD_CLOEXEC);
                const auto &d = s.nodes[i]->descriptor;
                // If memfd_create failed, fd is -1 and is returned with its errno.
                if (fd >= 0 && (::pwrite(fd, d.data(), d.size(), 0) != ssize_t(d.size()))) {
                    ::close(fd);
                    errno = EIO;
                    return -1;
                }
                return fd;
            }
        }
        errno = ENOENT;
        return -1;
    }
    const int n = nodeOfPath(s, path);
    if (n < 0 || !s.nodes[size_t(n)]->plugged) {
        errno = ENOENT;
        return -1;
    }
    if (!s.nodes[size_t(n)]->access) {
        errno = EACCES;
        return -1;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps report boundaries. On failure the socketpair errno is returned.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // The caller's O_NONBLOCK applies only to its own end. The device end is always nonblocking.
    if (flags & O_NONBLOCK)
        ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    // The descriptor number is only known after the pair exists, so the bound is checked here.
    if (pair[0] >= kMaxFd) {
        ::close(pair[0]);
        ::close(pair[1]);
        errno = EMFILE;
        return -1;
    }
    s.files[size_t(pair[0])] = OpenFile{n, s.nodes[size_t(n)]->generation, pair[1]};
    s.open.push_back(pair[0]);
    // Set only after the slot is filled, so a thread that sees the flag finds a complete OpenFile.
    g_ours[pair[0]].store(true, std::memory_order_release);
    return pair[0];
}

// Input report to every reader of a node.
void deliverLocked(State &s, int node, const unsigned char *report, size_t length)
{
    for (int fd : s.open) {
        const OpenFile &f = s.files[size_t(fd)];
        if (f.node == node && !deadLocked(s, fd))
            ::send(f.deviceEnd, report, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
}

// The caller has already checked ours(fd).
ssize_t writeEmulated(int fd, const void *buffer, size_t count)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (deadLocked(s, fd)) {
        errno = ENODEV;
        return -1;
    }
    // hidraw takes one report per write: the report number first, at least one data byte.
    if (count < 2 || count > kMaxReport) {
        errno = EINVAL;
        return -1;
    }
    const int node = s.files[size_t(fd)].node;
    Node &n = *s.nodes[size_t(node)];
    ++n.writes;
    const velor_hidraw_device device = n.device;
    void *context = n.context;
    const int generation = n.generation;
    // The callback runs unlocked so it can call control functions such as velor_hidraw_emul_input,
    // which take this non-recursive mutex.
    lock.unlock();
    if (!device)
        return ssize_t(count);
    std::vector<unsigned char> answer(kMaxReport);
    // The node index is passed along with the context, so one callback can serve several nodes.
    const size_t length = device(context, node, static_cast<const unsigned char *>(buffer), count, answer.data(),
                                 answer.size());
    lock.lock();
    // After relocking, the answer is dropped if the node was unplugged or replugged during the
    // callback, or if the claimed length exceeds the buffer. n is still valid because nodes are
    // never freed.
    if (length > 0 && length <= answer.size() && n.plugged && n.generation == generation)
        deliverLocked(s, node, answer.data(), length);
    // The whole write is reported as done even when no answer was delivered.
    return ssize_t(count);
}

int ioctlEmulated(int fd, unsigned long request, void *arg)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (deadLocked(s, fd)) {
        errno = ENODEV;
        return -1;
    }
    const Node &n = *s.nodes[size_t(s.files[size_t(fd)].node)];
    // Every hidraw request has type 'H'. Anything else gets ENOTTY, like a non-hidraw device.
    if (_IOC_TYPE(request) != 'H') {
        errno = ENOTTY;
        return -1;
    }
    // For the variable-length name and phys requests, this is the buffer length the caller
    // encoded.
    const unsigned size = _IOC_SIZE(request);
    // Copies at most size bytes, always terminated, and returns the count copied. Size 8 with
    // "Keyboard X" copies "Keyboar" plus '\0' and returns 8. An empty text copies just the
    // terminator and returns 1.
    auto copyText = [&](const std::string &text) {
        const size_t n = std::min<size_t>(size, text.size() + 1);
        if (n > 0) {
            std::memcpy(arg, text.c_str(), n);
            static_cast<char *>(arg)[n - 1] = '\0';
        }
        return int(n);
    };
    switch (_IOC_NR(request)) {
    case 0x01: // HIDIOCGRDESCSIZE
        *static_cast<int *>(arg) = int(n.descriptor.size());
        return 0;
    case 0x02: { // HIDIOCGRDESC: as many bytes as asked, at most the descriptor
        auto *d = static_cast<hidraw_report_descriptor *>(arg);
        if (d->size > HID_MAX_DESCRIPTOR_SIZE - 1) {
            errno = EINVAL;
            return -1;
        }
        // Bytes past the descriptor's end are left as the caller had them.
        std::memcpy(d->value, n.descriptor.data(), std::min<size_t>(d->size, n.descriptor.size()));
        return 0;
    }
    case 0x03: { // HIDIOCGRAWINFO
        auto *info = static_cast<hidraw_devinfo *>(arg);
        info->bustype = 3; // BUS_USB
        // hidraw_devinfo holds these IDs as signed fields, hence the casts.
        info->vendor = short(n.vendor);
        info->product = short(n.product);
        return 0;
    }
    case 0x04: // HIDIOCGRAWNAME
        return copyText(n.productName);
    case 0x05: // HIDIOCGRAWPHYS
        return copyText("usb-velor-emul-1/input0");
    case 0x08: // HIDIOCGRAWUNIQ
        return copyText("");
    default: // feature and other reports: the emulated devices have none
        errno = EINVAL;
        return -1;
    }
}

} // namespace

// ------------------------------------------------------------------ udev

struct udev {
    // udev_unref decrements this count, deletes at zero and always returns null.
    int refs = 1;
};

// Entries form a singly linked list through next. The enumerate that owns them keeps them until
// its next scan or its deletion.
struct udev_list_entry {
    std::string name;
    udev_list_entry *next = nullptr;
};

struct udev_enumerate {
    int refs = 1;
    std::vector<std::string> subsystems;
    std::vector<std::unique_ptr<udev_list_entry>> entries;
};

// kind is the level in the hidraw, HID, interface, device chain. node is the index used for
// attribute lookups.
struct udev_device {
    enum Kind { Hidraw, Hid, UsbInterface, UsbDevice };
    int refs = 1;
    Kind kind = Hidraw;
    int node = -1;
    std::string syspath;
    std::string devnode;
    std::unique_ptr<udev_device> parent; // owned by the child, as libudev's are
    std::vector<std::unique_ptr<std::string>> attributes; // values handed out live as long as the device
};

namespace {

// Only the Hidraw level gets a devnode. The others keep it empty, so udev_device_get_devnode
// returns null for them.
udev_device *makeDevice(State &s, udev_device::Kind kind, int node)
{
    auto *d = new udev_device;
    d->kind = kind;
    d->node = node;
    switch (kind) {
    case udev_device::Hidraw:
        d->syspath = hidrawPath(s, node);
        d->devnode = s.nodes[size_t(node)]->path;
        break;
    case udev_device::Hid: d->syspath = hidPath(s, node); break;
    case udev_device::UsbInterface: d->syspath = usbInterfacePath(node); break;
    case udev_device::UsbDevice: d->syspath = usbDevicePath(node); break;
    }
    return d;
}

const char *subsystemOf(udev_device::Kind kind)
{
    switch (kind) {
    case udev_device::Hidraw: return "hidraw";
    case udev_device::Hid: return "hid";
    default: return "usb";
    }
}

// hidraw and hid devices have no devtype. The parent walk treats null as matching only when no
// devtype is asked.
const char *devtypeOf(udev_device::Kind kind)
{
    switch (kind) {
    case udev_device::UsbInterface: return "usb_interface";
    case udev_device::UsbDevice: return "usb_device";
    default: return nullptr;
    }
}

} // namespace

extern "C" {

udev *udev_new(void)
{
    return new udev;
}

udev *udev_unref(udev *u)
{
    if (u && --u->refs == 0)
        delete u;
    return nullptr;
}

udev_enumerate *udev_enumerate_new(udev *)
{
    return new udev_enumerate;
}

udev_enumerate *udev_enumerate_unref(udev_enumerate *e)
{
    if (e && --e->refs == 0)
        delete e;
    return nullptr;
}

int udev_enumerate_add_match_subsystem(udev_enumerate *e, const char *subsystem)
{
    if (!e || !subsystem)
        return -EINVAL;
    e->subsystems.emplace_back(subsystem);
    return 0;
}

// Each scan clears earlier results. Subsystem filters other than hidraw do not exclude anything
// once hidraw or no filter is present. Entries come in node-index order, skipping unplugged nodes.
int udev_enumerate_scan_devices(udev_enumerate *e)
{
    if (!e)
        return -EINVAL;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    e->entries.clear();
    bool wantsHidraw = e->subsystems.empty();
    for (const std::string &sub : e->subsystems)
        wantsHidraw = wantsHidraw || sub == "hidraw";
    if (!wantsHidraw)
        return 0; // only hidraw nodes exist on this machine
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        if (!s.nodes[i]->plugged)
            continue;
        auto entry = std::make_unique<udev_list_entry>();
        entry->name = hidrawPath(s, int(i));
        // Links the previous entry before the move. The pointer stays valid because the entry
        // object itself never moves.
        if (!e->entries.empty())
            e->entries.back()->next = entry.get();
        e->entries.push_back(std::move(entry));
    }
    return 0;
}

udev_list_entry *udev_enumerate_get_list_entry(udev_enumerate *e)
{
    return e && !e->entries.empty() ? e->entries.front().get() : nullptr;
}

udev_list_entry *udev_list_entry_get_next(udev_list_entry *entry)
{
    return entry ? entry->next : nullptr;
}

const char *udev_list_entry_get_name(udev_list_entry *entry)
{
    return entry ? entry->name.c_str() : nullptr;
}

// Only plugged hidraw syspaths resolve, so the other levels exist only as parents.
udev_device *udev_device_new_from_syspath(udev *, const char *syspath)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; syspath && i < s.nodes.size(); ++i)
        if (s.nodes[i]->plugged && hidrawPath(s, int(i)) == syspath)
            return makeDevice(s, udev_device::Hidraw, int(i));
    errno = ENODEV;
    return nullptr;
}

udev_device *udev_device_new_from_devnum(udev *, char type, dev_t devnum)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const unsigned minor = ::minor(devnum);
    // The minor is the node index, as fstat sets it. Only character devices with the emulation's
    // major match.
    if (type == 'c' && ::major(devnum) == kMajor && minor < s.nodes.size() && s.nodes[minor]->plugged)
        return makeDevice(s, udev_device::Hidraw, int(minor));
    errno = ENODEV;
    return nullptr;
}

udev_device *udev_device_unref(udev_device *d)
{
    if (d && --d->refs == 0)
        delete d;
    return nullptr;
}

const char *udev_device_get_devnode(udev_device *d)
{
    return d && !d->devnode.empty() ? d->devnode.c_str() : nullptr;
}

const char *udev_device_get_syspath(udev_device *d)
{
    return d ? d->syspath.c_str() : nullptr;
}

// Walks Hidraw, Hid, UsbInterface, UsbDevice by kind + 1, so the enum order matters. Parents are
// built lazily and owned by their child, so repeated calls return the same pointer. From a hidraw
// device, ("usb", "usb_device") passes the hid level and the interface, then returns the
// UsbDevice. From a UsbDevice the loop never runs, so the result is null.
udev_device *udev_device_get_parent_with_subsystem_devtype(udev_device *d, const char *subsystem, const char *devtype)
{
    if (!d || !subsystem)
        return nullptr;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (udev_device *child = d; child->kind != udev_device::UsbDevice;) {
        if (!child->parent)
            child->parent.reset(makeDevice(s, udev_device::Kind(child->kind + 1), d->node));
        udev_device *p = child->parent.get();
        const char *type = devtypeOf(p->kind);
        if (std::strcmp(subsystemOf(p->kind), subsystem) == 0 && (!devtype || (type && std::strcmp(type, devtype) == 0)))
            return p;
        child = p;
    }
    return nullptr;
}

// Each call appends a fresh string, so every returned pointer lives until the device is freed,
// even when the same name is read twice.
const char *udev_device_get_sysattr_value(udev_device *d, const char *name)
{
    if (!d || !name)
        return nullptr;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Unplugged nodes still answer attributes for devices created before the unplug.
    const Node &n = *s.nodes[size_t(d->node)];
    std::string value;
    const std::string attr(name);
    char b[16];
    switch (d->kind) {
    case udev_device::Hid:
        if (attr != "uevent")
            return nullptr;
        // Each ID takes eight uppercase hex digits: vendor 0x1234 and product 0xAB give
        // "HID_ID=0003:00001234:000000AB".
        std::snprintf(b, sizeof b, "%08X", n.vendor);
        value = "DRIVER=hid-generic\nHID_ID=0003:" + std::string(b);
        std::snprintf(b, sizeof b, "%08X", n.product);
        value += ":" + std::string(b) + "\nHID_NAME=" + n.productName + "\nHID_PHYS=usb-velor-emul-1/input0\nHID_UNIQ=\n";
        break;
    case udev_device::UsbDevice:
        if (attr == "manufacturer")
            value = "Velor";
        else if (attr == "product")
            value = n.productName;
        else if (attr == "bcdDevice") {
            // Four lowercase hex digits: release 0x0100 gives "0100".
            std::snprintf(b, sizeof b, "%04x", n.release);
            value = b;
        } else if (attr == "idVendor") {
            std::snprintf(b, sizeof b, "%04x", n.vendor);
            value = b;
        } else if (attr == "idProduct") {
            std::snprintf(b, sizeof b, "%04x", n.product);
            value = b;
        } else
            return nullptr;
        break;
    case udev_device::UsbInterface:
        if (attr != "bInterfaceNumber")
            return nullptr;
        // Each emulated device has a single interface, numbered 00.
        value = "00";
        break;
    // A hidraw device has no sysattrs here.
    default:
        return nullptr;
    }
    d->attributes.push_back(std::make_unique<std::string>(value));
    return d->attributes.back()->c_str();
}

// ------------------------------------------------------------------ system calls

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    // The variadic mode is read only with O_CREAT or O_TMPFILE, since without them the argument
    // need not be passed.
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    const int fd = openEmulated(path, flags);
    // -2 means the path is not emulated. Any other value, including -1 with errno set, is the
    // emulated result.
    if (fd != -2)
        return fd;
    REAL(open);
    return real_open(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    const int fd = openEmulated(path, flags);
    if (fd != -2)
        return fd;
    REAL(open64);
    return real_open64(path, flags, mode);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    REAL(read);
    // Foreign descriptors skip the lock entirely.
    if (!ours(fd))
        return real_read(fd, buffer, count);
    // A dead file fails at once, so reports queued before the unplug are not returned.
    if (dead(fd)) {
        errno = EIO;
        return -1;
    }
    // Each read takes one whole report. A shorter buffer gets the report cut short, and the rest
    // is discarded by SOCK_SEQPACKET.
    const ssize_t n = real_read(fd, buffer, count);
    // An unplug shuts the device end down, which makes a blocked read return 0, and that becomes
    // EIO here.
    if (n <= 0 && dead(fd)) { // unplugged while this read waited
        errno = EIO;
        return -1;
    }
    return n;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    if (ours(fd))
        return writeEmulated(fd, buffer, count);
    REAL(write);
    return real_write(fd, buffer, count);
}

int close(int fd)
{
    REAL(close);
    // The flag, device end, slot and open list are cleared under the lock before the real close. A
    // descriptor number reused by a later open therefore is not taken as ours.
    if (ours(fd)) {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        g_ours[fd].store(false, std::memory_order_release);
        real_close(s.files[size_t(fd)].deviceEnd);
        s.files[size_t(fd)] = OpenFile{};
        std::erase(s.open, fd);
    }
    return real_close(fd);
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    // One pointer argument is read for every request, since every hidraw request takes one.
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (ours(fd))
        return ioctlEmulated(fd, request, arg);
    REAL(ioctl);
    return real_ioctl(fd, request, arg);
}

int poll(struct pollfd *fds, nfds_t nfds, int timeout)
{
    REAL(poll);
    // When no entry is ours, the call passes straight through.
    bool any = false;
    for (nfds_t i = 0; i < nfds; ++i)
        any = any || ours(fds[i].fd);
    if (!any)
        return real_poll(fds, nfds, timeout);
    // A node that is gone reports an error and a hang-up at once, as hidraw's poll does.
    auto markDead = [&] {
        int ready = 0;
        for (nfds_t i = 0; i < nfds; ++i) {
            if (ours(fds[i].fd) && dead(fds[i].fd))
                fds[i].revents = POLLERR | POLLHUP;
            ready += fds[i].revents != 0;
        }
        return ready;
    };
    for (nfds_t i = 0; i < nfds; ++i)
        fds[i].revents = 0;
    // If a file is already dead, a zero-timeout poll fills in the other entries. Marking then runs
    // again because that poll overwrote the dead entries' revents.
    if (markDead() > 0) {
        real_poll(fds, nfds, 0);
        return markDead();
    }
    // An unplug's shutdown wakes this wait, and the next marking reports the hang-up.
    const int rc = real_poll(fds, nfds, timeout);
    if (rc < 0)
        return rc;
    // Returns the number of entries with nonzero revents, foreign ones included.
    return markDead();
}

int fstat(int fd, struct stat *st) noexcept
{
    REAL(fstat);
    if (!ours(fd))
        return real_fstat(fd, st);
    // The socket's real stat is kept, with its type and device number replaced.
    const int rc = real_fstat(fd, st);
    if (rc == 0) {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        st->st_mode = S_IFCHR | 0660;
        // A minor equal to the node index lets udev_device_new_from_devnum map this descriptor
        // back to its node.
        st->st_rdev = makedev(kMajor, unsigned(s.files[size_t(fd)].node));
    }
    return rc;
}

// ------------------------------------------------------------------ control interface

int velor_hidraw_emul_add(uint16_t vendor, uint16_t product, uint16_t release, const unsigned char *descriptor,
                          size_t length, const char *product_name)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto n = std::make_unique<Node>();
    n->vendor = vendor;
    n->product = product;
    n->release = release;
    // descriptor must point to length readable bytes, which are copied.
    n->descriptor.assign(descriptor, descriptor + length);
    n->productName = product_name ? product_name : "";
    // The new index is the list size. It names the path and the minor, and stays unique after
    // reset because nodes are only appended.
    n->path = kNodePrefix + std::to_string(s.nodes.size());
    s.nodes.push_back(std::move(n));
    return int(s.nodes.size() - 1);
}

void velor_hidraw_emul_reset(void)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Files still open keep their node, dead, until they are closed.
    for (auto &n : s.nodes) {
        // Nodes are unplugged and renamed rather than erased, so indexes held by open files and
        // udev devices stay valid.
        n->plugged = false;
        n->device = nullptr;
        n->path = "(removed)";
    }
    // Shutting down every device end wakes blocked reads and polls, which then see the files as
    // dead.
    for (int fd : s.open)
        ::shutdown(s.files[size_t(fd)].deviceEnd, SHUT_RDWR);
}

const char *velor_hidraw_emul_path(int node)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The pointer aims into the node's own string, which reset replaces.
    return node >= 0 && size_t(node) < s.nodes.size() ? s.nodes[size_t(node)]->path.c_str() : nullptr;
}

void velor_hidraw_emul_set_device(int node, velor_hidraw_device device, void *context)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (node >= 0 && size_t(node) < s.nodes.size()) {
        s.nodes[size_t(node)]->device = device;
        s.nodes[size_t(node)]->context = context;
    }
}

void velor_hidraw_emul_set_plugged(int node, int plugged)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (node < 0 || size_t(node) >= s.nodes.size())
        return;
    Node &n = *s.nodes[size_t(node)];
    // Setting the current state again does nothing, so a repeated plug does not bump the
    // generation.
    if (n.plugged == bool(plugged))
        return;
    n.plugged = plugged != 0;
    if (plugged) {
        ++n.generation; // files opened before stay dead
        return;
    }
    // Wake every reader: its poll sees the hang-up, its read fails.
    for (int fd : s.open)
        if (s.files[size_t(fd)].node == node)
            ::shutdown(s.files[size_t(fd)].deviceEnd, SHUT_RDWR);
}

void velor_hidraw_emul_set_access(int node, int allowed)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Takes effect on later opens only. Files already open keep working.
    if (node >= 0 && size_t(node) < s.nodes.size())
        s.nodes[size_t(node)]->access = allowed != 0;
}

int velor_hidraw_emul_input(int node, const unsigned char *report, size_t length)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Empty reports are rejected. Delivery reaches only live files of this node.
    if (node < 0 || size_t(node) >= s.nodes.size() || !s.nodes[size_t(node)]->plugged || length == 0)
        return -1;
    deliverLocked(s, node, report, length);
    return 0;
}

int velor_hidraw_emul_open_count(int node)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    int count = 0;
    // Dead files still open count too, until they are closed.
    for (int fd : s.open)
        count += s.files[size_t(fd)].node == node;
    return count;
}

int velor_hidraw_emul_write_count(int node)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Out-of-range nodes report 0.
    return node >= 0 && size_t(node) < s.nodes.size() ? s.nodes[size_t(node)]->writes : 0;
}

} // extern "C"
