#pragma once

#include "platform/Ftd2xx.h"
#include "platform/HidService.h"

#include <QString>

#include <memory>

namespace velor {

// The HID and FTDI backends of the program come from its device module, a shared library holding
// hidapi and libftdi (and libusb, which libftdi needs): they are loaded by the first HID discovery
// or FTDI list, after the main window's first frame, never before main(). hid() and ftdi() are the
// seams the logic layers use; each loads the module on its first call. A module that cannot be
// loaded is tried once: the HID discovery then finds nothing and its log names the reason
// (lastError() is ELIBACC), the FTDI calls fail with FT_OTHER_ERROR and unavailableReason() says
// why, as a missing driver library does on Windows.
class DeviceModule {
public:
    static constexpr const char *FileName = "velor-devices.so";
    // The module's entries: a new backend, owned by the caller.
    static constexpr const char *NewHidEntry = "velor_dev_new_hid_service";
    static constexpr const char *NewFtdiEntry = "velor_dev_new_ftd2xx";
    static constexpr const char *VersionsEntry = "velor_dev_library_versions";

    explicit DeviceModule(QString file);
    ~DeviceModule();
    DeviceModule(const DeviceModule &) = delete;
    DeviceModule &operator=(const DeviceModule &) = delete;

    QString file() const { return m_file; }
    HidService &hid();
    Ftd2xx &ftdi();
    // The libraries' versions for the About box (platform/DeviceLibraries.h); loads the module.
    // Without it, the reason it could not be loaded.
    QString libraryVersions() const;
    // Whether either backend has been asked for, so the module was loaded or tried.
    bool used() const;

    class LazyHid;
    class LazyFtdi;

private:
    QString m_file;
    std::unique_ptr<LazyHid> m_hid;
    std::unique_ptr<LazyFtdi> m_ftdi;
};

} // namespace velor
