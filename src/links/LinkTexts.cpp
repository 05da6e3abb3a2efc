/*
 * Builds the link area's French messages that need a count, a link name or a line format filled
 * in.
 */
#include "links/LinkTexts.h"

namespace velor {

QString LinkTexts::ftdiCountCaption(qint32 count)
{
    // The count is appended as it is, so zero gives a caption ending in 0.
    return QStringLiteral("Nombre de connexion USB FTDI connecté: ") + QString::number(count);
}

QString LinkTexts::openFailedText()
{
    // The two newlines leave a blank line between the two sentences in the message box.
    return QStringLiteral("Pas de connexion possible.") + QLatin1Char('\n') + QLatin1Char('\n')
           + QStringLiteral("Connexion non effectuée.");
}

QString LinkTexts::lostText(const QString &link)
{
    return QStringLiteral("Liaison perdue : ") + link + QStringLiteral(".") + QLatin1Char('\n') + QLatin1Char('\n')
           + QStringLiteral("La connexion est fermée ; rebranchez puis ouvrez-la de nouveau.");
}

QString LinkTexts::lineFormatAppliedText(const QString &link, const LineFormat &format)
{
    // %1 takes the link name and %2 the format's settingsText(). The two-argument arg() fills both
    // in one pass, so a '%' inside the link name is not substituted again.
    return QStringLiteral("%1 : la ligne passe à %2.").arg(link, format.settingsText());
}

QString LinkTexts::lineFormatRefusedText(const QString &link, const LineFormat &before)
{
    return QStringLiteral("Le nouveau format de ligne n'a pas pu être appliqué à %1 : la liaison reste à %2.")
        .arg(link, before.settingsText());
}

QString LinkTexts::noLineFormatText()
{
    return QStringLiteral("aucun format de ligne choisi (vitesse, parité, bits de données, bits de stop)");
}

} // namespace velor
