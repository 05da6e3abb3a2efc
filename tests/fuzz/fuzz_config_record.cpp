// Any reply bytes through the record decoder and the whole read: no crash, and every control
// ends on a value it can show.
#include "config/ConfigController.h"
#include "config/ConfigRecord.h"
#include "support/FakeDialogs.h"
#include "support/ScriptedHidExchange.h"

#include <QByteArray>
#include <algorithm>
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
    // The data bytes of one input report; a present display fills the rest with zeros.
    QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(std::min<size_t>(size, 64)));

    const DecodedRecord record = decodeRecord(reply);
    checkShowable(record.state);
    check(record.valid == hasSignature(reply));
    if (!record.valid)
        check(record.state == ConfigState::cleared() && record.rejected.isEmpty());
    else
        check(record.state.charMode != CharMode::Neither);

    test::ScriptedHidExchange hid;
    hid.reply = reply;
    test::FakeDialogs dialogs;
    ConfigController controller(hid, dialogs);
    controller.setPauseFunction([](std::chrono::microseconds) {});
    controller.But_LIRE_Click();
    check(controller.state() == record.state);
    check(dialogs.messages.size() == (record.valid && record.rejected.isEmpty() ? 0 : 1));
    return 0;
}
