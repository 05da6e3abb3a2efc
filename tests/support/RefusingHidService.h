#pragma once

#include "platform/HidService.h"

#include <QHash>
#include <QList>

#include <cerrno>

namespace velor::test {

// HID interfaces that each fail to open with a given error, or a place to look for them that
// the system refuses itself (a socket this user may not open).
class RefusingHidService : public HidService {
public:
    QHash<QByteArray, int> openErrors;
    QList<QByteArray> paths;
    int enumerateError = 0; // with no paths: why there are none

    QList<QByteArray> enumerate() override
    {
        m_error = paths.isEmpty() ? quint32(enumerateError) : 0;
        return paths;
    }
    Handle open(const QByteArray &path) override
    {
        m_error = quint32(openErrors.value(path, ENODEV));
        return InvalidHandle;
    }
    bool attributes(Handle, HidAttributes &) override { return fail(); }
    bool capabilities(Handle, HidCapabilities &) override { return fail(); }
    qint64 write(Handle, const QByteArray &) override { return fail() ? 0 : -1; }
    bool beginRead(Handle, int) override { return fail(); }
    WaitResult waitRead(Handle, int, QByteArray &) override
    {
        fail();
        return WaitResult::Failed;
    }
    void cancelRead(Handle) override {}
    bool close(Handle) override { return fail(); }
    quint32 lastError() const override { return m_error; }
    QString errorMessage(quint32 code) const override { return posixErrorMessage(code); }

private:
    bool fail()
    {
        m_error = EBADF;
        return false;
    }
    quint32 m_error = 0;
};

} // namespace velor::test
