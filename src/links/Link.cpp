/*
 * Hands a read to listeners as owned received() batches of at most kMaxBatch bytes, stopping once
 * a listener destroys the link.
 */
#include "links/Link.h"

#include "platform/Bytes.h"

#include <QPointer>

namespace velor {

bool Link::deliver(QByteArrayView bytes)
{
    QPointer<Link> self(this);
    for (qsizetype at = 0; at < bytes.size(); at += kMaxBatch) {
        // For 10000 bytes the slices are 4096, 4096 and 1808.
        const QByteArrayView slice = bytes.sliced(at, qMin(kMaxBatch, bytes.size() - at));
        emit received(bytes::owned(slice));
        if (!self)
            return false;
    }
    return true;
}

} // namespace velor
