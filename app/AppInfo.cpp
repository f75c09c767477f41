/*
 * Supplies the address and text of the start-up failure message, letting a settings file override
 * the address compiled into the program.
 */
#include "app/AppInfo.h"

#include <QSettings>
#include <QStandardPaths>

namespace tevrano::app {

QString DefaultSupportAddress() {
    return QStringLiteral(TEVRANO_SUPPORT_ADDRESS);
}

QString SupportAddress() {
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/tevrano/tevrano.conf");
    const QSettings settings(file, QSettings::IniFormat);
    // A missing file or key gives an invalid QVariant, whose toString() is empty, so it falls back
    // just like a blank value.
    const QString value = settings.value(QStringLiteral("SupportAddress")).toString().trimmed();
    return value.isEmpty() ? DefaultSupportAddress() : value;
}

QString StartupFailureMessage(const QString& supportAddress) {
    return QStringLiteral("Error,please send it to ") + supportAddress +
           QStringLiteral(",thank you!");
}

}  // namespace tevrano::app
