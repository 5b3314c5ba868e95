// The library's sessions as the Recaps list's rows, newest first: one row per session, keyed by its
// id, with the texts its row shows (title, date, duration, provider, folder) and the values the
// page's search looks through. It follows the library by itself and changes only the rows that
// differ, never by a reset, so the list keeps its scroll position.
//
// Threading: main thread.
#pragma once

#include <QByteArrayList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "app/kit/KeyedListModel.h"
#include "app/sessions/RecapSession.h"
#include "platform/Dates.h"

namespace murmelvane::app {

class RecapLibrary;

class RecapSessionListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Recaps page")

 public:
  // The roles, in the order of a row's values.
  enum Role {
    sessionIdRole = Qt::UserRole + 1,
    titleRole,
    hasRecapRole,
    dateTextRole,
    durationTextRole,
    providerNameRole,
    folderNameRole,
    // What the search looks through (lowercased UTF-8 texts); no view shows it.
    searchValuesRole,
  };

  // Over the library, which outlives the list.
  explicit RecapSessionListModel(RecapLibrary& library, QObject* parent = nullptr);

  static std::string folderName(const RecapSession& session);
  static std::optional<std::string> durationText(const std::optional<double>& seconds);
  static std::string rowDateText(platform::TimePoint date);
  // The session's title, category, provider, model, processing mode, folder and Drive status and
  // destination, lowercased.
  static QByteArrayList searchValues(const RecapSession& session);

 private:
  void follow();

  RecapLibrary& library_;
};

}  // namespace murmelvane::app
