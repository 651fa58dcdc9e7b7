// The host's credential entry: the service address and device name rules,
// and the token in a real credential store (gnome-keyring over the Secret
// Service, started by with_keyring.sh) or in none at all.
#include <gtest/gtest.h>

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include "app/credential_store.h"
#include "editor/settings_store.h"
#include "support.h"

using namespace kantholz::app;
using namespace kantholz::library;
using namespace kantholz::test;

namespace {

// Settings held in memory. read gives nullopt for a key never written, which lets apiBase fall
// back to the built-in address.
class Settings : public kantholz::editor::SettingsStore {
 public:
  std::optional<std::string> read(const std::string& key) override {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::string& key, const std::string& text) override { entries[key] = text; }
  std::map<std::string, std::string> entries;
};

// Builds an environment from the given pairs only, so the real environment of the test run plays
// no part.
QProcessEnvironment env(std::initializer_list<std::pair<const char*, const char*>> vars) {
  QProcessEnvironment e;
  for (auto [k, v] : vars) e.insert(QString::fromUtf8(k), QString::fromUtf8(v));
  return e;
}

// Splits the two credential-store tests: one runs only when KANTHOLZ_KEYRING is "real", the other
// only when it is not.
bool keyringExpected() { return qEnvironmentVariable("KANTHOLZ_KEYRING") == "real"; }

}  // namespace

// COMPUTERNAME wins over HOSTNAME, a blank one is skipped, and with neither set the name ends in
// "PC".
TEST(Credentials, DeviceNameFromTheHostName) {
  EXPECT_EQ(deviceName(env({{"COMPUTERNAME", "WERKSTATT"}, {"HOSTNAME", "x"}})), "Kantholz auf WERKSTATT");
  EXPECT_EQ(deviceName(env({{"HOSTNAME", "laptop"}})), "Kantholz auf laptop");
  EXPECT_EQ(deviceName(env({{"COMPUTERNAME", "  "}, {"HOSTNAME", "laptop"}})), "Kantholz auf laptop");
  EXPECT_EQ(deviceName(env({})), "Kantholz auf PC");
}

// Surrounding spaces and every trailing slash are cut from the address, and a blank override
// leaves the built-in one. apiBase prefers KANTHOLZ_API_BASE from the environment, then the
// settings entry, then the built-in address.
TEST(Credentials, ServiceAddressWithoutTrailingSlashes) {
  EXPECT_EQ(resolveApiBase("https://kantholz.example.org", std::nullopt), "https://kantholz.example.org");
  EXPECT_EQ(resolveApiBase("https://kantholz.example.org/", std::nullopt), "https://kantholz.example.org");
  EXPECT_EQ(resolveApiBase("https://a.de", QStringLiteral(" https://b.de/// ")), "https://b.de");
  EXPECT_EQ(resolveApiBase("https://a.de", QStringLiteral("   ")), "https://a.de");
  Settings settings;
  EXPECT_EQ(apiBase(env({}), settings), resolveApiBase(builtInApiBase(), std::nullopt));
  settings.entries[kApiBaseSetting] = "https://aus-den-einstellungen.de/";
  EXPECT_EQ(apiBase(env({}), settings), "https://aus-den-einstellungen.de");
  EXPECT_EQ(apiBase(env({{"KANTHOLZ_API_BASE", "http://127.0.0.1:9999/"}}), settings), "http://127.0.0.1:9999");
}

TEST(Credentials, TokenInTheCredentialStore) {
  if (!keyringExpected()) GTEST_SKIP() << "runs inside with_keyring.sh";
  KeychainCredentialStore store(QStringLiteral("https://a.de"), QStringLiteral("Kantholz auf PC"));
  run(store.authClear());
  run(store.authClear());  // a missing entry counts as success
  // After clearing, the info still carries the address and device name given to the constructor;
  // only the token is absent.
  AuthInfo info = run(store.authInfo());
  EXPECT_EQ(info.api, "https://a.de");
  EXPECT_EQ(info.device, "Kantholz auf PC");
  EXPECT_FALSE(info.token);
  run(store.authSave(QStringLiteral("erstes-token")));
  run(store.authSave(QStringLiteral("zweites-token")));  // replaces the first
  EXPECT_EQ(run(store.authInfo()).token, QStringLiteral("zweites-token"));

  // The entry is service "Kantholz", account "anmeldung".
  QKeychain::ReadPasswordJob raw(QStringLiteral("Kantholz"));
  // QtKeychain jobs delete themselves when done by default; this one must stay alive so its result
  // can be read after it finishes.
  raw.setAutoDelete(false);
  raw.setKey(QStringLiteral("anmeldung"));
  raw.start();
  // The job finishes through the event loop, so wait until it gives either an error or some text.
  waitUntil([&] { return raw.error() != QKeychain::NoError || !raw.textData().isEmpty(); });
  EXPECT_EQ(raw.textData(), "zweites-token");

  run(store.authClear());
  EXPECT_FALSE(run(store.authInfo()).token);
}

// Without a session bus, reading quietly gives no token, while saving throws CredentialError with
// a message; a failed save leaves nothing to read.
TEST(Credentials, WithoutACredentialStoreSavingFailsAndNoTokenIsRead) {
  if (keyringExpected()) GTEST_SKIP() << "runs without a session bus";
  KeychainCredentialStore store(QStringLiteral("https://a.de"), QStringLiteral("Kantholz auf PC"));
  EXPECT_FALSE(run(store.authInfo()).token);
  try {
    run(store.authSave(QStringLiteral("token")));
    // Reached only if the save returned instead of throwing.
    FAIL() << "saved without a credential store";
  } catch (const CredentialError& e) {
    EXPECT_STRNE(e.what(), "");
  }
  EXPECT_FALSE(run(store.authInfo()).token);
}
