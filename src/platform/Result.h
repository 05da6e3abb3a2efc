#pragma once

#include <QString>

namespace velor {

// The outcome of an operation that can fail with a reason the user reads (French). Results that
// carry more (a line number, an error code, a value) keep their own type.
struct Result {
    bool ok = true;
    QString reason; // empty on success
    static Result success() { return {}; }
    static Result failure(const QString &why) { return {false, why}; }
    explicit operator bool() const { return ok; }
};

} // namespace velor
