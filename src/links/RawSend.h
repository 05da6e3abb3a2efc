#pragma once

#include "links/LinkSelection.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velor {

class HidChannel;

// The raw send of CONNEXION (but_ENVOI): the box's text in RawText's notation, to the chosen
// entry: over the open link of that kind, or in HID reports to a display that is there.
class RawSend {
public:
    // Why nothing (or not all) was sent, for a message box.
    struct Refusal {
        QString text;
        QString details;
        bool warning = true;
    };
    // Told what goes to a HID display (the open links tell their own sends).
    using SentMonitor = std::function<void(const QByteArray &bytes)>;

    RawSend(HidChannel *hid, SentMonitor sent);

    // link: the open link (nullptr when none) and its name for the log.
    std::optional<Refusal> send(const QString &text, const std::optional<LinkEntry> &selection, Link *link,
                                const QString &linkName) const;

private:
    HidChannel *m_hid;
    SentMonitor m_sent;
};

} // namespace velor
