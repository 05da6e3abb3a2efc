#pragma once

#include "links/Link.h"

#include <optional>

namespace velor {

// One entry of the link list: a kind and a row (COM 1..16, FTDI 1..5, 0 for TCP and HID).
struct LinkEntry {
    Link::Kind kind;
    int row = 0;
    bool operator==(const LinkEntry &) const = default;
};

// Which entry is chosen, and the cell colours painted from it: the chosen entry green, the
// others white.
class LinkSelection {
public:
    std::optional<LinkEntry> current() const { return m_current; }
    bool is(Link::Kind kind) const { return m_current && m_current->kind == kind; }
    // Chooses entry; false when it was chosen already. before gets what was chosen.
    bool set(std::optional<LinkEntry> entry, std::optional<LinkEntry> *before);

    quint32 comColor(int row) const { return colorOf(m_current == LinkEntry{Link::Kind::Com, row}); }
    quint32 ftdiColor(int row) const { return colorOf(m_current == LinkEntry{Link::Kind::Ftdi, row}); }
    quint32 tcpColor() const { return colorOf(is(Link::Kind::Tcp)); }
    quint32 hidColor() const { return colorOf(is(Link::Kind::Hid)); }
    // OUVRIR_PORT: green while a link is open.
    static quint32 openColor(bool open) { return colorOf(open); }

private:
    static quint32 colorOf(bool green);

    std::optional<LinkEntry> m_current;
};

} // namespace velor
