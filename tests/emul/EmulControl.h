#pragma once

// The emulation library's control functions, found in the running process. A test binary run
// without the library preloaded stops here with a clear message instead of reaching real
// devices.
#include "velor_emul.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace velor::test {

inline bool usbEmulationLoaded()
{
    return dlsym(RTLD_DEFAULT, "velor_ftdi_emul_add") != nullptr;
}

template <typename F>
F emulFunction(const char *name)
{
    void *f = dlsym(RTLD_DEFAULT, name);
    if (!f)
        qFatal("%s: the USB emulation is not loaded; run this test through ctest "
               "(it sets LD_PRELOAD to libvelor_usb_emul.so)",
               name);
    return reinterpret_cast<F>(f);
}

} // namespace velor::test

// EMUL(velor_ftdi_emul_add)("USB Serial", "FT1")
#define EMUL(name) (::velor::test::emulFunction<decltype(&::name)>(#name))
