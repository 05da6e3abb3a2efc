// Any bytes on any link, any HID report, any EEPROM file: the simulated display never crashes,
// its screen keeps the size of its format, and every reply is a five-byte frame.
#include "sim/DisplayModel.h"
#include "sim/EepromFile.h"

#include <cstdint>
#include <cstdlib>

using namespace velor::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<EepromContent> file = EepromFile::decode(bytes, &error);
    if (file && EepromFile::encode(*file) != bytes)
        std::abort(); // what was read must write back the same

    DisplayModel m(bytes.left(DisplayModel::RecordSize));
    // The input is cut into pieces; the first byte of each says where it goes.
    qsizetype i = DisplayModel::RecordSize;
    while (i < bytes.size()) {
        const quint8 tag = quint8(bytes[i]);
        const qsizetype n = qMin<qsizetype>(1 + (tag >> 2), bytes.size() - i - 1);
        const QByteArrayView piece = QByteArrayView(bytes).sliced(i + 1, qMax<qsizetype>(n, 0));
        i += 1 + qMax<qsizetype>(n, 0);
        switch (tag & 3) {
        case 0:
        case 1: {
            const QByteArray reply = m.receive(tag & 1 ? Link::Tcp : Link::Serial, piece);
            if (reply.size() % 5 != 0)
                std::abort();
            break;
        }
        case 2: {
            const QByteArray answer = m.hidReport(piece.toByteArray().leftJustified(64, '\0'));
            if (answer.isEmpty() || answer.size() > 64)
                std::abort();
            break;
        }
        default:
            m.setKeyPressed(1 + tag % 3, tag & 4);
            if (tag & 8)
                m.reset();
            break;
        }
        if (m.screen().cells.size() != m.geometry().cellCount())
            std::abort();
    }
    return 0;
}
