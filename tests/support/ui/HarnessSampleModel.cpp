// The sample counter's rules.
#include "support/ui/HarnessSampleModel.h"

namespace murmelvane::testing {

HarnessSampleModel::HarnessSampleModel(QObject* parent) : QObject(parent) {}

void HarnessSampleModel::press() {
  if (!canPress()) return;
  ++count_;
  emit countChanged();
}

void HarnessSampleModel::reset() {
  if (count_ == 0) return;
  count_ = 0;
  emit countChanged();
}

QString HarnessSampleModel::titleFor(int count) {
  if (count <= 0) return QStringLiteral("Not pressed yet");
  if (count == 1) return QStringLiteral("Pressed once");
  if (count >= limit) return QStringLiteral("Pressed %1 times, that is enough").arg(count);
  return QStringLiteral("Pressed %1 times").arg(count);
}

}  // namespace murmelvane::testing
