// Reading and writing the settings store the way the library needs it:
// failures never reach the caller (a read gives the fallback, a write is
// dropped).
#pragma once

#include <string>

#include "editor/settings_store.h"

namespace kantholz::library {

inline std::string readSetting(editor::SettingsStore& settings, const std::string& key,
                               const std::string& fallback = {}) {
  try {
    if (auto text = settings.read(key)) return *text;
  } catch (...) {
  }
  return fallback;
}

inline void writeSetting(editor::SettingsStore& settings, const std::string& key, const std::string& text) {
  try {
    settings.write(key, text);
  } catch (...) {
  }
}

}  // namespace kantholz::library
