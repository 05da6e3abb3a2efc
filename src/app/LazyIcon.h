#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

#include <functional>

namespace velor {

// An icon whose pixmaps are made when a size is first asked for (painted, or read from a file),
// each once: start-up neither decodes nor draws pictures nobody has seen yet.
// sizes: the square sizes it offers; make(size) gives the pixmap of one of them.
QIcon lazyIcon(QList<int> sizes, std::function<QPixmap(int size)> make);

// The same over files, one per size: files(size) names the file of that size.
QIcon lazyFileIcon(QList<int> sizes, std::function<QString(int size)> files);

} // namespace velor
