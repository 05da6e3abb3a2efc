// Any bytes as a configuration file: no crash; a file that is read gives a configuration the
// tab can show, and writing it again gives a file that reads back the same.
#include "config/ConfigFile.h"

#include <QByteArray>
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
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigFile::ReadResult r = ConfigFile::decode(bytes);
    if (!r.ok()) {
        check(!r.message.isEmpty() && r.line >= 0);
        return 0;
    }
    for (const ConfigField &f : ConfigField::all()) {
        const int v = f.value(*r.state);
        check(v >= f.minimum() && v <= f.maximum());
    }
    const ConfigFile::ReadResult again = ConfigFile::decode(ConfigFile::encode(*r.state));
    check(again.ok() && *again.state == *r.state);
    return 0;
}
