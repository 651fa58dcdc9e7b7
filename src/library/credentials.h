// The credential entry as the host keeps it: the service address, the
// device name and the stored session token (`auth_info`), and writing and
// removing the token (`auth_save`, `auth_clear`). The host implements it
// over the operating system's credential store; the library only sees this
// interface.
#pragma once

#include <optional>
#include <stdexcept>

#include <QString>

#include <qcoro/qcorotask.h>

namespace kantholz::library {

struct AuthInfo {
  QString api;                   // scheme and host, without a trailing "/"
  QString device;                // "Kantholz auf {host}"
  std::optional<QString> token;  // none: nobody is signed in (or the store is out of reach)
};

// A failure of the credential store, with its own text.
class CredentialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Never fails: a token that cannot be read counts as none.
  virtual QCoro::Task<AuthInfo> authInfo() = 0;
  // Stores the token, replacing an older one; throws CredentialError.
  virtual QCoro::Task<> authSave(QString token) = 0;
  // Removes the token; a missing one counts as success; throws CredentialError.
  virtual QCoro::Task<> authClear() = 0;
};

}  // namespace kantholz::library
