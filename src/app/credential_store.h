// The credential entry of the host: the service address, the device name
// and the session token in the operating system's credential store
// (QtKeychain: Windows credential manager, Secret Service, macOS keychain),
// service "Kantholz", account "anmeldung".
#pragma once

#include <optional>

#include <QProcessEnvironment>
#include <QString>

#include "library/credentials.h"

namespace kantholz::editor {
class SettingsStore;
}

namespace kantholz::app {

inline constexpr const char* kCredentialService = "Kantholz";
inline constexpr const char* kCredentialAccount = "anmeldung";
inline constexpr const char* kApiBaseVariable = "KANTHOLZ_API_BASE";  // environment override
inline constexpr const char* kApiBaseSetting = "kantholz.apiBase";    // settings override

// The built-in service address of this build (the CMake cache variable
// KANTHOLZ_API_BASE).
QString builtInApiBase();

// The override when it is present and not blank after trimming, else the
// built-in address; every trailing "/" removed.
QString resolveApiBase(const QString& builtIn, const std::optional<QString>& override);

// The service address of this run: the environment variable
// KANTHOLZ_API_BASE, else the settings entry "kantholz.apiBase", else the
// built-in address.
QString apiBase(const QProcessEnvironment& environment, editor::SettingsStore& settings);

// "Kantholz auf {host}": COMPUTERNAME, else HOSTNAME, else "PC".
QString deviceName(const QProcessEnvironment& environment);

class KeychainCredentialStore : public library::CredentialStore {
 public:
  KeychainCredentialStore(QString apiBase, QString device, QString service = QString::fromLatin1(kCredentialService),
                          QString account = QString::fromLatin1(kCredentialAccount));

  QCoro::Task<library::AuthInfo> authInfo() override;
  QCoro::Task<> authSave(QString token) override;
  QCoro::Task<> authClear() override;

 private:
  QString api_;
  QString device_;
  QString service_;
  QString account_;
};

}  // namespace kantholz::app
