// The Recaps page's parts and how they follow the library.
#include "app/recaps/RecapsPageModel.h"

#include <stdexcept>

namespace murmelvane::app {

namespace {

RecapLibrary* libraryOf(const RecapsPageModel::Dependencies& dependencies, QObject* page) {
  if (dependencies.library) return dependencies.library;
  if (!dependencies.tasks) throw std::invalid_argument("RecapsPageModel needs a task scope");
  return dependencies.dataDirectory ? new RecapLibrary(dependencies.dataDirectory, dependencies.tasks, page)
                                    : new RecapLibrary(dependencies.tasks, page);
}

}  // namespace

RecapsPageModel::RecapsPageModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      library_(libraryOf(dependencies, this)),
      // The list hears of the library's sessions before the pane refreshes from it.
      sessionList_(new RecapSessionListModel(*library_, this)),
      sessions_(new RecapSessionFilterModel(*sessionList_, *library_, this)),
      detail_(new RecapSessionDetailModel(*sessions_, *library_, dependencies.cloudSync, dependencies.tasks,
                                          this)),
      actions_(new RecapSessionActionsModel(dependencies, *library_, *sessions_, *detail_, this)) {
  connect(library_, &RecapLibrary::sessionsChanged, this, [this] {
    sessions_->librarySessionsChanged();
    detail_->refresh();
  });
  connect(sessions_, &RecapSessionFilterModel::filterChanged, detail_, &RecapSessionDetailModel::refresh);
  connect(library_, &RecapLibrary::selectedIDChanged, detail_, &RecapSessionDetailModel::refresh);
  connect(library_, &RecapLibrary::reloadGenerationChanged, detail_, &RecapSessionDetailModel::refresh);
  connect(library_, &RecapLibrary::isLoadingChanged, detail_, &RecapSessionDetailModel::refresh);
  // The library outlives the page; a page opened afresh starts with nothing picked, so it shows the
  // newest meeting rather than the one picked on an earlier visit.
  if (dependencies.library) library_->setSelectedID(std::nullopt);
  detail_->refresh();
}

}  // namespace murmelvane::app
