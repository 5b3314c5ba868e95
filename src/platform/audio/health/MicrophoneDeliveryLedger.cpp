// The microphone delivery ledger.
#include "platform/audio/health/MicrophoneDeliveryLedger.h"

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

void MicrophoneDeliveryLedger::record(TimePoint at, double seconds) {
  entries.push_back(Entry{at, seconds});
  if (secondsBetween(at, entries.front().at) > 2 * retention) {
    while (!entries.empty() && secondsBetween(at, entries.front().at) > retention) entries.pop_front();
  }
}

double MicrophoneDeliveryLedger::deliveredSeconds(TimePoint after, TimePoint through) const {
  double total = 0;
  for (const Entry& entry : entries) {
    if (entry.at > after && entry.at <= through) total += entry.seconds;
  }
  return total;
}

}  // namespace murmelvane::platform
