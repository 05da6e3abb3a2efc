// Report descriptors come from whatever device is plugged in: any bytes must parse to a
// result or an error, within one pass.
#include "platform/HidReportDescriptor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto d = velor::HidReportDescriptor::parse(bytes);
    if (d.isValid()) {
        // A valid descriptor always names at least one collection, and lengths are whole bytes
        // plus the report ID byte.
        const velor::HidCapabilities &c = d.capabilities();
        if (c.numberLinkCollectionNodes == 0)
            __builtin_trap();
        if (c.inputReportByteLength == 1 && d.reportBits(velor::HidReportDescriptor::Kind::Input, 0) > 0)
            __builtin_trap();
    } else if (d.errorString().isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
