// The folder and language menus both recorder surfaces (the overlay and the main window's column) offer.
#pragma once

#include <QVariantList>

#include <string>
#include <vector>

#include "core/session/RecordingCategory.h"

namespace murmelvane::app {

// The main folder first, then each folder in the given order.
std::vector<RecordingCategory> recorderFolderOptions(const std::vector<RecordingCategory>& categories);

// {slug, name, checked} for each option; the option whose slug is `activeSlug` is checked.
QVariantList recorderFolderEntries(const std::vector<RecordingCategory>& options, const std::string& activeSlug);

// {label, value, selected, separatorAfter} for Auto, EN and ES, `selectedLanguage` selected; a
// separator follows every entry but the last.
QVariantList recorderLanguageEntries(const std::string& selectedLanguage);

}  // namespace murmelvane::app
