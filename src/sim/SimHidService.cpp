#include "sim/SimHidService.h"

#include "sim/DisplayModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QQueue>

#include <cerrno>

namespace velor::sim {

namespace {

// hidraw keeps at most this many unread input reports per open handle.
constexpr int kQueueLimit = 64;

struct InputReport {
    QByteArray bytes;
    qint64 readyAtMs = 0; // the display's reply delay
};

struct HandleState {
    int index = -1;
    quint64 generation = 0; // plug generation the handle was opened in
    QQueue<InputReport> queue;
    int readLength = -1; // -1: no read begun
};

} // namespace

struct SimHidService::Private {
    QList<Interface> interfaces;
    QList<quint64> generations;
    QList<int> openCounts;
    QList<QList<QByteArray>> written;
    QHash<Handle, HandleState> handles;
    Handle nextHandle = 0x100;
    int enumerations = 0;
    int writtenLimit = -1;
    quint32 lastError = 0;
    QElapsedTimer clock;

    // The state of a handle that may be used, or nullptr with lastError set.
    HandleState *usable(Handle h)
    {
        auto it = handles.find(h);
        if (it == handles.end()) {
            lastError = EBADF;
            return nullptr;
        }
        if (!interfaces[it->index].plugged || generations[it->index] != it->generation) {
            lastError = ENODEV;
            return nullptr;
        }
        return &*it;
    }
};

SimHidService::SimHidService()
    : d(new Private)
{
    d->clock.start();
}

SimHidService::~SimHidService()
{
    delete d;
}

int SimHidService::addInterface(const Interface &iface)
{
    d->interfaces.append(iface);
    d->generations.append(0);
    d->openCounts.append(0);
    d->written.append(QList<QByteArray>());
    return int(d->interfaces.size() - 1);
}

SimHidService::Interface &SimHidService::interface(int index)
{
    return d->interfaces[index];
}

void SimHidService::setPlugged(int index, bool plugged)
{
    Interface &iface = d->interfaces[index];
    if (iface.plugged == plugged)
        return;
    iface.plugged = plugged;
    if (!plugged)
        ++d->generations[index]; // handles opened before stay dead after a replug
}

bool SimHidService::plugged(int index) const
{
    return index >= 0 && index < d->interfaces.size() && d->interfaces[index].plugged;
}

void SimHidService::setSilent(int index, bool silent)
{
    d->interfaces[index].silent = silent;
}

int SimHidService::openHandleCount() const
{
    return int(d->handles.size());
}

int SimHidService::openCount(int index) const
{
    return d->openCounts.value(index);
}

QList<QByteArray> SimHidService::writtenReports(int index) const
{
    return d->written.value(index);
}

int SimHidService::enumerateCount() const
{
    return d->enumerations;
}

int SimHidService::interfaceCount() const
{
    return int(d->interfaces.size());
}

void SimHidService::clearWrittenReports(int index)
{
    d->written[index].clear();
}

void SimHidService::setWrittenReportLimit(int limit)
{
    d->writtenLimit = limit;
}

QList<QByteArray> SimHidService::enumerate()
{
    ++d->enumerations;
    QList<QByteArray> paths;
    for (const Interface &iface : std::as_const(d->interfaces)) {
        if (iface.plugged)
            paths.append(iface.path);
    }
    d->lastError = 0;
    return paths;
}

HidService::Handle SimHidService::open(const QByteArray &path)
{
    for (int i = 0; i < d->interfaces.size(); ++i) {
        if (d->interfaces[i].path != path || !d->interfaces[i].plugged)
            continue;
        const Handle h = d->nextHandle++;
        d->handles.insert(h, HandleState{i, d->generations[i], {}, -1});
        ++d->openCounts[i];
        d->lastError = 0;
        return h;
    }
    d->lastError = ENOENT;
    return InvalidHandle;
}

bool SimHidService::attributes(Handle handle, HidAttributes &out)
{
    const HandleState *h = d->usable(handle);
    if (!h)
        return false;
    const Interface &iface = d->interfaces[h->index];
    out.size = 12;
    out.vendorId = iface.vendorId;
    out.productId = iface.productId;
    out.versionNumber = iface.version;
    d->lastError = 0;
    return true;
}

bool SimHidService::capabilities(Handle handle, HidCapabilities &out)
{
    const HandleState *h = d->usable(handle);
    if (!h)
        return false;
    const Interface &iface = d->interfaces[h->index];
    // A vendor-defined device with one input and one output report of plain bytes.
    out = HidCapabilities{};
    out.usage = 0x0001;
    out.usagePage = 0xFF00;
    out.inputReportByteLength = iface.inputLength;
    out.outputReportByteLength = iface.outputLength;
    out.featureReportByteLength = 0;
    out.numberLinkCollectionNodes = 1;
    out.numberInputValueCaps = iface.inputLength > 1 ? 1 : 0;
    out.numberInputDataIndices = iface.inputLength > 1 ? 1 : 0;
    out.numberOutputValueCaps = iface.outputLength > 1 ? 1 : 0;
    out.numberOutputDataIndices = iface.outputLength > 1 ? 1 : 0;
    d->lastError = 0;
    return true;
}

qint64 SimHidService::write(Handle handle, const QByteArray &report)
{
    const HandleState *h = d->usable(handle);
    if (!h)
        return -1;
    const int index = h->index;
    const Interface &iface = d->interfaces[index];
    // The device uses no report IDs: byte 0 must be 0, and the report must fit.
    if (report.isEmpty() || report.size() > iface.outputLength || (iface.display && report[0] != 0)) {
        d->lastError = EINVAL;
        return -1;
    }
    d->written[index].append(report);
    if (d->writtenLimit >= 0 && d->written[index].size() > d->writtenLimit)
        d->written[index].remove(0, d->written[index].size() - d->writtenLimit);
    d->lastError = 0;
    if (!iface.display || iface.silent || iface.display->silent())
        return report.size();

    QByteArray data = report.mid(1);
    data.resize(iface.outputLength - 1, '\0'); // a short write is padded, as the device sees it
    QByteArray answer = iface.display->hidReport(data);
    QByteArray input(1, '\0');
    input += answer.left(iface.inputLength - 1);
    input.resize(iface.inputLength, '\0');
    const InputReport queued{input, d->clock.elapsed() + iface.display->replyDelayMs()};
    // Every open handle of the interface gets its own copy, as hidraw readers do.
    for (HandleState &other : d->handles) {
        if (other.index != index || other.generation != d->generations[index])
            continue;
        other.queue.enqueue(queued);
        if (other.queue.size() > kQueueLimit)
            other.queue.dequeue();
    }
    return report.size();
}

bool SimHidService::beginRead(Handle handle, int length)
{
    HandleState *h = d->usable(handle);
    if (!h)
        return false;
    if (length <= 0) {
        d->lastError = EINVAL;
        return false;
    }
    h->readLength = length;
    d->lastError = 0;
    return true;
}

HidService::WaitResult SimHidService::waitRead(Handle handle, int timeoutMs, QByteArray &report)
{
    HandleState *h = d->usable(handle);
    if (!h)
        return WaitResult::Failed;
    if (h->readLength < 0) {
        d->lastError = EINVAL; // nothing to wait for
        return WaitResult::Failed;
    }
    d->lastError = 0;
    // Nothing is ever waited for: a report that would come within the limit has come, any
    // other has not (and may still come for a later read).
    if (h->queue.isEmpty() || h->queue.head().readyAtMs > d->clock.elapsed() + qMax(0, timeoutMs)) {
        d->lastError = ETIME; // as the system's read says it
        return WaitResult::TimedOut;
    }
    report = h->queue.dequeue().bytes;
    report.resize(h->readLength, '\0');
    h->readLength = -1;
    return WaitResult::Completed;
}

void SimHidService::cancelRead(Handle handle)
{
    if (HandleState *h = d->usable(handle)) {
        h->readLength = -1;
        d->lastError = 0;
    }
}

bool SimHidService::close(Handle handle)
{
    // Closing works on a handle whose device went away; only an unknown handle fails.
    if (d->handles.remove(handle) == 0) {
        d->lastError = EBADF;
        return false;
    }
    d->lastError = 0;
    return true;
}

quint32 SimHidService::lastError() const
{
    return d->lastError;
}

QString SimHidService::errorMessage(quint32 code) const
{
    return posixErrorMessage(code);
}

} // namespace velor::sim
