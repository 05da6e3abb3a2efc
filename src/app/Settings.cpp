/*
 * Keeps the program's remembered choices in one INI file through a QSettings store. The store is
 * opened once at construction and is absent when the file is unusable. Each read returns nothing,
 * an empty value or a default when there is no store or no key, and also when the stored text
 * fails its check, which is logged. Each write does nothing without a store. Reads go through
 * text(), which joins comma lists back into one string, and number(), which enforces ranges.
 * Writes reach the disk only at sync() or destruction, through save(), which explains the first
 * failure by inspecting the folder.
 */
#include "app/Settings.h"

#include "console/BusScan.h"
#include "console/BusWatch.h"
#include "platform/Folders.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

namespace velor {

// All warnings from this file go to the velor.settings logging category, so they can be filtered
// or switched off as a group.
Q_LOGGING_CATEGORY(lcSettings, "velor.settings")

namespace {
// Our own file holds a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxFileBytes = 256 * 1024;
// A host name is at most 253 characters.
constexpr int kMaxAddressLength = 253;
// Stored geometry larger than this is rejected before use.
constexpr int kMaxGeometryBytes = 4096;
// QWidget::saveGeometry() starts with this number.
constexpr quint32 kGeometryMagic = 0x1D9D0CB;

// INI keys; the part before the slash becomes the INI section.
const char *const kLinkKind = "link/kind";
const char *const kLinkRow = "link/row";
const char *const kLinkPath = "link/path";
const char *const kLineFormat = "link/format";
const char *const kGatewayAddress = "gateway/address";
const char *const kGatewayPort = "gateway/port";
const char *const kButtonFolder = "console/buttonFileFolder";
const char *const kScanPause = "scan/pauseMs";
const char *const kScanTimeout = "scan/timeoutMs";
const char *const kWatchAddresses = "watch/addresses";
const char *const kWatchSound = "watch/alarmSound";
// Far more than any list of 99 addresses needs.
constexpr int kMaxWatchAddressesLength = 400;

// One entry ties each watch number to its key and its accepted range, so watchNumber and
// setWatchNumber always use the same key.
struct WatchNumberKey {
    Settings::WatchNumber which;
    const char *key;
    int minimum;
    int maximum;
};
// The pause and time-out limits are the scan's own, so a watch accepts exactly what a scan does.
constexpr WatchNumberKey kWatchNumbers[] = {
    {Settings::WatchNumber::RoundMs, "watch/roundMs", 0, WatchSettings::kMaxRoundMs},
    {Settings::WatchNumber::PauseMs, "watch/pauseMs", 0, BusScan::kMaxPauseMs},
    {Settings::WatchNumber::TimeoutMs, "watch/timeoutMs", 1, BusScan::kMaxTimeoutMs},
    {Settings::WatchNumber::SilentAfter, "watch/silentAfter", 1, WatchSettings::kMaxSilentAfter},
};

const WatchNumberKey &watchNumberKey(Settings::WatchNumber which)
{
    for (const WatchNumberKey &k : kWatchNumbers)
        if (k.which == which)
            return k;
    // An unlisted value falls back to the first entry, the round time.
    return kWatchNumbers[0];
}

// maxRow 0 means the kind has no row to choose: link() forces its row to 0 without reading it.
struct KindName {
    Link::Kind kind;
    const char *name;
    int maxRow;
};
constexpr KindName kKinds[] = {
    {Link::Kind::Com, "COM", 16},
    {Link::Kind::Ftdi, "FTDI", 5},
    {Link::Kind::Tcp, "TCP", 0},
    {Link::Kind::Hid, "HID", 0},
};

// Exact, case-sensitive match: "com" is not COM and returns nullptr.
const KindName *kindByName(const QString &name)
{
    for (const KindName &k : kKinds)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// An unlisted kind is written as COM.
const KindName &kindEntry(Link::Kind kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// For example, a window named "console" is stored under "windows/console".
QString geometryKey(const QString &window)
{
    return QStringLiteral("windows/") + window;
}

// QSettings gives no reason for a failed write: look at what stands in the way.
QString unwritableReason(const QString &path)
{
    // Walks up from the file's folder to the nearest ancestor that exists, stopping at the root.
    // For example, for /a/b/c/velor.ini where only /a exists, dir ends at /a.
    QFileInfo dir(QFileInfo(path).absolutePath());
    while (!dir.exists() && !dir.isRoot() && dir.absolutePath() != dir.absoluteFilePath())
        dir = QFileInfo(dir.absolutePath());
    const QString folder = QFileInfo(path).absolutePath();
    // Paths as the system writes them, like the file named before the reason.
    const QString shownFolder = QDir::toNativeSeparators(folder);
    // The folder itself exists but is a file.
    if (!dir.isDir() && dir.absoluteFilePath() == folder)
        return QStringLiteral("%1 n'est pas un dossier").arg(shownFolder);
    // An ancestor is a file, so the folders below it cannot exist. With /a a file, the message
    // names /a/b/c and /a.
    if (!dir.isDir())
        return QStringLiteral("le dossier %1 ne peut pas être créé, %2 n'est pas un dossier")
            .arg(shownFolder, QDir::toNativeSeparators(dir.absoluteFilePath()));
    // An ancestor exists but the folder does not: in the example, /a is a folder and /a/b/c is
    // missing.
    if (dir.absoluteFilePath() != folder)
        return QStringLiteral("le dossier %1 ne peut pas être créé").arg(shownFolder);
    // The folder exists; the checks below only apply once the folder itself is present.
    if (!dir.isWritable())
        return QStringLiteral("le dossier %1 n'est pas accessible en écriture").arg(shownFolder);
    if (const QFileInfo file(path); file.exists() && !file.isWritable())
        return QStringLiteral("le fichier n'est pas accessible en écriture");
    // Less than 4096 bytes free on the volume is treated as a full disk.
    if (const QStorageInfo disk(folder); disk.isValid() && disk.bytesAvailable() < 4096)
        return QStringLiteral("le disque est plein");
    // No cause found: a generic reason that only suggests possible causes.
    return QStringLiteral("l'écriture a échoué (disque plein ou protégé ?)");
}

// Rejects empty text, text over 253 characters, and any whitespace or control character anywhere
// in it.
bool isAddressText(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxAddressLength)
        return false;
    for (QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}
} // namespace

// The file lies in a velor-config folder inside the system's per-user configuration location.
Settings::Settings()
    : Settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/velor-config/velor-config.ini"))
{
}

// Any path can be given, so another file can be used instead of the user's own.
Settings::Settings(const QString &filePath)
    : m_path(filePath)
{
    open();
}

// Passing false writes the file and logs a failure but never calls the failure callback.
Settings::~Settings()
{
    // The windows are gone: nobody to tell.
    save(false);
}

// Leaves m_store empty when the file cannot be used, which turns every later read and write into a
// no-op.
void Settings::open()
{
    const QFileInfo info(m_path);
    // A folder or device at this path is left alone, and nothing is created in its place.
    if (info.exists() && !info.isFile()) {
        qCWarning(lcSettings) << "settings ignored:" << m_path << "is not a regular file";
        return;
    }
    // A missing file has no size to check and is accepted: QSettings creates it on the first save.
    if (info.exists() && info.size() > kMaxFileBytes) {
        qCWarning(lcSettings) << "settings ignored:" << m_path << "is" << info.size() << "bytes, not ours";
        return;
    }
    // QSettings reads the file on opening; a format error shows in status() straight away.
    m_store = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    if (m_store->status() == QSettings::NoError)
        return;
    // An unparsable file would never be rewritten: keep it aside for whoever wants it, start anew.
    m_store.reset();
    // The unreadable file is kept under the same name with an ".illisible" suffix.
    const QString aside = m_path + QStringLiteral(".illisible");
    // A copy left from an earlier run is removed first, because QFile::rename does not replace an
    // existing file.
    QFile::remove(aside);
    // Only after the rename succeeds does a fresh, empty store take the original path; otherwise
    // the store stays absent and the broken file is never overwritten.
    if (QFile::rename(m_path, aside)) {
        qCWarning(lcSettings) << "settings ignored: cannot parse" << m_path << "- kept as" << aside;
        m_store = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    } else {
        qCWarning(lcSettings) << "settings ignored: cannot parse" << m_path << "nor set it aside";
    }
}

QString Settings::text(const char *key) const
{
    if (!m_store)
        return {};
    // A missing key gives an invalid QVariant, which becomes an empty string.
    const QVariant v = m_store->value(QLatin1String(key));
    // An unquoted value with commas comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    // Numbers and booleans come back as text here; number() and watchSound() parse them.
    return v.toString();
}

// For use while the program runs: a failure here is reported to the user through the callback.
void Settings::sync()
{
    save(true);
}

void Settings::save(bool tellUser)
{
    if (!m_store)
        return; // an unusable file: said when it was found, nothing is written
    // Writes pending changes and rereads the file.
    m_store->sync();
    // The store's error stays once set: the first failure is the one to report.
    if (m_store->status() == QSettings::NoError || m_saveFailed)
        return;
    // Set before reporting, so later syncs neither log again nor call the callback again.
    m_saveFailed = true;
    const QString reason = unwritableReason(m_path);
    qCWarning(lcSettings) << "settings not saved to" << m_path << "-" << reason;
    // The message is shown only when a callback has been installed.
    if (tellUser && m_onSaveFailure)
        m_onSaveFailure(QStringLiteral("Les réglages n'ont pas pu être enregistrés dans %1 : %2.\n"
                                       "Le programme fonctionne, mais ne retrouvera pas vos choix (liaison, "
                                       "fenêtres, dossiers) au prochain lancement.")
                            .arg(QDir::toNativeSeparators(m_path), reason));
}

// A key that is present but fails a check gives nullopt with a warning, exactly like a missing
// key.
std::optional<Settings::LinkChoice> Settings::link() const
{
    if (!m_store || !m_store->contains(QLatin1String(kLinkKind)))
        return std::nullopt;
    const QString kindText = text(kLinkKind);
    const KindName *kind = kindByName(kindText);
    if (!kind) {
        qCWarning(lcSettings) << "remembered link ignored: unknown kind" << kindText;
        return std::nullopt;
    }
    LinkChoice choice;
    choice.kind = kind->kind;
    bool ok = true;
    // Kinds without rows skip reading the row. For COM, the text "3" gives row 3, and text that is
    // not a number makes ok false.
    choice.row = kind->maxRow == 0 ? 0 : text(kLinkRow).toInt(&ok);
    // Rows must lie in 1..maxRow for kinds that have rows: with COM, 0 and 17 are rejected; with
    // FTDI, 6 is rejected.
    if (!ok || choice.row < 0 || choice.row > kind->maxRow || (kind->maxRow > 0 && choice.row == 0)) {
        qCWarning(lcSettings) << "remembered link ignored: row" << text(kLinkRow) << "for" << kindText;
        return std::nullopt;
    }
    // Only a COM link reads a path; for other kinds the path stays empty even if one is stored.
    if (kind->kind == Link::Kind::Com)
        choice.path = text(kLinkPath);
    return choice;
}

void Settings::setLink(const LinkChoice &choice)
{
    if (!m_store)
        return;
    m_store->setValue(QLatin1String(kLinkKind), QLatin1String(kindEntry(choice.kind).name));
    m_store->setValue(QLatin1String(kLinkRow), choice.row);
    // An empty path removes the key, so a stale path from an earlier choice is not kept.
    if (choice.path.isEmpty())
        m_store->remove(QLatin1String(kLinkPath));
    else
        m_store->setValue(QLatin1String(kLinkPath), choice.path);
}

// Parsing and validation are done by LineFormat::fromSettings; a rejected value is only logged
// here.
std::optional<LineFormat> Settings::lineFormat() const
{
    if (!m_store || !m_store->contains(QLatin1String(kLineFormat)))
        return std::nullopt;
    const QString value = text(kLineFormat);
    std::optional<LineFormat> format = LineFormat::fromSettings(value);
    if (!format)
        qCWarning(lcSettings) << "remembered line format ignored:" << value;
    return format;
}

void Settings::setLineFormat(const LineFormat &format)
{
    if (m_store)
        m_store->setValue(QLatin1String(kLineFormat), format.settingsText());
}

std::optional<QString> Settings::gatewayAddress() const
{
    if (!m_store || !m_store->contains(QLatin1String(kGatewayAddress)))
        return std::nullopt;
    const QString value = text(kGatewayAddress);
    if (!isAddressText(value)) {
        qCWarning(lcSettings) << "remembered gateway address ignored:" << value.left(80);
        return std::nullopt;
    }
    return value;
}

// Leading and trailing spaces are removed before storing; gatewayAddress() rejects any whitespace
// left inside.
void Settings::setGatewayAddress(const QString &address)
{
    if (m_store)
        m_store->setValue(QLatin1String(kGatewayAddress), address.trimmed());
}

// Port 0 and values above 65535 are rejected, so the cast to quint16 never wraps.
std::optional<quint16> Settings::gatewayPort() const
{
    const std::optional<int> port = number(kGatewayPort, 1, 65535);
    return port ? std::optional<quint16>(quint16(*port)) : std::nullopt;
}

void Settings::setGatewayPort(quint16 port)
{
    if (m_store)
        m_store->setValue(QLatin1String(kGatewayPort), int(port));
}

QByteArray Settings::windowGeometry(const QString &window) const
{
    if (!m_store || !m_store->contains(geometryKey(window)))
        return {};
    const QVariant v = m_store->value(geometryKey(window));
    // Anything not stored as bytes is replaced by empty bytes, which then fail the magic check
    // below.
    const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
    quint32 magic = 0;
    // Reads the first four bytes in big-endian order; with fewer than four bytes, magic stays 0
    // and the check fails.
    QDataStream(bytes) >> magic;
    // Both a size limit and the leading magic number must pass before the bytes are given to the
    // window.
    if (bytes.size() > kMaxGeometryBytes || magic != kGeometryMagic) {
        qCWarning(lcSettings) << "remembered geometry of" << window << "ignored: not a window geometry";
        return {};
    }
    return bytes;
}

void Settings::setWindowGeometry(const QString &window, const QByteArray &geometry)
{
    if (m_store)
        m_store->setValue(geometryKey(window), geometry);
}

// Computed on each call, so it follows a change of the documents location.
QString Settings::defaultButtonFileFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return existingFolder(documents);
}

// Shared by every numeric setting: the whole text must parse as an integer, and minimum and
// maximum are inclusive. Only the first 80 characters of a rejected value are logged.
std::optional<int> Settings::number(const char *key, int minimum, int maximum) const
{
    if (!m_store || !m_store->contains(QLatin1String(key)))
        return std::nullopt;
    bool ok = false;
    const QString value = text(key);
    const int n = value.toInt(&ok);
    if (!ok || n < minimum || n > maximum) {
        qCWarning(lcSettings) << "remembered" << key << "ignored:" << value.left(80);
        return std::nullopt;
    }
    return n;
}

std::optional<int> Settings::scanPauseMs() const
{
    return number(kScanPause, 0, BusScan::kMaxPauseMs);
}

void Settings::setScanPauseMs(int ms)
{
    if (m_store)
        m_store->setValue(QLatin1String(kScanPause), ms);
}

std::optional<int> Settings::scanTimeoutMs() const
{
    return number(kScanTimeout, 1, BusScan::kMaxTimeoutMs);
}

void Settings::setScanTimeoutMs(int ms)
{
    if (m_store)
        m_store->setValue(QLatin1String(kScanTimeout), ms);
}

// The limits come from the table, so a value stored in a wider range is rejected once the limits
// shrink.
std::optional<int> Settings::watchNumber(WatchNumber which) const
{
    const WatchNumberKey &k = watchNumberKey(which);
    return number(k.key, k.minimum, k.maximum);
}

void Settings::setWatchNumber(WatchNumber which, int value)
{
    if (m_store)
        m_store->setValue(QLatin1String(watchNumberKey(which).key), value);
}

std::optional<QString> Settings::watchAddresses() const
{
    if (!m_store || !m_store->contains(QLatin1String(kWatchAddresses)))
        return std::nullopt;
    const QString value = text(kWatchAddresses);
    QString why;
    // Too long, or no address parsed from it: either way the whole text is rejected.
    if (value.size() > kMaxWatchAddressesLength || BusWatch::parseAddresses(value, &why).isEmpty()) {
        qCWarning(lcSettings) << "remembered" << kWatchAddresses << "ignored:" << value.left(80);
        return std::nullopt;
    }
    return value;
}

void Settings::setWatchAddresses(const QString &text)
{
    if (m_store)
        m_store->setValue(QLatin1String(kWatchAddresses), text);
}

std::optional<bool> Settings::watchSound() const
{
    if (!m_store || !m_store->contains(QLatin1String(kWatchSound)))
        return std::nullopt;
    const QString value = text(kWatchSound);
    // Only the exact lowercase words QSettings writes for a bool are accepted; "1" or "True" are
    // rejected.
    if (value == QLatin1String("true") || value == QLatin1String("false"))
        return value == QLatin1String("true");
    qCWarning(lcSettings) << "remembered" << kWatchSound << "ignored:" << value.left(80);
    return std::nullopt;
}

void Settings::setWatchSound(bool on)
{
    if (m_store)
        m_store->setValue(QLatin1String(kWatchSound), on);
}

// Never empty because of settings: a missing key or a folder that no longer exists both fall back
// to the documents folder.
QString Settings::buttonFileFolder() const
{
    if (!m_store || !m_store->contains(QLatin1String(kButtonFolder)))
        return defaultButtonFileFolder();
    const QString folder = text(kButtonFolder);
    // Checked on every read, so a folder deleted since it was chosen falls back to the default at
    // once.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qCInfo(lcSettings) << "last button-file folder" << folder << "is gone; using the documents folder";
        return defaultButtonFileFolder();
    }
    return folder;
}

void Settings::setButtonFileFolder(const QString &folder)
{
    if (m_store)
        m_store->setValue(QLatin1String(kButtonFolder), folder);
}

} // namespace velor
