/*
 * Stores the chosen link entry, reports whether a choice changed it, and maps a chosen flag to
 * green or white.
 */
#include "links/LinkSelection.h"

#include "platform/Colors.h"

namespace velor {

bool LinkSelection::set(std::optional<LinkEntry> entry, std::optional<LinkEntry> *before)
{
    *before = m_current;
    if (m_current == entry)
        return false;
    m_current = entry;
    return true;
}

quint32 LinkSelection::colorOf(bool green)
{
    return green ? kBgrGreen : kBgrWhite;
}

} // namespace velor
