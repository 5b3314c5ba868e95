// The settings window's tabs, their names, symbols and groups.
#include "app/state/SettingsTab.h"

#include <array>
#include <utility>

namespace murmelvane::app {

namespace {

struct TabNames {
  SettingsTab tab;
  std::string_view identifier;
  std::string_view title;
  std::string_view systemImage;
};

constexpr std::array<TabNames, 12> tabNames{{
    {SettingsTab::aiModel, "aiModel", "AI", "cpu"},
    {SettingsTab::recording, "recording", "Recording", "waveform"},
    {SettingsTab::dictation, "dictation", "Dictation", "text.cursor"},
    {SettingsTab::recaps, "recaps", "Recaps", "doc.text.magnifyingglass"},
    {SettingsTab::setup, "setup", "Setup", "checklist.checked"},
    {SettingsTab::permissions, "permissions", "Permissions", "lock.shield"},
    {SettingsTab::calendar, "calendar", "Calendar", "calendar"},
    {SettingsTab::storage, "storage", "Storage", "externaldrive"},
    {SettingsTab::cloudSync, "cloudSync", "Cloud Sync", "icloud.and.arrow.up"},
    {SettingsTab::automations, "automations", "Automations", "bolt.horizontal.circle"},
    {SettingsTab::menuBar, "menuBar", "Tray", "menubar.rectangle"},
    {SettingsTab::advanced, "advanced", "Advanced", "slider.horizontal.3"},
}};

// Names earlier releases stored or sent for the pages, tried in this order before the raw values.
constexpr std::array<std::pair<std::string_view, SettingsTab>, 25> storedNames{{
    {"Advanced", SettingsTab::advanced},
    {"Folders", SettingsTab::storage},
    {"Cloud", SettingsTab::cloudSync},
    {"Cloud Sync", SettingsTab::cloudSync},
    {"Drive", SettingsTab::cloudSync},
    {"Google Drive", SettingsTab::cloudSync},
    {"AI Model", SettingsTab::aiModel},
    {"Onboarding", SettingsTab::setup},
    {"Setup Guide", SettingsTab::setup},
    {"Summary", SettingsTab::recaps},
    {"Summaries", SettingsTab::recaps},
    {"Recap", SettingsTab::recaps},
    {"Dictation", SettingsTab::dictation},
    {"Voice Dictation", SettingsTab::dictation},
    {"Speech to Text", SettingsTab::dictation},
    {"Automation", SettingsTab::automations},
    {"Automations", SettingsTab::automations},
    {"Local Automations", SettingsTab::automations},
    {"Menu", SettingsTab::menuBar},
    {"Menu Bar", SettingsTab::menuBar},
    {"Tray", SettingsTab::menuBar},
    {"Tray Icon", SettingsTab::menuBar},
    {"Status Item", SettingsTab::menuBar},
    {"System", SettingsTab::advanced},
    {"Developer", SettingsTab::advanced},
}};

const TabNames& names(SettingsTab tab) { return tabNames[static_cast<std::size_t>(tab)]; }

}  // namespace

const std::vector<SettingsTab>& SettingsTabs::all() {
  static const std::vector<SettingsTab> tabs = [] {
    std::vector<SettingsTab> made;
    for (const auto& entry : tabNames) made.push_back(entry.tab);
    return made;
  }();
  return tabs;
}

const std::vector<SettingsTabs::Section>& SettingsTabs::sections() {
  static const std::vector<Section> groups{
      {"Core", {SettingsTab::aiModel, SettingsTab::recording, SettingsTab::dictation, SettingsTab::recaps}},
      {"Workspace", {SettingsTab::storage, SettingsTab::calendar, SettingsTab::cloudSync, SettingsTab::automations}},
      {"App", {SettingsTab::menuBar, SettingsTab::setup, SettingsTab::permissions, SettingsTab::advanced}},
  };
  return groups;
}

std::string_view SettingsTabs::identifier(SettingsTab tab) { return names(tab).identifier; }
std::string_view SettingsTabs::title(SettingsTab tab) { return names(tab).title; }
std::string_view SettingsTabs::systemImage(SettingsTab tab) { return names(tab).systemImage; }

std::optional<SettingsTab> SettingsTabs::fromRawValue(std::string_view text) {
  for (const auto& entry : tabNames) {
    if (entry.title == text) return entry.tab;
  }
  return std::nullopt;
}

std::optional<SettingsTab> SettingsTabs::fromIdentifier(std::string_view text) {
  for (const auto& entry : tabNames) {
    if (entry.identifier == text) return entry.tab;
  }
  return std::nullopt;
}

std::optional<SettingsTab> SettingsTabs::fromStoredName(std::string_view text) {
  for (const auto& [name, tab] : storedNames) {
    if (name == text) return tab;
  }
  return fromRawValue(text);
}

std::optional<SettingsTab> SettingsTabs::fromRequestName(std::string_view text) {
  if (auto tab = fromIdentifier(text)) return tab;
  return fromStoredName(text);
}

}  // namespace murmelvane::app
