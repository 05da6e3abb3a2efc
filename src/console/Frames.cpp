/*
 * Builds the display's command frames as bytes: every builder ends in frame(), which puts the
 * Windows-1252 address before STX, the body and ETX. The text, function, device and key-query
 * builders differ only in the body they hand it. classifyReplyCode sorts a reply's code byte for
 * the console's counters.
 */
#include "console/Frames.h"

#include "console/ReplyCodes.h"
#include "platform/Cp1252.h"

#include <algorithm>
#include <iterator>

namespace velor::Frames {

QByteArray frame(const QString &address, const QByteArray &body)
{
    QByteArray out = Cp1252::encode(address);
    // The two extra bytes are STX and ETX.
    out.reserve(out.size() + body.size() + 2);
    out.append(kStx);
    out.append(body);
    out.append(kEtx);
    return out;
}

namespace {
QByteArray shownText(const QString &text, bool blinking)
{
    const QByteArray bytes = Cp1252::encode(text);
    // Blinking wraps the encoded text in ENQ on both sides, so "AB" blinking becomes ENQ, 'A',
    // 'B', ENQ.
    return blinking ? kEnq + bytes + kEnq : bytes;
}
} // namespace

QByteArray textFrame(const QString &address, const QString &position, const QString &text, bool withPosition,
                     bool blinking)
{
    QByteArray body;
    if (withPosition)
        body = Cp1252::encode(position);
    body += shownText(text, blinking);
    return frame(address, body);
}

QByteArray quickSendFrame(const QString &address, const QString &position, const QString &caption, bool blinking)
{
    return textFrame(address, position, caption, true, blinking);
}

QByteArray testFrame(const QString &address)
{
    return frame(address, QByteArrayLiteral("00123456789012345678901234567890"));
}

QByteArray functionFrame(const QString &address, Function function)
{
    return frame(address, QByteArray(1, char(function)));
}

QString deviceTag(Device device, DeviceState state)
{
    // The second digit is the state sent: '1' on, '0' off, '2' blinking.
    static const char kStateDigit[] = {'1', '0', '2'};
    // The device number becomes the first digit, and the state's index picks the second from
    // kStateDigit: BlueLed (3) with Blink (index 2) gives "32", and RedLed with Off gives "10".
    return QString(QChar(u'0' + int(device))) + QChar(QLatin1Char(kStateDigit[int(state)]));
}

QByteArray deviceFrame(const QString &address, Device device, DeviceState state)
{
    return frame(address, QByteArray(1, 0x09) + deviceTag(device, state).toLatin1());
}

QByteArray keyQueryFrame(const QString &address, int key)
{
    return frame(address, QByteArray(1, 0x0B) + QByteArray::number(key));
}

ReplyKind classifyReplyCode(quint8 code)
{
    if (code == ReplyCode::Nak)
        return ReplyKind::Nak;
    if (std::find(std::begin(ReplyCode::EchoCodes), std::end(ReplyCode::EchoCodes), code) != std::end(ReplyCode::EchoCodes))
        return ReplyKind::Neither;
    // NAK is tested first, then the echo list, and any remaining code below FirstText is an ACK:
    // 0x06 and a USB key code such as 0x1D both count as Ack, while 0x41 is NotCounted.
    return code < ReplyCode::FirstText ? ReplyKind::Ack : ReplyKind::NotCounted;
}

} // namespace velor::Frames
