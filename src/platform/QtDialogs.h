#pragma once

#include "platform/Dialogs.h"

class QWidget;

namespace velor {

// Real dialogs: QMessageBox, QInputDialog, QFileDialog.
class QtDialogs : public Dialogs {
public:
    // parent() is asked at each call so dialogs sit over the main window once it exists.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                      const QString &details) override;
    std::optional<QString> prompt(const QString &text, const QString &title, const QString &initial) override;
    QString openFileName(const QString &title, const QString &filter, const QString &directory) override;
    QString saveFileName(const QString &title, const QString &filter, const QString &directory,
                         const QString &defaultSuffix) override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace velor
