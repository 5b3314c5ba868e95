// Linked into every test program: a broken thread contract ends the test that broke it, at the call,
// where the application would only write it to its log.
#include "platform/ThreadChecks.h"

namespace {

const bool fatalThreadContracts =
    (murmelvane::platform::ThreadChecks::setReaction(murmelvane::platform::ThreadChecks::Reaction::fatal), true);

}  // namespace
