// The sign-in's failure words for the browser's page.
#include "platform/google/GoogleSignInAdvice.h"

#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/google/GoogleTokenEndpoint.h"

namespace murmelvane::platform {

namespace {

// "invalid_grant" or "invalid_grant: Bad Request", as Google put them.
std::string googleWords(const GoogleOAuthErrorBody& refusal) {
  std::string words = refusal.error;
  if (refusal.description && !Text::trim(*refusal.description).empty())
    words += ": " + Text::trim(*refusal.description);
  return words;
}

std::string sentence(std::string text) {
  text = Text::trim(text);
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

}  // namespace

std::string GoogleSignInAdvice::forFailure(const std::exception& error, const std::string& retry,
                                           const std::optional<std::string>& refusedExchange,
                                           bool noRefreshToken) {
  if (refusedExchange) return tokenRefusal(*refusedExchange, retry);
  if (noRefreshToken) return noLastingAccess(retry);
  if (const auto* network = dynamic_cast<const HttpError*>(&error))
    return unreachable(network->description(), retry);
  return failure(error.what(), retry);
}

std::string GoogleSignInAdvice::tokenRefusal(std::string_view body, const std::string& retry) {
  const auto refusal = GoogleOAuthErrorBody::decode(body);
  if (!refusal) return "Google refused to finish the sign-in. " + retry;
  const std::string settings = Paths::abbreviated(Paths::settingsFile());
  if (refusal->error == "invalid_client") {
    return "Google did not accept the OAuth client's ID or secret (" + googleWords(*refusal) +
           "). Check \"clientId\" and \"clientSecret\" under \"googleOAuthClient\" in " + settings +
           " against the client in the Google Cloud console. " + retry;
  }
  if (refusal->error == "unauthorized_client") {
    return "Google does not let this OAuth client sign in this way (" + googleWords(*refusal) +
           "): it has to be of the type \"Desktop app\". Create one under \"Credentials\" in the Google "
           "Cloud "
           "console and put its ID and secret under \"googleOAuthClient\" in " +
           settings + ". " + retry;
  }
  if (refusal->error == "invalid_grant") {
    return "Google refused the sign-in's code (" + googleWords(*refusal) +
           "): it may have expired or been used already. " + retry;
  }
  return "Google refused to finish the sign-in (" + googleWords(*refusal) + "). " + retry;
}

std::string GoogleSignInAdvice::unreachable(const std::string& reason, const std::string& retry) {
  return "Murmelvane could not reach Google to finish the sign-in: " + sentence(reason) +
         " Check the connection. " + retry;
}

std::string GoogleSignInAdvice::noLastingAccess(const std::string& retry) {
  return "Google gave Murmelvane no lasting access to the account. Remove Murmelvane's access in your Google "
         "Account's security settings (third-party apps with account access). " +
         retry;
}

std::string GoogleSignInAdvice::refusedOnGooglesPage(const std::string& error, const std::string& retry) {
  const std::string words = Text::trim(error).empty() ? std::string("access_denied") : Text::trim(error);
  return "Google's page did not give Murmelvane access (" + words +
         "): it was declined there, or the account is not among the OAuth client's test users in the Google "
         "Cloud console. " +
         retry + " Allow the access when Google asks.";
}

std::string GoogleSignInAdvice::outlasted(std::chrono::seconds wait, const std::string& retry) {
  const auto seconds = wait.count();
  const std::string span = seconds % 60 == 0
                               ? std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes")
                               : std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  // "timed out" keeps it among the passing problems the calendar's status tells apart.
  return "The sign-in timed out: it was not finished in the browser within " + span +
         ", so Murmelvane stopped waiting for it. " + retry +
         " Finish the sign-in in the browser within that time.";
}

std::string GoogleSignInAdvice::failure(const std::string& description, const std::string& retry) {
  return sentence(description) + " " + retry;
}

}  // namespace murmelvane::platform
