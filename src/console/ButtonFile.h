#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace velor {

// Button files (*.TRA): the eleven quick-send captions, one Windows-1252 line each, in button
// order, every line ending in CR LF. Lines after the eleventh are ignored.
namespace ButtonFile {

constexpr int kLineCount = 11;
// The longest caption the one-line edit prompt can give (a line edit's 32767 characters), so any
// saved file loads back; a longer line means the file is not a button file.
constexpr int kMaxLineBytes = 32767;
// Eleven of the longest lines with their line breaks: the reader never needs more of a file.
constexpr qint64 kMaxReadBytes = qint64(kLineCount) * (kMaxLineBytes + 2);

// Failure numbers shown to the user next to the description.
enum class Error {
    None = 0,
    OpenRead = 1,   // missing, unreadable, or not a regular file
    Read = 2,       // read failed part-way
    TooShort = 3,   // fewer than eleven lines
    LineTooLong = 4,
    Binary = 5,     // NUL bytes: not a text file
    Write = 7,      // cannot create, write or replace; the old file stays as it was
};

struct ReadResult {
    QStringList lines; // the lines read, at most eleven (all of them only on success)
    Error error = Error::None;
    QString description;
    // The same lines read as UTF-8, when their bytes are valid UTF-8 with characters beyond
    // ASCII: a file an editor saved in UTF-8, whose "é" would read "Ã©" here. Empty otherwise.
    QStringList utf8Lines;
    // True when the lines read may be used even though the file failed (a short file).
    bool usable() const { return error == Error::None || error == Error::TooShort; }
    bool looksUtf8() const { return !utf8Lines.isEmpty(); }
};

struct WriteResult {
    Error error = Error::None;
    QString description;
};

// The file's bytes for these captions (eleven lines, CR LF after each).
QByteArray encode(const QStringList &captions);
// Lines end in CR LF, LF or a lone CR; the last line may lack its line break. A UTF-8
// byte-order mark at the start is skipped.
ReadResult read(QIODevice &device);
// Only a regular file is read (a FIFO would block, a device never end); failures name the file.
ReadResult read(const QString &path);
// Written to a temporary file, flushed and checked, then moved into place: a failure (a full
// disk included) leaves any old file whole, and its description names the file and the reason.
WriteResult write(const QString &path, const QStringList &captions);

} // namespace ButtonFile
} // namespace velor
