// Facts about the program: its version and the support address shown when start-up fails.
#pragma once

#include <QString>

namespace tevrano::app {

struct ProgramVersion {
    int major;
    int minor;
    int revision;
};

// 4.0.1, from the project version in CMakeLists.txt.
constexpr ProgramVersion kProgramVersion{TEVRANO_VERSION_MAJOR, TEVRANO_VERSION_MINOR,
                                         TEVRANO_VERSION_PATCH};

// The built-in support address (TEVRANO_SUPPORT_ADDRESS, set at configure time).
QString DefaultSupportAddress();

// The support address: the value "SupportAddress" in <config home>/tevrano/tevrano.conf
// (normally ~/.config/tevrano/tevrano.conf, an INI file) when it is set and not blank,
// otherwise DefaultSupportAddress(). The file is only read, never written.
QString SupportAddress();

// "Error,please send it to " + address + ",thank you!"
QString StartupFailureMessage(const QString& supportAddress);

}  // namespace tevrano::app
