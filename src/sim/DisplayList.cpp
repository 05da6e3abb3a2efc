/*
 * Turns the --address text into one DisplaySpec per address, with ranges expanded and each item's
 * speed copied to all of its addresses; the first faulty item ends parsing with a French message
 * in *error.
 */
#include "sim/DisplayList.h"

#include "sim/DisplayModel.h"

#include <QSet>

namespace velor::sim {

namespace {

std::optional<int> addressOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Only whole numbers from 1 to 99 pass: " 07 " gives 7, while "0", "100" and "x" give nothing.
    return ok && n >= 1 && n <= 99 ? std::optional<int>(n) : std::nullopt;
}

} // namespace

std::optional<QList<DisplaySpec>> parseDisplayList(const QString &text, QString *error)
{
    QList<DisplaySpec> out;
    QSet<int> seen;
    auto fail = [&](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        // Empty text, or a stray comma as in "3,,5", leaves an empty item.
        if (item.isEmpty())
            return fail(QStringLiteral("adresse manquante dans « %1 »").arg(text));
        QString addresses = item;
        qint32 speed = 0;
        if (const qsizetype at = item.indexOf(QLatin1Char('@')); at >= 0) {
            addresses = item.left(at);
            bool ok = false;
            speed = item.mid(at + 1).trimmed().toInt(&ok);
            // The speed must be in the line speed list: "5-8@4800" gives addresses "5-8" at 4800,
            // which is entry 2.
            if (!ok || DisplayModel::entryOfSpeed(speed) < 0)
                return fail(QStringLiteral("vitesse invalide dans « %1 » (1200, 2400, 4800, 9600, 19200, 28800, "
                                           "38400, 57600 ou 115200)").arg(item));
        }
        std::optional<int> first, last;
        if (const qsizetype dash = addresses.indexOf(QLatin1Char('-')); dash >= 0) {
            first = addressOf(addresses.left(dash));
            last = addressOf(addresses.mid(dash + 1));
        } else {
            first = last = addressOf(addresses);
        }
        // A reversed range such as "20-1", or a missing bound as in "-5", is refused.
        if (!first || !last || *first > *last)
            return fail(QStringLiteral("adresse invalide : « %1 » (1 à 99, ou une plage comme 1-20)").arg(item));
        for (int a = *first; a <= *last; ++a) {
            // Duplicates are caught across items too: "1-3,2" fails on address 2, shown as "02".
            if (seen.contains(a))
                return fail(QStringLiteral("l'adresse %1 est donnée deux fois").arg(a, 2, 10, QLatin1Char('0')));
            seen.insert(a);
            out.append({a, speed});
        }
    }
    return out;
}

} // namespace velor::sim
