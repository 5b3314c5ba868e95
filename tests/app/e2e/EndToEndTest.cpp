// label: ui
// shares: desktop-windows
// The real application used from end to end as a person uses it, on a private desktop with a tray
// host, a sound server whose microphone hears what is played, a keyring holding a Gemini key and
// loopback stand-ins for Gemini and the update host: recording from the tray while the overlay
// counts, the spoken words turned into a transcript by the tiny Whisper model, the meeting found on
// the Recaps page, the mode changed in the tray to an audio recap whose text Recaps then shows, and
// Quit ending everything. Each step leaves a screenshot in build/ui-artifacts/e2e.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDBusArgument>
#include <QImage>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/coordinator/RecordingHandOff.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/onboarding/FirstRun.h"
#include "app/state/MeetingAlertTimeout.h"
#include "app/support/TrayHost.h"
#include "core/session/KeyringNames.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "core/transcription/WhisperModelPaths.h"
#include "murmelvane/Version.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Process.h"
#include "platform/ai/GeminiClient.h"
#include "platform/audio/WavFile.h"
#include "platform/google/GoogleAccount.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeGoogle.h"
#include "support/FakeHttpServer.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"
#include "support/TinyWhisperModel.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using testing::FakeResponse;
using testing::findNode;
using testing::TrayHost;
using testing::TrayMenuNode;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

const std::string tinyModel = "openai_whisper-tiny";
const std::string recapText = "The budget review with Acme agreed on the spending for next quarter.";
// Processing a short recording with the tiny model on a busy machine: the engine's own end-to-end
// test allows as long.
constexpr int processingLimit = 280000;

std::function<bool(const AccessibleNode&)> named(const std::string& role, const std::string& name) {
  return [role, name](const AccessibleNode& node) { return node.role == role && node.name == name; };
}
// The overlay's running time ("Elapsed time 00:03").
std::function<bool(const AccessibleNode&)> elapsedTime() {
  return [](const AccessibleNode& node) { return node.role == "label" && node.name.starts_with("Elapsed time "); };
}
// The recorder column and the narrowest sidebar: a page's column starts right of them.
constexpr int pageColumnLeft = 214 + 150;
// The fill of the main window's page column and of the welcome tour, and that of an alert, in the
// light and the dark scheme.
const QColor pageLight("#F2F2F4"), pageDark("#08080A");
const QColor alertLight("#ECECEE"), alertDark("#242426");
// "Cloud Sync" → "e2e-cloud-sync-page.a11y.txt".
std::string pageFixture(const std::string& title) {
  std::string slug;
  for (const char c : title) slug += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "e2e-" + slug + "-page.a11y.txt";
}
// Clock times and running times ("07:53", "0:04") as <time>: they differ from run to run.
std::string withoutTimes(const std::string& text) {
  static const std::regex time(R"(\b\d{1,2}:\d{2}(:\d{2})?\b)");
  return std::regex_replace(text, time, "<time>");
}
// The application's windows are its elements at the top, a frame or an alert's window alike.
// The name of the one that holds an element `element` matches.
std::optional<std::string> frameHolding(const AccessibleNode& tree,
                                        const std::function<bool(const AccessibleNode&)>& element) {
  for (const auto& child : tree.children) {
    if (child.showing && findNode(child, element)) return child.name;
  }
  return std::nullopt;
}
// Whether a window of the application's with this title shows.
bool showsWindow(const AccessibleNode& tree, const std::string& title) {
  return std::any_of(tree.children.begin(), tree.children.end(),
                     [&](const AccessibleNode& child) { return child.showing && child.name == title; });
}
// A meeting's row in the Recaps list ("<title>[, transcript only], <date>").
bool isSessionRow(const AccessibleNode& node) {
  return (node.role == "list item" || node.role == "push button") && node.name.find(", ") != std::string::npos &&
         node.windowX >= 214 && node.windowX < 214 + 170 + 224;
}
void collectRows(const AccessibleNode& node, std::set<std::string>& rows) {
  if (!node.showing) return;
  if (isSessionRow(node)) rows.insert(node.name);
  for (const auto& child : node.children) collectRows(child, rows);
}
std::set<std::string> sessionRows(const AccessibleNode& tree) {
  std::set<std::string> rows;
  collectRows(tree, rows);
  return rows;
}

// The folders below the data folder that hold a file of this kind (under its own name or the
// meeting's title).
std::vector<fs::path> foldersHolding(const fs::path& root, SessionFileKind kind) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (SessionFileNaming::matches(it->path().filename().string(), kind)) folders.push_back(it->path().parent_path());
  }
  return folders;
}
std::string listing(const fs::path& root) {
  std::string names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    names += fs::relative(it->path(), root).string() + "\n";
  }
  return names;
}

// What the panel says of the tray icon (and reads out): the first line of its tooltip's title,
// "Murmelvane" when the application is idle, "Processing" while a recording is processed.
std::string trayDescription(const TrayHost& tray) {
  return tray.toolTipTitle().section('\n', 0, 0).toStdString();
}

// The name of the desktop theme's icon the tray icon shows; empty when only its pixels draw it.
QString trayIconName(const TrayHost& tray) { return tray.itemProperty("IconName").toString(); }

// The largest of the tray icon's pictures (ARGB in network byte order, as the item sends them).
QImage trayIconImage(const TrayHost& tray) {
  QImage largest;
  const auto pixmaps = tray.itemProperty("IconPixmap").value<QDBusArgument>();
  pixmaps.beginArray();
  while (!pixmaps.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    pixmaps.beginStructure();
    pixmaps >> width >> height >> pixels;
    pixmaps.endStructure();
    if (width <= largest.width() || pixels.size() != width * height * 4) continue;
    largest = QImage(width, height, QImage::Format_ARGB32);
    for (int at = 0; at < width * height; ++at) {
      const auto* argb = reinterpret_cast<const unsigned char*>(pixels.constData()) + at * 4;
      largest.setPixel(at % width, at / width, qRgba(argb[1], argb[2], argb[3], argb[0]));
    }
  }
  pixmaps.endArray();
  return largest;
}

// The colour of a picture's most opaque pixel: the colour a one-colour symbol is drawn in.
QColor inkOf(const QImage& image) {
  QColor ink(0, 0, 0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > ink.alpha()) ink = pixel;
  return ink;
}

// What the tray icon shows: its name and the pixels of each size, as the panel reads them.
QByteArray trayIconLook(const TrayHost& tray) {
  QByteArray look = tray.itemProperty("IconName").toString().toUtf8();
  const auto pixmaps = tray.itemProperty("IconPixmap").value<QDBusArgument>();
  pixmaps.beginArray();
  while (!pixmaps.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    pixmaps.beginStructure();
    pixmaps >> width >> height >> pixels;
    pixmaps.endStructure();
    look += QByteArray::number(width) + "x" + QByteArray::number(height) + pixels;
  }
  pixmaps.endArray();
  return look;
}

// The tray menu as the panel shows it, one item a line, indented by depth: its label and what is
// not plain about it (hidden, disabled, a toggle's state); separators as "---".
void dumpMenu(const TrayMenuNode& node, int depth, std::string& out) {
  for (const auto& child : node.children) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (child.properties.value("type").toString() == "separator") {
      out += "---";
    } else {
      out += "\"" + child.label().toStdString() + "\"";
    }
    if (!child.visible()) out += " hidden";
    if (!child.enabled()) out += " disabled";
    if (child.toggleState() == 0) out += " off";
    if (child.toggleState() == 1) out += " on";
    out += "\n";
    dumpMenu(child, depth + 1, out);
  }
}
std::string menuDump(const TrayMenuNode& root) {
  std::string out;
  dumpMenu(root, 0, out);
  return out;
}

// One top-level window of the application (the one with this title) as RealWindows dumps it.
std::optional<std::string> windowDump(const AccessibleNode& tree, const std::string& frame) {
  for (const auto& child : tree.children) {
    if (child.name == frame && child.showing) {
      AccessibleNode application = tree;
      application.children = {child};
      return RealWindows::dump(application);
    }
  }
  return std::nullopt;
}

// Whether any process still carries this entry in its environment.
bool anyProcessCarries(const std::string& entry) {
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    std::ifstream file(process.path() / "environ", std::ios::binary);
    if (!file) continue;
    const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < environment.size()) {
      const auto end = environment.find('\0', start);
      if (environment.compare(start, end - start, entry) == 0) return true;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return false;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    // What the microphone hears is what plays on the speakers.
    pulse_.pactl({"set-default-source", "speakers.monitor"});

    // Gemini: the key check, the audio upload in its two steps, the recap and the deletion.
    gemini_.on("GET", "/v1beta/models", FakeResponse::json(200, R"({"models": []})"));
    gemini_.on("POST", "/upload/v1beta/files", [this](const testing::RecordedRequest&) {
      FakeResponse answer = FakeResponse::json(200, "{}");
      answer.headers.emplace_back("X-Goog-Upload-URL", gemini_.baseURL() + "/upload/abc");
      return answer;
    });
    gemini_.on("PUT", "/upload/abc",
               FakeResponse::json(200, R"({"file": {"uri": ")" + gemini_.baseURL() + R"(/v1beta/files/abc123"}})"));
    gemini_.on("DELETE", "/v1beta/files/abc123", FakeResponse::json(200, "{}"));
    gemini_.onRegex("POST", "/v1beta/models/[^/]+:generateContent", [this](const testing::RecordedRequest&) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (recapHeld_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
      const Json reply = {
          {"candidates", Json::array({Json{{"content", {{"parts", Json::array({Json{{"text", recapText}}})}}},
                                           {"finishReason", "STOP"}}})},
          {"usageMetadata", {{"promptTokenCount", 100}, {"candidatesTokenCount", 20}, {"totalTokenCount", 120}}}};
      return FakeResponse::json(200, reply.dump());
    });
    FakeResponse config = FakeResponse::json(200, R"({"meetTalkingClasses":["Qx7yZ"]})");
    updates_.on("GET", MeetTalkingClassConfig::configPath, config);

    options_.preferences = {{"processing_mode", "whisper"},
                           {"ai_provider", "gemini"},
                           {"whisper_model", tinyModel},
                           {"whisper_language", "en"},
                           {FirstRun::appliedKey, true},
                           // As a finished download records it.
                           {WhisperModelPaths::key, {{tinyModel, modelFolder().string()}}}};
    options_.soundServer = pulse_.address();
    options_.standardErrorFile = home_.path() / "app.log";
    options_.environment = {std::string(platform::WhisperModelCatalogue::overrideVariable) + "=" + catalogue().string(),
                           std::string(platform::GeminiClient::baseURLEnvironmentKey) + "=" + gemini_.baseURL(),
                           std::string(MeetTalkingClassConfig::baseURLVariable) + "=" + updates_.baseURL(),
                           "MURMELVANE_DISABLE_TELEMETRY=1", runMarker_};
    desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options_);
    ASSERT_EQ(desktop_->dataDirectory(), home_.path() / "Recordings");
    placeModel();
    // The desktop's bus gets a keyring of its own, holding the Gemini key.
    keyring_ = std::make_unique<testing::KeyringOnThisBus>();
    MURMELVANE_NEEDS_SESSION_SERVICE(keyring_->isRunning(), "gnome-keyring");
    ASSERT_TRUE(platform::Keychain::system()
                    .write(KeyringNames::currentService, SecureCredentialKeys::account(SecureCredentialKey::gemini),
                           "gemini-test-key", "Murmelvane Gemini API key")
                    .ok());
  }

  // The tiny model as a finished download, and a catalogue that pins its checksum.
  fs::path catalogue() {
    const auto sha1 = platform::WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
    return home_.writeFile("catalogue.json", Json{{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}}}}.dump());
  }
  fs::path modelFolder() const {
    return platform::WhisperModelStore::modelFolder(
        platform::WhisperModelStore::modelsBase(home_.path() / "Recordings"), tinyModel);
  }
  void placeModel() {
    fs::create_directories(modelFolder());
    fs::copy_file(testing::tinyWhisperModelPath(), modelFolder() / "ggml-tiny.bin");
  }

  std::string log() const { return testing::readFile(home_.path() / "app.log"); }
  std::string dump() const {
    const auto tree = windows_.tree(desktop_->pid());
    return (tree ? RealWindows::dump(*tree) : std::string("(no tree)")) + "\n" + log();
  }
  bool waitFor(const std::function<bool(const AccessibleNode&)>& element, int timeoutMilliseconds = 60000) const {
    return desktop_
        ->waitForTree([&](const AccessibleNode& tree) { return findNode(tree, element).has_value(); },
                      timeoutMilliseconds)
        .has_value();
  }
  const TrayHost& tray() const { return desktop_->tray(); }
  bool waitForMenu(const std::string& label, int toggleState = -2) const {
    return tray().waitForMenu(
        [&](const TrayMenuNode& menu) {
          const auto* item = menu.find(QString::fromStdString(label));
          return item && item->visible() && (toggleState == -2 || item->toggleState() == toggleState);
        },
        60s);
  }
  void clickMenu(const std::string& label) const {
    const auto menu = tray().layout();
    ASSERT_TRUE(menu && menu->find(QString::fromStdString(label))) << label;
    ASSERT_TRUE(tray().click(menu->find(QString::fromStdString(label))->id)) << label << ": the click was not answered";
  }
  // Pictures of the application's windows as they are now: the main window light and dark once it
  // is open, else each window on the light desktop.
  void snap(const QString& state) const {
    if (desktop_->window() != 0) {
      EXPECT_TRUE(desktop_->shoot("e2e", state));
      return;
    }
    int index = 0;
    for (const auto window : windows_.desktop().windowsOf(desktop_->pid())) {
      const QString name = index++ == 0 ? state : state + " " + QString::number(index);
      EXPECT_FALSE(testing::ui::saveScreenshot(windows_.grab(window), "e2e", name, false).empty());
    }
  }

  // Light and dark pictures of one of the application's windows besides the main one, each taken
  // once `drawn` sees the window show that scheme.
  void shootWindow(const std::string& title, const QString& state,
                   const std::function<bool(std::uint32_t window, bool dark)>& drawn) const {
    const std::uint32_t window = windows_.windowTitled(desktop_->pid(), title);
    ASSERT_NE(window, 0u) << "no window titled " << title;
    EXPECT_TRUE(windows_.shoot(window, "e2e", state, [&](bool dark) {
      return desktop_->announceScheme(dark) && drawn(window, dark);
    })) << title;
  }
  // A window filled with these colours in the light and the dark scheme has drawn the scheme when
  // its bottom right corner shows it.
  std::function<bool(std::uint32_t, bool)> filledWith(const QColor& light, const QColor& dark) const {
    return [this, light, dark](std::uint32_t window, bool isDark) {
      return windows_.cornerColorIs(window, 6, 6, isDark ? dark : light);
    };
  }
  // A floating panel is dark in either scheme: it has drawn the scheme once the main window's page
  // column shows it (the whole application takes it at once) and the panel's picture holds still.
  std::function<bool(std::uint32_t, bool)> floatingPanel() const {
    return [this](std::uint32_t window, bool dark) {
      return desktop_->pageBackgroundIs(dark ? pageDark : pageLight) && holdsStill(window);
    };
  }
  // Whether two pictures of the window in a row come out alike within 20 s.
  bool holdsStill(std::uint32_t window) const {
    QImage last;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const QImage image = windows_.grab(window);
      if (!image.isNull() && image == last) return true;
      last = image;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Scrolls the page column with the wheel until the element shows whole inside the window.
  bool scrollTo(const std::function<bool(const AccessibleNode&)>& element) const {
    const auto [left, top] = windows_.position(desktop_->window());
    const int height = windows_.size(desktop_->window()).second;
    for (int turn = 0; turn < 60; ++turn) {
      const auto tree = windows_.tree(desktop_->pid());
      const auto found = tree ? findNode(*tree, element) : std::nullopt;
      if (found && found->windowY >= 0 && found->windowY + found->height <= height) return true;
      // The page column's left margin, where no control takes the wheel.
      windows_.desktop().x().click(left + 400, top + height / 2, found && found->windowY < 0 ? 4 : 5);
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // The window's dump once two readings in a row agree. A window with a running time (the
  // dictation strip's) changes every second, and reading the whole application's tree takes about
  // as long: its times are read as <time> first, or two readings would seldom agree.
  std::string settledWindowDump(const std::string& frame, bool timesAsPlaceholders = false) const {
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto tree = windows_.tree(desktop_->pid());
      auto dump = tree ? windowDump(*tree, frame) : std::nullopt;
      if (dump && timesAsPlaceholders) dump = withoutTimes(*dump);
      if (dump && *dump == last) return last;
      last = dump.value_or("");
      std::this_thread::sleep_for(300ms);
    }
    ADD_FAILURE() << "the window " << frame << " never held still for two readings";
    return last;
  }
  // The name of the window that comes to hold an element `element` matches; empty when none does
  // within a minute.
  std::string waitForFrameHolding(const std::function<bool(const AccessibleNode&)>& element) const {
    const auto tree = desktop_->waitForTree(
        [&](const AccessibleNode& root) { return frameHolding(root, element).has_value(); });
    return tree ? *frameHolding(*tree, element) : std::string();
  }
  bool waitForFrameGone(const std::string& frame) const {
    return desktop_
        ->waitForTree([&](const AccessibleNode& tree) { return !showsWindow(tree, frame); })
        .has_value();
  }
  // Presses the keys in order and lets them go in reverse order, through XTest.
  void chord(std::initializer_list<unsigned long> keys) const {
    for (const unsigned long key : keys) windows_.desktop().x().key(key, true);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) windows_.desktop().x().key(*key, false);
  }

  // The page column of the main window once it has settled, with this run's home folder as $HOME.
  std::string pageDump() const {
    std::string text = windows_.settledDump(desktop_->pid(), pageColumnLeft);
    const std::string home = home_.path().string();
    for (std::size_t at; (at = text.find(home)) != std::string::npos;) text.replace(at, home.size(), "$HOME");
    return text;
  }
  std::string settledMenuDump() const {
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto menu = tray().layout();
      const std::string dump = menu ? menuDump(*menu) : std::string();
      if (!dump.empty() && dump == last) return last;
      last = dump;
      std::this_thread::sleep_for(300ms);
    }
    return last;
  }

  // Records from the tray while speech plays into the microphone: the menu turns to "Stop
  // Recording" and the overlay's time goes on.
  void recordSpeechFromTheTray(const QString& shot) {
    clickMenu("Start Recording");
    ASSERT_TRUE(waitForMenu("Stop Recording", 1)) << dump();
    std::string first;
    ASSERT_TRUE(waitFor([&](const AccessibleNode& node) {
      if (!elapsedTime()(node)) return false;
      first = node.name;
      return true;
    })) << "no overlay with a running time\n" << dump();
    EXPECT_TRUE(waitFor([&](const AccessibleNode& node) { return elapsedTime()(node) && node.name != first; }))
        << "the overlay's time stood at " << first << "\n" << dump();
    // The icon tells the recording apart from the idle application, not only its description.
    EXPECT_TRUE(testing::eventually([&] { return trayDescription(tray()) == "Recording"; }, 30s))
        << "the tray icon is described as " << trayDescription(tray());
    recordingIcon_ = trayIconLook(tray());
    EXPECT_NE(recordingIcon_, idleIcon_) << "the tray icon looks the same idle and recording";
    snap(shot);
    // The words are played once the sources deliver, and the recording goes on until it holds more
    // than the shortest one processed: on a busy machine the first audio comes well after the
    // clock started, and a recording that holds less is kept as audio only.
    ASSERT_TRUE(testing::eventually([&] { return recordedSeconds() > 0.2; }, 60s))
        << "the recording holds no audio\n" << log();
    pulse_.play(speech());
    ASSERT_TRUE(testing::eventually(
        [&] { return recordedSeconds() >= RecordingHandOff::minimumProcessableSeconds + 1; }, 60s))
        << "the recording holds " << recordedSeconds() << " s\n" << log();
    clickMenu("Stop Recording");
    ASSERT_TRUE(waitForMenu("Start Recording", 0)) << log();
  }
  // The seconds of audio in the recording being written (the newest recording.wav below the data
  // folder), by its size: the header's sizes are brought up to date only now and then.
  double recordedSeconds() const {
    std::optional<fs::path> newest;
    fs::file_time_type newestTime;
    std::error_code error;
    for (fs::recursive_directory_iterator it(desktop_->dataDirectory(), error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().filename() != SessionFileNames::recordingWAV) continue;
      const auto written = fs::last_write_time(it->path(), error);
      if (!error && (!newest || written > newestTime)) {
        newest = it->path();
        newestTime = written;
      }
    }
    const auto header = newest ? platform::WavFile::tryReadHeader(*newest) : std::nullopt;
    if (!header || header->byteRate == 0 || header->fileSize <= header->dataOffset) return 0;
    return static_cast<double>(header->fileSize - header->dataOffset) / header->byteRate;
  }
  fs::path speech() {
    const fs::path wav = home_.path() / "speech.wav";
    if (fs::exists(wav)) return wav;
    platform::ProcessOptions espeak;
    espeak.executable = "espeak-ng";
    espeak.arguments = {"-w", wav.string(), "Good morning, this is the budget review with Acme."};
    espeak.timeout = 60s;
    const auto result = platform::Process::run(espeak);
    EXPECT_TRUE(result.succeeded()) << result.combinedOutput();
    return wav;
  }

  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  testing::PrivatePulseAudio pulse_;
  testing::TemporaryHome home_;
  // While set, Gemini holds back the recap (for at most a minute), so that processing lasts.
  std::atomic<bool> recapHeld_{false};
  testing::FakeHttpServer gemini_;
  testing::FakeHttpServer updates_;
  // The tray icon's looks as the panel read them, idle and while recording.
  QByteArray idleIcon_, recordingIcon_;
  // Every process the application starts inherits it, so none can outlive it unseen.
  const std::string runMarker_ = "MURMELVANE_TEST_RUN=" + home_.path().filename().string();
  testing::MainWindowDesktop::Options options_;
  std::unique_ptr<testing::MainWindowDesktop> desktop_;
  std::unique_ptr<testing::KeyringOnThisBus> keyring_;
};

TEST_F(EndToEndTest, RecordFromTheTrayFindTheMeetingInRecapsSwitchToARecapAndQuit) {
  // Start: the start line and the tray item, no window.
  ASSERT_EQ(desktop_->start(), "") << log();
  const std::string startLine = std::string("[App] Murmelvane ") + build::version + " started";
  ASSERT_TRUE(testing::eventually([&] { return log().find(startLine) != std::string::npos; }, 60s)) << log();
  ASSERT_TRUE(waitForMenu("Start Recording", 0)) << log();
  ASSERT_TRUE(waitForMenu("Mode: Local Transcript")) << log();
  idleIcon_ = trayIconLook(tray());

  // Record from the tray; the spoken words reach the recording.
  ASSERT_NO_FATAL_FAILURE(recordSpeechFromTheTray("1 recording"));

  // Processing ends: the tray icon is idle again and the recorder column shows the last result.
  ASSERT_EQ(desktop_->openWindow(), "");
  ASSERT_TRUE(waitFor(named("heading", "Last recording"), processingLimit)) << dump();
  EXPECT_TRUE(waitFor([](const AccessibleNode& node) { return node.role == "label" && node.name == "Ready"; }));
  // The description and the icon change together: once the one is idle again, so is the other.
  EXPECT_TRUE(testing::eventually([&] { return trayDescription(tray()) == "Murmelvane"; }, 60s))
      << "the tray icon is described as " << trayDescription(tray());
  EXPECT_EQ(trayIconLook(tray()), idleIcon_) << "the tray icon did not return to its idle look";
  snap("2 processed");

  // The meeting on the Recaps page, a transcript without a recap.
  ASSERT_TRUE(desktop_->openPage("Recaps")) << dump();
  ASSERT_TRUE(waitFor([](const AccessibleNode& node) {
    return isSessionRow(node) && node.name.find(", transcript only, ") != std::string::npos;
  })) << dump();
  ASSERT_TRUE(desktop_->click(
      [](const AccessibleNode& node) { return isSessionRow(node) && node.name.find(", transcript only, ") != std::string::npos; }));
  EXPECT_TRUE(waitFor(named("push button", "Copy transcript"))) << dump();
  EXPECT_TRUE(waitFor([](const AccessibleNode& node) { return node.name == "Transcript saved, no recap yet"; }))
      << dump();
  const auto transcripts = foldersHolding(desktop_->dataDirectory(), SessionFileKind::transcript);
  ASSERT_EQ(transcripts.size(), 1u) << listing(desktop_->dataDirectory());
  EXPECT_TRUE(sessionFile(transcripts.front(), SessionFileKind::recordingM4A))
      << listing(desktop_->dataDirectory());
  snap("3 recaps transcript");

  // The mode changed in the tray: an audio recap from Gemini.
  const TrayMenuNode* modes = tray().layout()->find("Mode: Local Transcript");
  ASSERT_NE(modes, nullptr);
  tray().aboutToShow(modes->id);
  clickMenu("Audio Recap");
  ASSERT_TRUE(waitForMenu("Mode: Audio Recap")) << log();
  const fs::path preferences = home_.path() / ".config/murmelvane-app/preferences/murmelvane.murmelvane.json";
  EXPECT_TRUE(testing::eventually(
      [&] { return Json::parse(testing::readFile(preferences)).value("processing_mode", "") == "gemini"; }, 30s))
      << testing::readFile(preferences);

  // The recap held back, the processing that follows the recording lasts until the icon is read.
  recapHeld_ = true;
  ASSERT_NO_FATAL_FAILURE(recordSpeechFromTheTray("4 recording again"));
  EXPECT_TRUE(testing::eventually([&] { return trayDescription(tray()) == "Processing"; }, 120s))
      << "the tray icon is described as " << trayDescription(tray());
  EXPECT_EQ(trayIconName(tray()), "view-refresh-symbolic");
  const QByteArray processingIcon = trayIconLook(tray());
  EXPECT_NE(processingIcon, idleIcon_);
  EXPECT_NE(processingIcon, recordingIcon_);
  recapHeld_ = false;
  ASSERT_TRUE(testing::eventually([&] { return !foldersHolding(desktop_->dataDirectory(), SessionFileKind::summary).empty(); },
                                  std::chrono::milliseconds(processingLimit)))
      << dump();
  ASSERT_TRUE(waitFor([](const AccessibleNode& node) { return node.role == "label" && node.name == "Ready"; }))
      << dump();
  // The description and the icon change together: once the one is idle again, so is the other.
  EXPECT_TRUE(testing::eventually([&] { return trayDescription(tray()) == "Murmelvane"; }, 60s))
      << "the tray icon is described as " << trayDescription(tray());
  EXPECT_EQ(trayIconLook(tray()), idleIcon_) << "the tray icon did not return to its idle look";
  // Recaps reads the folder when it is shown: a person comes back to it.
  ASSERT_TRUE(desktop_->openPage("Storage")) << dump();
  ASSERT_TRUE(desktop_->openPage("Recaps")) << dump();
  ASSERT_TRUE(desktop_->waitForTree([](const AccessibleNode& tree) { return sessionRows(tree).size() == 2; }))
      << dump();
  EXPECT_TRUE(waitFor([](const AccessibleNode& node) { return node.name.find(recapText) != std::string::npos; }))
      << "the newest meeting shows the recap\n" << dump();
  EXPECT_TRUE(waitFor(named("push button", "Copy recap"))) << dump();
  snap("5 recaps recap");

  // A setting changed in the main window: on the Recording page a local transcript again, in another
  // Whisper language; the preferences and the tray follow.
  ASSERT_TRUE(desktop_->openPage("Recording")) << dump();
  ASSERT_TRUE(desktop_->click(named("page tab", "Local Transcript"))) << dump();
  ASSERT_TRUE(waitForMenu("Mode: Local Transcript")) << log();
  ASSERT_TRUE(scrollTo(named("combo box", "Language"))) << dump();
  ASSERT_TRUE(desktop_->click(named("combo box", "Language")));
  ASSERT_TRUE(desktop_->click([](const AccessibleNode& node) { return node.name == "Spanish" && node.role != "label"; }))
      << dump();
  EXPECT_TRUE(testing::eventually(
      [&] { return Json::parse(testing::readFile(preferences)).value("whisper_language", "") == "es"; }, 30s))
      << testing::readFile(preferences);
  const TrayMenuNode* languages = tray().layout()->find("Whisper Language");
  ASSERT_NE(languages, nullptr);
  tray().aboutToShow(languages->id);
  EXPECT_TRUE(tray().waitForMenu(
      [](const TrayMenuNode& menu) {
        const auto* spanish = menu.find("Spanish");
        const auto* english = menu.find("English");
        return spanish && english && spanish->toggleState() == 1 && english->toggleState() == 0;
      },
      60s))
      << "the tray's language submenu does not show Spanish chosen";
  snap("6 recording page language");

  // Quit from the tray: the application ends well and leaves nothing running.
  clickMenu("Quit Murmelvane");
  const auto status = desktop_->waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "the application did not end\n" << log();
  EXPECT_EQ(*status, 0) << log();
  EXPECT_TRUE(testing::eventually([&] { return !anyProcessCarries(runMarker_); }, 30s))
      << "a process the application started still runs";
}

// Every surface opened the way a person opens it, its accessibility tree checked against its
// reviewed file and a picture of it light and dark: the tray menu idle and while recording, the
// overlay of a paused recording, the alert of "Discard Recording…" (kept, then taken), each page
// through the sidebar, and the welcome tour from the Setup page.
TEST_F(EndToEndTest, EverySurfaceIsReachedAsAPersonReachesIt) {
  ASSERT_EQ(desktop_->start(), "") << log();
  ASSERT_TRUE(waitForMenu("Start Recording", 0)) << log();
  const QByteArray idleIcon = trayIconLook(tray());
  testing::ui::expectMatchesFixture(settledMenuDump(), "tray-menu.txt");
  // The main window stays open throughout: the pictures of the other windows wait for its page
  // column to show each scheme.
  ASSERT_EQ(desktop_->openWindow(), "");

  // The overlay of a recording, paused from the tray so that its time stands still.
  clickMenu("Start Recording");
  ASSERT_TRUE(waitForMenu("Pause Recording")) << log();
  ASSERT_TRUE(waitFor(elapsedTime())) << dump();
  clickMenu("Pause Recording");
  ASSERT_TRUE(waitForMenu("Resume Recording", 1)) << log();
  ASSERT_TRUE(waitFor(named("push button", "Resume"))) << dump();
  // The tray icon shows the pause through the desktop theme's pause symbol.
  EXPECT_TRUE(testing::eventually([&] { return trayDescription(tray()) == "Paused"; }, 30s))
      << "the tray icon is described as " << trayDescription(tray());
  EXPECT_EQ(trayIconName(tray()), "media-playback-pause-symbolic");
  testing::ui::expectMatchesFixture(settledWindowDump("Recording"), "e2e-overlay-paused.a11y.txt");
  testing::ui::expectMatchesFixture(settledMenuDump(), "tray-menu-recording.txt");
  shootWindow("Recording", "walk overlay paused", floatingPanel());

  // "Discard Recording…" asks first, in an alert that leaves the recording going when kept.
  clickMenu("Discard Recording…");
  ASSERT_TRUE(waitFor(named("push button", "Keep Recording"))) << dump();
  testing::ui::expectMatchesFixture(settledWindowDump("Discard this recording?"), "e2e-discard-alert.a11y.txt");
  shootWindow("Discard this recording?", "walk discard alert", filledWith(alertLight, alertDark));
  ASSERT_TRUE(desktop_->click("push button", "Keep Recording"));
  ASSERT_TRUE(desktop_->waitForTree([](const AccessibleNode& tree) {
    return !showsWindow(tree, "Discard this recording?");
  })) << dump();
  EXPECT_TRUE(waitForMenu("Resume Recording", 1)) << "kept, the recording goes on paused\n" << log();
  EXPECT_TRUE(waitForMenu("Stop Recording", 1)) << log();

  // Asked again and taken: the recording goes to the Trash, and nothing is left to process.
  clickMenu("Discard Recording…");
  ASSERT_TRUE(desktop_->click("push button", "Discard Recording")) << dump();
  ASSERT_TRUE(waitForMenu("Start Recording", 0)) << log();
  EXPECT_TRUE(testing::eventually([&] { return trayIconLook(tray()) == idleIcon; }, 30s))
      << "the tray icon did not return to its idle look";
  EXPECT_TRUE(testing::eventually(
      [&] {
        return foldersHolding(desktop_->dataDirectory(), SessionFileKind::recordingWAV).empty() &&
               foldersHolding(home_.path() / ".local/share/Trash/files", SessionFileKind::recordingWAV).size() == 1;
      },
      60s))
      << listing(home_.path());

  // Each page through the sidebar, its column as this set-up shows it.
  for (const std::string title : {"AI", "Recording", "Dictation", "Recaps", "Storage", "Calendar", "Cloud Sync",
                                  "Automations", "Tray", "Setup", "Permissions", "Advanced"}) {
    if (!desktop_->openPage(title)) {
      ADD_FAILURE() << "the page " << title << " did not show\n" << dump();
      continue;
    }
    // The key check against the Gemini fake runs at launch; Setup shows its answer.
    if (title == "Setup") {
      EXPECT_TRUE(waitFor(named("label", "Gemini API key: Ready"))) << dump();
    }
    testing::ui::expectMatchesFixture(pageDump(), pageFixture(title));
    snap("walk page " + QString::fromStdString(title));
  }

  // The welcome tour from the Setup page.
  ASSERT_TRUE(desktop_->openPage("Setup")) << dump();
  ASSERT_TRUE(scrollTo(named("push button", "Welcome tour"))) << dump();
  ASSERT_TRUE(desktop_->click("push button", "Welcome tour"));
  ASSERT_TRUE(waitFor(named("frame", "Welcome to Murmelvane"))) << dump();
  // Its first page speaks of the mode in force, which is this set-up's own, not a new user's.
  testing::ui::expectMatchesFixture(settledWindowDump("Welcome to Murmelvane"),
                                    "onboarding-window-walk.a11y.txt");
  shootWindow("Welcome to Murmelvane", "walk welcome tour", filledWith(pageLight, pageDark));

  clickMenu("Quit Murmelvane");
  const auto status = desktop_->waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "the application did not end\n" << log();
  EXPECT_EQ(*status, 0) << log();
}

// The surfaces that come to a person rather than being opened: the meeting alert of a calendar
// meeting about to start, the answer to "Check for Updates…", the dictation strip its shortcut
// brings up, and the alarm panel of a headset pulled out mid-recording, shown from the tray's
// recording-problem item. Each tree checked against its reviewed file, each a picture light and dark.
TEST_F(EndToEndTest, AlertsAndPanelsComeToAPersonAsTheyHappen) {
  // A Google account whose calendar holds a meeting with a link, starting in 100 s.
  testing::FakeGoogle google;
  google.acceptAccessToken("at-ana", "ana@acme.io");
  const auto now = platform::Clock::system().now();
  google.setEvents("primary", {Json{{"id", "weekly"},
                                    {"summary", "Weekly sync"},
                                    {"start", {{"dateTime", platform::Dates::iso8601(now + 100s)}}},
                                    {"end", {{"dateTime", platform::Dates::iso8601(now + 1900s)}}},
                                    {"hangoutLink", "https://meet.google.com/abc-defg-hij"}}});
  ASSERT_TRUE(platform::Keychain::system()
                  .write(KeyringNames::currentService, KeyringNames::calendarGoogleAccounts,
                         platform::GoogleAccount::encodeList(
                             {{"ana@acme.io", "ana@acme.io", "at-ana", "rt-ana", now + 1h, {"primary"}}}),
                         "Murmelvane Google Calendar accounts")
                  .ok());
  // The update host lists this very build.
  updates_.on("HEAD", "/appcast.xml", FakeResponse::text(200, ""));
  updates_.on("GET", "/appcast.xml",
              FakeResponse::text(200,
                                 std::string("<rss xmlns:rel=\"http://example.invalid/releases\"><channel><item>"
                                             "<title>Murmelvane</title><rel:version>") +
                                     build::buildNumber + "</rel:version><rel:shortVersionString>" + build::version +
                                     "</rel:shortVersionString></item></channel></rss>",
                                 "application/rss+xml"));
  // A headset the recordings take as their microphone, to be pulled out mid-recording; the test
  // server's own microphone stays.
  const int headset = pulse_.loadModule(
      "module-remap-source",
      "master=microphone_feed.monitor source_name=headset source_properties=device.description=Headset");
  pulse_.pactl({"set-default-source", "headset"});
  // The Google client the calendar connects with, and a meeting alert that waits while it is looked at.
  desktop_.reset();
  options_.settings = {{"googleOAuthClient", {{"clientId", "123-test.apps.example"}, {"clientSecret", "TEST-secret"}}}};
  options_.preferences[MeetingAlertTimeout::key] = 600;
  desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options_);
  ASSERT_EQ(desktop_->start(), "") << log();
  ASSERT_EQ(desktop_->openWindow(), "");

  // The meeting alert comes by itself; "Later" puts it away.
  const std::string meeting = waitForFrameHolding([](const AccessibleNode& node) { return node.name == "Weekly sync"; });
  ASSERT_FALSE(meeting.empty()) << "no meeting alert\n" << dump();
  testing::ui::expectMatchesFixture(settledWindowDump(meeting), "e2e-meeting-alert.a11y.txt");
  shootWindow(meeting, "alerts meeting", floatingPanel());
  ASSERT_TRUE(desktop_->click("push button", "Later")) << dump();
  EXPECT_TRUE(waitForFrameGone(meeting)) << dump();

  // "Check for Updates…" answers in an alert, closed with its button.
  clickMenu("Check for Updates…");
  const std::string upToDate = "Murmelvane is up to date";
  ASSERT_FALSE(waitForFrameHolding(named("push button", "OK")).empty()) << dump();
  // The version as a placeholder, so that the reviewed file holds from one version to the next.
  std::string answer = settledWindowDump(upToDate);
  const std::string thisBuild = "Murmelvane " + std::string(build::version) + " (build " + build::buildNumber + ")";
  for (auto at = answer.find(thisBuild); at != std::string::npos; at = answer.find(thisBuild, at))
    answer.replace(at, thisBuild.size(), "Murmelvane <version> (build <build>)");
  testing::ui::expectMatchesFixture(answer, "update-up-to-date.a11y.txt");
  shootWindow(upToDate, "alerts update", filledWith(alertLight, alertDark));
  ASSERT_TRUE(desktop_->click("push button", "OK"));
  EXPECT_TRUE(waitForFrameGone(upToDate)) << dump();

  // The dictation shortcut brings the strip up while it listens; pressed again, it ends.
  chord({XK_Alt_L, XK_d});
  const std::string strip = waitForFrameHolding(named("push button", "Done"));
  ASSERT_FALSE(strip.empty()) << "no dictation strip\n" << dump();
  testing::ui::expectMatchesFixture(settledWindowDump(strip, true), "e2e-dictation-strip.a11y.txt");
  shootWindow(strip, "alerts dictation", floatingPanel());
  chord({XK_Alt_L, XK_d});
  EXPECT_TRUE(waitForFrameGone(strip)) << dump();

  // The headset pulled out mid-recording: the recording goes on with the microphone that is left,
  // the tray tells of a recording problem, and its item shows the alarm panel.
  clickMenu("Start Recording");
  ASSERT_TRUE(waitForMenu("Stop Recording", 1)) << log();
  ASSERT_TRUE(waitFor([&](const AccessibleNode& node) { return elapsedTime()(node) && node.name != "Elapsed time 00:00"; }))
      << dump();
  pulse_.unloadModule(headset);
  const std::string problem = "Recording with the built-in microphone…";
  ASSERT_TRUE(waitForMenu(problem)) << log();
  EXPECT_TRUE(testing::eventually(
      [&] { return trayDescription(tray()) == "Recording problem: Recording with the built-in microphone"; }, 30s))
      << "the tray icon is described as " << trayDescription(tray());
  // A warning: the triangle stays orange (a tint the panel's theme icon could not show, so the
  // pixels alone carry it).
  EXPECT_EQ(trayIconName(tray()), "");
  EXPECT_EQ(inkOf(trayIconImage(tray())).rgb(), QColor("#ff9500").rgb())
      << inkOf(trayIconImage(tray())).name().toStdString();
  EXPECT_TRUE(waitForMenu("Stop Recording", 1)) << "the recording goes on\n" << log();
  clickMenu(problem);
  const std::string alarm = waitForFrameHolding(named("push button", "Show recorder"));
  ASSERT_EQ(alarm, "Recording alarms") << dump();
  // The recording goes on from the microphone that is left and the system audio: both sources
  // reach it again once their new streams deliver, which on a busy machine takes a few seconds.
  EXPECT_TRUE(desktop_->waitForTree([&](const AccessibleNode& tree) {
    const auto panel = findNode(tree, named("dialog", alarm));
    return panel && findNode(*panel, named("label", "Microphone receiving audio")) &&
           findNode(*panel, named("label", "SYSTEM receiving audio"));
  })) << dump();
  testing::ui::expectMatchesFixture(settledWindowDump(alarm, true), "e2e-alarm-panel.a11y.txt");
  shootWindow(alarm, "alerts alarm", floatingPanel());

  // The recording is thrown away, so that nothing is left to process; its alarm goes with it.
  clickMenu("Discard Recording…");
  ASSERT_TRUE(desktop_->click("push button", "Discard Recording")) << dump();
  ASSERT_TRUE(waitForMenu("Start Recording", 0)) << log();
  EXPECT_TRUE(testing::eventually([&] { return trayDescription(tray()) == "Murmelvane"; }, 60s))
      << "the tray icon is described as " << trayDescription(tray());

  clickMenu("Quit Murmelvane");
  const auto status = desktop_->waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "the application did not end\n" << log();
  EXPECT_EQ(*status, 0) << log();
}

}  // namespace
}  // namespace murmelvane::app
