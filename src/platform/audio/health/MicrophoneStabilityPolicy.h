// When a churning microphone counts as unstable: it delivered too little of a long enough span.
#pragma once

namespace murmelvane::platform {

struct MicrophoneStabilityPolicy {
  double maximumDeliveryRatio = 0.5;
  double minimumMeasuredSeconds = 6;

  bool isUnstable(double deliveredSeconds, double measuredSeconds) const {
    return deliveredSeconds < measuredSeconds * maximumDeliveryRatio &&
           measuredSeconds >= minimumMeasuredSeconds;
  }
};

}  // namespace murmelvane::platform
