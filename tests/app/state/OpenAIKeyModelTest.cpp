// label: integration
// The OpenAI key's one owner over the test session's keyring (a service of the test's own): a key
// saved on the settings window's AI page is seen at once by a Setup page already on screen, by the
// Setup page the window makes next and by the window when it comes up again, a removal likewise,
// and no property any of them shows holds the key; the keyring's calls run in the order they were
// asked for (a reading never overtakes a change before it), and one that fails counts as no key.
#include "support/FakeCaptureBackend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/onboarding/SetupModel.h"
#include "app/root/ApplicationEngine.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/shell/SettingsRootModel.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "app/support/QtTestLoop.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/TaskScope.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/AISettingsFixture.h"

namespace murmelvane::app {
namespace {

using testing::runUntil;

// Every text a view can read from `object` and what it reaches (objects, and the objects in a map
// of a page's models) that holds `secret`, named by its path.
void propertiesHoldingTheKey(QObject* object, const std::string& path, const QString& secret,
                             std::set<QObject*>& seen, std::vector<std::string>& found) {
  if (object == nullptr || !seen.insert(object).second) return;
  const QMetaObject* meta = object->metaObject();
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QVariant value = property.read(object);
    const std::string name = path + "." + property.name();
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
      propertiesHoldingTheKey(value.value<QObject*>(), name, secret, seen, found);
    } else if (value.metaType().id() == QMetaType::QVariantMap) {
      const QVariantMap map = value.toMap();
      for (auto entry = map.begin(); entry != map.end(); ++entry) {
        const std::string at = name + "." + entry.key().toStdString();
        if (entry->metaType().flags().testFlag(QMetaType::PointerToQObject))
          propertiesHoldingTheKey(entry->value<QObject*>(), at, secret, seen, found);
        else if (entry->toString().contains(secret))
          found.push_back(at);
      }
    } else if (value.toString().contains(secret) || value.toStringList().join('\n').contains(secret)) {
      found.push_back(name);
    }
  }
}

class OpenAIKeyModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TestOpenAIKeyring::available())
      GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", (home_.path() / "Recordings").string()}}.dump());
  }

  testing::TemporaryHome home_;
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  // After what its work reads: it ends first.
  platform::TaskRoot tasks_;
};

TEST_F(OpenAIKeyModelTest, ASaveOnTheAIPageIsSeenByEveryPageAndNoPropertyHoldsTheKey) {
  ApplicationEngine::Options options;
  options.captureBackend = std::make_shared<testing::FakeCaptureBackend>();
  options.useDisplayKeys = false;
  options.refreshCalendar = false;
  ApplicationEngine engine(options);
  testing::TestOpenAIKeyring keyring("every-page", engine.preferences());
  // Its work ends before the keyring's service it reads goes.
  platform::TaskRoot tasks;
  OpenAIKeyModel key(keyring.keyring(), tasks);
  UiContext::Objects objects = engine.uiObjects();
  objects.openAIKey = &key;
  UiContext context(objects);
  engine.preferencesModel().setAiProvider("openai");
  const auto settled = [&key] { ASSERT_TRUE(runUntil([&key] { return !key.isBusy(); })); };

  // A Setup page already on screen (the first run's), and the settings window on its AI page.
  SetupModel shownSetup(&context);
  shownSetup.pageShown();
  SettingsRootModel window(&context);
  window.shown();
  settled();
  ASSERT_FALSE(shownSetup.isRecapStepReady());
  auto* aiPage = qobject_cast<AIModelSettingsModel*>(window.pageProperties().value("model").value<QObject*>());
  ASSERT_NE(aiPage, nullptr);
  EXPECT_FALSE(aiPage->hasOpenAIKey());

  const std::string secret = "sk-every-page-" + std::to_string(::getpid());
  QSignalSpy setupFollowed(&shownSetup, &SetupModel::isRecapStepReadyChanged);
  aiPage->setOpenaiKeyInput(QString::fromStdString("  " + secret + " "));
  aiPage->saveOpenAIKey();
  settled();
  EXPECT_EQ(keyring.stored(), secret);
  EXPECT_TRUE(aiPage->hasOpenAIKey());
  EXPECT_TRUE(shownSetup.hasOpenAIKey());
  EXPECT_TRUE(shownSetup.isRecapStepReady());
  EXPECT_EQ(setupFollowed.count(), 1);

  // The Setup page the window makes now reads the same.
  window.select(SettingsTab::setup);
  auto* setupPage = qobject_cast<SetupModel*>(window.pageProperties().value("model").value<QObject*>());
  ASSERT_NE(setupPage, nullptr);
  setupPage->pageShown();
  settled();
  EXPECT_TRUE(setupPage->hasOpenAIKey());
  EXPECT_EQ(setupPage->recapStepDetail(), "OpenAI key is configured and will write your recaps.");

  // No text a view reads holds the key: not the window's, its pages', its controller's, nor the
  // key's model's.
  std::set<QObject*> seen;
  std::vector<std::string> found;
  const QString secretText = QString::fromStdString(secret);
  propertiesHoldingTheKey(&window, "SettingsRoot", secretText, seen, found);
  propertiesHoldingTheKey(&shownSetup, "Setup", secretText, seen, found);
  propertiesHoldingTheKey(&key, "OpenAIKey", secretText, seen, found);
  propertiesHoldingTheKey(&context, "UiContext", secretText, seen, found);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  EXPECT_TRUE(seen.contains(window.aiSettings()));

  // Removed on the AI page (made again as the window shows it), gone everywhere; the window that
  // comes up again reads the same.
  window.select(SettingsTab::aiModel);
  aiPage = qobject_cast<AIModelSettingsModel*>(window.pageProperties().value("model").value<QObject*>());
  ASSERT_NE(aiPage, nullptr);
  EXPECT_TRUE(aiPage->hasOpenAIKey());
  aiPage->removeOpenAIKey();
  settled();
  EXPECT_EQ(keyring.stored(), std::nullopt);
  EXPECT_FALSE(shownSetup.isRecapStepReady());
  EXPECT_EQ(setupFollowed.count(), 2);
  window.hidden();
  window.shown();
  settled();
  EXPECT_FALSE(aiPage->hasOpenAIKey());
}

TEST_F(OpenAIKeyModelTest, CallsRunInTheOrderAskedAndAFailedReadingCountsAsNoKey) {
  testing::TestOpenAIKeyring keyring("order", preferences_);
  OpenAIKeyModel key(keyring.keyring(), tasks_);
  ASSERT_TRUE(runUntil([&key] { return !key.isBusy(); }));
  std::vector<bool> published;
  QObject::connect(&key, &OpenAIKeyModel::hasStoredKeyChanged, [&] { published.push_back(key.hasStoredKey()); });
  QSignalSpy busy(&key, &OpenAIKeyModel::isBusyChanged);
  std::vector<std::string> answers;

  // Asked at once: each runs after the one before has ended, and says so in that order.
  key.store("sk-first", [&](bool done) { answers.push_back(done ? "stored" : "refused"); });
  key.reload();
  key.remove([&](bool done) {
    answers.push_back(done ? "removed" : "refused");
    // What an answer asks for runs after what was asked before it.
    key.store("sk-again", [&](bool again) { answers.push_back(again ? "stored again" : "refused"); });
  });
  key.reload();
  EXPECT_TRUE(key.isBusy());
  ASSERT_TRUE(runUntil([&key] { return !key.isBusy(); }));
  EXPECT_EQ(answers, (std::vector<std::string>{"stored", "removed", "stored again"}));
  EXPECT_EQ(published, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(busy.count(), 2) << "busy once, from the first call to the last";
  EXPECT_EQ(keyring.stored(), "sk-again");
  keyring.store(std::nullopt);
  key.reload();
  ASSERT_TRUE(runUntil([&key] { return !key.isBusy(); }));
  EXPECT_FALSE(key.hasStoredKey());

  // A keyring that cannot be read: no key; one that refuses a change: the standing stays.
  OpenAIKeyModel unreadable({[]() -> bool { throw std::runtime_error("no Secret Service"); },
                             [](const std::optional<std::string>&) -> bool { throw std::runtime_error("locked"); }},
                            tasks_);
  ASSERT_TRUE(runUntil([&] { return !unreadable.isBusy(); }));
  EXPECT_FALSE(unreadable.hasStoredKey());
  std::optional<bool> refused;
  unreadable.store("sk-never", [&](bool done) { refused = done; });
  ASSERT_TRUE(runUntil([&] { return refused.has_value(); }));
  EXPECT_FALSE(*refused);
  EXPECT_FALSE(unreadable.hasStoredKey());
}

}  // namespace
}  // namespace murmelvane::app
