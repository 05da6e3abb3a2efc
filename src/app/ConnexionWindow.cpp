#include "ConnexionWindow.h"

#include "Twips.h"

namespace velor {

ConnexionWindow::ConnexionWindow(const Platform &platform, QWidget *parent)
    : QWidget(parent)
    , m_platform(platform)
{
    setObjectName(QStringLiteral("CONNEXION"));
    setWindowTitle(QStringLiteral("Configuration."));
    // Client area of the narrow window.
    resize(twipsToPixels(6585), twipsToPixels(7020));
}

ConnexionWindow::~ConnexionWindow() = default;

void ConnexionWindow::TOUTES_DETECTIONS_Click()
{
}

void ConnexionWindow::But_LIRE_Click()
{
}

void ConnexionWindow::Command1_Click()
{
    if (m_platform.endProgram)
        m_platform.endProgram();
}

} // namespace velor
