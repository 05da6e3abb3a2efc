/*
 * Translates the English failure reasons of the C library, Qt and libftdi into French. Two static
 * tables feed the substitution list: errno codes with their English and French texts, and toolkit
 * phrases with their French. phrases() builds that list once and sorts it longest English first.
 * frenchReason replaces every listed phrase found in a text, puts a space before colons in the
 * French manner and logs each distinct original once. frenchErrno looks up one code directly in
 * the errno table.
 */
#include "platform/SystemReasons.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// Info messages are on by default for this category, so each first substitution reaches the log
// without any extra logging rules.
Q_LOGGING_CATEGORY(lcReasons, "velor.reasons", QtInfoMsg)

namespace velor {

namespace {

// One errno code with glibc's English wording and its French. The table is read both by
// frenchErrno (by code) and by phrases() (by text).
struct ErrnoText {
    int code;
    const char *english; // glibc's text, which is what reaches us in an English session
    const char *french;
};

// The reasons a technician meets with ports, sockets, HID nodes and files.
const ErrnoText kErrno[] = {
    {0, "Success", "opération réussie"},
    {EPERM, "Operation not permitted", "opération non permise"},
    {ENOENT, "No such file or directory", "fichier ou dossier introuvable"},
    {EINTR, "Interrupted system call", "appel système interrompu"},
    {EIO, "Input/output error", "erreur d'entrée-sortie"},
    {ENXIO, "No such device or address", "périphérique ou adresse introuvable"},
    {EBADF, "Bad file descriptor", "descripteur de fichier invalide"},
    {EAGAIN, "Resource temporarily unavailable", "ressource temporairement indisponible"},
    {ENOMEM, "Cannot allocate memory", "mémoire insuffisante"},
    {EACCES, "Permission denied", "permission refusée"},
    {EBUSY, "Device or resource busy", "périphérique ou ressource occupé"},
    {EEXIST, "File exists", "le fichier existe déjà"},
    {ENODEV, "No such device", "périphérique absent"},
    {ENOTDIR, "Not a directory", "ce n'est pas un dossier"},
    {EISDIR, "Is a directory", "c'est un dossier"},
    {EINVAL, "Invalid argument", "argument invalide"},
    {EMFILE, "Too many open files", "trop de fichiers ouverts"},
    {ENOTTY, "Inappropriate ioctl for device", "opération inadaptée à ce périphérique"},
    {ETXTBSY, "Text file busy", "fichier occupé"},
    {EFBIG, "File too large", "fichier trop grand"},
    {ENOSPC, "No space left on device", "plus de place sur le disque"},
    {EROFS, "Read-only file system", "système de fichiers en lecture seule"},
    {EPIPE, "Broken pipe", "tube rompu"},
    {ENAMETOOLONG, "File name too long", "nom de fichier trop long"},
    {ENOLCK, "No locks available", "aucun verrou disponible"},
    {ENOSYS, "Function not implemented", "fonction non disponible"},
    {ELOOP, "Too many levels of symbolic links", "trop de liens symboliques"},
    {ENODATA, "No data available", "aucune donnée disponible"},
    {ETIME, "Timer expired", "délai dépassé"},
    {EPROTO, "Protocol error", "erreur de protocole"},
    {EOPNOTSUPP, "Operation not supported", "opération non prise en charge"},
    {EADDRINUSE, "Address already in use", "adresse déjà utilisée"},
    {EADDRNOTAVAIL, "Cannot assign requested address", "adresse non disponible"},
    {ENETDOWN, "Network is down", "réseau hors service"},
    {ENETUNREACH, "Network is unreachable", "réseau injoignable"},
    {ECONNABORTED, "Software caused connection abort", "connexion abandonnée"},
    {ECONNRESET, "Connection reset by peer", "connexion coupée par le correspondant"},
    {ENOTCONN, "Transport endpoint is not connected", "non connecté"},
    {ETIMEDOUT, "Connection timed out", "délai de connexion dépassé"},
    {ECONNREFUSED, "Connection refused", "connexion refusée"},
#ifdef EHOSTDOWN // not in every C library (Windows')
    {EHOSTDOWN, "Host is down", "hôte arrêté"},
#endif
    {EHOSTUNREACH, "No route to host", "hôte injoignable"},
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded", "quota disque dépassé"},
#endif
};

// Qt's own reasons (serial port, sockets, files, libraries) and libftdi's, as English texts.
const char *const kToolkit[][2] = {
    {"Permission error while locking the device", "port déjà utilisé par un autre programme (verrou en place)"},
    {"Permission error while creating lock file", "verrou du port impossible à créer (permission refusée)"},
    {"Failed to create a lock file for opening the device", "verrou du port impossible à créer"},
    {"Device is already open", "périphérique déjà ouvert"},
    {"Device is not open", "périphérique non ouvert"},
    {"Device disappeared from the system", "le périphérique a disparu du système"},
    {"Error reading from device", "erreur de lecture sur le périphérique"},
    {"Error writing to device", "erreur d'écriture sur le périphérique"},
    {"Invalid baud rate value", "vitesse invalide"},
    {"Operation timed out", "délai dépassé"},
    {"Unknown error", "erreur inconnue"},
    {"The remote host closed the connection", "le correspondant a fermé la connexion"},
    {"Remote host closed", "le correspondant a fermé la connexion"},
    {"Host not found", "hôte introuvable"},
    {"Host unreachable", "hôte injoignable"},
    {"Network unreachable", "réseau injoignable"},
    {"Socket operation timed out", "délai dépassé"},
    {"Network operation timed out", "délai dépassé"},
    {"Socket is not connected", "non connecté"},
    {"Network error", "erreur réseau"},
    {"Temporary error", "erreur temporaire"},
    {"Out of resources", "ressources épuisées"},
    {"The address is not available", "adresse non disponible"},
    {"The bound address is already in use", "adresse déjà utilisée"},
    {"Operation on socket is not supported", "opération non prise en charge par le socket"},
    {"Invalid hostname", "nom d'hôte invalide"},
    {"No host name given", "aucun nom d'hôte"},
    {"Cannot load library", "impossible de charger la bibliothèque"},
    {"The shared library was not found.", "la bibliothèque partagée est introuvable."},
    {"cannot open shared object file", "fichier de bibliothèque impossible à ouvrir"},
    {"device not found", "câble introuvable"},
    {"usb bulk read failed", "échec de la lecture USB"},
    {"usb bulk write failed", "échec de l'écriture USB"},
    {"unable to claim usb device", "périphérique USB impossible à réserver"},
    {"usb device unavailable", "périphérique USB indisponible"},
    {"Resource busy", "ressource occupée"},
    {"Access denied (insufficient permissions)", "accès refusé (permissions insuffisantes)"},
    // Windows' words for its file errors (Qt's file errors there are the system's texts), as
    // Windows and as Wine write them.
    {"The system cannot find the file specified.", "fichier introuvable."},
    {"The system cannot find the path specified.", "chemin introuvable."},
    {"Access is denied.", "accès refusé."},
    {"The process cannot access the file because it is being used by another process.",
     "fichier utilisé par un autre programme."},
    {"There is not enough space on the disk.", "plus de place sur le disque."},
    {"The directory name is invalid.", "nom de dossier invalide."},
    {"The filename, directory name, or volume label syntax is incorrect.", "nom de fichier invalide."},
    {"File not found.", "fichier introuvable."},
    {"Path not found.", "chemin introuvable."},
    {"Access denied.", "accès refusé."},
    {"Sharing violation.", "fichier utilisé par un autre programme."},
    {"Disk full.", "plus de place sur le disque."},
};

// An English fragment to look for and the French that replaces it. Several entries may share one
// French text, such as the glibc and the local wording of the same code.
struct Phrase {
    QString english;
    QString french;
};

// Built on the first call; the initialisation of a function-local static is thread-safe in C++.
// Sorting longest first matters because replacement runs in list order. "No such device or
// address" (25 characters) must come before "No such device" (14), or the shorter phrase would
// match inside it and leave " or address" in English. stable_sort keeps the table order among
// phrases of equal length.
const std::vector<Phrase> &phrases()
{
    static const std::vector<Phrase> table = [] {
        std::vector<Phrase> t;
        for (const ErrnoText &e : kErrno) {
            // "Success" stays out of the substitution list, so it is translated only through
            // frenchErrno(0).
            if (e.code == 0)
                continue;
            const QString english = QString::fromLatin1(e.english);
            t.push_back({english, QString::fromUtf8(e.french)});
            // The running C library's own words when they differ (Windows' words its texts
            // otherwise); one without a text for the code says "Unknown error", which is no match.
            const QString own = QString::fromLocal8Bit(std::strerror(e.code));
            // A local wording identical to glibc's is not added twice, and an empty text is never
            // added, since an empty needle would match any text.
            if (own != english && !own.startsWith(QLatin1String("Unknown error")) && !own.isEmpty())
                t.push_back({own, QString::fromUtf8(e.french)});
        }
        // Toolkit phrases go into the same sort. "Remote host closed" (18 characters) therefore
        // comes after "The remote host closed the connection" (37), so a full message is replaced
        // whole. "Resource busy" comes after errno's "Device or resource busy".
        for (const auto &p : kToolkit)
            t.push_back({QString::fromLatin1(p[0]), QString::fromUtf8(p[1])});
        // The longest first: "No such device or address" before "No such device".
        std::stable_sort(t.begin(), t.end(), [](const Phrase &a, const Phrase &b) { return a.english.size() > b.english.size(); });
        return t;
    }();
    return table;
}

} // namespace

// Linear search by code. Code 0 gives "opération réussie". A code outside the table falls back to
// strerror, decoded in the local 8-bit encoding, so it stays in the system's language.
QString frenchErrno(int code)
{
    for (const ErrnoText &e : kErrno)
        if (e.code == code)
            return QString::fromUtf8(e.french);
    return QString::fromLocal8Bit(std::strerror(code));
}

// Every phrase is tried, in sorted order, against the text as already rewritten. QString::replace
// changes every occurrence, and the match is case-sensitive.
QString frenchReason(const QString &reason)
{
    QString text = reason;
    bool changed = false;
    for (const Phrase &p : phrases()) {
        if (text.contains(p.english)) {
            text.replace(p.english, p.french);
            changed = true;
        }
    }
    // Nothing matched: the caller gets its own string back, with no colon rewriting and nothing
    // logged.
    if (!changed)
        return reason;
    // "path: reason" as French writes it.
    static const QRegularExpression colon(QStringLiteral("(\\S):(\\s)"));
    // A non-space character, a colon, then whitespace gains a space before the colon:
    // "/dev/ttyUSB0: fichier" becomes "/dev/ttyUSB0 : fichier". "C:\x" and "a:b" are left alone,
    // and a colon that already has a space before it does not match.
    text.replace(colon, QStringLiteral("\\1 :\\2"));
    // Once per original: a reason the program meets at every frame (a pseudo-terminal's missing
    // modem lines) must not fill the log.
    static QMutex mutex;
    static QSet<QString> logged;
    QMutexLocker lock(&mutex);
    // Keyed on the untranslated reason. After 1000 distinct originals, new ones are no longer
    // logged, which keeps the set's memory bounded. The mutex serialises every read and write of
    // the shared set.
    if (logged.size() < 1000 && !logged.contains(reason)) {
        logged.insert(reason);
        qCInfo(lcReasons) << "reason given as" << text << "was:" << reason;
    }
    return text;
}

} // namespace velor
