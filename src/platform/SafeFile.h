#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace velor::SafeFile {

// The outcome of a save or a read; reason is the system's description of what failed.
using velor::Result;

// Writes data to path atomically: the file is either left as it was or holds the whole new
// content. Every write is flushed and checked before the rename (a full disk is an error, not a
// success). Refuses a path that exists and is not a regular file (a FIFO, a directory, a device).
Result save(const QString &path, const QByteArray &data);

// Reads a regular file of at most maxBytes. A FIFO, a directory, a device or a larger file is
// refused at once with a reason, never waited on.
Result read(const QString &path, qint64 maxBytes, QByteArray *data);

// The first maxBytes at most of a regular file, for readers that stop early anyway (a longer
// file is not an error). Refuses what read() refuses but the size.
Result readHead(const QString &path, qint64 maxBytes, QByteArray *data);

} // namespace velor::SafeFile
