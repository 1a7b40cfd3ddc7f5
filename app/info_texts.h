// The two information texts below the drive list: what the chosen erasure method does (and that a
// formatted stick follows), and the warning that erasures start by themselves.
#pragma once

#include <functional>
#include <string>

#include "settings/settings_store.h"

struct InfoTexts {
  std::wstring info;     // control 1008
  std::wstring warning;  // control 1009
};

// `text` gives a language text by key.
InfoTexts ComposeInfoTexts(const settings::SettingsStore& settings,
                           const std::function<std::wstring(const std::wstring& key)>& text);
