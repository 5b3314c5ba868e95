// The recorder surfaces' shared folder and language menus.
#include "app/state/RecorderMenuChoices.h"

#include <QVariantMap>

#include <utility>

namespace murmelvane::app {

std::vector<RecordingCategory> recorderFolderOptions(const std::vector<RecordingCategory>& categories) {
  std::vector<RecordingCategory> options;
  RecordingCategory main;
  main.slug = "";
  main.name = "Main Folder";
  options.push_back(main);
  options.insert(options.end(), categories.begin(), categories.end());
  return options;
}

QVariantList recorderFolderEntries(const std::vector<RecordingCategory>& options, const std::string& activeSlug) {
  QVariantList list;
  for (const auto& option : options) {
    QVariantMap entry;
    entry["slug"] = QString::fromStdString(option.slug);
    entry["name"] = QString::fromStdString(option.name);
    entry["checked"] = option.slug == activeSlug;
    list.push_back(entry);
  }
  return list;
}

QVariantList recorderLanguageEntries(const std::string& selectedLanguage) {
  static const std::vector<std::pair<std::string, std::string>> options = {{"Auto", "auto"}, {"EN", "en"}, {"ES", "es"}};
  QVariantList list;
  for (const auto& [label, value] : options) {
    QVariantMap entry;
    entry["label"] = QString::fromStdString(label);
    entry["value"] = QString::fromStdString(value);
    entry["selected"] = selectedLanguage == value;
    entry["separatorAfter"] = value != options.back().second;
    list.push_back(entry);
  }
  return list;
}

}  // namespace murmelvane::app
