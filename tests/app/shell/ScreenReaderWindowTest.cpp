// label: ui
// shares: desktop-windows
// What a screen reader hears of the main window, read over the accessibility bus on a private
// desktop with a tray host, as Orca reads it. States follow the screen: the recorder column's Mute
// and Pause while nothing records, "Reset shortcut" while the default shortcut holds, "Add folder"
// while the name is empty and "Compact meeting list" while the meetings are hidden are disabled,
// and a control that comes to be disabled or enabled says so, and the bus is told of it as it
// comes. Each button offers each of its actions once, and Press on "Choose" returns at once though
// its file panel stays open. Each element is heard in the
// role it plays, read as a screen reader reads it (the bus's role code): the audio level as a bar,
// the Whisper language's segments as radio buttons in a group named for them, a meeting's title as
// a heading and its facts as texts that offer nothing to press, the welcome tour's title as a
// heading, the main window as a frame; every push button offers Press and, where Tab reaches it,
// SetFocus, and nothing else. The Whisper models are a group of radio buttons, each with its state
// (chosen, on disk or not) and size, used from the keyboard as a stock radio group.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/transcription/WhisperModelPaths.h"
#include "platform/Json.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::findNode;
using testing::ui::AccessibleNode;
using testing::ui::AccessibleState;
using testing::ui::RealWindows;

constexpr int screenReaderPageColumnLeft = 214 + 150;

// The bus's role codes, as a screen reader reads them (the tree's role names are Qt's own).
constexpr int frameRole = 23;
constexpr int labelRole = 29;
constexpr int panelRole = 39;
constexpr int progressBarRole = 42;
constexpr int radioButtonRole = 44;
constexpr int headingRole = 83;

// Every showing element of the tree this holds of.
void collect(const AccessibleNode& node, const std::function<bool(const AccessibleNode&)>& holds,
             std::vector<AccessibleNode>& into) {
  if (node.showing && holds(node)) into.push_back(node);
  for (const auto& child : node.children) collect(child, holds, into);
}

class ScreenReaderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(windows_.isRunning(), "Xvfb with an accessibility bus");
    desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, testing::MainWindowDesktop::Options{});
  }

  pid_t pid() const { return desktop_->pid(); }
  std::string dump() const {
    const auto tree = windows_.tree(pid());
    return tree ? RealWindows::dump(*tree) : std::string("(no tree)");
  }
  // The first showing element with this role and name, once it is there.
  std::optional<AccessibleNode> await(const std::string& role, const std::string& name) const {
    const auto matches = [&](const AccessibleNode& node) { return node.role == role && node.name == name; };
    const auto tree = desktop_->waitForTree(
        [&](const AccessibleNode& root) { return findNode(root, matches).has_value(); }, 30000);
    return tree ? findNode(*tree, matches) : std::nullopt;
  }
  // Whether the element comes to say it is enabled (or not): both of the bus's states agree.
  bool enabled(const std::string& role, const std::string& name, bool wanted) const {
    const auto matches = [&](const AccessibleNode& node) { return node.role == role && node.name == name; };
    return desktop_
        ->waitForTree(
            [&](const AccessibleNode& root) {
              const auto found = findNode(root, matches);
              return found && found->is(AccessibleState::enabled) == wanted &&
                     found->is(AccessibleState::sensitive) == wanted;
            },
            30000)
        .has_value();
  }
  bool openPage(const std::string& page) const {
    const auto row = await("list item", page);
    return row && windows_.doAction(*row, "Press") && windows_.showsHeading(pid(), page, screenReaderPageColumnLeft);
  }

  // The window of the application's with this title, as the bus lists it.
  std::optional<AccessibleNode> topLevel(const std::string& title) const {
    const auto tree = desktop_->waitForTree([&](const AccessibleNode& root) {
      return std::any_of(root.children.begin(), root.children.end(),
                         [&](const AccessibleNode& window) { return window.name == title && window.showing; });
    });
    if (!tree) return std::nullopt;
    for (const auto& window : tree->children)
      if (window.name == title && window.showing) return window;
    return std::nullopt;
  }
  // Every showing push button of the process offers Press, then SetFocus where Tab reaches it, and
  // nothing else; the ones that do not, with what they offer.
  std::string buttonsOfferingMore() const {
    const auto tree = windows_.tree(pid());
    if (!tree) return "(no tree)";
    std::vector<AccessibleNode> buttons;
    collect(*tree, [](const AccessibleNode& node) { return node.role == "push button"; }, buttons);
    std::string faults;
    for (const auto& button : buttons) {
      const auto offered = windows_.actions(button);
      const bool stock = offered == std::vector<std::string>{"Press", "SetFocus"} ||
                         (offered == std::vector<std::string>{"Press"} && !button.is(AccessibleState::focusable));
      if (!stock) faults += button.name + ": " + ::testing::PrintToString(offered) + "\n";
    }
    return buttons.empty() ? "no push button" : faults;
  }

  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  testing::TemporaryHome home_;
  std::unique_ptr<testing::MainWindowDesktop> desktop_;
};

TEST_F(ScreenReaderWindowTest, StatesFollowTheScreenAndEachActionIsOfferedOnce) {
  // Made before the application starts: it sends events only while someone listens.
  RealWindows::EventListener listener(windows_);
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", screenReaderPageColumnLeft)) << dump();

  // Nothing records: Mute and Pause wait for a recording; Record is there to be pressed.
  EXPECT_TRUE(enabled("push button", "Mute microphone", false)) << dump();
  EXPECT_TRUE(enabled("push button", "Pause recording", false)) << dump();
  EXPECT_TRUE(enabled("push button", "Record", true)) << dump();
  const auto record = await("push button", "Record");
  ASSERT_TRUE(record);
  EXPECT_EQ(windows_.actions(*record), (std::vector<std::string>{"Press", "SetFocus"}));

  ASSERT_TRUE(openPage("Dictation"));
  EXPECT_TRUE(enabled("push button", "Reset shortcut", false)) << "the default shortcut holds\n" << dump();

  ASSERT_TRUE(openPage("Storage"));
  ASSERT_TRUE(windows_.scrollTo(pid(), "push button", "Add folder")) << dump();
  EXPECT_TRUE(enabled("push button", "Add folder", false)) << "no name typed\n" << dump();
  const auto keepAudio = await("check box", "Keep audio");
  ASSERT_TRUE(keepAudio) << dump();
  EXPECT_EQ(windows_.actions(*keepAudio), (std::vector<std::string>{"Toggle", "Press", "SetFocus"}));

  // A control disabled by another's state follows it both ways.
  ASSERT_TRUE(openPage("Tray"));
  const auto upcoming = await("check box", "Show upcoming meetings");
  ASSERT_TRUE(upcoming) << dump();
  ASSERT_TRUE(enabled("check box", "Compact meeting list", true)) << dump();
  const auto compact = await("check box", "Compact meeting list");
  ASSERT_TRUE(compact) << dump();
  // A screen reader hears of the change as it comes, not only when it next reads the element.
  const auto told = [&](int value) {
    return listener.waitFor(pid(), [&](const std::vector<RealWindows::AccessibleEvent>& events) {
      return std::any_of(events.begin(), events.end(), [&](const RealWindows::AccessibleEvent& event) {
        return event.concerns(*compact) && event.kind == "StateChanged" && event.detail == "enabled" &&
               event.value == value;
      });
    });
  };
  const auto heard = [&] {
    const auto events = listener.waitFor(pid(), [](const auto&) { return true; }, 0);
    return RealWindows::EventListener::describe(*events);
  };
  listener.forget();
  ASSERT_TRUE(windows_.doAction(*upcoming, "Toggle"));
  EXPECT_TRUE(enabled("check box", "Compact meeting list", false)) << "the meetings are hidden\n" << dump();
  EXPECT_TRUE(told(0)) << heard();
  listener.forget();
  ASSERT_TRUE(windows_.doAction(*upcoming, "Toggle"));
  EXPECT_TRUE(enabled("check box", "Compact meeting list", true)) << dump();
  EXPECT_TRUE(told(1)) << heard();

  // Press on "Choose" is answered before its file panel closes: the bus's call would otherwise wait
  // for the panel and fail.
  ASSERT_TRUE(openPage("Automations"));
  const auto choose = await("push button", "Choose");
  ASSERT_TRUE(choose) << dump();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(windows_.doAction(*choose, "Press"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, testing::patience(2000ms));
  const auto panel = desktop_->waitForTree([](const AccessibleNode& root) {
    return findNode(root, [](const AccessibleNode& node) {
             return node.role == "dialog" && node.name.rfind("Choose Automation Script", 0) == 0;
           }).has_value();
  });
  ASSERT_TRUE(panel) << "no file panel\n" << dump();
  windows_.press(XK_Escape);
  EXPECT_TRUE(desktop_->waitForTree([](const AccessibleNode& root) {
    return !findNode(root, [](const AccessibleNode& node) { return node.role == "dialog"; });
  })) << "Escape left the file panel open\n" << dump();
}

TEST_F(ScreenReaderWindowTest, EachElementIsHeardInTheRoleItPlays) {
  // A local transcript, so that the recorder column offers the Whisper language; a meeting for the
  // Recaps page.
  desktop_.reset();
  testing::MainWindowDesktop::Options options;
  options.preferences = {{"processing_mode", "whisper"}};
  desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options);
  const auto meeting = desktop_->dataDirectory() / "2025/03/04/10-00 - Weekly sync";
  testing::writeFile(meeting / "recap.md", "# Weekly sync\n\nShip on Friday.\n");
  testing::writeFile(meeting / "transcript.md", "Transcript of the weekly sync\n");
  testing::writeFile(meeting / "metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z", "durationSeconds": 1810})");
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", screenReaderPageColumnLeft)) << dump();

  const auto level = await("progress bar", "Audio level");
  ASSERT_TRUE(level) << dump();
  EXPECT_EQ(windows_.roleCode(*level), progressBarRole);

  const auto languages = await("panel", "Whisper language");
  ASSERT_TRUE(languages) << dump();
  EXPECT_EQ(windows_.roleCode(*languages), panelRole);
  std::vector<std::string> segments;
  int checked = 0;
  for (const auto& segment : languages->children) {
    EXPECT_EQ(windows_.roleCode(segment), radioButtonRole) << segment.role << " " << segment.name;
    segments.push_back(segment.name);
    checked += segment.is(AccessibleState::checked) ? 1 : 0;
  }
  EXPECT_EQ(segments, (std::vector<std::string>{"Auto", "EN", "ES"})) << dump();
  EXPECT_EQ(checked, 1) << "one language is chosen\n" << dump();

  // The meeting's title is a heading; its facts are texts, with nothing to press.
  ASSERT_TRUE(openPage("Recaps")) << dump();
  ASSERT_TRUE(await("list item", "Weekly sync, Mar 4, 10:00")) << dump();
  const auto title = await("heading", "Weekly sync");
  ASSERT_TRUE(title) << dump();
  EXPECT_EQ(windows_.roleCode(*title), headingRole);
  EXPECT_FALSE(RealWindows::find(*windows_.tree(pid()), "label", "Weekly sync")) << dump();
  for (const std::string fact : {"30 min", "Recordings"}) {
    const auto chip = await("label", fact);
    ASSERT_TRUE(chip) << fact << "\n" << dump();
    EXPECT_EQ(windows_.roleCode(*chip), labelRole) << fact;
    EXPECT_EQ(windows_.actions(*chip), std::vector<std::string>{}) << fact;
  }
  EXPECT_EQ(buttonsOfferingMore(), "") << "on the Recaps page";

  // The welcome tour's title is a heading.
  ASSERT_TRUE(openPage("Setup")) << dump();
  EXPECT_EQ(buttonsOfferingMore(), "") << "on the Setup page";
  const auto tour = await("push button", "Welcome tour");
  ASSERT_TRUE(tour && windows_.doAction(*tour, "Press")) << dump();
  const std::uint32_t welcome = windows_.windowTitled(pid(), "Welcome to Murmelvane");
  ASSERT_NE(welcome, 0u) << "the tour did not open\n" << dump();
  const auto welcomeTitle = await("heading", "Murmelvane records your meetings and writes them up");
  ASSERT_TRUE(welcomeTitle) << dump();
  EXPECT_EQ(windows_.roleCode(*welcomeTitle), headingRole);
  EXPECT_EQ(buttonsOfferingMore(), "") << "with the tour open";
  const auto skip = await("push button", "Skip");
  ASSERT_TRUE(skip && windows_.doAction(*skip, "Press")) << dump();
  ASSERT_TRUE(windows_.windowGone(pid(), welcome)) << "Skip left the tour open";

  // The main window stays a frame (an alert's window is heard as an alert: NonModalAlertWindowTest).
  const auto settings = topLevel("Murmelvane Settings");
  ASSERT_TRUE(settings) << dump();
  EXPECT_EQ(windows_.roleCode(*settings), frameRole);
}

// The Whisper models on the Recording page: one group of radio buttons named once, each named by
// its model and told checked while it is the one that transcribes, disabled while it is not on
// disk, with whether it is and its size after the name. The keyboard reaches the group as one stop,
// at the chosen model, and the arrows choose the next model on disk and the one before, round at
// either end.
TEST_F(ScreenReaderWindowTest, TheWhisperModelsAreHeardAndUsedAsARadioGroup) {
  namespace fs = std::filesystem;
  // Two models on disk (the tiny test model under both names, as finished downloads record them),
  // the tiny one chosen; a catalogue that pins their checksum.
  const fs::path data = home_.path() / "Recordings";
  const auto sha1 = platform::WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
  ASSERT_TRUE(sha1);
  platform::Json folders = platform::Json::object();
  platform::Json files = platform::Json::object();
  for (const auto& [id, file] : std::vector<std::pair<std::string, std::string>>{
           {"openai_whisper-tiny", "ggml-tiny.bin"}, {"openai_whisper-base", "ggml-base.bin"}}) {
    const fs::path folder =
        platform::WhisperModelStore::modelFolder(platform::WhisperModelStore::modelsBase(data), id);
    fs::create_directories(folder);
    fs::copy_file(testing::tinyWhisperModelPath(), folder / file);
    folders[id] = folder.string();
    files[file] = {{"sha1", *sha1}};
  }
  const fs::path catalogue = home_.writeFile("catalogue.json", platform::Json{{"files", files}}.dump());
  desktop_.reset();
  testing::MainWindowDesktop::Options options;
  options.preferences = {{"processing_mode", "whisper"},
                         {"whisper_model", "openai_whisper-tiny"},
                         {WhisperModelPaths::key, folders}};
  options.environment = {std::string(platform::WhisperModelCatalogue::overrideVariable) + "=" + catalogue.string()};
  desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options);
  ASSERT_EQ(desktop_->dataDirectory(), data);
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(openPage("Recording")) << dump();
  // The last models lie below the window until the page is scrolled.
  ASSERT_TRUE(windows_.scrollTo(pid(), "radio button", "Tiny")) << dump();

  const auto group = await("panel", "Whisper model");
  ASSERT_TRUE(group) << dump();
  EXPECT_EQ(windows_.roleCode(*group), panelRole);
  struct Heard {
    std::string name;
    bool checked, enabled;
    std::string description;
    bool operator==(const Heard&) const = default;
  };
  const auto heard = [&] {
    std::vector<Heard> models;
    const auto tree = windows_.tree(pid());
    const auto now = tree ? findNode(*tree, [](const AccessibleNode& node) {
      return node.role == "panel" && node.name == "Whisper model";
    })
                          : std::nullopt;
    if (!now) return models;
    // Every model of the group, also those scrolled out of sight.
    std::vector<AccessibleNode> radios;
    const std::function<void(const AccessibleNode&)> visit = [&](const AccessibleNode& node) {
      if (node.role == "radio button") radios.push_back(node);
      for (const auto& child : node.children) visit(child);
    };
    visit(*now);
    for (const auto& radio : radios) {
      EXPECT_EQ(windows_.roleCode(radio), radioButtonRole) << radio.name;
      std::string description;
      for (const auto& [from, text] : windows_.textsOffered(radio))
        if (from == "Description") description = text;
      models.push_back({radio.name, radio.is(AccessibleState::checked), radio.is(AccessibleState::enabled),
                        description.substr(0, description.find(", ~"))});
    }
    return models;
  };
  const auto models = heard();
  ASSERT_EQ(models.size(), 7u) << dump();
  EXPECT_EQ(models[0], (Heard{"Large V3 Turbo", false, false, "Not downloaded, recommended"}));
  EXPECT_EQ(models[1], (Heard{"Large V3", false, false, "Not downloaded"}));
  EXPECT_EQ(models[5], (Heard{"Base", false, true, "Downloaded"}));
  EXPECT_EQ(models[6].name, "Tiny");
  EXPECT_TRUE(models[6].checked && models[6].enabled) << dump();
  EXPECT_TRUE(models[6].description == "Downloaded" || models[6].description == "Loaded") << models[6].description;
  for (const auto& radio : models) {
    if (radio.name != "Base" && radio.name != "Tiny") {
      EXPECT_FALSE(radio.enabled) << radio.name;
    }
  }
  std::string description;
  for (const auto& [from, text] : windows_.textsOffered(*await("radio button", "Tiny")))
    if (from == "Description") description = text;
  EXPECT_NE(description.find("~75 MB - Fastest, lowest quality"), std::string::npos) << description;

  // The keyboard: Tab reaches the chosen model only; Down chooses Base (round past the end, over
  // the models not on disk) and Down again Tiny; Up goes back.
  RealWindows::FocusFollower follow(windows_, pid());
  const auto tiny = await("radio button", "Tiny");
  ASSERT_TRUE(tiny);
  EXPECT_TRUE(tiny->is(AccessibleState::focusable));
  ASSERT_TRUE(windows_.doAction(*tiny, "SetFocus"));
  auto at = follow.focused();
  ASSERT_TRUE(at && at->name == "Tiny") << (at ? at->name : "(nothing)");
  // Whether the model of this name is the group's one checked model (the Whisper language's group
  // has a checked one of its own).
  const auto checkedOne = [&](const std::string& name) {
    return desktop_
        ->waitForTree(
            [&](const AccessibleNode& root) {
              const auto models = findNode(root, [](const AccessibleNode& node) {
                return node.role == "panel" && node.name == "Whisper model";
              });
              if (!models) return false;
              std::vector<std::string> checked;
              for (const auto& child : models->children)
                if (child.role == "radio button" && child.is(AccessibleState::checked)) checked.push_back(child.name);
              return checked == std::vector<std::string>{name};
            },
            20000)
        .has_value();
  };
  for (const auto& [key, name] : std::vector<std::pair<unsigned long, std::string>>{
           {XK_Down, "Base"}, {XK_Down, "Tiny"}, {XK_Up, "Base"}, {XK_Right, "Tiny"}}) {
    at = follow.afterKey(*at, key);
    ASSERT_TRUE(at) << "the arrow left nothing with the focus";
    EXPECT_EQ(at->name, name);
    EXPECT_TRUE(checkedOne(name)) << "the arrow did not choose " << name << "\n" << dump();
  }
  // Tab leaves the group for the next control (the chosen model's Delete), and Shift+Tab comes back
  // to the chosen model.
  at = follow.afterKey(*at, XK_Tab);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->name, "Delete Tiny");
  at = follow.afterKey(*at, XK_Tab, {XK_Shift_L});
  ASSERT_TRUE(at);
  EXPECT_EQ(at->name, "Tiny");
  EXPECT_TRUE(desktop_->shoot("ScreenReader", "whisper models"));
}

}  // namespace
}  // namespace murmelvane::app
