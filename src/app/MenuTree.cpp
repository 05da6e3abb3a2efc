/*
 * Builds the main window's menu tree as one flat list, in display order, where each entry's level
 * gives its depth and the entries that follow a submenu at a deeper level lie inside it. Entries
 * marked unavailable are still listed, so they keep their place and caption. The separator is the
 * only entry with an empty name and caption.
 */
#include "app/MenuTree.h"

namespace velor {

// Returns the same list on every call; callers keep the reference for as long as they like.
const QList<MenuEntry> &menuTree()
{
    using K = MenuEntry::Kind;
    // A function-local static is built on the first call only, safely even if two threads call at
    // once, and lives until the program ends. The "MENU_MISE" submenu is unavailable, and so are
    // both of its level-3 commands. Under "MENU8FEN", "MENU_MONITEUR" follows the separator, so it
    // stands apart from the four arrangement commands above it. Names such as "MENU_INERFACE_PC"
    // and "aze" are objectNames that other code looks up: each must be used exactly as spelt here.
    static const QList<MenuEntry> tree = {
        {1, QStringLiteral("MENU_QUITTER"), QStringLiteral("&Quitter"), K::Command, true},
        {1, QStringLiteral("MEd"), QStringLiteral("&Edition"), K::Submenu, true},
        {2, QStringLiteral("MENU_TRAME"), QStringLiteral("&Trames"), K::Command, true},
        {2, QStringLiteral("MENU_GSM"), QStringLiteral("&GSM"), K::Command, false},
        {1, QStringLiteral("MENU_CONFIGURER"), QStringLiteral("&Configuration"), K::Submenu, true},
        {2, QStringLiteral("MENU_CONF_VELOR"), QStringLiteral("&Velor série"), K::Command, true},
        // Available: the console's "open a port first" message sends the user here.
        {2, QStringLiteral("MENU_INERFACE_PC"), QStringLiteral("&Port COM"), K::Command, true},
        {2, QStringLiteral("MENU_REDIRECTEUR"), QStringLiteral("&Redirecteur COM vers USB"), K::Command, false},
        {1, QStringLiteral("MENU_OPTION"), QStringLiteral("&Option"), K::Submenu, true},
        {2, QStringLiteral("MENU_MISE"), QStringLiteral("Mise à l'heure"), K::Submenu, false},
        {3, QStringLiteral("MISE_H_AUTO"), QStringLiteral("&Mettre le VELOR-MAVREN à l'heure du PC."), K::Command, false},
        {3, QStringLiteral("MISE_H_MANU"), QStringLiteral("&Définir la date et l'heure du VELOR-MAVREN manuellement."), K::Command, false},
        {2, QStringLiteral("MENU_ECRAN_DEMARRAGE"), QStringLiteral("&Charger un écran de présentation."), K::Command, false},
        {2, QStringLiteral("MENU_SUN"), QStringLiteral("Chargez les &icones de l'écran heure minute."), K::Command, false},
        {2, QStringLiteral("MENU_ICONE"), QStringLiteral("&Sélection des icones de l'écran heure minute."), K::Command, false},
        {2, QStringLiteral("MENU_EDPICTO"), QStringLiteral("Charger les &pictogrammes."), K::Command, false},
        {2, QStringLiteral("aze"), QStringLiteral("&Editeur de pictogrammes."), K::Command, false},
        {2, QStringLiteral("MENU_LIT_HMS"), QStringLiteral("&Lire les registres spéciaux."), K::Command, false},
        {2, QStringLiteral("MENU_INIT"), QStringLiteral("Fonctions spéciales de maintenances."), K::Command, false},
        {1, QStringLiteral("MENU8FEN"), QStringLiteral("&Fenêtre."), K::Submenu, true},
        {2, QStringLiteral("MENU_CASCADE"), QStringLiteral("&En Cascade."), K::Command, true},
        {2, QStringLiteral("MENU_HORI"), QStringLiteral("Mosaïque &Horizontale."), K::Command, true},
        {2, QStringLiteral("MENU_VERTI"), QStringLiteral("Mosaïque &verticale."), K::Command, true},
        {2, QStringLiteral("MENU_ARRANFEUILICO"), QStringLiteral("&Réorganiser les icones."), K::Command, true},
        {2, QString(), QString(), K::Separator, true},
        {2, QStringLiteral("MENU_MONITEUR"), QStringLiteral("&Moniteur de trafic"), K::Command, true},
        {1, QStringLiteral("MENU_AIDE"), QStringLiteral("&?"), K::Submenu, true},
        {2, QStringLiteral("MENU_AIDEVANTREL"), QStringLiteral("Protocole au format  Pdf (reader)"), K::Command, true},
        {2, QStringLiteral("MEN_FORDOC"), QStringLiteral("Protocole au format  DOC"), K::Command, true},
        {2, QStringLiteral("MENU_INTERPDF"), QStringLiteral("Interface au format  Pdf (reader)"), K::Command, true},
        {2, QStringLiteral("MENU_INTERDOC"), QStringLiteral("Interface au format  DOC"), K::Command, true},
        {2, QStringLiteral("MEN_OPENPDF"), QStringLiteral("Ouvrir de l'aide."), K::Command, false},
        {2, QStringLiteral("MENU_SPLASH"), QStringLiteral("?"), K::Command, true},
    };
    // The reference stays valid because the list is static.
    return tree;
}

} // namespace velor
