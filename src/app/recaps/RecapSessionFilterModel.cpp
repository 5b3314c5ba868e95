// The Recaps list's folder menu, search and shown row.
#include "app/recaps/RecapSessionFilterModel.h"

#include <algorithm>

#include "app/sessions/RecapFolderRules.h"
#include "app/state/RecapLibrary.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

RecapSessionFilterModel::RecapSessionFilterModel(RecapSessionListModel& rows, RecapLibrary& library,
                                                 QObject* parent)
    : QSortFilterProxyModel(parent),
      rows_(rows),
      library_(library),
      folderOptionRows_(new KeyedListModel({"name", "label", "isChecked"}, this)) {
  setSourceModel(&rows_);
  refreshFolderOptions();
}

QVariant RecapSessionFilterModel::data(const QModelIndex& index, int role) const {
  if (role == isSelectedRole) {
    return index.isValid() && shownID_ && idAt(index.row()) == *shownID_;
  }
  // A folder badge only tells something while the list mixes folders.
  if (role == RecapSessionListModel::folderNameRole && !showsFolderBadges_) return QString();
  return QSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> RecapSessionFilterModel::roleNames() const {
  QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
  names.insert(isSelectedRole, "isSelected");
  return names;
}

bool RecapSessionFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const QModelIndex row = rows_.index(sourceRow, 0, sourceParent);
  if (appliedFolder_ &&
      rows_.data(row, RecapSessionListModel::folderNameRole).toString().toStdString() != *appliedFolder_)
    return false;
  if (appliedQuery_.isEmpty()) return true;
  const QByteArrayList values = rows_.data(row, RecapSessionListModel::searchValuesRole).value<QByteArrayList>();
  return std::any_of(values.begin(), values.end(),
                     [&](const QByteArray& value) { return value.contains(appliedQuery_); });
}

std::optional<std::string> RecapSessionFilterModel::activeFolderFilter() const {
  if (selectedFolderFilterID_ == allFoldersID) return std::nullopt;
  for (const auto& option : options_) {
    if (option.name == selectedFolderFilterID_) return option.name;
  }
  return std::nullopt;
}

std::optional<RecapSession> RecapSessionFilterModel::session(const std::string& id) const {
  for (const auto& session : library_.sessions()) {
    if (session.id == id) return session;
  }
  return std::nullopt;
}

std::optional<RecapSession> RecapSessionFilterModel::shownSession() const {
  return shownID_ ? session(*shownID_) : std::nullopt;
}

int RecapSessionFilterModel::rowOf(const std::string& id) const {
  const int sourceRow = rows_.indexOf(QString::fromStdString(id));
  if (sourceRow < 0) return -1;
  const QModelIndex shown = mapFromSource(rows_.index(sourceRow, 0));
  return shown.isValid() ? shown.row() : -1;
}

std::string RecapSessionFilterModel::idAt(int row) const {
  return QSortFilterProxyModel::data(index(row, 0), RecapSessionListModel::sessionIdRole).toString().toStdString();
}

void RecapSessionFilterModel::tellRows(int row, int role) {
  if (rowCount() == 0) return;
  const int first = row < 0 ? 0 : row;
  const int last = row < 0 ? rowCount() - 1 : row;
  emit dataChanged(index(first, 0), index(last, 0), {role});
}

void RecapSessionFilterModel::librarySessionsChanged() {
  // A chosen folder that no longer has a session falls back to all folders.
  refreshFolderOptions();
  if (selectedFolderFilterID_ != allFoldersID && !activeFolderFilter()) selectedFolderFilterID_ = allFoldersID;
}

void RecapSessionFilterModel::refreshFolderOptions() {
  options_.clear();
  for (const auto& [name, sessions] : RecapFolderRules::sessionsByFolder(library_.sessions())) {
    options_.push_back({name, static_cast<int>(sessions.size())});
  }
  std::stable_sort(options_.begin(), options_.end(), [](const FolderOption& a, const FolderOption& b) {
    return Text::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
  });
}

void RecapSessionFilterModel::refresh() {
  const auto folder = activeFolderFilter();
  const QByteArray query = QByteArray::fromStdString(Text::lowercased(Text::trim(searchText_)));
  if (folder != appliedFolder_ || query != appliedQuery_) {
    appliedFolder_ = folder;
    appliedQuery_ = query;
    invalidateFilter();
  }

  const bool badges = showsFolderMenu() && !folder;
  if (badges != showsFolderBadges_) {
    showsFolderBadges_ = badges;
    tellRows(-1, RecapSessionListModel::folderNameRole);
  }

  std::optional<std::string> shown;
  if (const auto& selected = library_.selectedID(); selected && rowOf(*selected) >= 0) {
    shown = *selected;
  } else if (rowCount() > 0) {
    shown = idAt(0);
  }
  if (shown != shownID_) {
    const int before = shownID_ ? rowOf(*shownID_) : -1;
    shownID_ = shown;
    if (before >= 0) tellRows(before, isSelectedRole);
    if (shown) tellRows(rowOf(*shown), isSelectedRole);
  }

  std::vector<KeyedListModel::Row> options;
  for (const auto& option : options_) {
    const QString name = QString::fromStdString(option.name);
    options.push_back({name, {name, QStringLiteral("%1 (%2)").arg(name).arg(option.count), folder == option.name}});
  }
  folderOptionRows_->setRows(std::move(options));
  changes_.publish();
}

QString RecapSessionFilterModel::folderMenuLabel() const {
  const auto filter = activeFolderFilter();
  return filter ? QString::fromStdString(*filter) : QStringLiteral("All folders");
}

QString RecapSessionFilterModel::allFoldersLabel() const {
  return QStringLiteral("All folders (%1)").arg(library_.sessions().size());
}

void RecapSessionFilterModel::setSearchText(const QString& text) {
  if (searchText_ == text.toStdString()) return;
  searchText_ = text.toStdString();
  emit filterChanged();
}

void RecapSessionFilterModel::clearSearch() { setSearchText({}); }

void RecapSessionFilterModel::selectFolderFilter(const QString& id) {
  selectedFolderFilterID_ = id.isEmpty() ? allFoldersID : id.toStdString();
  emit filterChanged();
}

void RecapSessionFilterModel::selectRow(const QString& sessionID) { library_.setSelectedID(sessionID.toStdString()); }

void RecapSessionFilterModel::moveSelection(int step) {
  if (rowCount() == 0) return;
  const auto& id = library_.selectedID();
  const int at = id ? rowOf(*id) : -1;
  if (at < 0) {
    library_.setSelectedID(idAt(0));
    return;
  }
  const int position = at + step;
  if (position < 0 || position >= rowCount()) return;
  library_.setSelectedID(idAt(position));
}

void RecapSessionFilterModel::moveSelectionToEnd(int direction) {
  if (rowCount() == 0 || direction == 0) return;
  library_.setSelectedID(idAt(direction < 0 ? 0 : rowCount() - 1));
}

}  // namespace murmelvane::app
