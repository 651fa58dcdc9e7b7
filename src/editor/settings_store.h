// The persistent local settings: key -> text. Read failures give the
// caller's default; write failures are ignored.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace kantholz::editor {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or none when missing or unreadable. May throw; callers
  // treat a throw as missing.
  virtual std::optional<std::string> read(const std::string& key) = 0;
  // May throw; callers ignore the failure.
  virtual void write(const std::string& key, const std::string& text) = 0;

  // The forms callers use: never throw.
  std::string readOr(const std::string& key, const std::string& fallback);
  void writeQuietly(const std::string& key, const std::string& text);
};

// Kept in memory only (tests, a session without a settings file).
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& text) override;
  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
};

// The per-user settings of the operating system through QSettings.
class QSettingsStore : public SettingsStore {
 public:
  QSettingsStore();                                     // organisation "Kantholz", application "Kantholz"
  explicit QSettingsStore(const std::string& iniFile);  // one INI file
  ~QSettingsStore() override;
  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& text) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kantholz::editor
