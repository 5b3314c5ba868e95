// The dictation strip: what it says in each state, the elapsed time and the model's load time, the
// waveform's levels and bars, and its window on a desktop of stand-ins: shown while a dictation is
// active, hidden 0.35 s after it ends unless an active state comes first, one request across the
// active states, and the robustness steps of a strip that cannot be seen.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/dictation/DictationOverlayModel.h"
#include "app/dictation/DictationOverlayWindowManager.h"
#include "app/kit/PanelFakes.h"
#include "app/support/QtTestLoop.h"
#include "platform/Clock.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using Kind = DictationState::Kind;

DictationOverlayModel::Inputs inputsFor(DictationState state) {
  DictationOverlayModel::Inputs inputs;
  inputs.state = std::move(state);
  inputs.modelName = "Tiny";
  return inputs;
}

TEST(DictationOverlayModelTest, EachStateHasItsBadgeTitleDetailAndSpinner) {
  struct Case {
    DictationState state;
    const char* colour;
    const char* symbol;
    const char* title;
    const char* detail;
    bool spinner;
  };
  const Case cases[] = {
      {DictationState::recording({}), "red", "mic.fill", "", "", false},
      {DictationState::error("The microphone is busy."), "accent", "text.cursor", "Dictation failed",
       "The microphone is busy.", false},
      {DictationState::idle(), "accent", "text.cursor", "Ready", "Ready", false},
      {DictationState::loadingModel(), "yellow", "square.stack.3d.up.fill", "Loading Whisper",
       "Preparing Tiny. First load can take a bit.", true},
      {DictationState::transcribing(), "yellow", "waveform.badge.magnifyingglass", "Transcribing",
       "Whisper is turning your voice into text locally.", true},
      {DictationState::pasting(), "green", "text.cursor", "Pasting", "Pasting into the app that had focus.", true},
  };
  DictationOverlayModel model(nullptr, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state.name());
    model.setInputs(inputsFor(c.state));
    EXPECT_EQ(model.colorName(), c.colour);
    EXPECT_EQ(model.symbol(), c.symbol);
    EXPECT_EQ(model.title(), c.title);
    EXPECT_EQ(model.detail(), c.detail);
    EXPECT_EQ(model.showsSpinner(), c.spinner);
  }
  // The "first load" capsule follows the model's loading alone, whatever the state.
  auto inputs = inputsFor(DictationState::pasting());
  inputs.isModelLoading = true;
  model.setInputs(inputs);
  EXPECT_TRUE(model.showsFirstLoad());
}

// A change of the inputs announces only the properties whose values it changed, the state's name,
// badge, title and spinner once through their one signal; inputs that move nothing the strip shows,
// or only the meter, announce nothing.
TEST(DictationOverlayModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  DictationOverlayModel model(nullptr, nullptr);
  testing::NotifySpy spy(model, DictationOverlayModel::staticMetaObject);
  auto loading = inputsFor(DictationState::loadingModel());
  auto recording = inputsFor(DictationState::recording(platform::Clock::system().now()));

  // In order, each from where the one before left the strip.
  const testing::AnnouncedStep steps[] = {
      {"idle with a model's name", [&] { model.setInputs(inputsFor(DictationState::idle())); }, {}},
      {"loading the model", [&] { model.setInputs(loading); }, {"stateChanged", "detailChanged"}},
      {"the service loading it", [&] {
         loading.isModelLoading = true;
         model.setInputs(loading);
       }, {"showsFirstLoadChanged"}},
      {"the last load's time known", [&] {
         loading.lastModelLoadDurationSeconds = 3;
         model.setInputs(loading);
       }, {"detailChanged"}},
      {"recording", [&] { model.setInputs(recording); },
       {"stateChanged", "detailChanged", "showsFirstLoadChanged"}},
      {"a reading of the meter", [&] {
         recording.averagePower = 0.5;
         model.setInputs(recording);
       }, {}},
      {"an error", [&] { model.setInputs(inputsFor(DictationState::error("The microphone is busy."))); },
       {"stateChanged", "detailChanged"}},
      {"another error", [&] { model.setInputs(inputsFor(DictationState::error("No model."))); }, {"detailChanged"}},
  };
  for (const auto& step : steps) EXPECT_EQ(spy.during(step.change), step.announced) << step.what;
  EXPECT_EQ(model.detail(), "No model.");
}

TEST(DictationOverlayModelTest, TimesAreWrittenAsAPersonReadsThem) {
  EXPECT_EQ(DictationOverlayModel::loadDurationText(12.6), "13s");
  EXPECT_EQ(DictationOverlayModel::loadDurationText(3), "3.0s");
  EXPECT_EQ(DictationOverlayModel::loadDurationText(9.96), "10.0s");
  EXPECT_EQ(DictationOverlayModel::elapsedText(0.0), "0:00");
  EXPECT_EQ(DictationOverlayModel::elapsedText(75.9), "1:15");
  EXPECT_EQ(DictationOverlayModel::elapsedText(605.0), "10:05");
  EXPECT_EQ(DictationOverlayModel::elapsedText(-3.0), "0:00");

  DictationOverlayModel model(nullptr, nullptr);
  auto loading = inputsFor(DictationState::loadingModel());
  loading.lastModelLoadDurationSeconds = 12.6;
  model.setInputs(loading);
  EXPECT_EQ(model.detail(), "Preparing Tiny. Last load took 13s.");

  platform::FakeClock clock;
  DictationOverlayModel timed(nullptr, nullptr, clock);
  timed.setInputs(inputsFor(DictationState::recording(clock.now())));
  EXPECT_EQ(timed.elapsedText(), "0:00");
  clock.advance(605s);
  EXPECT_EQ(timed.elapsedText(), "10:05");
}

TEST(DictationWaveformTest, LevelsAreSilentBelowTheFloorAndBoundedAbove) {
  EXPECT_EQ(DictationWaveformModel::sampleValue(0.06, 0.06), 0);
  EXPECT_EQ(DictationWaveformModel::sampleValue(0.01, 0.05), 0);
  EXPECT_NEAR(DictationWaveformModel::sampleValue(1, 1), 1.08 / 1.22, 1e-12);
  EXPECT_GT(DictationWaveformModel::sampleValue(0.3, 0.5), 0);
  EXPECT_EQ(DictationWaveformModel::visibleCount(300), 77);
  EXPECT_EQ(DictationWaveformModel::visibleCount(7.7), 2);
  EXPECT_EQ(DictationWaveformModel::visibleCount(7.69), 1);
  EXPECT_EQ(DictationWaveformModel::gain({}), 1.22);
  EXPECT_EQ(DictationWaveformModel::gain({0.05, 0.12}), 1.22);
  EXPECT_NEAR(DictationWaveformModel::gain({0.1, 0.8}), 0.82 / 0.8, 1e-12);
  EXPECT_NEAR(DictationWaveformModel::gain({0.5}), 1.22, 1e-12);  // 0.82 / 0.5 is more than 1.22
}

TEST(DictationWaveformTest, ItKeepsTheLatest140LevelsAndDrawsTheVisibleOnesRightAligned) {
  DictationWaveformModel waveform;
  EXPECT_EQ(waveform.sampleCount(), 96);
  for (int i = 0; i < 44; ++i) waveform.append(0.5);
  EXPECT_EQ(waveform.sampleCount(), 140);
  waveform.append(0.7);
  EXPECT_EQ(waveform.sampleCount(), 140);
  EXPECT_EQ(waveform.samples().back(), 0.7);

  // 300 wide: the last 77 levels; silent ones draw no bar.
  waveform.reset();
  waveform.append(0.5);
  waveform.append(0.0);
  waveform.append(0.8);
  const auto bars = waveform.bars(300, 30);
  ASSERT_EQ(bars.size(), 2u);
  const double x0 = 300 - (76 * 3.85 + 2);
  EXPECT_NEAR(bars[0].x, x0 + 74 * 3.85, 1e-9);
  EXPECT_NEAR(bars[1].x + bars[1].width, 300, 1e-9);  // the newest ends at the right edge
  EXPECT_NEAR(bars[1].opacity, 1.0, 1e-12);
  EXPECT_LT(bars[0].opacity, bars[1].opacity);
  // The loudest visible level reaches 0.82 of the height's bar room, rippled; every bar is centred.
  const double room = 30 * 0.84;
  EXPECT_NEAR(bars[1].height, room * 0.82 * (std::sin(1.73 * 76) * 0.08 + 0.92), 1e-9);
  for (const auto& bar : bars) EXPECT_NEAR(bar.y + bar.height / 2, 15, 1e-9);
  // A canvas narrower than 7.7 shows only the newest level.
  EXPECT_EQ(waveform.bars(5, 30).size(), 1u);
}

// A new level comes in over 0.05 s: the bars already drawn slide one pitch left, the new one grows
// out of the middle line, the oldest that no longer fits fades; at the start the picture is the
// one before the append, at the end the one after it.
TEST(DictationWaveformTest, ANewLevelAnimatesFromThePictureBeforeIt) {
  EXPECT_EQ(DictationWaveformModel::appendAnimationMilliseconds, 50);
  DictationWaveformModel waveform;
  for (int i = 0; i < 77; ++i) waveform.append(0.3 + 0.005 * i);  // a full 300-wide canvas
  int appended = 0;
  QObject::connect(&waveform, &DictationWaveformModel::appended, [&] { ++appended; });
  const auto before = waveform.bars(300, 30);
  waveform.append(0.8);
  EXPECT_EQ(appended, 1);
  const auto after = waveform.bars(300, 30);
  ASSERT_EQ(before.size(), 77u);
  ASSERT_EQ(after.size(), 77u);
  EXPECT_EQ(after.front().sample, before[1].sample) << "the oldest drawn level left the canvas";
  EXPECT_EQ(after.back().sample, before.back().sample + 1);

  const auto sameBars = [](const std::vector<DictationWaveformModel::Bar>& a,
                           const std::vector<DictationWaveformModel::Bar>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].sample != b[i].sample || std::abs(a[i].x - b[i].x) > 1e-9 || std::abs(a[i].y - b[i].y) > 1e-9 ||
          std::abs(a[i].height - b[i].height) > 1e-9 || std::abs(a[i].opacity - b[i].opacity) > 1e-9)
        return false;
    }
    return true;
  };
  const auto start = DictationWaveformModel::animatedBars(before, after, 0);
  ASSERT_EQ(start.size(), 78u) << "the leaving bar and the new one are both drawn";
  EXPECT_TRUE(sameBars(std::vector(start.begin(), start.end() - 1), before)) << "at first: the picture before";
  EXPECT_EQ(start.back().height, 0) << "the new level has not grown yet";
  const auto end = DictationWaveformModel::animatedBars(before, after, 1);
  EXPECT_TRUE(sameBars(std::vector(end.begin() + 1, end.end()), after)) << "at the end: the picture after";
  EXPECT_EQ(end.front().opacity, 0) << "the leaving level has faded";

  const auto half = DictationWaveformModel::animatedBars(before, after, 0.5);
  EXPECT_NEAR(half[1].x, before[1].x - DictationWaveformModel::pitch / 2, 1e-9) << "half a pitch on its way";
  EXPECT_NEAR(half.front().opacity, before.front().opacity / 2, 1e-12);
  EXPECT_NEAR(half.back().height, after.back().height / 2, 1e-9);
  EXPECT_NEAR(half.back().y + half.back().height / 2, 15, 1e-9) << "growing out of the middle line";
  EXPECT_TRUE(sameBars(DictationWaveformModel::animatedBars(before, after, 7), end)) << "a late reading is the end";

  // A reset starts new levels: nothing of the old picture is taken for them.
  waveform.reset();
  EXPECT_EQ(appended, 1) << "a reset is no append";
  waveform.append(0.5);
  ASSERT_EQ(waveform.bars(300, 30).size(), 1u);
  EXPECT_GT(waveform.bars(300, 30).front().sample, after.back().sample);
}

TEST(DictationWaveformTest, RecordingStartsTheWaveformAnewAndFeedsItTheMeter) {
  DictationOverlayModel model(nullptr, nullptr);
  auto recording = inputsFor(DictationState::recording({}));
  recording.averagePower = 0.5;
  recording.peakPower = 0.5;
  model.setInputs(recording);
  EXPECT_EQ(model.waveform()->sampleCount(), 97);  // 96 silent ones and the reading of the moment
  recording.averagePower = 0.7;
  model.setInputs(recording);
  EXPECT_EQ(model.waveform()->sampleCount(), 98);
  model.setInputs(inputsFor(DictationState::transcribing()));
  EXPECT_EQ(model.waveform()->sampleCount(), 98);  // not fed outside a recording
}

class DictationOverlayWindowTest : public ::testing::Test {
 protected:
  DictationOverlayWindowTest() { manager_.startObserving(); }

  DictationOverlayWindowManager::Options options() {
    testing::qtApplication();
    DictationOverlayWindowManager::Options made;
    made.makePanel = [this](DictationOverlayModel&) -> std::shared_ptr<OverlayPanel> {
      auto panel = std::make_shared<fakes::FakeContentPanel>();
      panel->content = QSizeF(560, 58);
      panel->refusesToShow = unseen_;
      panels_.push_back(panel);
      return panel;
    };
    made.timers = &timers_;
    made.screens = &screens_;
    made.log = [this](FloatingPanelKeeper::LogLevel, const std::string& line) { lines_.push_back(line); };
    return made;
  }
  void become(DictationState state) { model_.setInputs(inputsFor(std::move(state))); }
  std::size_t count(const std::string& text) const {
    std::size_t found = 0;
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) ++found;
    return found;
  }
  fakes::FakeContentPanel& panel() { return *panels_.back(); }

  fakes::ManualPanelTimers timers_;
  fakes::FakeScreens screens_ = fakes::FakeScreens::single({0, 0, 1920, 1080});
  bool unseen_ = false;
  std::vector<std::shared_ptr<fakes::FakeContentPanel>> panels_;
  std::vector<std::string> lines_;
  DictationOverlayModel model_{nullptr, nullptr};
  DictationOverlayWindowManager manager_{model_, options()};
};

TEST_F(DictationOverlayWindowTest, IdleAtStartShowsNothing) {
  EXPECT_TRUE(panels_.empty());
  EXPECT_FALSE(manager_.isVisible());
  manager_.startObserving();  // a second call changes nothing
  auto loading = inputsFor(DictationState::idle());
  loading.isModelLoading = true;
  model_.setInputs(loading);
  timers_.advance(1s);
  EXPECT_TRUE(panels_.empty());
}

TEST_F(DictationOverlayWindowTest, TheStripComesUpForADictationAndStaysAcrossItsStatesAsOneRequest) {
  become(DictationState::recording({}));
  ASSERT_EQ(panels_.size(), 1u);
  EXPECT_TRUE(manager_.isVisible());
  EXPECT_FALSE(panel().configured->takesKeys);
  EXPECT_EQ(panel().rect, QRectF((1920 - 560) / 2.0, 0, 560, 58));  // top centre
  EXPECT_EQ(count("show requested"), 1u);
  become(DictationState::loadingModel());
  become(DictationState::transcribing());
  become(DictationState::pasting());
  EXPECT_EQ(count("show requested"), 1u);
  EXPECT_EQ(panels_.size(), 1u);
  EXPECT_TRUE(manager_.isVisible());

  // Idle: hidden 0.35 s later.
  become(DictationState::idle());
  timers_.advance(349ms);
  EXPECT_TRUE(panel().visible);
  timers_.advance(1ms);
  EXPECT_FALSE(panel().visible);
  EXPECT_FALSE(manager_.isVisible());

  // An error, then a new dictation within 0.35 s: the hide is cancelled.
  become(DictationState::recording({}));
  become(DictationState::error("busy"));
  timers_.advance(200ms);
  become(DictationState::recording({}));
  timers_.advance(1s);
  EXPECT_TRUE(panel().visible);
  EXPECT_EQ(count("show requested"), 2u);
  EXPECT_EQ(panels_.size(), 1u);  // kept across hides
}

TEST_F(DictationOverlayWindowTest, AStripThatCannotBeSeenIsRetriedRebuiltOnceAndAHideEndsIt) {
  unseen_ = true;
  become(DictationState::recording({}));
  EXPECT_EQ(count("Ordered front but not presentable, retrying"), 1u);
  timers_.advance(2650ms);
  EXPECT_EQ(count("Not presentable after 4 retries; rebuilding."), 1u);
  ASSERT_EQ(panels_.size(), 2u);
  timers_.advance(3s);
  EXPECT_EQ(count("Already rebuilt once; leaving recovery to watchdog."), 1u);
  become(DictationState::idle());
  timers_.advance(350ms);
  const auto after = lines_.size();
  timers_.advance(10s);
  EXPECT_EQ(lines_.size(), after);
  EXPECT_FALSE(manager_.wantsVisible());
}

}  // namespace
}  // namespace murmelvane::app
