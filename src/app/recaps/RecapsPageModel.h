// The Recaps page as its view shows it, made of three parts the view binds to: the library's
// sessions as the list shows them (`sessions`: the folder menu, the search and the shown row), the
// page's body and the shown meeting's pane (`detail`: its chips, Drive banner and recap preview),
// and what a person does there (`actions`: copy, move to the Trash, rename, generate a missing
// recap, export through the tool, retry a Drive upload, show in the file manager). The page owns
// them, keeps them following the library, and scans again when it is shown.
//
// Threading: main thread; the parts' work runs in the page's task scope.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/recaps/RecapSessionActionsModel.h"
#include "app/recaps/RecapSessionDetailModel.h"
#include "app/recaps/RecapSessionFilterModel.h"
#include "app/recaps/RecapSessionListModel.h"
#include "app/state/RecapLibrary.h"

namespace murmelvane::app {

class UiContext;

class RecapsPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window's page factory")

  // The list with its toolbar's search and folder menu.
  Q_PROPERTY(murmelvane::app::RecapSessionFilterModel* sessions READ sessions CONSTANT FINAL)
  // The page's body and the shown meeting.
  Q_PROPERTY(murmelvane::app::RecapSessionDetailModel* detail READ detail CONSTANT FINAL)
  // The action bar, the menus, the alerts and the sheets.
  Q_PROPERTY(murmelvane::app::RecapSessionActionsModel* actions READ actions CONSTANT FINAL)

 public:
  // What the actions need, and the library the page shows (the engine's, which every page
  // shares); when none, the page makes its own over `dataDirectory`.
  struct Dependencies : RecapSessionActionsModel::Dependencies {
    RecapLibrary* library = nullptr;
  };

  explicit RecapsPageModel(Dependencies dependencies, QObject* parent = nullptr);
  // The page over the application's engine (the settings window's page factory).
  Q_INVOKABLE explicit RecapsPageModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  static Dependencies engineDependencies(UiContext& context);

  RecapLibrary& library() { return *library_; }
  RecapSessionListModel* sessionList() const { return sessionList_; }
  RecapSessionFilterModel* sessions() const { return sessions_; }
  RecapSessionDetailModel* detail() const { return detail_; }
  RecapSessionActionsModel* actions() const { return actions_; }

  // The page was shown: scan again.
  Q_INVOKABLE void pageShown() { library_->reload(); }
  Q_INVOKABLE void reload() { library_->reload(); }

 private:
  RecapLibrary* library_;
  RecapSessionListModel* sessionList_;
  RecapSessionFilterModel* sessions_;
  RecapSessionDetailModel* detail_;
  RecapSessionActionsModel* actions_;
};

}  // namespace murmelvane::app
