#include "ConsoleWindow.h"

namespace velor {

ConsoleWindow::ConsoleWindow(const Platform &platform, QWidget *parent)
    : QWidget(parent)
    , m_platform(platform)
{
    setObjectName(QStringLiteral("CONSOLE"));
    setWindowTitle(caption());
    resize(720, 520);
}

} // namespace velor
