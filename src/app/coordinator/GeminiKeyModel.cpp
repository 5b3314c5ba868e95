// The Gemini key's published state.
#include "app/coordinator/GeminiKeyModel.h"

#include <QPointer>

namespace murmelvane::app {

GeminiKeyModel::GeminiKeyModel(std::shared_ptr<const GeminiKeyVerification> verification,
                               platform::TaskScope tasks,
                               std::function<std::optional<std::string>()> storedKey, QObject* parent)
    : QObject(parent), canVerify_(verification != nullptr) {
  auto operations = verification ? GeminiKeyStatus::operations(verification, storedKey)
                                 : GeminiKeyStatus::Operations{{}, {}, {}, storedKey};
  status_ = std::make_unique<GeminiKeyStatus>(std::move(operations), std::move(tasks));
  shown_ = status_->fields();
  status_->onChanged = [this](const GeminiKeyStatus::Fields& fields) {
    const auto before = std::exchange(shown_, fields);
    if (before.isAPIKeyValid != fields.isAPIKeyValid) emit isAPIKeyValidChanged();
    if (before.isGeminiAPIKeyChecking != fields.isGeminiAPIKeyChecking) emit isGeminiAPIKeyCheckingChanged();
    if (before.geminiAPIKeyStatusMessage != fields.geminiAPIKeyStatusMessage)
      emit geminiAPIKeyStatusMessageChanged();
    if (before.hasUnverifiedStoredKey != fields.hasUnverifiedStoredKey) emit hasUnverifiedStoredKeyChanged();
    if (GeminiKeyStatus::standingOf(before) != GeminiKeyStatus::standingOf(fields)) emit standingChanged();
  };
  if (canVerify_) status_->checkSavedGeminiAPIKey();
}

GeminiKeyModel::~GeminiKeyModel() {
  status_->onChanged = nullptr;
}

void GeminiKeyModel::verifyGeminiAPIKey(const QString& entered) {
  QPointer<GeminiKeyModel> self(this);
  verifyGeminiAPIKey(entered.toStdString(), [self](bool accepted) {
    if (self) emit self->geminiAPIKeyVerified(accepted);
  });
}

void GeminiKeyModel::verifyGeminiAPIKey(const std::string& entered, std::function<void(bool)> done) {
  if (!canVerify_) {
    if (done) done(false);
    return;
  }
  status_->verifyGeminiAPIKey(entered, std::move(done));
}

QString GeminiKeyModel::geminiAPIKeyStatusMessageForView() const {
  const auto& message = geminiAPIKeyStatusMessage();
  return message ? QString::fromStdString(*message) : QString();
}

}  // namespace murmelvane::app
