// The Gemini key's state as the settings page and the pipeline see it, published: whether the stored
// key passed its check, whether a check runs and the status line, each with its own signal; the
// check of an entered key and the removal as actions. The rules are GeminiKeyStatus's.
// Threading: a QObject of the main thread; the checks run on workers and answer on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/GeminiKeyStatus.h"

namespace murmelvane::app {

class GeminiKeyModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isAPIKeyValid READ isAPIKeyValid NOTIFY isAPIKeyValidChanged)
  Q_PROPERTY(bool isGeminiAPIKeyChecking READ isGeminiAPIKeyChecking NOTIFY isGeminiAPIKeyCheckingChanged)
  Q_PROPERTY(QString geminiAPIKeyStatusMessage READ geminiAPIKeyStatusMessageForView NOTIFY
                 geminiAPIKeyStatusMessageChanged)
  Q_PROPERTY(bool hasUnverifiedStoredKey READ hasUnverifiedStoredKey NOTIFY hasUnverifiedStoredKeyChanged)

 public:
  // Without `verification` no key is ever taken as valid; with it, the saved key's check starts now.
  GeminiKeyModel(std::shared_ptr<const GeminiKeyVerification> verification, platform::TaskScope tasks,
                 std::function<std::optional<std::string>()> storedKey, QObject* parent = nullptr);
  ~GeminiKeyModel() override;

  bool isAPIKeyValid() const { return status_->fields().isAPIKeyValid; }
  bool isGeminiAPIKeyChecking() const { return status_->fields().isGeminiAPIKeyChecking; }
  const std::optional<std::string>& geminiAPIKeyStatusMessage() const {
    return status_->fields().geminiAPIKeyStatusMessage;
  }
  // A key is stored but could not be checked (no network); its status message says why.
  bool hasUnverifiedStoredKey() const { return status_->fields().hasUnverifiedStoredKey; }
  const GeminiKeyStatus& status() const { return *status_; }

  Q_INVOKABLE void checkSavedGeminiAPIKey() { status_->checkSavedGeminiAPIKey(); }
  // Answers with geminiAPIKeyVerified(accepted).
  Q_INVOKABLE void verifyGeminiAPIKey(const QString& entered);
  // `done` gets whether the entered key was accepted and stored.
  void verifyGeminiAPIKey(const std::string& entered, std::function<void(bool)> done);
  Q_INVOKABLE void removeGeminiAPIKey() { status_->removeGeminiAPIKey(); }

  // Runs the work once no check of the key is running (at once when none is).
  void whenChecked(std::function<void()> work) { status_->whenSettled(std::move(work)); }
  std::optional<std::string> validatedGeminiAPIKey() const { return status_->validatedGeminiAPIKey(); }
  bool isUsable() const { return status_->isUsable(); }
  GeminiKeyStanding standing() const { return status_->standing(); }

 signals:
  void isAPIKeyValidChanged();
  void isGeminiAPIKeyCheckingChanged();
  void geminiAPIKeyStatusMessageChanged();
  void hasUnverifiedStoredKeyChanged();
  // Of standing(): refused, unchecked, missing or passed.
  void standingChanged();
  // The outcome of verifyGeminiAPIKey.
  void geminiAPIKeyVerified(bool accepted);

 private:
  QString geminiAPIKeyStatusMessageForView() const;

  bool canVerify_;
  std::unique_ptr<GeminiKeyStatus> status_;
  GeminiKeyStatus::Fields shown_;
};

}  // namespace murmelvane::app
