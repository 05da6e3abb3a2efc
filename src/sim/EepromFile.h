#pragma once

#include "sim/DisplayModel.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velor::sim {

// The display's EEPROM as a file: the 24-byte record, then, once a screen was saved for
// power-on, that screen. A file of just 24 bytes is a record alone.
struct EepromContent {
    QByteArray record;
    std::optional<ScreenState> saved;
    bool operator==(const EepromContent &) const = default;
};

namespace EepromFile {
QByteArray encode(const EepromContent &content);
// nullopt with a message when the bytes are not such a file.
std::optional<EepromContent> decode(const QByteArray &bytes, QString *error);
// nullopt with a message (file name included) on failure; nothing is changed then.
std::optional<EepromContent> load(const QString &path, QString *error);
// Atomic: the old file stays whole until the new one is complete.
bool save(const QString &path, const EepromContent &content, QString *error);
} // namespace EepromFile

// Keeps a file in step with a display: every change of its record or saved screen is written.
class EepromStore : public QObject {
    Q_OBJECT
public:
    EepromStore(DisplayModel *model, const QString &path, QObject *parent = nullptr);
    QString path() const { return m_path; }
    bool saveNow();

signals:
    void saveFailed(const QString &message);

private:
    DisplayModel *m_model;
    QString m_path;
};

} // namespace velor::sim
