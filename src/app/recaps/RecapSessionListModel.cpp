// The Recaps list's rows and their texts.
#include "app/recaps/RecapSessionListModel.h"

#include <cmath>

#include "app/sessions/RecapFolderRules.h"
#include "app/sessions/RecapLibraryScan.h"
#include "app/state/RecapLibrary.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

namespace {

long long roundedHalfAway(double value) { return static_cast<long long>(std::llround(value)); }

}  // namespace

RecapSessionListModel::RecapSessionListModel(RecapLibrary& library, QObject* parent)
    : KeyedListModel({"sessionId", "title", "hasRecap", "dateText", "durationText", "providerName", "folderName",
                      "searchValues"},
                     parent),
      library_(library) {
  connect(&library_, &RecapLibrary::sessionsChanged, this, &RecapSessionListModel::follow);
  follow();
}

std::string RecapSessionListModel::folderName(const RecapSession& session) {
  return RecapFolderRules::folderName(session.folderHint);
}

std::optional<std::string> RecapSessionListModel::durationText(const std::optional<double>& seconds) {
  if (!seconds || !(*seconds > 0) || !std::isfinite(*seconds)) return std::nullopt;
  const long long minutes = roundedHalfAway(*seconds / 60);
  if (minutes < 1) return std::to_string(roundedHalfAway(*seconds)) + " sec";
  if (minutes <= 59) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::string RecapSessionListModel::rowDateText(platform::TimePoint date) {
  if (date == RecapLibraryScan::distantPast()) return "";
  return platform::Dates::format(date, "MMM d, HH:mm", "", "en_US");
}

QByteArrayList RecapSessionListModel::searchValues(const RecapSession& session) {
  std::vector<std::string> values = {session.title};
  for (const auto* value : {&session.categoryName, &session.providerName, &session.modelName,
                            &session.processingMode, &session.folderHint}) {
    if (*value) values.push_back(**value);
  }
  values.push_back(session.folderURL.filename().string());
  if (session.cloudSync) {
    values.push_back(session.cloudSync->status);
    if (session.cloudSync->destinationName) values.push_back(*session.cloudSync->destinationName);
  }
  QByteArrayList lowered;
  for (const auto& value : values) lowered.push_back(QByteArray::fromStdString(Text::lowercased(value)));
  return lowered;
}

void RecapSessionListModel::follow() {
  std::vector<Row> rows;
  rows.reserve(library_.sessions().size());
  for (const auto& session : library_.sessions()) {
    const QString id = QString::fromStdString(session.id);
    rows.push_back({id,
                    {id, QString::fromStdString(session.title), session.hasRecap(),
                     QString::fromStdString(rowDateText(session.recordedAt)),
                     QString::fromStdString(durationText(session.durationSeconds).value_or("")),
                     QString::fromStdString(session.providerName.value_or("")),
                     QString::fromStdString(folderName(session)), QVariant::fromValue(searchValues(session))}});
  }
  setRows(std::move(rows));
}

}  // namespace murmelvane::app
