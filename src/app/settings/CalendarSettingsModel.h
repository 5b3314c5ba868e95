// The Calendar page: the connected Google accounts with their state, the add and waiting card, the
// sync problem card, and the notice shown instead of all that when the Google OAuth client is not
// configured. Everything shown follows the engine's CalendarManager; the page keeps no state of its
// own besides whether the client is configured, which it reads once when made.
//
// Threading: a QObject of the main thread. The client configuration is read on a pool worker (it
// lives in settings.json); opening the credentials page starts xdg-open on a worker.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "app/settings/WeekEventsPreviewModel.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"
#include "platform/google/GoogleAccount.h"

namespace murmelvane::app {

class CalendarManager;
class UiContext;

// The page as the manager's state gives it, free of Qt so its rules test as tables.
struct CalendarSettingsPage {
  struct Inputs {
    std::vector<platform::GoogleAccount> accounts;
    std::set<std::string> accountsNeedingReconnect;  // e-mails, as listed
    std::map<std::string, std::string> colors;       // e-mail → colour text as stored
    bool isLoading = false;
    std::optional<std::string> authorizingAccountEmail;
    bool isReauthorizingExistingAccount = false;
    std::optional<std::string> syncStatusMessage;
  };

  struct AccountRow {
    std::string id;
    std::string email;
    std::string countLine;  // "3 enabled calendars"
    std::string dotColor;   // "#RRGGBB"; empty for the default blue (the view shows orange on reconnect)
    bool needsReconnect = false;
    bool isAuthorizing = false;  // progress and Cancel instead of badge and buttons
    std::string badge;           // "Attention" or "Connected"
    bool showsReconnect = false;
    bool canReconnect = false;
    bool showsRemove = false;
    std::string reconnectHelp;
    std::string removeHelp;
    bool operator==(const AccountRow&) const = default;
  };

  std::vector<AccountRow> accounts;
  bool showsEmptyState = false;
  // The add buttons' help: "another" account only once one is connected.
  std::string addHelp;
  // The connect card: the waiting line with Cancel, or the add buttons (disabled while loading).
  bool isWaitingForNewAccount = false;
  std::string waitingText;
  bool canAdd = false;
  std::optional<std::string> syncStatusMessage;
  // The sync card's one button: the first account to reconnect, in list order.
  std::optional<std::string> syncReconnectEmail;
  bool canReconnect = false;
  bool showsPreview = false;

  static CalendarSettingsPage from(const Inputs& inputs);
  // n, " enabled calendar", and "s" unless n is 1.
  static std::string countLine(std::size_t enabled);
};

class CalendarSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // Until the configuration is read neither the notice nor the accounts show.
  Q_PROPERTY(bool isConfigurationKnown READ isConfigurationKnown NOTIFY configurationChanged FINAL)
  Q_PROPERTY(bool showsCredentialsNotice READ showsCredentialsNotice NOTIFY configurationChanged FINAL)
  Q_PROPERTY(bool showsAccounts READ showsAccounts NOTIFY configurationChanged FINAL)
  Q_PROPERTY(QString credentialsSource READ credentialsSource CONSTANT FINAL)
  Q_PROPERTY(QString credentialsBuildHint READ credentialsBuildHint CONSTANT FINAL)
  // Rows keyed by account id; roles as in CalendarSettingsPage::AccountRow.
  Q_PROPERTY(murmelvane::app::KeyedListModel* accounts READ accounts CONSTANT FINAL)
  Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY showsEmptyStateChanged FINAL)
  Q_PROPERTY(QString addHelp READ addHelp NOTIFY showsEmptyStateChanged FINAL)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
  Q_PROPERTY(bool isWaitingForNewAccount READ isWaitingForNewAccount NOTIFY isWaitingForNewAccountChanged FINAL)
  Q_PROPERTY(QString waitingText READ waitingText NOTIFY waitingTextChanged FINAL)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged FINAL)
  Q_PROPERTY(bool showsSyncStatus READ showsSyncStatus NOTIFY syncStatusMessageChanged FINAL)
  Q_PROPERTY(QString syncStatusMessage READ syncStatusMessage NOTIFY syncStatusMessageChanged FINAL)
  Q_PROPERTY(QString syncReconnectEmail READ syncReconnectEmail NOTIFY syncReconnectEmailChanged FINAL)
  Q_PROPERTY(QString syncReconnectTitle READ syncReconnectTitle NOTIFY syncReconnectEmailChanged FINAL)
  Q_PROPERTY(bool canReconnect READ canReconnect NOTIFY canReconnectChanged FINAL)
  Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY showsPreviewChanged FINAL)
  Q_PROPERTY(murmelvane::app::WeekEventsPreviewModel* preview READ preview CONSTANT FINAL)

 public:
  static constexpr const char* credentialsPageURL = "https://console.cloud.google.com/apis/credentials";

  struct Dependencies {
    CalendarManager* calendar = nullptr;  // required: the engine's one manager
    // Blocks (run on a worker): whether the Google OAuth client is configured.
    std::function<bool()> isClientConfigured;
    // Blocks (run on a worker): opens a link in the default browser.
    std::function<void(const std::string& url)> openURL;
    WeekEventsPreviewModel::Clock previewClock;
    // The scope those workers run in (required), whose owner stops and joins them.
    platform::TaskScope tasks;
  };

  // Over the engine of the context.
  Q_INVOKABLE explicit CalendarSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit CalendarSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  ~CalendarSettingsModel() override;

  const CalendarSettingsPage& page() const { return page_; }
  bool isConfigurationKnown() const { return configured_.has_value(); }
  bool showsCredentialsNotice() const { return configured_ == false; }
  bool showsAccounts() const { return configured_ == true; }
  QString credentialsSource() const;
  QString credentialsBuildHint() const;
  KeyedListModel* accounts() { return &accounts_; }
  bool showsEmptyState() const { return page_.showsEmptyState; }
  QString addHelp() const { return QString::fromStdString(page_.addHelp); }
  bool isLoading() const;
  bool isWaitingForNewAccount() const { return page_.isWaitingForNewAccount; }
  QString waitingText() const { return QString::fromStdString(page_.waitingText); }
  bool canAdd() const { return page_.canAdd; }
  bool showsSyncStatus() const { return page_.syncStatusMessage.has_value(); }
  QString syncStatusMessage() const;
  QString syncReconnectEmail() const;
  QString syncReconnectTitle() const;
  bool canReconnect() const { return page_.canReconnect; }
  bool showsPreview() const { return page_.showsPreview; }
  WeekEventsPreviewModel* preview() { return &preview_; }

  Q_INVOKABLE void connectAccount();
  Q_INVOKABLE void reconnectAccount(const QString& email);
  Q_INVOKABLE void removeAccount(const QString& email);
  Q_INVOKABLE void cancelAuthorization();
  Q_INVOKABLE void openCredentialsPage();

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void configurationChanged();  // whether it is known, the notice and the accounts
  void showsEmptyStateChanged();  // with the add buttons' help
  void isLoadingChanged();
  void isWaitingForNewAccountChanged();
  void waitingTextChanged();
  void canAddChanged();
  void syncStatusMessageChanged();  // with whether it shows
  void syncReconnectEmailChanged();  // with the reconnect button's title
  void canReconnectChanged();
  void showsPreviewChanged();

 private:
  void update();

  Dependencies dependencies_;
  CalendarManager& calendar_;
  std::optional<bool> configured_;
  CalendarSettingsPage page_;
  KeyedListModel accounts_;
  WeekEventsPreviewModel preview_;
  PropertyChanges changes_{*this, CalendarSettingsModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
