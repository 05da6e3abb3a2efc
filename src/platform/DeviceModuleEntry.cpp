// The device module (velor-devices): hidapi and libftdi behind two C entries, loaded by
// DeviceModule at the first HID discovery or FTDI list.
#include "platform/DeviceLibraries.h"
#include "platform/DeviceModule.h"
#include "platform/HidapiService.h"
#include "platform/LibFtdi.h"
#include "platform/ProgramModule.h"

#include <string_view>

VELOR_MODULE_VERSION_ENTRY

extern "C" Q_DECL_EXPORT velor::HidService *velor_dev_new_hid_service()
{
    return new velor::HidapiService;
}

extern "C" Q_DECL_EXPORT velor::Ftd2xx *velor_dev_new_ftd2xx()
{
    return new velor::LibFtdi;
}

// The versions as text: a QString would cross between two copies of the program's code.
extern "C" Q_DECL_EXPORT const char *velor_dev_library_versions()
{
    static const QByteArray text = velor::deviceLibraryVersions().toUtf8();
    return text.constData();
}

static_assert(std::string_view(velor::DeviceModule::NewHidEntry) == "velor_dev_new_hid_service");
static_assert(std::string_view(velor::DeviceModule::NewFtdiEntry) == "velor_dev_new_ftd2xx");
static_assert(std::string_view(velor::DeviceModule::VersionsEntry) == "velor_dev_library_versions");
