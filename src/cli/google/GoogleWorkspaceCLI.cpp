// The tool's shared Google support.
#include "cli/google/GoogleWorkspaceCLI.h"

#include "cli/KeychainReader.h"
#include "cli/Output.h"
#include "cli/sessions/SessionArgument.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "core/session/KeyringNames.h"
#include "core/session/SettingsFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/google/GoogleEndpoints.h"

namespace murmelvane::cli {

using platform::Json;

void GoogleWorkspaceCLI::runReported(bool json, const std::function<void()>& work) {
  try {
    work();
  } catch (const CommandFailure&) {
    throw;
  } catch (const Error& error) {
    reportFailure(error.description(), json);
  } catch (const std::exception& error) {
    reportFailure(error.what(), json);
  }
}

platform::GoogleTokenKeychain GoogleWorkspaceCLI::keychain() {
  return platform::GoogleTokenKeychain(platform::Keychain::system(), KeyringNames::currentService,
                                       KeyringNames::legacyService);
}

const platform::GoogleRequestSender& GoogleWorkspaceCLI::sender() {
  static platform::HttpClient http;
  static const platform::GoogleRequestSender sender(http);
  return sender;
}

platform::HttpResponse GoogleWorkspaceCLI::perform(const platform::HttpRequest& request,
                                                   std::stop_token stop) {
  return sender().perform(request, attempts, stop);
}

std::string GoogleWorkspaceCLI::errorMessage(std::string_view body, int status) {
  if (const auto oauth = platform::GoogleOAuthErrorBody::decode(body)) {
    std::vector<std::string> parts;
    if (oauth->description) parts.push_back(*oauth->description);
    if (oauth->subtype) parts.push_back(*oauth->subtype);
    const std::string joined = platform::Text::join(parts, " ");
    return joined.empty() ? oauth->error : joined;
  }
  const Json json = platform::JsonFile::parse(body);
  if (json.is_object()) {
    const auto error = json.find("error");
    if (error != json.end() && error->is_object()) {
      const auto message = error->find("message");
      if (message != error->end() && message->is_string()) return message->get<std::string>();
    }
  }
  if (!body.empty() && platform::Text::isValidUtf8(body)) return std::string(body);
  return "Google returned HTTP " + std::to_string(status) + ".";
}

std::optional<platform::TimePoint> GoogleWorkspaceCLI::parseDate(std::string_view text) {
  return platform::Dates::parseISO8601(text);
}

std::string GoogleWorkspaceCLI::formatDate(platform::TimePoint time) {
  return platform::Dates::iso8601(time);
}

void GoogleWorkspaceCLI::requireConfiguredClient() {
  if (GoogleOAuthClientSettings::current().isConfigured()) return;
  throw CLIWorkspaceError(CLIWorkspaceError::Case::invalidConfiguration,
                          "Google sign-in is not configured: settings.json names no \"googleOAuthClient\" "
                          "with the clientId and clientSecret the application connects with, and this build "
                          "has none either.");
}

platform::GoogleTokenResponse GoogleWorkspaceCLI::refresh(const std::string& refreshToken,
                                                          std::stop_token stop) {
  requireConfiguredClient();
  const auto response =
      perform(platform::GoogleTokenEndpoint::refreshRequest(
                  GoogleOAuthClientSettings::current(), refreshToken, platform::GoogleEndpoints::tokenURL()),
              stop);
  if (response.status != 200) {
    throw CLIWorkspaceError(CLIWorkspaceError::Case::reconnectRequired,
                            errorMessage(response.body, response.status));
  }
  auto token = platform::GoogleTokenResponse::decode(response.body, false);
  if (!token) throw CLIWorkspaceError(CLIWorkspaceError::Case::invalidResponse);
  return *token;
}

SessionEntry GoogleWorkspaceCLI::resolveSession(const std::string& argument,
                                                const std::optional<std::string>& category) {
  auto session = SessionArgument::resolve(argument, category);
  if (!session) throw CLIWorkspaceError(CLIWorkspaceError::Case::sessionNotFound, argument);
  return *session;
}

SessionEntry GoogleWorkspaceCLI::resolveWritableSession(const std::string& argument,
                                                        const std::optional<std::string>& category) {
  SessionEntry session = resolveSession(argument, category);
  platform::DataFolderLinks::refuseLinkLeadingOut(session.url, SettingsFile::dataDirectory());
  return session;
}

}  // namespace murmelvane::cli
