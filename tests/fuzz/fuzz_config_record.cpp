// Any 64 report cells of any text through the record decoder and the whole read: no crash, and
// every control ends on a value it can show.
#include "config/ConfigController.h"
#include "config/ConfigRecord.h"
#include "support/FakeDialogs.h"
#include "support/ScriptedHidExchange.h"

#include <QStringList>
#include <cstdlib>

using namespace velor;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkShowable(const ConfigState &s)
{
    for (int i = 0; i < kConfigListCount; ++i) {
        const int index = s.index[std::size_t(i)];
        check(index >= 0 && index < configListEntries(configListAt(i)).size());
    }
    check(s.scroll >= kScrollMin && s.scroll <= kScrollMax);
    check(s.sleepMask() < 0x80);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Cells are separated by NUL bytes; the text may be anything, not only hex digits.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList cells;
    for (const QByteArray &cell : bytes.split('\0')) {
        if (cells.size() == 64)
            break;
        cells.append(QString::fromUtf8(cell));
    }
    while (cells.size() < 64) // a present display fills every cell
        cells.append(QStringLiteral("00"));

    const DecodedRecord record = decodeRecordCells(cells);
    checkShowable(record.state);
    check(record.valid == hasSignature(cells));
    if (!record.valid)
        check(record.state == ConfigState::cleared() && record.rejected.isEmpty());
    else
        check(record.state.charMode != CharMode::Neither);

    test::ScriptedHidExchange hid;
    hid.reply = cells;
    test::FakeDialogs dialogs;
    ConfigController controller(hid, dialogs);
    controller.setPauseFunction([](std::chrono::microseconds) {});
    controller.But_LIRE_Click();
    check(controller.state() == record.state);
    check(dialogs.messages.size() == (record.valid && record.rejected.isEmpty() ? 0 : 1));
    return 0;
}
