// The Calendar page: its rules and its model over the calendar manager.
#include "app/settings/CalendarSettingsModel.h"

#include <exception>
#include <stdexcept>

#include "app/calendar/BrowserLauncher.h"
#include "app/calendar/CalendarManager.h"
#include "app/state/UiContext.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& calendarPageLog() {
  static const platform::Log log("settings", "CalendarSettings");
  return log;
}

QString calendarPageText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// MARK: Rules

std::string CalendarSettingsPage::countLine(std::size_t enabled) {
  return std::to_string(enabled) + " enabled calendar" + (enabled == 1 ? "" : "s");
}

CalendarSettingsPage CalendarSettingsPage::from(const Inputs& inputs) {
  CalendarSettingsPage page;
  for (const auto& account : inputs.accounts) {
    AccountRow row;
    row.id = account.id;
    row.email = account.email;
    row.countLine = countLine(account.enabledCalendarIds.size());
    row.needsReconnect = inputs.accountsNeedingReconnect.contains(account.email);
    // Exactly the same text: an address that differs only in case marks no row.
    row.isAuthorizing = inputs.authorizingAccountEmail == account.email;
    if (const auto color = inputs.colors.find(account.email); color != inputs.colors.end())
      row.dotColor = WeekEventsPreview::dotColor(color->second);
    if (!row.isAuthorizing) {
      row.badge = row.needsReconnect ? "Attention" : "Connected";
      row.showsReconnect = row.needsReconnect;
      row.canReconnect = !inputs.isLoading;
      row.showsRemove = !inputs.isLoading;
    }
    row.reconnectHelp = "Reconnect Google Calendar access for " + account.email;
    row.removeHelp = "Remove " + account.email;
    if (row.needsReconnect && !page.syncReconnectEmail) page.syncReconnectEmail = account.email;
    page.accounts.push_back(std::move(row));
  }
  page.showsEmptyState = inputs.accounts.empty();
  page.addHelp = page.showsEmptyState ? "Connect a Google Calendar account" : "Connect another Google Calendar account";
  page.isWaitingForNewAccount = inputs.isLoading && !inputs.isReauthorizingExistingAccount;
  if (page.isWaitingForNewAccount) {
    page.waitingText = inputs.authorizingAccountEmail
                           ? "Waiting for " + *inputs.authorizingAccountEmail + " authorization..."
                           : std::string("Waiting for authorization...");
  }
  page.canAdd = !inputs.isLoading;
  page.syncStatusMessage = inputs.syncStatusMessage;
  if (!page.syncStatusMessage) page.syncReconnectEmail.reset();
  page.canReconnect = !inputs.isLoading;
  page.showsPreview = !inputs.accounts.empty();
  return page;
}

// MARK: The model

CalendarSettingsModel::CalendarSettingsModel(UiContext* context, QObject* parent)
    : CalendarSettingsModel(Dependencies{context->calendar(), {}, {}, {}, context->tasks()}, parent) {}

CalendarSettingsModel::CalendarSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      calendar_(dependencies_.calendar ? *dependencies_.calendar
                                       : throw std::invalid_argument("CalendarSettingsModel needs the calendar")),
      accounts_({"id", "email", "countLine", "dotColor", "needsReconnect", "isAuthorizing", "badge",
                 "showsReconnect", "canReconnect", "showsRemove", "reconnectHelp", "removeHelp"},
                this),
      preview_(calendar_, dependencies_.previewClock, this) {
  if (!dependencies_.tasks) throw std::invalid_argument("CalendarSettingsModel needs a task scope");
  if (!dependencies_.isClientConfigured)
    dependencies_.isClientConfigured = [] { return GoogleOAuthClientSettings::current().isConfigured(); };
  if (!dependencies_.openURL) {
    dependencies_.openURL = [](const std::string& url) { BrowserLauncher::system().openWithDefaultHandler(url); };
  }
  connect(&calendar_, &CalendarManager::accountsChanged, this, &CalendarSettingsModel::update);
  connect(&calendar_, &CalendarManager::authorizationChanged, this, &CalendarSettingsModel::update);
  connect(&calendar_, &CalendarManager::meetingsChanged, this, &CalendarSettingsModel::update);
  update();
  changes_.settle();

  // settings.json is read off the main thread; the page shows its sections once it is known.
  const auto alive = lifeline_.ref();
  dependencies_.tasks.run([alive, this, read = dependencies_.isClientConfigured](std::stop_token) {
    bool configured = false;
    try {
      configured = read();
    } catch (const std::exception& error) {
      calendarPageLog().warning(std::string("Could not read the Google OAuth client: ") + error.what());
    }
    alive.post([this, configured] {
      configured_ = configured;
      changes_.publish();
    });
  });
}

CalendarSettingsModel::~CalendarSettingsModel() { lifeline_.end(); }

QString CalendarSettingsModel::credentialsSource() const {
  return QStringLiteral("settings.json: ") + QLatin1String(GoogleOAuthClientSettings::settingsKey);
}

QString CalendarSettingsModel::credentialsBuildHint() const {
  return QStringLiteral(
      "Put the client's clientId and clientSecret there, or build with MURMELVANE_GOOGLE_CLIENT_ID and "
      "MURMELVANE_GOOGLE_CLIENT_SECRET.");
}

bool CalendarSettingsModel::isLoading() const { return calendar_.isLoading(); }

QString CalendarSettingsModel::syncStatusMessage() const { return calendarPageText(page_.syncStatusMessage.value_or("")); }
QString CalendarSettingsModel::syncReconnectEmail() const { return calendarPageText(page_.syncReconnectEmail.value_or("")); }
QString CalendarSettingsModel::syncReconnectTitle() const {
  return page_.syncReconnectEmail ? calendarPageText("Reconnect " + *page_.syncReconnectEmail) : QString();
}

void CalendarSettingsModel::update() {
  CalendarSettingsPage::Inputs inputs;
  inputs.accounts = calendar_.accounts();
  for (const auto& account : inputs.accounts) {
    if (calendar_.needsReconnect(account)) inputs.accountsNeedingReconnect.insert(account.email);
  }
  // Only the colours already assigned: the refresh assigns each account's on its worker, so the
  // main thread never writes the colours' file. One not yet assigned shows the default blue.
  inputs.colors = calendar_.colors();
  inputs.isLoading = calendar_.isLoading();
  inputs.authorizingAccountEmail = calendar_.authorizingAccountEmail();
  inputs.isReauthorizingExistingAccount = calendar_.isReauthorizingExistingAccount();
  inputs.syncStatusMessage = calendar_.syncStatusMessage();
  CalendarSettingsPage next = CalendarSettingsPage::from(inputs);

  std::vector<KeyedListModel::Row> rows;
  for (const auto& row : next.accounts) {
    rows.push_back({calendarPageText(row.id),
                    {calendarPageText(row.id), calendarPageText(row.email), calendarPageText(row.countLine), calendarPageText(row.dotColor), row.needsReconnect,
                     row.isAuthorizing, calendarPageText(row.badge), row.showsReconnect, row.canReconnect, row.showsRemove,
                     calendarPageText(row.reconnectHelp), calendarPageText(row.removeHelp)}});
  }
  accounts_.setRows(std::move(rows));
  page_ = std::move(next);
  changes_.publish();
}

void CalendarSettingsModel::connectAccount() {
  if (!page_.canAdd) return;
  calendar_.connectAccount();
}

void CalendarSettingsModel::reconnectAccount(const QString& email) {
  if (!page_.canReconnect) return;
  calendar_.reconnectAccount(email);
}

void CalendarSettingsModel::removeAccount(const QString& email) { calendar_.removeAccount(email); }

void CalendarSettingsModel::cancelAuthorization() { calendar_.cancelAuthorization(); }

void CalendarSettingsModel::openCredentialsPage() {
  dependencies_.tasks.run([open = dependencies_.openURL](std::stop_token) { open(credentialsPageURL); });
}

}  // namespace murmelvane::app
