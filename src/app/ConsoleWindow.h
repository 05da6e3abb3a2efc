#pragma once

#include "Platform.h"

#include <QWidget>

namespace velor {

// CONSOLE: the test console. Built anew, from its defaults, each time it is opened.
class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleWindow(const Platform &platform, QWidget *parent = nullptr);

    QSize sizeHint() const override { return size(); }

    static QString caption() { return QStringLiteral("Console de test."); }

private:
    Platform m_platform;
};

} // namespace velor
