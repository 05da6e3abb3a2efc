/*
 * Holds the fixed texts of the display configuration: the entries of each drop-down list, each
 * list's control name and French title, the order in which the window fills the lists, and the
 * captions of the seven sleep-screen boxes. An entry's position is its row, and the row is the
 * value stored in the state and in the record byte. Reordering or removing entries therefore
 * changes what saved files and read records mean. Several lists share one table, and each table is
 * built once on first use. Trailing spaces belong to the entries; ConfigField::valueText strips
 * them for display.
 */
#include "config/ConfigLists.h"

#include <array>

namespace velor {

namespace {

// Builds 100 entries: row 0 is two spaces, and rows 1..99 are the number padded to two digits, so
// row 7 reads "07".
QStringList addressEntries()
{
    // Index n is address n; index 0 is "no address".
    QStringList entries{QStringLiteral("  ")};
    for (int n = 1; n <= 99; ++n)
        entries.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    return entries;
}

// Shared by Rep, Conf, Presen and Sauve; row 0 is blank.
const QStringList &allowDenyEntries()
{
    static const QStringList entries{
        QStringLiteral("         "),
        QStringLiteral("Autoriser"),
        QStringLiteral("Interdire"),
    };
    return entries;
}

// Shared by F1..F4. Separator rows are ordinary entries and take row numbers like the others, so
// the list has 38 rows, 0 to 37.
const QStringList &formatEntries()
{
    static const QString separator = QStringLiteral("---------------");
    static const QStringList entries{
        QStringLiteral("               "),
        QStringLiteral("1x4  h=29,64 mm"),
        separator,
        QStringLiteral("1x5  h=29,64 mm"),
        separator,
        QStringLiteral("1x6  h=25,93 mm"),
        QStringLiteral("1x6  h=29,64 mm"),
        separator,
        QStringLiteral("1x7  h=22,22 mm"),
        QStringLiteral("1x7  h=25,93 mm"),
        QStringLiteral("1x7  h=29,64 mm"),
        separator,
        QStringLiteral("1x8  h=18,51 mm"),
        QStringLiteral("1x8  h=22,22 mm"),
        QStringLiteral("1x8  h=25,93 mm"),
        QStringLiteral("1x8  h=29,64 mm"),
        separator,
        QStringLiteral("1x10 h=14,80 mm"),
        QStringLiteral("1x10 h=18,51 mm"),
        QStringLiteral("1x10 h=22,22 mm"),
        QStringLiteral("1x10 h=25,93 mm"),
        QStringLiteral("1x10 h=29,64 mm"),
        separator,
        QStringLiteral("1x13 h=11,09 mm"),
        QStringLiteral("1x13 h=14,80 mm"),
        QStringLiteral("1x13 h=18,51 mm"),
        QStringLiteral("1x13 h=22,22 mm"),
        QStringLiteral("1x13 h=25,93 mm"),
        QStringLiteral("1x13 h=29,64 mm"),
        separator,
        QStringLiteral("2x13 h=11,09 mm"),
        QStringLiteral("2x13 h=14,80 mm"),
        separator,
        QStringLiteral("2x20 h= 7,38 mm"),
        QStringLiteral("2x20 h=11,09 mm"),
        QStringLiteral("2x20 h=14,80 mm"),
        separator,
        QStringLiteral("4x20 h= 7,38 mm"),
    };
    return entries;
}

// Plain char pointers keep the table constexpr; titles are decoded as UTF-8 on use.
struct ListInfo {
    const char *name;
    const char *title;
};

// Indexed by configListIndex, so the rows must follow the ConfigList enumerators one for one.
constexpr std::array<ListInfo, kConfigListCount> kInfo{{
    {"SEL_PROTO", "Protocole"},
    {"SEL_ADR", "Adresse"},
    {"SEL_REP", "Réponse"},
    {"SEL_INTER", "Interface"},
    {"SEL_VITESSE", "Vitesse"},
    {"SEL_NBRBIT", "Bits de données"},
    {"SEL_PARITE", "Parité"},
    {"SEL_STOP", "Bits de stop"},
    {"SEL_CONF", "Configuration"},
    {"SEL_PRESEN", "Présentation"},
    {"SEL_SAUVE", "Sauvegarde"},
    {"SEL_TIMEOUT", "Timeout"},
    {"SEL_F1", "Format 1"},
    {"SEL_F2", "Format 2"},
    {"SEL_F3", "Format 3"},
    {"SEL_F4", "Format 4"},
    {"SEL_TIMEVEILLE", "Alternance"},
}};

} // namespace

const QStringList &configListEntries(ConfigList list)
{
    // Each table is a function-local static, built on the first call.
    static const QStringList proto{
        QStringLiteral("       "),
        QStringLiteral("TANDRIS"),
        QStringLiteral("MODBUS RTU"),
        QStringLiteral("MODBUS TCP"),
        QStringLiteral("DUMB "),
        QStringLiteral("SMS    "),
    };
    static const QStringList address = addressEntries();
    static const QStringList inter{
        QStringLiteral("              "),
        QStringLiteral("RS 232        "),
        QStringLiteral("RS 422 (4fils)"),
        QStringLiteral("RS 485 (2fils)"),
        QStringLiteral("USB           "),
        QStringLiteral("Passerelle TCP"),
        QStringLiteral("GSM           "),
    };
    // Speed, data bits, parity and stop have no blank first row: row 0 is a real setting, 1200
    // bauds for speed.
    static const QStringList speed{
        QStringLiteral("1200 bauds"),  QStringLiteral("2400 bauds"),  QStringLiteral("4800 bauds"),
        QStringLiteral("9600 bauds"),  QStringLiteral("19200 bauds"), QStringLiteral("28800 bauds"),
        QStringLiteral("38400 bauds"), QStringLiteral("57600 bauds"), QStringLiteral("115200 bauds"),
    };
    static const QStringList bits{QStringLiteral("7, bits"), QStringLiteral("8, bits")};
    static const QStringList parity{
        QStringLiteral("N, Sans parité  "),
        QStringLiteral("O, Parité impair"),
        QStringLiteral("E, Parité pair   "),
        QStringLiteral("M, Mark         "),
        QStringLiteral("S, Space        "),
    };
    static const QStringList stop{QStringLiteral("1, bit de stop"), QStringLiteral("2, bit de stop")};
    static const QStringList timeout{
        QStringLiteral("           "), QStringLiteral("NON        "), QStringLiteral("5 Secondes "),
        QStringLiteral("30 Secondes"), QStringLiteral("1 minute   "), QStringLiteral("4 minutes  "),
    };
    static const QStringList alternation{
        QStringLiteral("            "), QStringLiteral("2  Secondes "), QStringLiteral("4  Secondes "),
        QStringLiteral("6  Secondes "), QStringLiteral("8  Secondes "), QStringLiteral("10 Secondes "),
        QStringLiteral("20 Secondes "),
    };

    // Lists that share a table return the same reference.
    switch (list) {
    case ConfigList::Proto: return proto;
    case ConfigList::Adr: return address;
    case ConfigList::Rep:
    case ConfigList::Conf:
    case ConfigList::Presen:
    case ConfigList::Sauve: return allowDenyEntries();
    case ConfigList::Inter: return inter;
    case ConfigList::Vitesse: return speed;
    case ConfigList::NbrBit: return bits;
    case ConfigList::Parite: return parity;
    case ConfigList::Stop: return stop;
    case ConfigList::Timeout: return timeout;
    case ConfigList::F1:
    case ConfigList::F2:
    case ConfigList::F3:
    case ConfigList::F4: return formatEntries();
    case ConfigList::TimeVeille: return alternation;
    }
    // Reached only by a value outside the enumerators; ConfigField then reports a maximum of -1.
    static const QStringList none;
    return none;
}

QString configListEntry(ConfigList list, int index)
{
    const QStringList &entries = configListEntries(list);
    // Out-of-range rows, negative ones included, give an empty string instead of failing.
    return index >= 0 && index < entries.size() ? entries.at(index) : QString();
}

QString configListName(ConfigList list)
{
    // kInfo.at checks the index and throws std::out_of_range instead of reading past the table.
    return QString::fromLatin1(kInfo.at(std::size_t(configListIndex(list))).name);
}

QString configListTitle(ConfigList list)
{
    // Decoded as UTF-8 because several titles carry accented letters.
    return QString::fromUtf8(kInfo.at(std::size_t(configListIndex(list))).title);
}

const QList<ConfigList> &configListFillOrder()
{
    // Differs from the enum order: Inter and the serial settings come before Adr and Rep, Sauve
    // before Presen, and TimeVeille before F1..F4.
    static const QList<ConfigList> order{
        ConfigList::Proto, ConfigList::Inter,  ConfigList::Vitesse, ConfigList::NbrBit,
        ConfigList::Parite, ConfigList::Stop,  ConfigList::Adr,     ConfigList::Rep,
        ConfigList::Conf,  ConfigList::Sauve,  ConfigList::Presen,  ConfigList::Timeout,
        ConfigList::TimeVeille, ConfigList::F1, ConfigList::F2,     ConfigList::F3,
        ConfigList::F4,
    };
    return order;
}

QString sleepScreenCaption(int i)
{
    static const QStringList captions{
        QStringLiteral("Éfface l'écran"),
        QStringLiteral("HH:MM:SS blanc sur fond bleu"),
        QStringLiteral("HH:MM:SS bleu sur fond blanc"),
        QStringLiteral("JJ/MM/AA blanc sur fond bleu"),
        QStringLiteral("JJ/MM/AA  bleu sur fond blanc"),
        QStringLiteral("Température blanc sur fond bleu"),
        QStringLiteral("Température bleu sur fond blanc"),
    };
    // Out-of-range indexes give an empty caption.
    return i >= 0 && i < captions.size() ? captions.at(i) : QString();
}

} // namespace velor
