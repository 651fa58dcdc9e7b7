/*
 * Implements the key-to-text settings store twice: in a map held in memory, and over QSettings,
 * either the per-user system settings or one INI file. readOr and writeQuietly wrap the virtual
 * read and write so that any exception becomes the fallback or is swallowed.
 */
#include "editor/settings_store.h"

#include <QSettings>
#include <QString>
#include <stdexcept>

namespace kantholz::editor {

std::string SettingsStore::readOr(const std::string& key, const std::string& fallback) {
  try {
    // An empty result and a throw from read both end in the fallback.
    if (auto text = read(key)) return *text;
  } catch (...) {
  }
  return fallback;
}

void SettingsStore::writeQuietly(const std::string& key, const std::string& text) {
  try {
    write(key, text);
  } catch (...) {
  }
}

std::optional<std::string> MemorySettingsStore::read(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemorySettingsStore::write(const std::string& key, const std::string& text) { entries_[key] = text; }

QSettingsStore::QSettingsStore() : settings_(std::make_unique<QSettings>("Kantholz", "Kantholz")) {}

QSettingsStore::QSettingsStore(const std::string& iniFile)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat)) {}

QSettingsStore::~QSettingsStore() = default;

std::optional<std::string> QSettingsStore::read(const std::string& key) {
  // A settings file that failed to parse reads as missing for every key.
  if (settings_->status() == QSettings::FormatError) return std::nullopt;
  const QVariant v = settings_->value(QString::fromStdString(key));
  // A missing key gives an invalid QVariant; a value that cannot become text also counts as
  // missing.
  if (!v.isValid() || !v.canConvert<QString>()) return std::nullopt;
  return v.toString().toStdString();
}

void QSettingsStore::write(const std::string& key, const std::string& text) {
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(text));
  // Syncing right away means the status checked next includes writing to storage; the throw is
  // what writeQuietly swallows.
  settings_->sync();
  if (settings_->status() != QSettings::NoError) throw std::runtime_error("Einstellungen nicht geschrieben");
}

}  // namespace kantholz::editor
