#include "links/RawSend.h"

#include "hid/HidChannel.h"
#include "links/Link.h"
#include "links/LinkLog.h"
#include "links/LinkTexts.h"
#include "links/RawText.h"

namespace velor {

RawSend::RawSend(HidChannel *hid, SentMonitor sent)
    : m_hid(hid)
    , m_sent(std::move(sent))
{
}

std::optional<RawSend::Refusal> RawSend::send(const QString &text, const std::optional<LinkEntry> &selection,
                                              Link *link, const QString &linkName) const
{
    const RawText::Parsed raw = RawText::parse(text);
    if (!raw.ok)
        return Refusal{raw.error, QString()};
    if (!selection)
        return Refusal{LinkTexts::nothingSelectedText(), QString(), false};
    if (selection->kind == Link::Kind::Hid) {
        // The HID handles belong to the discovery: the send goes whether or not the link is open,
        // but never to a display that is not there.
        if (!m_hid || !m_hid->HidDeviceFound())
            return Refusal{LinkTexts::notConnectedText(), QStringLiteral("USB HID : aucun afficheur détecté")};
        if (m_sent)
            m_sent(raw.bytes);
        m_hid->ENVOI_SUR_USB_HID(raw.bytes);
        return std::nullopt;
    }
    if (!link || link->kind() != selection->kind)
        return Refusal{LinkTexts::notConnectedText(), QString()};
    if (const Link::Result result = link->send(raw.bytes); !result) {
        qCWarning(lcLinks) << "send over" << linkName << "failed:" << result.reason;
        return Refusal{LinkTexts::notConnectedText(), result.reason};
    }
    return std::nullopt;
}

} // namespace velor
