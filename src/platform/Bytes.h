#pragma once

#include <QByteArray>
#include <QByteArrayView>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velor::bytes {

// A copy that owns exactly these bytes. Reads hand out slices of large receive blocks (64 KB for a
// few bytes), and a slice that is kept keeps its whole block: stores keep copies instead.
inline QByteArray owned(QByteArrayView view)
{
    return QByteArray(view.data(), view.size());
}

// What a stored array really holds in memory: its allocation, not its length.
inline qint64 held(const QByteArray &array)
{
    return qMax<qint64>(array.size(), array.capacity());
}

// Hands memory freed after a large store was cleared back to the system: the allocator keeps
// freed small blocks for reuse otherwise, and the program would stay at its peak.
inline void releaseFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace velor::bytes
