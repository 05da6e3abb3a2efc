/*
 * Stores the caption reporting the display's presence, signalling only on real change, and
 * supplies the fixed found, waiting and panel texts.
 */
#include "hid/HidStatus.h"

namespace velor {

void HidStatus::setCaption(const QString &caption)
{
    // An equal caption returns early, so listeners see no repeated captionChanged.
    if (m_caption == caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

QString HidStatus::foundCaption()
{
    return QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - ");
}

QString HidStatus::waitingCaption()
{
    return QStringLiteral("En attente de détection.");
}

QString HidStatus::panelText(bool found)
{
    return found ? QStringLiteral(" - VELOR_RIVUR_ZIZEZA CONNECTÉ -")
                 : QStringLiteral("En attente de connexion. Veuillez connecter le VELOR-SERIE V1.");
}

} // namespace velor
