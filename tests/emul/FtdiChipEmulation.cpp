// FT232R-class chips at the libusb boundary: the libusb functions libftdi1 1.5 imports, served
// from emulated chips instead of the USB host. The chips decode their vendor control requests
// (reset, purge, divisor, line property, flow control, latency timer, event and error
// characters, modem control), pack received bytes into 64-byte bulk-in packets headed by the two
// modem and line status bytes, hold back short packets until the latency timer runs out, accept
// bulk-out bytes as fast as a 128-byte transmit buffer drains at the line's speed, and put them
// on a serial line whose far end has a format of its own.
#include "velor_emul.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

constexpr uint16_t kVendor = 0x0403;
constexpr uint16_t kProduct = 0x6001;
constexpr uint16_t kBcdDevice = 0x0600; // FT232R
constexpr int kPacket = 64;
constexpr int kStatusBytes = 2;
constexpr size_t kRxFifo = 256; // line to host
constexpr size_t kTxFifo = 128; // host to line
constexpr uint8_t kEpIn = 0x81;
constexpr uint8_t kEpOut = 0x02;

// Line status bits of the second status byte.
constexpr uint8_t kOverrun = 0x02;
constexpr uint8_t kParityError = 0x04;
constexpr uint8_t kFramingError = 0x08;
constexpr uint8_t kTxEmpty = 0x60; // transmitter holding register and shift register empty

struct Line {
    uint32_t baud = 9600;
    int bits = 8;
    int parity = 0;
    int stop = 0;
    bool breakOn = false;
    bool operator==(const Line &o) const
    {
        return baud == o.baud && bits == o.bits && parity == o.parity && stop == o.stop && breakOn == o.breakOn;
    }
};

// Time one character takes on the line: start, data, parity, stop bits.
Nanos charTime(const Line &l)
{
    const double bits = 1 + l.bits + (l.parity ? 1 : 0) + (l.stop == 2 ? 2 : l.stop == 1 ? 1.5 : 1);
    return Nanos(int64_t(bits * 1e9 / double(std::max<uint32_t>(l.baud, 1))));
}

struct RxChar {
    Clock::time_point arrival;
    uint8_t byte;
    uint8_t errors;
};

// One character as a receiver reads it.
struct Received {
    uint8_t byte;
    uint8_t errors;
};

bool parityBit(uint8_t data, int bits, int parity)
{
    int ones = 0;
    for (int i = 0; i < bits; ++i)
        ones += (data >> i) & 1;
    switch (parity) {
    case 1: return (ones % 2) == 0; // odd: the bit makes the count odd
    case 2: return (ones % 2) == 1;
    case 3: return true;
    default: return false;
    }
}

// The bytes sent at one format as a receiver set to another format reads them: the sender's
// characters go back to back as a bit stream, the receiver finds each start edge and samples
// the middle of its own bit times.
std::vector<Received> overTheLine(const unsigned char *bytes, size_t n, const Line &from, const Line &to)
{
    std::vector<Received> out;
    const uint8_t mask = uint8_t((1u << to.bits) - 1);
    if (from == to) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i)
            out.push_back({uint8_t(bytes[i] & mask), 0});
        return out;
    }
    // The sender's stream as levels at each of its bit times (1.5 stop bits count as 2).
    std::vector<bool> levels;
    for (size_t i = 0; i < n; ++i) {
        levels.push_back(false);
        for (int b = 0; b < from.bits; ++b)
            levels.push_back((bytes[i] >> b) & 1);
        if (from.parity)
            levels.push_back(parityBit(bytes[i], from.bits, from.parity));
        levels.push_back(true);
        if (from.stop)
            levels.push_back(true);
    }
    const double txBit = 1.0 / std::max<uint32_t>(from.baud, 1);
    const double rxBit = 1.0 / std::max<uint32_t>(to.baud, 1);
    const double end = double(levels.size()) * txBit;
    auto level = [&](double t) {
        const size_t i = size_t(t / txBit);
        return i >= levels.size() ? true : bool(levels[i]);
    };
    double t = 0;
    while (t < end) {
        // Wait for a falling edge, looking at the sender's bit boundaries.
        size_t i = size_t(t / txBit);
        if (double(i) * txBit < t)
            ++i;
        while (i < levels.size() && levels[i])
            ++i;
        if (i >= levels.size())
            break;
        const double edge = double(i) * txBit;
        if (level(edge + rxBit / 2)) { // a glitch, not a start bit
            t = edge + txBit;
            continue;
        }
        uint8_t data = 0;
        for (int b = 0; b < to.bits; ++b)
            if (level(edge + rxBit * (1.5 + b)))
                data |= uint8_t(1u << b);
        int pos = 1 + to.bits;
        uint8_t errors = 0;
        if (to.parity) {
            if (level(edge + rxBit * (pos + 0.5)) != parityBit(data, to.bits, to.parity))
                errors |= kParityError;
            ++pos;
        }
        const double stopSample = edge + rxBit * (pos + 0.5);
        if (!level(stopSample))
            errors |= kFramingError;
        out.push_back({data, errors});
        t = stopSample;
    }
    return out;
}

struct Chip {
    std::string description;
    std::string serial;
    std::string manufacturer = "FTDI";
    bool plugged = true;
    bool access = true;
    bool detachable = true;
    bool latencyFixed = false;
    int lateWakeMs = 0;
    int generation = 0; // changes at every plug
    uint8_t address = 0;

    Line line;
    bool lineSet = false;
    bool farSet = false;
    Line far;
    uint16_t baudValue = 0, baudIndex = 0;
    int flow = -1, xon = 0, xoff = 0;
    int latencyMs = 16;
    int eventChar = -1, eventEnabled = -1, errorChar = -1, errorEnabled = -1;
    int dtr = -1, rts = -1;
    int resets = 0, purgesRx = 0, purgesTx = 0;
    bool kernelDriverBound = true;
    libusb_device_handle *claimer = nullptr;
    int openHandles = 0;
    std::string controlLog;

    std::deque<RxChar> onLine; // on their way to the chip
    std::deque<uint8_t> fifo;  // in the chip, for the host
    uint8_t pendingErrors = 0; // reported in the next packet
    Clock::time_point lastPacket{};
    Clock::time_point lastArrival{};
    Clock::time_point txEnd{};

    velor_ftdi_sink sink = nullptr;
    void *sinkContext = nullptr;

    uint64_t toLine = 0, fromLine = 0, toHost = 0, overruns = 0, framing = 0, parity = 0;

    const Line &farLine() const { return farSet ? far : line; }
    void log(const std::string &entry) { controlLog += entry + '\n'; }
    void clearBuffers()
    {
        onLine.clear();
        fifo.clear();
        pendingErrors = 0;
        txEnd = Clock::now();
    }
};

} // namespace

struct libusb_context {
    int magic = 0x55534243;
};

struct libusb_device {
    std::shared_ptr<Chip> chip;
    int generation = 0;
    int refs = 1;
};

struct libusb_device_handle {
    libusb_device *dev = nullptr;
    bool claimed = false;
    bool autoDetach = false;
    bool detachedByUs = false;
};

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Chip>> chips;
    std::vector<libusb_device *> current; // the device object of each plugged chip
    uint8_t nextAddress = 2;
    int liveContexts = 0, liveDevices = 0, liveHandles = 0, liveConfigs = 0;
    libusb_context defaultContext;
    bool envRead = false;
};

State &state()
{
    static State *s = new State; // never destroyed: libftdi may call in from exit handlers
    return *s;
}

// A device object for a chip's current plug, one reference held by the state.
libusb_device *plugDevice(State &s, size_t index)
{
    Chip &c = *s.chips[index];
    c.address = s.nextAddress++;
    ++c.generation;
    auto *dev = new libusb_device;
    dev->chip = s.chips[index];
    dev->generation = c.generation;
    ++s.liveDevices;
    return dev;
}

void unref(State &s, libusb_device *dev)
{
    if (dev && --dev->refs == 0) {
        delete dev;
        --s.liveDevices;
    }
}

// Chips described by VELOR_FTDI_EMUL ("description|serial;description|serial"), read once.
void readEnvironment(State &s)
{
    if (s.envRead)
        return;
    s.envRead = true;
    const char *spec = std::getenv("VELOR_FTDI_EMUL");
    if (!spec)
        return;
    std::string all(spec);
    size_t from = 0;
    while (from <= all.size()) {
        size_t end = all.find(';', from);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(from, end - from);
        if (!item.empty()) {
            const size_t bar = item.find('|');
            auto chip = std::make_shared<Chip>();
            chip->description = item.substr(0, bar);
            chip->serial = bar == std::string::npos ? std::string() : item.substr(bar + 1);
            s.chips.push_back(chip);
            s.current.push_back(plugDevice(s, s.chips.size() - 1));
        }
        from = end + 1;
    }
}

bool alive(const libusb_device *dev)
{
    return dev && dev->chip->plugged && dev->chip->generation == dev->generation;
}

Chip *chipAt(State &s, int index)
{
    return index >= 0 && size_t(index) < s.chips.size() ? s.chips[size_t(index)].get() : nullptr;
}

// Moves the characters that have arrived by `now` into the chip's receive FIFO; those that find
// it full are lost, as the chip loses them.
void settle(Chip &c, Clock::time_point now)
{
    while (!c.onLine.empty() && c.onLine.front().arrival <= now) {
        const RxChar ch = c.onLine.front();
        c.onLine.pop_front();
        if (ch.errors & kFramingError)
            ++c.framing;
        if (ch.errors & kParityError)
            ++c.parity;
        c.pendingErrors |= ch.errors;
        if (c.fifo.size() >= kRxFifo) {
            c.pendingErrors |= kOverrun;
            ++c.overruns;
            continue;
        }
        c.fifo.push_back(ch.byte);
    }
}

std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// The FT232BM/R divisor: 14 bits of whole steps of the 3 MHz clock and three bits of eighths,
// the third one in bit 0 of wIndex; 0 and 1 are the two fastest rates.
uint32_t decodeBaud(uint16_t value, uint16_t index)
{
    static const int eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const int whole = value & 0x3FFF;
    const int code = ((value >> 14) & 3) | ((index & 1) << 2);
    if (whole == 0 && code == 0)
        return 3000000;
    if (whole == 1 && code == 0)
        return 2000000;
    const double divisor = whole + eighths[code] / 8.0;
    return uint32_t(3000000.0 / divisor + 0.5);
}

int controlOut(Chip &c, uint8_t request, uint16_t value, uint16_t index)
{
    switch (request) {
    case 0: // SIO reset / purge
        if (value == 0) {
            ++c.resets;
            c.clearBuffers();
            c.log("RESET");
        } else if (value == 1) {
            ++c.purgesRx;
            c.txEnd = Clock::now();
            c.log("PURGE_TO_LINE");
        } else if (value == 2) {
            ++c.purgesTx;
            c.onLine.clear();
            c.fifo.clear();
            c.log("PURGE_TO_HOST");
        } else {
            return LIBUSB_ERROR_PIPE;
        }
        return 0;
    case 1: // modem control: low byte levels, high byte which of them
        if (value & 0x0100)
            c.dtr = value & 1;
        if (value & 0x0200)
            c.rts = (value >> 1) & 1;
        c.log("MODEM_CTRL DTR=" + std::to_string(c.dtr) + " RTS=" + std::to_string(c.rts));
        return 0;
    case 2: // flow control: handshake in wIndex's high byte, XON/XOFF characters in wValue
        c.flow = index >> 8;
        c.xon = value & 0xFF;
        c.xoff = value >> 8;
        c.log("SET_FLOW " + std::to_string(c.flow) + " XON=" + std::to_string(c.xon) + " XOFF=" + std::to_string(c.xoff));
        return 0;
    case 3: {
        const uint32_t baud = decodeBaud(value, index);
        if (baud < 183 || baud > 3000000)
            return LIBUSB_ERROR_PIPE;
        c.baudValue = value;
        c.baudIndex = index;
        c.line.baud = baud;
        c.lineSet = true;
        c.log("SET_BAUD " + std::to_string(baud) + " (wValue " + hex4(value) + " wIndex " + hex4(index) + ")");
        return 0;
    }
    case 4: { // data bits, parity << 8, stop bits << 11, break << 14
        const int bits = value & 0xFF;
        const int parity = (value >> 8) & 7;
        const int stop = (value >> 11) & 3;
        if (bits < 7 || bits > 8 || parity > 4 || stop > 2)
            return LIBUSB_ERROR_PIPE;
        c.line.bits = bits;
        c.line.parity = parity;
        c.line.stop = stop;
        c.line.breakOn = (value >> 14) & 1;
        c.log("SET_DATA bits=" + std::to_string(bits) + " parity=" + std::to_string(parity) + " stop="
              + std::to_string(stop) + " break=" + std::to_string(int(c.line.breakOn)));
        return 0;
    }
    case 6:
        c.eventChar = value & 0xFF;
        c.eventEnabled = (value >> 8) & 1;
        c.log("SET_EVENT_CHAR " + std::to_string(c.eventChar) + " enabled=" + std::to_string(c.eventEnabled));
        return 0;
    case 7:
        c.errorChar = value & 0xFF;
        c.errorEnabled = (value >> 8) & 1;
        c.log("SET_ERROR_CHAR " + std::to_string(c.errorChar) + " enabled=" + std::to_string(c.errorEnabled));
        return 0;
    case 9:
        if ((value & 0xFF) == 0 || c.latencyFixed)
            return LIBUSB_ERROR_PIPE;
        c.latencyMs = value & 0xFF;
        c.log("SET_LATENCY " + std::to_string(c.latencyMs));
        return 0;
    case 0x0B: // bit mode: only the reset to serial mode is emulated
        if ((value >> 8) != 0)
            return LIBUSB_ERROR_PIPE;
        c.log("SET_BITMODE RESET");
        return 0;
    default:
        c.log("UNKNOWN_OUT " + std::to_string(request));
        return LIBUSB_ERROR_PIPE;
    }
}

int controlIn(Chip &c, uint8_t request, unsigned char *data, uint16_t length)
{
    switch (request) {
    case 5: // modem and line status
        if (length < 2)
            return LIBUSB_ERROR_OVERFLOW;
        data[0] = 0x01 | 0x30; // CTS and DSR, as in every bulk packet: the far end is there
        data[1] = kTxEmpty;
        return 2;
    case 0x0A:
        if (length < 1)
            return LIBUSB_ERROR_OVERFLOW;
        data[0] = uint8_t(c.latencyMs);
        return 1;
    case 0x0C: // pins
        if (length < 1)
            return LIBUSB_ERROR_OVERFLOW;
        data[0] = 0xFF;
        return 1;
    case 0x90: // EEPROM word: an erased part
        if (length < 2)
            return LIBUSB_ERROR_OVERFLOW;
        data[0] = data[1] = 0xFF;
        return 2;
    default:
        c.log("UNKNOWN_IN " + std::to_string(request));
        return LIBUSB_ERROR_PIPE;
    }
}

Clock::time_point deadlineOf(Clock::time_point start, unsigned int timeoutMs)
{
    return timeoutMs == 0 ? Clock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
}

// A wait of the reading thread, which the system may run late.
template <typename Wait>
void waitLate(std::unique_lock<std::mutex> &lock, int lateMs, Wait wait)
{
    wait();
    if (lateMs > 0) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        lock.lock();
    }
}

// A bulk-in transfer as the host controller runs it: on the bus's clock, not on the reading
// thread's. The chip sends a full packet as soon as it holds one and a short one when its latency
// timer runs out; a short packet or a full buffer ends the transfer. A reader that the system runs
// late finds the packets the bus took meanwhile, and the transfer ends as it would have ended on
// time: a timeout only for a transfer really still open at its time limit.
int bulkIn(State &s, std::unique_lock<std::mutex> &lock, libusb_device_handle *h, unsigned char *data, int length,
           int *actual, unsigned int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = deadlineOf(start, timeoutMs);
    Clock::time_point bus = start; // when the transfer's next packet can go
    int out = 0;
    for (;;) {
        if (!alive(h->dev)) {
            *actual = out;
            return LIBUSB_ERROR_NO_DEVICE;
        }
        Chip &c = *h->dev->chip;
        settle(c, bus);
        // When the chip's next packet goes: at once when a full one fits, otherwise when the
        // latency timer runs out or the line completes a packet, whichever comes first.
        const size_t payload = size_t(kPacket - kStatusBytes);
        const bool fullFits = length - out >= kPacket;
        Clock::time_point due = std::max(bus, c.lastPacket + std::chrono::milliseconds(c.latencyMs));
        if (fullFits) {
            const size_t missing = payload - std::min(c.fifo.size(), payload);
            if (missing == 0)
                due = bus;
            else if (c.onLine.size() >= missing)
                due = std::min(due, std::max(bus, c.onLine[missing - 1].arrival));
        }
        const Clock::time_point now = Clock::now();
        if (due > deadline || length - out < kStatusBytes) {
            // Still open at its time limit: the host gives up with what came.
            if (now >= deadline) {
                *actual = out;
                return LIBUSB_ERROR_TIMEOUT;
            }
            waitLate(lock, c.lateWakeMs, [&] { s.changed.wait_until(lock, deadline); });
            continue;
        }
        if (due > now) {
            // Bytes from the line may bring it forward: look again on every change.
            waitLate(lock, c.lateWakeMs, [&] { s.changed.wait_until(lock, due); });
            continue;
        }
        // One packet at `due`: the two status bytes, then at most 62 data bytes.
        bus = due;
        settle(c, bus);
        const size_t take = std::min(c.fifo.size(), size_t(std::min(kPacket, length - out) - kStatusBytes));
        data[out++] = 0x01 | 0x30; // CTS and DSR: the far end is there
        data[out++] = uint8_t((c.txEnd <= bus ? kTxEmpty : 0) | c.pendingErrors);
        c.pendingErrors = 0;
        for (size_t i = 0; i < take; ++i) {
            data[out++] = c.fifo.front();
            c.fifo.pop_front();
        }
        c.toHost += take;
        c.lastPacket = bus;
        if (take < payload || length - out < kPacket) {
            *actual = out; // a short packet (or a full buffer) ends the transfer
            return 0;
        }
    }
}

int bulkOut(State &s, std::unique_lock<std::mutex> &lock, libusb_device_handle *h, const unsigned char *data,
            int length, int *actual, unsigned int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = deadlineOf(start, timeoutMs);
    Chip &c = *h->dev->chip;
    const Nanos each = charTime(c.line);
    const Clock::time_point txStart = std::max(start, c.txEnd);
    // The transfer ends when what is left to send fits in the transmit buffer.
    int accepted = length;
    Clock::time_point done = txStart + each * length - each * int(kTxFifo);
    if (done > deadline) {
        const int64_t gone = (deadline - txStart) / each;
        accepted = int(std::clamp<int64_t>(gone + int64_t(kTxFifo), 0, length));
        done = deadline;
    }
    c.txEnd = txStart + each * accepted;
    c.toLine += uint64_t(accepted);
    const std::vector<Received> got = overTheLine(data, size_t(accepted), c.line, c.farLine());
    std::vector<unsigned char> bytes;
    bytes.reserve(got.size());
    for (const Received &r : got)
        bytes.push_back(r.byte);
    const velor_ftdi_sink sink = c.sink;
    void *context = c.sinkContext;
    int index = -1;
    for (size_t i = 0; i < s.chips.size(); ++i)
        if (s.chips[i].get() == &c)
            index = int(i);
    const std::shared_ptr<Chip> keep = h->dev->chip;
    const int generation = h->dev->generation;
    if (sink && !bytes.empty()) {
        lock.unlock();
        sink(context, index, bytes.data(), bytes.size());
        lock.lock();
    }
    while (Clock::now() < done) {
        if (!keep->plugged || keep->generation != generation) {
            *actual = 0;
            return LIBUSB_ERROR_NO_DEVICE;
        }
        s.changed.wait_until(lock, done);
    }
    *actual = accepted;
    return accepted < length ? LIBUSB_ERROR_TIMEOUT : 0;
}

} // namespace

// ------------------------------------------------------------------ control interface

extern "C" {

int velor_ftdi_emul_add(const char *description, const char *serial)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readEnvironment(s);
    auto chip = std::make_shared<Chip>();
    chip->description = description ? description : "";
    chip->serial = serial ? serial : "";
    s.chips.push_back(chip);
    s.current.push_back(plugDevice(s, s.chips.size() - 1));
    return int(s.chips.size() - 1);
}

void velor_ftdi_emul_reset(void)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.envRead = true;
    for (auto &chip : s.chips)
        chip->plugged = false;
    for (libusb_device *dev : s.current)
        unref(s, dev);
    s.chips.clear();
    s.current.clear();
    s.changed.notify_all();
}

int velor_ftdi_emul_count(void)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readEnvironment(s);
    return int(s.chips.size());
}

void velor_ftdi_emul_set_plugged(int index, int plugged)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Chip *c = chipAt(s, index);
    if (!c || c->plugged == bool(plugged))
        return;
    c->plugged = plugged != 0;
    if (!plugged) {
        unref(s, s.current[size_t(index)]);
        s.current[size_t(index)] = nullptr;
        c->claimer = nullptr;
        c->clearBuffers();
    } else {
        // A replugged chip comes back at power-up settings, at a new address.
        const auto old = s.chips[size_t(index)];
        auto fresh = std::make_shared<Chip>();
        fresh->description = old->description;
        fresh->serial = old->serial;
        fresh->access = old->access;
        fresh->detachable = old->detachable;
        fresh->latencyFixed = old->latencyFixed;
        fresh->lateWakeMs = old->lateWakeMs;
        fresh->sink = old->sink;
        fresh->sinkContext = old->sinkContext;
        fresh->far = old->far;
        fresh->farSet = old->farSet;
        fresh->generation = old->generation;
        fresh->controlLog = old->controlLog;
        s.chips[size_t(index)] = fresh;
        s.current[size_t(index)] = plugDevice(s, size_t(index));
    }
    s.changed.notify_all();
}

void velor_ftdi_emul_set_access(int index, int allowed)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Chip *c = chipAt(s, index))
        c->access = allowed != 0;
}

void velor_ftdi_emul_set_detachable(int index, int detachable)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Chip *c = chipAt(s, index))
        c->detachable = detachable != 0;
}

void velor_ftdi_emul_set_latency_fixed(int index, int fixed)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Chip *c = chipAt(s, index))
        c->latencyFixed = fixed != 0;
}

void velor_ftdi_emul_set_late_reader(int index, int ms)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Chip *c = chipAt(s, index))
        c->lateWakeMs = std::max(ms, 0);
}

void velor_ftdi_emul_set_sink(int index, velor_ftdi_sink sink, void *context)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Chip *c = chipAt(s, index)) {
        c->sink = sink;
        c->sinkContext = context;
    }
}

void velor_ftdi_emul_set_far_line(int index, const velor_ftdi_line *line)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Chip *c = chipAt(s, index);
    if (!c)
        return;
    c->farSet = line && line->baud != 0;
    if (c->farSet)
        c->far = Line{line->baud, line->bits, line->parity, line->stop, line->break_on != 0};
}

void velor_ftdi_emul_line_in(int index, const unsigned char *bytes, size_t count)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Chip *c = chipAt(s, index);
    if (!c || !c->plugged || count == 0)
        return;
    const Line &from = c->farLine();
    const std::vector<Received> got = overTheLine(bytes, count, from, c->line);
    // The far end starts once the line is free: after what it sent before and, since a display
    // answers only what it has received, after what the chip is still sending.
    const Nanos each = charTime(from);
    Clock::time_point t = std::max({Clock::now(), c->lastArrival, c->txEnd});
    for (const Received &r : got) {
        t += each * count / std::max<size_t>(got.size(), 1);
        c->onLine.push_back({t, r.byte, r.errors});
    }
    c->fromLine += count;
    c->lastArrival = t;
    s.changed.notify_all();
}

int velor_ftdi_emul_state(int index, velor_ftdi_state *out)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Chip *c = chipAt(s, index);
    if (!c || !out)
        return -1;
    *out = velor_ftdi_state{};
    out->line = {c->lineSet ? c->line.baud : 0, c->line.bits, c->line.parity, c->line.stop, c->line.breakOn};
    out->baud_value = c->baudValue;
    out->baud_index = c->baudIndex;
    out->flow = c->flow;
    out->xon = c->xon;
    out->xoff = c->xoff;
    out->latency_ms = c->latencyMs;
    out->event_char = c->eventChar;
    out->event_enabled = c->eventEnabled;
    out->error_char = c->errorChar;
    out->error_enabled = c->errorEnabled;
    out->dtr = c->dtr;
    out->rts = c->rts;
    out->resets = c->resets;
    out->purges_rx = c->purgesRx;
    out->purges_tx = c->purgesTx;
    out->claimed = c->claimer != nullptr;
    out->kernel_driver_bound = c->kernelDriverBound;
    out->open_handles = c->openHandles;
    out->bytes_to_line = c->toLine;
    out->bytes_from_line = c->fromLine;
    out->bytes_to_host = c->toHost;
    out->overruns = c->overruns;
    out->framing_errors = c->framing;
    out->parity_errors = c->parity;
    return 0;
}

size_t velor_ftdi_emul_control_log(int index, char *buffer, size_t capacity)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Chip *c = chipAt(s, index);
    const std::string text = c ? c->controlLog : std::string();
    if (buffer && capacity > 0) {
        const size_t n = std::min(capacity - 1, text.size());
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

void velor_ftdi_emul_clear_control_log(int index)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Chip *c = chipAt(s, index))
        c->controlLog.clear();
}

int velor_ftdi_emul_live_objects(void)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    int plugged = 0;
    for (libusb_device *dev : s.current)
        plugged += dev != nullptr;
    // The state's own reference to each plugged chip's device is not the caller's.
    return s.liveContexts + (s.liveDevices - plugged) + s.liveHandles + s.liveConfigs;
}

// ------------------------------------------------------------------ libusb

int libusb_init(libusb_context **ctx)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readEnvironment(s);
    if (ctx) {
        *ctx = new libusb_context;
        ++s.liveContexts;
    }
    return 0;
}

void libusb_exit(libusb_context *ctx)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (ctx && ctx != &s.defaultContext) {
        delete ctx;
        --s.liveContexts;
    }
}

ssize_t libusb_get_device_list(libusb_context *, libusb_device ***list)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readEnvironment(s);
    std::vector<libusb_device *> present;
    for (libusb_device *dev : s.current)
        if (dev)
            present.push_back(dev);
    auto **out = static_cast<libusb_device **>(std::calloc(present.size() + 1, sizeof(libusb_device *)));
    if (!out)
        return LIBUSB_ERROR_NO_MEM;
    for (size_t i = 0; i < present.size(); ++i) {
        ++present[i]->refs;
        out[i] = present[i];
    }
    *list = out;
    return ssize_t(present.size());
}

void libusb_free_device_list(libusb_device **list, int unref_devices)
{
    if (!list)
        return;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (unref_devices)
        for (libusb_device **it = list; *it; ++it)
            unref(s, *it);
    std::free(list);
}

libusb_device *libusb_ref_device(libusb_device *dev)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++dev->refs;
    return dev;
}

void libusb_unref_device(libusb_device *dev)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    unref(s, dev);
}

uint8_t libusb_get_bus_number(libusb_device *)
{
    return 1;
}

uint8_t libusb_get_device_address(libusb_device *dev)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return dev->chip->address;
}

int libusb_get_device_descriptor(libusb_device *dev, libusb_device_descriptor *desc)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::memset(desc, 0, sizeof *desc);
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 8;
    desc->idVendor = kVendor;
    desc->idProduct = kProduct;
    desc->bcdDevice = kBcdDevice;
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = dev->chip->serial.empty() ? 0 : 3;
    desc->bNumConfigurations = 1;
    return 0;
}

int libusb_get_config_descriptor(libusb_device *, uint8_t config_index, libusb_config_descriptor **config)
{
    if (config_index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    // One block holds the configuration, its interface, alternate setting and two endpoints.
    struct Block {
        libusb_config_descriptor config;
        libusb_interface iface;
        libusb_interface_descriptor alt;
        libusb_endpoint_descriptor ep[2];
    };
    auto *b = static_cast<Block *>(std::calloc(1, sizeof(Block)));
    if (!b)
        return LIBUSB_ERROR_NO_MEM;
    for (int i = 0; i < 2; ++i) {
        b->ep[i].bLength = LIBUSB_DT_ENDPOINT_SIZE;
        b->ep[i].bDescriptorType = LIBUSB_DT_ENDPOINT;
        b->ep[i].bEndpointAddress = i == 0 ? kEpIn : kEpOut;
        b->ep[i].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        b->ep[i].wMaxPacketSize = kPacket;
    }
    b->alt.bLength = LIBUSB_DT_INTERFACE_SIZE;
    b->alt.bDescriptorType = LIBUSB_DT_INTERFACE;
    b->alt.bNumEndpoints = 2;
    b->alt.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    b->alt.bInterfaceSubClass = 0xFF;
    b->alt.bInterfaceProtocol = 0xFF;
    b->alt.iInterface = 2;
    b->alt.endpoint = b->ep;
    b->iface.altsetting = &b->alt;
    b->iface.num_altsetting = 1;
    b->config.bLength = LIBUSB_DT_CONFIG_SIZE;
    b->config.bDescriptorType = LIBUSB_DT_CONFIG;
    b->config.wTotalLength = LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE;
    b->config.bNumInterfaces = 1;
    b->config.bConfigurationValue = 1;
    b->config.bmAttributes = 0x80;
    b->config.MaxPower = 45;
    b->config.interface = &b->iface;
    *config = &b->config;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.liveConfigs;
    return 0;
}

void libusb_free_config_descriptor(libusb_config_descriptor *config)
{
    if (!config)
        return;
    std::free(config); // the block starts with it
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.liveConfigs;
}

int libusb_open(libusb_device *dev, libusb_device_handle **handle)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(dev))
        return LIBUSB_ERROR_NO_DEVICE;
    if (!dev->chip->access)
        return LIBUSB_ERROR_ACCESS;
    auto *h = new libusb_device_handle;
    h->dev = dev;
    ++dev->refs;
    ++dev->chip->openHandles;
    ++s.liveHandles;
    *handle = h;
    return 0;
}

void libusb_close(libusb_device_handle *h)
{
    if (!h)
        return;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Chip &c = *h->dev->chip;
    if (alive(h->dev) && c.claimer == h) {
        // Closing releases the interface, and an automatic detach is undone.
        c.claimer = nullptr;
        if (h->detachedByUs)
            c.kernelDriverBound = true;
    }
    --c.openHandles;
    unref(s, h->dev);
    delete h;
    --s.liveHandles;
}

int libusb_get_configuration(libusb_device_handle *h, int *config)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return 0;
}

int libusb_set_configuration(libusb_device_handle *h, int configuration)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    if (configuration != 1 && configuration != -1)
        return LIBUSB_ERROR_NOT_FOUND;
    return h->dev->chip->claimer ? LIBUSB_ERROR_BUSY : 0;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle *h, int enable)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    h->autoDetach = enable != 0;
    return 0;
}

int libusb_detach_kernel_driver(libusb_device_handle *h, int interface_number)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interface_number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    Chip &c = *h->dev->chip;
    if (!c.kernelDriverBound)
        return LIBUSB_ERROR_NOT_FOUND;
    if (!c.detachable)
        return LIBUSB_ERROR_ACCESS;
    c.kernelDriverBound = false;
    return 0;
}

int libusb_claim_interface(libusb_device_handle *h, int interface_number)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interface_number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    Chip &c = *h->dev->chip;
    if (c.claimer == h)
        return 0;
    if (c.claimer)
        return LIBUSB_ERROR_BUSY;
    if (c.kernelDriverBound) {
        if (!h->autoDetach || !c.detachable)
            return LIBUSB_ERROR_BUSY;
        c.kernelDriverBound = false;
        h->detachedByUs = true;
    }
    c.claimer = h;
    h->claimed = true;
    return 0;
}

int libusb_release_interface(libusb_device_handle *h, int interface_number)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    Chip &c = *h->dev->chip;
    if (interface_number != 0 || c.claimer != h)
        return LIBUSB_ERROR_NOT_FOUND;
    c.claimer = nullptr;
    h->claimed = false;
    if (h->detachedByUs) {
        c.kernelDriverBound = true;
        h->detachedByUs = false;
    }
    return 0;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle *h, uint8_t desc_index, unsigned char *data, int length)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (desc_index == 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    const Chip &c = *h->dev->chip;
    const std::string *text = desc_index == 1   ? &c.manufacturer
                              : desc_index == 2 ? &c.description
                              : desc_index == 3 && !c.serial.empty() ? &c.serial
                                                                     : nullptr;
    if (!text)
        return LIBUSB_ERROR_PIPE; // the chip stalls a request for a string it does not have
    if (length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // A string descriptor holds at most 126 characters; non-ASCII ones read as '?'.
    int n = 0;
    for (unsigned char ch : text->substr(0, 126)) {
        if (n >= length - 1)
            break;
        data[n++] = ch < 0x80 ? ch : '?';
    }
    data[n] = 0;
    return n;
}

int libusb_control_transfer(libusb_device_handle *h, uint8_t request_type, uint8_t bRequest, uint16_t wValue,
                            uint16_t wIndex, unsigned char *data, uint16_t wLength, unsigned int)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    Chip &c = *h->dev->chip;
    if ((request_type & 0x60) != LIBUSB_REQUEST_TYPE_VENDOR) {
        c.log("UNKNOWN_TYPE " + std::to_string(request_type));
        return LIBUSB_ERROR_PIPE;
    }
    // Requests of a single-port chip name port A (1) or no port (0) in wIndex's low byte.
    if (bRequest != 3 && (wIndex & 0xFF) > 1) {
        c.log("BAD_PORT " + std::to_string(wIndex & 0xFF));
        return LIBUSB_ERROR_PIPE;
    }
    if (request_type & LIBUSB_ENDPOINT_IN)
        return controlIn(c, bRequest, data, wLength);
    const int rc = controlOut(c, bRequest, wValue, wIndex);
    return rc < 0 ? rc : 0;
}

int libusb_bulk_transfer(libusb_device_handle *h, unsigned char endpoint, unsigned char *data, int length,
                         int *actual_length, unsigned int timeout)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    int dummy = 0;
    int *actual = actual_length ? actual_length : &dummy;
    *actual = 0;
    if (!alive(h->dev))
        return LIBUSB_ERROR_NO_DEVICE;
    if (h->dev->chip->claimer != h)
        return LIBUSB_ERROR_BUSY; // usbfs would need the interface claimed
    if (length < 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (endpoint == kEpIn)
        return bulkIn(s, lock, h, data, length, actual, timeout);
    if (endpoint == kEpOut)
        return bulkOut(s, lock, h, data, length, actual, timeout);
    return LIBUSB_ERROR_NOT_FOUND;
}

// libftdi's streaming and asynchronous calls: the chips do not serve them.
libusb_transfer *libusb_alloc_transfer(int iso_packets)
{
    if (iso_packets < 0)
        return nullptr;
    return static_cast<libusb_transfer *>(
        std::calloc(1, sizeof(libusb_transfer) + size_t(iso_packets) * sizeof(libusb_iso_packet_descriptor)));
}

void libusb_free_transfer(libusb_transfer *transfer)
{
    std::free(transfer);
}

int libusb_submit_transfer(libusb_transfer *)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_cancel_transfer(libusb_transfer *)
{
    return LIBUSB_ERROR_NOT_FOUND;
}

int libusb_handle_events_timeout(libusb_context *, timeval *)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_handle_events_timeout_completed(libusb_context *, timeval *, int *)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

} // extern "C"
