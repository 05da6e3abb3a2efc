#pragma once

#include "platform/LineFormat.h"

#include <QString>

namespace velor {

// The captions and messages of CONNEXION's link area, worded once.
struct LinkTexts {
    // The window caption before any link, and after a close.
    static QString initialCaption() { return QStringLiteral("Configuration."); }
    static QString closedCaption() { return QStringLiteral("Nouvelle connexion ") + QStringLiteral(" non connectée."); }
    // The window caption of an open link: "Connexion TAG sur: WHERE".
    static QString openCaption(const QString &tag, const QString &where)
    {
        return QStringLiteral("Connexion ") + tag + QStringLiteral(" sur: ") + where;
    }

    // The caption of OUVRIR_PORT: before any open, while open, after a close.
    static QString openFlagInitial() { return QStringLiteral("Connexion."); }
    static QString openFlagOpen() { return QStringLiteral("Connecté"); }
    static QString openFlagClosed() { return QStringLiteral("Connection"); }

    static QString detectFtdiInitial() { return QStringLiteral("Détection  USB FTDI connecté:"); }
    static QString ftdiCountCaption(qint32 count);

    static QString openFailedText();
    static QString busyText() { return QStringLiteral("Connexion en cours."); }
    static QString nothingSelectedText() { return QStringLiteral("Pas de connexion !"); }
    static QString notConnectedText() { return QStringLiteral("Non connecté"); }
    static QString lostText(const QString &link);
    // T_DISPO of a port the system lists but this user may not open.
    static QString accessRefusedText() { return QStringLiteral("Accès refusé"); }
    static QString lineFormatAppliedText(const QString &link, const LineFormat &format);
    static QString lineFormatRefusedText(const QString &link, const LineFormat &before);
    static QString noLineFormatText();
};

} // namespace velor
