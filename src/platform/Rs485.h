#pragma once

#include <QString>
#include <QtGlobal>

namespace velor::rs485 {

// The kernel's RS 485 mode of a serial driver (Linux, TIOCSRS485): the driver raises RTS while it
// sends and drops it after, so that a half-duplex transceiver lets go of the bus between frames.
// Flag values as the kernel's serial_rs485 defines them.
constexpr quint32 kEnabled = 1u << 0;
constexpr quint32 kRtsOnSend = 1u << 1;
constexpr quint32 kRtsAfterSend = 1u << 2;

struct Request {
    quint32 flags = 0;
    quint32 delayBeforeSendMs = 0;
    quint32 delayAfterSendMs = 0;
    bool operator==(const Request &) const = default;
};

// On: enabled, RTS on while sending, off after. Off: every flag clear.
Request request(bool on);

// Sets the mode of the open descriptor fd. False with the French reason when the driver refuses
// (most do: a pseudo-terminal, an adapter without a transceiver driver) or off Linux.
bool apply(int fd, bool on, QString *why);

} // namespace velor::rs485
