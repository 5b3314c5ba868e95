// The pages of the settings window: each tab's identifier (the name the rest of the application
// asks for it by), its title (also its raw value), its symbol, the sidebar's three groups, and the
// names that requests and older releases use for the pages.
//
// Threading: pure values and functions; any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace murmelvane::app {

// In declaration order, which is also the order of `SettingsTabs::all()`.
enum class SettingsTab {
  aiModel,
  recording,
  dictation,
  recaps,
  setup,
  permissions,
  calendar,
  storage,
  cloudSync,
  automations,
  menuBar,
  advanced,
};

struct SettingsTabs {
  // One group of the sidebar: its heading (also its identity) and its pages in display order.
  struct Section {
    std::string_view title;
    std::vector<SettingsTab> tabs;
  };

  static const std::vector<SettingsTab>& all();
  // "Core", "Workspace", "App", each tab in exactly one of them.
  static const std::vector<Section>& sections();

  // "aiModel", "cloudSync"…: how callers in the application name a tab.
  static std::string_view identifier(SettingsTab tab);
  // "AI", "Cloud Sync"…: the page's title, also the tab's raw value.
  static std::string_view title(SettingsTab tab);
  // The symbol of the tab's sidebar row ("cpu", "waveform"…).
  static std::string_view systemImage(SettingsTab tab);

  // Exact, case-sensitive matches; none otherwise.
  static std::optional<SettingsTab> fromRawValue(std::string_view text);
  static std::optional<SettingsTab> fromIdentifier(std::string_view text);
  // A page name that was stored or sent, older releases' names included: the table of those names
  // first, then the raw values. Exact and case-sensitive, nothing trimmed.
  static std::optional<SettingsTab> fromStoredName(std::string_view text);
  // What a caller of the settings window may pass: an identifier, else a stored name.
  static std::optional<SettingsTab> fromRequestName(std::string_view text);
};

}  // namespace murmelvane::app
