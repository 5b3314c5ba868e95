// The Recaps list as the page shows it: the library's rows narrowed by the folder menu and the
// search text, which of them is the shown session (the library's selection while the filter shows
// it, else the first row), and the folder menu's choices. A click and the arrows move the library's
// selection; the folder badge shows only while the list mixes several folders.
//
// Threading: main thread.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "app/recaps/RecapSessionListModel.h"
#include "app/sessions/RecapSession.h"

namespace murmelvane::app {

class RecapLibrary;

class RecapSessionFilterModel : public QSortFilterProxyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Recaps page")

  Q_PROPERTY(murmelvane::app::KeyedListModel* folderOptions READ folderOptionRows CONSTANT FINAL)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
  Q_PROPERTY(bool showsFolderMenu READ showsFolderMenu NOTIFY showsFolderMenuChanged FINAL)
  Q_PROPERTY(QString folderMenuLabel READ folderMenuLabel NOTIFY folderFilterChanged FINAL)
  Q_PROPERTY(QString allFoldersLabel READ allFoldersLabel NOTIFY allFoldersLabelChanged FINAL)
  Q_PROPERTY(bool isAllFolders READ isAllFolders NOTIFY folderFilterChanged FINAL)

 public:
  static constexpr const char* allFoldersID = "__all_folders__";
  // Beyond the list's roles: whether the row is the shown session.
  enum Role { isSelectedRole = RecapSessionListModel::searchValuesRole + 1 };

  struct FolderOption {
    std::string name;
    int count = 0;
  };

  // Over the list's rows and the library they come from; both outlive the filter.
  RecapSessionFilterModel(RecapSessionListModel& rows, RecapLibrary& library, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // After the library's sessions changed: a chosen folder that no longer has a session falls back
  // to all folders.
  void librarySessionsChanged();
  // Applies the folder and the search, finds the shown row and tells the view what moved.
  void refresh();

  // The folders of the library's sessions, by name.
  const std::vector<FolderOption>& folderOptions() const { return options_; }
  std::optional<std::string> activeFolderFilter() const;
  // The shown session, as the library has it now.
  std::optional<RecapSession> shownSession() const;
  // The session of a row the library has, shown or not.
  std::optional<RecapSession> session(const std::string& id) const;

  KeyedListModel* folderOptionRows() const { return folderOptionRows_; }
  QString searchText() const { return QString::fromStdString(searchText_); }
  void setSearchText(const QString& text);
  bool showsFolderMenu() const { return options_.size() >= 2; }
  QString folderMenuLabel() const;
  QString allFoldersLabel() const;
  bool isAllFolders() const { return !activeFolderFilter(); }

  Q_INVOKABLE void clearSearch();
  Q_INVOKABLE void selectFolderFilter(const QString& id);
  Q_INVOKABLE void selectRow(const QString& sessionID);
  // -1 up, 1 down; stops at the ends.
  Q_INVOKABLE void moveSelection(int step);
  // To the first visible row (a negative direction, Home) or the last (End).
  Q_INVOKABLE void moveSelectionToEnd(int direction);

 signals:
  void searchTextChanged();
  void showsFolderMenuChanged();
  void folderFilterChanged();  // the folder menu's label and whether it shows all folders
  void allFoldersLabelChanged();
  // The search or the folder changed: what the page shows may have moved.
  void filterChanged();

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  void refreshFolderOptions();
  // The row the filter shows the session in, or -1.
  int rowOf(const std::string& id) const;
  std::string idAt(int row) const;
  void tellRows(int row, int role);

  RecapSessionListModel& rows_;
  RecapLibrary& library_;
  KeyedListModel* folderOptionRows_;
  std::vector<FolderOption> options_;
  std::string searchText_;
  std::string selectedFolderFilterID_ = allFoldersID;
  // What filterAcceptsRow applies: the folder and the trimmed, lowercased search.
  std::optional<std::string> appliedFolder_;
  QByteArray appliedQuery_;
  bool showsFolderBadges_ = false;
  std::optional<std::string> shownID_;
  PropertyChanges changes_{*this, RecapSessionFilterModel::staticMetaObject, QSortFilterProxyModel::staticMetaObject};
};

}  // namespace murmelvane::app
