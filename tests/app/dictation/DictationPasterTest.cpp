// label: ui
// The dictated paste on the application's clipboard: the marker and the clipboard-manager hint, the
// paste shortcut and Return pressed in order, the user's clipboard put back after the delay (also
// after two quick dictations), left alone when the user copied meanwhile, and the text left on the
// clipboard where keys cannot be sent.
#include "app/dictation/DictationPaster.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>
#include <QTimer>

#include <cmath>
#include <limits>

#include "app/support/QtTestLoop.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

using murmelvane::testing::runUntil;
using std::chrono::milliseconds;

class DictationPasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    murmelvane::testing::qtApplication();
    clipboard()->clear();
  }

  static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
  static QString marker() {
    const QMimeData* data = clipboard()->mimeData();
    return data ? QString::fromUtf8(data->data(DictationPaster::markerType)) : QString();
  }
  // Pastes and waits for the answer.
  bool paste(DictationPaster& paster, const std::string& text, bool restore, bool pressReturn) {
    std::optional<bool> answer;
    paster.paste(text, restore, pressReturn, [&](bool leftForUser) { answer = leftForUser; });
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }
  void copyUserText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData("application/x-user-note", "note 7");
    clipboard()->setMimeData(data);
  }

  platform::TempDir settings_;
  platform::Preferences preferences_{"test.dictation-paster", settings_.path()};
  platform::FakeSyntheticKeys keys_;
};

TEST(DictationPasterDelayTest, StoredDelaysAreKeptWithinHalfASecondAndAMinute) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<std::optional<double>, milliseconds>> cases{
      {std::nullopt, milliseconds(450)}, {0.2, milliseconds(450)},       {2.0, milliseconds(2000)},
      {0.6, milliseconds(600)},          {-3.0, milliseconds(450)},      {nan, milliseconds(450)},
      {infinity, milliseconds(450)},     {-infinity, milliseconds(450)}, {1e300, milliseconds(60000)},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(DictationPaster::restoreDelay(stored), expected) << (stored ? std::to_string(*stored) : "none");
  }
}

TEST_F(DictationPasterTest, BlankTextLeavesTheClipboardUntouched) {
  copyUserText("mine");
  DictationPaster paster(preferences_, &keys_);
  EXPECT_TRUE(paste(paster, " \n\t \n", true, true));
  EXPECT_EQ(clipboard()->text(), "mine");
  EXPECT_TRUE(keys_.pressed().empty());
}

TEST_F(DictationPasterTest, TheTextCarriesItsMarkerAndHintAndTheUsersClipboardComesBack) {
  copyUserText("my own notes");
  DictationPaster paster(preferences_, &keys_);
  EXPECT_FALSE(paste(paster, "  hello world \n", true, true));
  // Trimmed text, a marker of this paste and the hint that keeps clipboard managers away.
  EXPECT_EQ(clipboard()->text(), "hello world");
  const QString id = marker();
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  EXPECT_EQ(clipboard()->mimeData()->data(DictationPaster::clipboardManagerHintType), "secret");
  EXPECT_EQ(keys_.pressed(), (std::vector<std::string>{"Ctrl+V", "Return"}));

  ASSERT_TRUE(runUntil([&] { return clipboard()->text() == "my own notes"; }));
  EXPECT_EQ(clipboard()->mimeData()->data("application/x-user-note"), "note 7");
  EXPECT_FALSE(clipboard()->mimeData()->hasFormat(DictationPaster::markerType));
}

TEST_F(DictationPasterTest, TwoQuickDictationsRestoreTheUsersOwnClipboard) {
  copyUserText("before dictating");
  preferences_.set(DictationPaster::restoreDelayKey, 1.5);
  DictationPaster paster(preferences_, &keys_);
  EXPECT_FALSE(paste(paster, "first dictation", true, false));
  // The second paste begins while the first still waits to restore.
  EXPECT_FALSE(paste(paster, "second dictation", true, false));
  EXPECT_EQ(clipboard()->text(), "second dictation");
  ASSERT_TRUE(runUntil([&] { return !clipboard()->mimeData()->hasFormat(DictationPaster::markerType); }));
  EXPECT_EQ(clipboard()->text(), "before dictating");
  EXPECT_EQ(keys_.pressed(), (std::vector<std::string>{"Ctrl+V", "Ctrl+V"}));
}

TEST_F(DictationPasterTest, WhatTheUserCopiesDuringTheDelayStays) {
  copyUserText("old");
  DictationPaster paster(preferences_, &keys_);
  EXPECT_FALSE(paste(paster, "dictated", true, false));
  copyUserText("copied meanwhile");
  // Wait past the delay: a restore would bring back "old".
  bool waited = false;
  QTimer::singleShot(DictationPaster::restoreDelay(0.6) + milliseconds(300), [&] { waited = true; });
  ASSERT_TRUE(runUntil([&] { return waited; }));
  EXPECT_EQ(clipboard()->text(), "copied meanwhile");
}

TEST_F(DictationPasterTest, AnEmptyClipboardIsEmptyAgainAndWithoutRestoreTheTextStays) {
  DictationPaster paster(preferences_, &keys_);
  EXPECT_FALSE(paste(paster, "into nothing", true, false));
  ASSERT_TRUE(runUntil([&] { return clipboard()->text().isEmpty(); }));
  EXPECT_FALSE(clipboard()->mimeData() && clipboard()->mimeData()->hasFormat(DictationPaster::markerType));

  EXPECT_FALSE(paste(paster, "kept", false, false));
  bool waited = false;
  QTimer::singleShot(DictationPaster::restoreDelay(0.6) + milliseconds(300), [&] { waited = true; });
  ASSERT_TRUE(runUntil([&] { return waited; }));
  EXPECT_EQ(clipboard()->text(), "kept");
  EXPECT_FALSE(marker().isEmpty());
}

TEST_F(DictationPasterTest, WithoutAWayToSendKeysTheTextIsLeftOnTheClipboard) {
  copyUserText("user text");
  DictationPaster paster(preferences_, nullptr);
  EXPECT_FALSE(paster.canPasteAutomatically());
  EXPECT_TRUE(paste(paster, "for the user", true, true));
  bool waited = false;
  QTimer::singleShot(DictationPaster::restoreDelay(0.6) + milliseconds(300), [&] { waited = true; });
  ASSERT_TRUE(runUntil([&] { return waited; }));
  EXPECT_EQ(clipboard()->text(), "for the user");
  EXPECT_FALSE(marker().isEmpty());
}

}  // namespace
}  // namespace murmelvane::app
