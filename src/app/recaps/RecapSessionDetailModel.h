// The Recaps page's body and the shown meeting's pane as they read: whether the library is still
// loading or empty, the shown session's title, chips, Drive banner and People button, and its recap
// as preview blocks, read off the main thread. The shown session is the list's shown row; the page
// tells the pane to follow the list and the library (refresh()), and the actions tell it of a recap
// they read or a session they renamed or trashed.
//
// Threading: main thread. The recap is read on a worker of the page's task scope; its text is taken
// only while the pane still shows the session it was read for.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "app/sessions/RecapSession.h"
#include "platform/Dates.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class CloudSyncModel;
class RecapLibrary;
class RecapSessionFilterModel;

class RecapSessionDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Recaps page")

  // The page's body.
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
  // "loading", "browser" or "empty".
  Q_PROPERTY(QString bodyState READ bodyState NOTIFY bodyStateChanged FINAL)

  // The shown session.
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY hasSelectionChanged FINAL)
  Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedTitleChanged FINAL)
  Q_PROPERTY(bool selectedHasRecap READ selectedHasRecap NOTIFY selectedHasRecapChanged FINAL)
  Q_PROPERTY(bool selectedHasTranscript READ selectedHasTranscript NOTIFY selectedHasTranscriptChanged FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* chips READ chipRows CONSTANT FINAL)
  Q_PROPERTY(bool showsDriveBanner READ showsDriveBanner NOTIFY showsDriveBannerChanged FINAL)
  Q_PROPERTY(QString driveBannerMessage READ driveBannerMessage NOTIFY driveBannerMessageChanged FINAL)
  // "loading", "preview", "failed" or "missing".
  Q_PROPERTY(QString detailBody READ detailBody NOTIFY detailBodyChanged FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* previewBlocks READ previewRows CONSTANT FINAL)
  Q_PROPERTY(QString peopleLabel READ peopleLabel NOTIFY peopleLabelChanged FINAL)
  Q_PROPERTY(QString peopleHelp READ peopleHelp NOTIFY isRecapStaleChanged FINAL)
  Q_PROPERTY(bool isRecapStale READ isRecapStale NOTIFY isRecapStaleChanged FINAL)

 public:
  struct Chip {
    std::string key;
    std::string text;
    std::string icon;  // a symbol name, or an asset name when isAsset
    bool isAsset = false;
    std::string help;
    std::optional<std::string> link;  // only https links on Google Drive's hosts
  };

  // Over the list's shown row and the library it comes from (both outlive the pane); `cloudSync`
  // (may be null) tells whether a session's folder has a Drive destination; the recap is read in
  // `tasks`.
  RecapSessionDetailModel(RecapSessionFilterModel& sessions, RecapLibrary& library, CloudSyncModel* cloudSync,
                          platform::TaskScope tasks, QObject* parent = nullptr);
  ~RecapSessionDetailModel() override;

  KeyedListModel* chipRows() const { return chipRows_; }
  KeyedListModel* previewRows() const { return previewRows_; }

  // --- derived values (every read recomputes them) -------------------------------------------------
  static std::string detailDateText(platform::TimePoint date);
  static std::string normalizedProviderKey(std::string_view name);
  static std::optional<std::string> providerAssetName(std::string_view providerName);
  // Only absolute https links on Google Drive's hosts open; anything else shows as text.
  static bool isOpenableDriveLink(const std::string& link);
  // The recording folder a session belongs to, as Drive's routes name it ("" for the main folder).
  static std::string folderSlug(const RecapSession& session);
  std::vector<Chip> metadataChips(const RecapSession& session) const;
  // A whole file as UTF-8 text; nothing on any failure (a recap or transcript is shown or copied
  // only whole).
  static std::optional<std::string> readText(const std::filesystem::path& file);
  bool shouldShowDriveStatus(const RecapSession& session) const;

  // --- state ---------------------------------------------------------------------------------------
  const std::optional<RecapSession>& selectedSession() const { return shown_; }
  const std::optional<std::string>& selectedSummaryText() const { return selectedSummaryText_; }
  bool isLoadingSelectedSummary() const { return isLoadingSelectedSummary_; }
  // The shown session's recap text once it has been read.
  std::optional<std::string> shownRecapText() const;

  // Follows the list's shown row and the library's scan: the chips, the preview, and a read of the
  // recap when the shown session, its recap file or the scan moved. The actions follow it
  // (shownSessionRefreshed).
  void refresh();
  // A recap text another read found for a session: kept while that session's recap is the one read.
  void cacheRecapText(const std::string& sessionID, std::string text);
  // Forgets what was read for a session that was renamed or moved to the Trash.
  void forgetSession(const std::string& sessionID);

  // --- view properties -------------------------------------------------------------------------------
  bool isLoading() const;
  QString bodyState() const;
  bool hasSelection() const { return shown_.has_value(); }
  QString selectedTitle() const;
  bool selectedHasRecap() const;
  bool selectedHasTranscript() const;
  bool showsDriveBanner() const;
  QString driveBannerMessage() const;
  QString detailBody() const;
  QString peopleLabel() const;
  QString peopleHelp() const;
  bool isRecapStale() const;

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void isLoadingChanged();
  void bodyStateChanged();
  void hasSelectionChanged();
  void selectedTitleChanged();
  void selectedHasRecapChanged();
  void selectedHasTranscriptChanged();
  void showsDriveBannerChanged();
  void driveBannerMessageChanged();
  void detailBodyChanged();
  void peopleLabelChanged();
  void isRecapStaleChanged();  // with the People button's help
  // After each refresh, once the pane's own properties are announced.
  void shownSessionRefreshed();

 private:
  void loadSelectedSummary();

  RecapSessionFilterModel& sessions_;
  RecapLibrary& library_;
  CloudSyncModel* cloudSync_;
  platform::TaskScope tasks_;
  KeyedListModel* chipRows_;
  KeyedListModel* previewRows_;

  std::optional<RecapSession> shown_;
  std::optional<std::string> selectedSummaryID_;
  std::optional<std::string> selectedSummaryText_;
  bool isLoadingSelectedSummary_ = false;
  std::string summaryKey_;
  PropertyChanges changes_{*this, RecapSessionDetailModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
