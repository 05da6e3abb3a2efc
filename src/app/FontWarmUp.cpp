#include "app/FontWarmUp.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <dlfcn.h>
#endif

namespace velor {

FontWarmUp::FontWarmUp()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The toolkit's own fontconfig, already mapped with it: nothing more is linked or loaded.
    // A second caller of FcInit while this one runs gets the same configuration.
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        m_thread = std::thread(init);
#endif
}

FontWarmUp::~FontWarmUp() { join(); }

void FontWarmUp::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace velor
