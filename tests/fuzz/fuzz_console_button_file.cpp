// Any file as a button file: the reader never crashes, gives at most eleven lines of at most the
// longest caption, fails with a description, and what it reads whole writes back to the same
// lines. Its UTF-8 reading, when it has one, has as many lines.
#include "console/ButtonFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace velor;

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const ButtonFile::ReadResult r = ButtonFile::read(buffer);

    check(r.lines.size() <= ButtonFile::kLineCount);
    for (const QString &line : r.lines) {
        check(line.size() <= ButtonFile::kMaxLineBytes);
        check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    }
    check((r.error == ButtonFile::Error::None) == r.description.isEmpty());
    check(!r.looksUtf8() || r.utf8Lines.size() == r.lines.size());
    if (r.error == ButtonFile::Error::None) {
        check(r.lines.size() == ButtonFile::kLineCount);
        QByteArray again = ButtonFile::encode(r.lines);
        // A first caption that begins with the bytes of a UTF-8 byte-order mark ("ï»¿") is the
        // one text that does not come back: the reader skips a mark.
        if (again.startsWith("\xEF\xBB\xBF"))
            return 0;
        QBuffer reread(&again);
        reread.open(QIODevice::ReadOnly);
        const ButtonFile::ReadResult back = ButtonFile::read(reread);
        check(back.error == ButtonFile::Error::None && back.lines == r.lines);
    }
    return 0;
}
