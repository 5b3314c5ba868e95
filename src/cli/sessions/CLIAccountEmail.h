// The e-mail address of the account the user records with, as the tool learns it from the
// meeting contexts and linked calendar events of recent sessions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmelvane::cli {

struct CLIAccountEmail {
  // How many of the newest sessions lookUp reads.
  static constexpr std::size_t lookUpSessionCount = 60;

  // Newest session first: the stored meeting context's account e-mail, else the legacy
  // calendarEvent's "accountEmail". Sessions whose metadata cannot be read are skipped; never fails.
  static std::optional<std::string> lookUp();
  // lookUp() worked out on first use and kept, an absent answer included, for the process's life.
  // Safe to call from any thread.
  static const std::optional<std::string>& resolved();

  // How many of the newest sessions knownName reads.
  static constexpr std::size_t knownNameSessionCount = 200;
  // The name most often seen with the address in the meeting contexts of the newest sessions.
  static std::optional<std::string> knownName(std::string_view email);
};

}  // namespace murmelvane::cli
