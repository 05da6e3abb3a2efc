/*
 * Turns the on/off request into the kernel's serial_rs485 settings and applies them to an open
 * descriptor with TIOCSRS485 on Linux; on any other system apply always fails with a French
 * reason.
 */
#include "platform/Rs485.h"

#include "platform/SystemReasons.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace velor::rs485 {

Request request(bool on)
{
    Request r;
    if (on)
        r.flags = kEnabled | kRtsOnSend;
    return r;
}

#ifdef Q_OS_LINUX

// Request flags are copied into settings.flags without translation, so the header's bit values
// must equal the kernel's; the build stops if they ever differ.
static_assert(kEnabled == SER_RS485_ENABLED && kRtsOnSend == SER_RS485_RTS_ON_SEND
              && kRtsAfterSend == SER_RS485_RTS_AFTER_SEND);

bool apply(int fd, bool on, QString *why)
{
    const Request r = request(on);
    serial_rs485 settings{};
    settings.flags = r.flags;
    settings.delay_rts_before_send = r.delayBeforeSendMs;
    settings.delay_rts_after_send = r.delayAfterSendMs;
    if (::ioctl(fd, TIOCSRS485, &settings) == 0)
        return true;
    // errno is captured before the reason strings are built, since those calls may overwrite it.
    const int error = errno;
    // ENOTTY and EINVAL are the driver saying it has no such mode.
    *why = (error == ENOTTY || error == EINVAL || error == EOPNOTSUPP
                ? QStringLiteral("le pilote de ce port n'a pas de mode RS 485 (")
                : QStringLiteral("mode RS 485 refusé (")) + frenchErrno(error) + QLatin1Char(')');
    return false;
}

#else

bool apply(int, bool, QString *why)
{
    *why = QStringLiteral("le mode RS 485 du pilote ne se règle que sous Linux");
    return false;
}

#endif

} // namespace velor::rs485
