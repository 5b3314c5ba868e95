// label: integration
// The recap and delivery stages on fixture session folders, with loopback Gemini and OpenAI servers
// and fake agents on disk: the recap input file and each provider's recap, a failing or empty answer
// kept as a warning, the skips, a discard during the provider call, the AI title and its fallbacks,
// the calendar question of every provider, automation, Drive and storage policy, the live-backup
// transcript and the completion notice.
#include "app/pipeline/RecapAndDeliveryStages.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/AIServiceFixture.h"
#include "app/automations/LocalAutomationHistoryStore.h"
#include "app/pipeline/CompletionNotice.h"
#include "app/pipeline/LiveBackupTranscript.h"
#include "app/sessions/SessionDiscard.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SettingsFile.h"
#include "core/transcription/TranscriptMarkdown.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::app::aitest {
namespace {

using platform::AtomicFile;

const char* const kFakeCodex = R"SH(#!/bin/sh
n=$(( $(cat "$FAKE_DIR/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$FAKE_DIR/count"
cat > "$FAKE_DIR/codex-stdin"
case "$1" in --version) echo "codex-cli 1.2.3"; exit 0 ;; login) echo "Logged in using ChatGPT"; exit 0 ;; esac
if [ -f "$FAKE_DIR/fail" ]; then echo "ERROR: {\"error\":{\"message\":\"The model does not exist\"}}" >&2; exit 1; fi
out=""; prev=""
for a in "$@"; do [ "$prev" = "-o" ] && out="$a"; prev="$a"; done
cp "$FAKE_DIR/answer" "$out"
)SH";

const char* const kFakeClaude = R"SH(#!/bin/sh
case "$1" in
  --version) echo "2.0.1 (Claude Code)"; exit 0 ;;
  auth) echo '{"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty"}'; exit 0 ;;
  --help) printf 'Options:\n  --model <model>  x\n  --effort <e>  x\n'; exit 0 ;;
esac
cat > "$FAKE_DIR/claude-stdin"
if [ -f "$FAKE_DIR/fail" ]; then echo "overloaded" >&2; exit 2; fi
cat "$FAKE_DIR/claude.json"
)SH";

const char* const kFakeAgy = R"SH(#!/bin/sh
case "$1" in --version) echo "agy 1.4.2"; exit 0 ;; conversations) exit 0 ;; esac
cat > "$FAKE_DIR/agy-stdin"
if [ -f "$FAKE_DIR/fail" ]; then echo "agy: quota exhausted" >&2; exit 3; fi
id="0F8FAD5B-D9CB-469F-A165-70867728950E"
echo "{\"event\":\"init\",\"conversation_id\":\"$id\",\"init\":{\"model\":\"gemini-x\"}}"
printf '%s\n' "{\"event\":\"result\",\"result\":{\"conversation_id\":\"$id\",\"status\":\"SUCCESS\",\"response\":\"$(cat "$FAKE_DIR/agy-response")\",\"usage\":{\"input_tokens\":1,\"output_tokens\":2}}}"
)SH";

const std::string recapText = "## Recap\n### Budget\n- The budget was approved.\n";
constexpr const char* geminiKey = "gemini-secret";
constexpr const char* openAIKey = "openai-secret";
constexpr const char* geminiRecapRoute = "/v1beta/models/gemini-flash-latest:generateContent";
constexpr const char* geminiTitleRoute = "/v1beta/models/gemini-flash-lite-latest:generateContent";

WhisperTranscriptionResult transcription(const std::vector<std::string>& texts) {
  WhisperTranscriptionResult result;
  double start = 0;
  for (const auto& text : texts) {
    result.segments.push_back({start, start + 2, text, {}, std::nullopt});
    start += 2;
  }
  result.detectedLanguage = "en";
  return result;
}

class RecapAndDeliveryStagesTest : public AIServiceTest {
 protected:
  RecapAndDeliveryStagesTest() {
    fs::create_directories(fake_);
    agent("codex", kFakeCodex);
    agent("claude", kFakeClaude);
    agent("agy", kFakeAgy);
    AtomicFile::write(fake_ / "answer", recapText);
    AtomicFile::write(fake_ / "claude.json",
                      platform::Json{{"result", recapText},
                                     {"usage", {{"input_tokens", 3}, {"output_tokens", 4}}},
                                     {"stop_reason", "end_turn"}}
                          .dump());
    AtomicFile::write(fake_ / "agy-response", "## Recap\\n### Budget\\n- The budget was approved.");
    gemini_.on("POST", geminiRecapRoute, FakeResponse::json(200, geminiReply(recapText)));
    openAI_.on("POST", "/v1/chat/completions", FakeResponse::json(200, openAIReply(recapText)));
    folder_ = SettingsFile::dataDirectory() / "2026" / "12" / "14" / "14-30-05";
    fs::create_directories(folder_);
    audio_ = folder_ / "recording.m4a";
    AtomicFile::write(audio_, "not really audio");
    AtomicFile::write(folder_ / "transcript.md", "# 14-30-05\n\nGood morning.\n");
  }

  RecapAndDeliveryCollaborators collaborators() {
    auto with = RecapAndDeliveryCollaborators::standardParts(preferences_);
    with.clock = &clock_;
    auto environment = this->environment();
    environment.environmentVariables = [dir = fake_.string()] {
      auto variables = platform::Process::currentEnvironment();
      variables["FAKE_DIR"] = dir;
      return variables;
    };
    with.ai = std::make_shared<AISummaryService>(gemini_.baseURL() + "/v1beta/models", 0, environment);
    with.validatedGeminiAPIKey = [this] { return geminiKey_; };
    with.openAIAPIKey = [this] { return openAIKey_; };
    with.selectedAIProvider = [this] { return provider_; };
    with.recapEstimate = [](AIProvider, std::size_t characters) {
      return std::optional<ProcessingStageEstimate>(
          ProcessingStageEstimate{static_cast<double>(characters), 1});
    };
    with.postNotification = [this](const std::string& title, const std::string& body) {
      notifications_.emplace_back(title, body);
    };
    with.automationSettings = [this] { return automation_; };
    with.driveDestination = [this](const fs::path&, const fs::path&) { return destination_; };
    with.uploadSession = [this](const fs::path& folder,
                                std::stop_token) -> std::optional<CloudSyncUploadSummary> {
      uploads_.push_back(folder);
      if (uploadFailure_) throw Error("DriveTest", 1, *uploadFailure_);
      return CloudSyncUploadSummary{"Team Drive", std::nullopt, {}};
    };
    with.trash = [this](const fs::path& item) {
      trashed_.push_back(item.filename().string());
      fs::remove(item);
    };
    return with;
  }

  RunHooks hooks() {
    RunHooks hooks;
    hooks.showStage = [this](const std::string& text, std::optional<ProcessingStageEstimate> estimate) {
      stages_.push_back(text);
      estimates_.push_back(estimate);
      if (text == discardAt_) discarded_ = true;
    };
    hooks.appendWarning = [this](const std::string& text) { warnings_.push_back(text); };
    hooks.checkDiscard = [this] {
      if (discarded_) throw SessionDiscardedError();
    };
    hooks.isDiscarded = [this] { return discarded_; };
    return hooks;
  }

  RecapAndDelivery::TranscriptHandOver handOver(const WhisperTranscriptionResult& result) {
    RecapAndDelivery::TranscriptHandOver over;
    over.sessionPath = folder_.string();
    over.audioFile = audio_;
    over.transcriptFile = folder_ / "transcript.md";
    over.result = &result;
    over.provider = provider_;
    over.hooks = hooks();
    over.writeCheckpoint = [this](const std::optional<AIUsageMetadata>& usage, std::optional<std::int64_t>) {
      checkpoints_.push_back(usage.has_value());
    };
    return over;
  }

  std::string stdinOf(AIProvider provider) {
    switch (provider) {
      case AIProvider::codex:
        return testing::readFile(fake_ / "codex-stdin");
      case AIProvider::claude:
        return testing::readFile(fake_ / "claude-stdin");
      case AIProvider::antigravity:
        return testing::readFile(fake_ / "agy-stdin");
      case AIProvider::gemini:
        return Json::parse(gemini_.requests().back().body).dump();
      case AIProvider::openai:
        return Json::parse(openAI_.requests().back().body).dump();
    }
    return {};
  }

  fs::path fake_ = home_.path() / "fake";
  testing::ScopedEnvironment fakeDirectory_{"FAKE_DIR", fake_.string()};  // agents started with ours
  platform::TempDir temporary_;
  testing::ScopedEnvironment temporaryDirectory_{"TMPDIR", temporary_.path().string()};
  fs::path folder_;
  fs::path audio_;
  AIProvider provider_ = AIProvider::gemini;
  std::optional<std::string> geminiKey_ = geminiKey;
  std::optional<std::string> openAIKey_ = openAIKey;
  LocalAutomationSettings automation_;
  std::optional<DriveDestination> destination_;
  std::optional<std::string> uploadFailure_;
  std::string discardAt_;
  bool discarded_ = false;
  std::vector<std::string> stages_;
  std::vector<std::optional<ProcessingStageEstimate>> estimates_;
  std::vector<std::string> warnings_;
  std::vector<bool> checkpoints_;  // whether each checkpoint carried a run record
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<fs::path> uploads_;
  std::vector<std::string> trashed_;
};

TEST_F(RecapAndDeliveryStagesTest, StagesMissingACollaboratorSayWhichWhenBuilt) {
  using With = RecapAndDeliveryCollaborators;
  const std::vector<std::pair<std::string, std::function<void(With&)>>> cases{
      {"ai", [](With& with) { with.ai.reset(); }},
      {"openAIAPIKey", [](With& with) { with.openAIAPIKey = nullptr; }},
      {"automationSettings", [](With& with) { with.automationSettings = nullptr; }},
      {"uploadSession", [](With& with) { with.uploadSession = nullptr; }},
      {"trash", [](With& with) { with.trash = nullptr; }},
  };
  for (const auto& [member, drop] : cases) {
    auto with = collaborators();
    drop(with);
    try {
      RecapAndDeliveryStages stages(with);
      ADD_FAILURE() << "built without " << member;
    } catch (const std::invalid_argument& missing) {
      EXPECT_EQ(std::string(missing.what()), "The recap and delivery stages need their " + member);
    }
  }
  // Only the estimate may stay empty.
  auto with = collaborators();
  with.recapEstimate = nullptr;
  EXPECT_NO_THROW(RecapAndDeliveryStages{with});
}

TEST_F(RecapAndDeliveryStagesTest, EveryProviderRecapsTheRecapInputAndSavesRecapMd) {
  const auto result = transcription({"Good morning.", "The budget was approved."});
  const std::string cues = TranscriptMarkdown::recapInputCues(result, 700, std::nullopt, 12);
  for (const auto provider : AIProviders::allCases()) {
    SCOPED_TRACE(AIProviders::rawValue(provider));
    provider_ = provider;
    stages_.clear();
    estimates_.clear();
    warnings_.clear();
    checkpoints_.clear();
    fs::remove(folder_ / "recap.md");
    RecapAndDeliveryStages stages(collaborators());
    const auto outcome = stages.recapFromTranscript(handOver(result), {});

    ASSERT_TRUE(outcome.recapFile) << (warnings_.empty() ? "" : warnings_.front());
    EXPECT_FALSE(outcome.recapFailed);
    EXPECT_NE(testing::readFile(*outcome.recapFile).find("The budget was approved."), std::string::npos);
    EXPECT_EQ(testing::readFile(folder_ / ".recap-input.vtt"), cues);
    EXPECT_NE(stdinOf(provider).find("00:00:00.000 --> 00:00:04.000"), std::string::npos)
        << "the provider reads the cue text, not transcript.md";
    EXPECT_EQ(stages_,
              (std::vector<std::string>{"Generating recap with " + AIProviders::displayName(provider),
                                        "Saving recap.md"}));
    ASSERT_TRUE(estimates_.front());
    EXPECT_EQ(estimates_.front()->estimatedTotalSeconds,
              static_cast<double>(platform::Text::toUtf32(cues).size()));
    EXPECT_EQ(checkpoints_, (std::vector<bool>{false, true}));
    EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  }
}

TEST_F(RecapAndDeliveryStagesTest, AFailingOrEmptyProviderLeavesAWarningAndTheTranscript) {
  const auto result = transcription({"Good morning."});
  AtomicFile::write(fake_ / "fail", "");
  gemini_.on("POST", geminiRecapRoute, FakeResponse::json(400, R"({"error": {"message": "bad"}})"));
  openAI_.on("POST", "/v1/chat/completions", FakeResponse::json(401, R"({"error": {"message": "no"}})"));
  for (const auto provider : AIProviders::allCases()) {
    SCOPED_TRACE(AIProviders::rawValue(provider));
    provider_ = provider;
    warnings_.clear();
    checkpoints_.clear();
    const auto outcome = RecapAndDeliveryStages(collaborators()).recapFromTranscript(handOver(result), {});
    EXPECT_FALSE(outcome.recapFile);
    EXPECT_TRUE(outcome.recapFailed);
    EXPECT_FALSE(outcome.usage);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_TRUE(warnings_[0].starts_with(AIProviders::displayName(provider) + " recap failed: "))
        << warnings_[0];
    EXPECT_TRUE(warnings_[0].ends_with(". transcript.md was saved successfully.")) << warnings_[0];
    EXPECT_EQ(checkpoints_, (std::vector<bool>{false, false}));
    EXPECT_FALSE(fs::exists(folder_ / "recap.md"));
  }

  // An empty answer is no recap: no recap.md, no run record, a failure warning.
  fs::remove(fake_ / "fail");
  provider_ = AIProvider::gemini;
  gemini_.on("POST", geminiRecapRoute, FakeResponse::json(200, geminiReply("  \n")));
  warnings_.clear();
  checkpoints_.clear();
  const auto empty = RecapAndDeliveryStages(collaborators()).recapFromTranscript(handOver(result), {});
  EXPECT_FALSE(empty.recapFile);
  EXPECT_TRUE(empty.recapFailed);
  EXPECT_FALSE(empty.usage);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_TRUE(warnings_[0].starts_with("Gemini recap failed: ")) << warnings_[0];
  EXPECT_EQ(checkpoints_, (std::vector<bool>{false, false}));
  EXPECT_FALSE(fs::exists(folder_ / "recap.md"));
}

TEST_F(RecapAndDeliveryStagesTest, SkipsWithoutSpeechOrKeyAndCallsNoProvider) {
  const auto silent = transcription({"  ", "\n"});
  const auto spoken = transcription({"Hello there."});
  struct Case {
    AIProvider provider;
    std::optional<std::string> gemini, openAI;
    const WhisperTranscriptionResult* result;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {AIProvider::gemini, "   ", openAIKey, &spoken, RecapRun::noKeyWarning},
      {AIProvider::openai, geminiKey, std::nullopt, &spoken, RecapRun::noKeyWarning},
      {AIProvider::gemini, std::nullopt, std::nullopt, &silent, RecapRun::noSpeechWarning},
      {AIProvider::codex, geminiKey, openAIKey, &silent, RecapRun::noSpeechWarning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AIProviders::rawValue(c.provider) + " " + c.warning);
    provider_ = c.provider;
    geminiKey_ = c.gemini;
    openAIKey_ = c.openAI;
    warnings_.clear();
    stages_.clear();
    const auto outcome = RecapAndDeliveryStages(collaborators()).recapFromTranscript(handOver(*c.result), {});
    EXPECT_FALSE(outcome.recapFile);
    EXPECT_FALSE(outcome.recapFailed);
    EXPECT_EQ(warnings_, (std::vector<std::string>{c.warning}));
    EXPECT_TRUE(stages_.empty());
  }
  EXPECT_TRUE(gemini_.requests().empty());
  EXPECT_TRUE(openAI_.requests().empty());
  EXPECT_FALSE(fs::exists(fake_ / "count"));
  EXPECT_EQ(testing::readFile(folder_ / ".recap-input.vtt"), "WEBVTT\n");
}

TEST_F(RecapAndDeliveryStagesTest, ADiscardDuringTheProviderCallKeepsItsWarningButNoRecap) {
  const auto result = transcription({"Good morning."});
  gemini_.on("POST", geminiRecapRoute, FakeResponse::json(200, geminiReply(recapText, "MAX_TOKENS")));
  discardAt_ = "Generating recap with Gemini";
  EXPECT_THROW(RecapAndDeliveryStages(collaborators()).recapFromTranscript(handOver(result), {}),
               SessionDiscardedError);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("truncated"), std::string::npos) << warnings_[0];
  EXPECT_FALSE(fs::exists(folder_ / "recap.md"));
  EXPECT_EQ(checkpoints_, (std::vector<bool>{false}));
}

TEST_F(RecapAndDeliveryStagesTest, AnIncompleteCaptureCarriesTheNoticeAboveTheRecap) {
  const auto result = transcription({"Good morning."});
  auto over = handOver(result);
  over.captureNotice = "The recording stopped when the application quit.";
  const auto outcome = RecapAndDeliveryStages(collaborators()).recapFromTranscript(over, {});
  ASSERT_TRUE(outcome.recapFile);
  const std::string saved = testing::readFile(*outcome.recapFile);
  const auto notice = saved.find("> ");
  const auto recap = saved.find("## Recap");
  ASSERT_NE(notice, std::string::npos) << saved;
  ASSERT_NE(recap, std::string::npos);
  EXPECT_LT(notice, recap);
  EXPECT_NE(saved.find("The recording stopped when the application quit."), std::string::npos) << saved;

  const auto integrity =
      RecapAndDeliveryStages(collaborators()).captureIntegrity(folder_, over.captureNotice);
  EXPECT_FALSE(integrity.isComplete);
  EXPECT_TRUE(RecapAndDeliveryStages(collaborators()).captureIntegrity(folder_, std::nullopt).isComplete);
}

TEST_F(RecapAndDeliveryStagesTest, TitlesComeFromTheProviderThenGeminiThenTheFallback) {
  RecapAndDeliveryStages stages(collaborators());
  // Codex answers through its private file; the title is made folder-safe.
  provider_ = AIProvider::codex;
  AtomicFile::write(fake_ / "answer", "\"Q1/Q2: plan?\"\nmore");
  EXPECT_EQ(stages.generateMeetingTitle("We plan Q1 and Q2.", std::nullopt, folder_, hooks(), {}),
            "Q1-Q2- plan");
  EXPECT_EQ(stages_, (std::vector<std::string>{"Generating meeting title"}));

  // OpenAI with a blank key: Gemini gets the second chance.
  provider_ = AIProvider::openai;
  openAIKey_ = "  ";
  gemini_.on("POST", geminiTitleRoute, FakeResponse::json(200, geminiReply("Budget review")));
  EXPECT_EQ(stages.generateMeetingTitle("We review the budget.", std::nullopt, folder_, hooks(), {}),
            "Budget review");
  EXPECT_TRUE(openAI_.requests().empty());

  // Gemini without a valid key: no AI, the text's first meaningful line.
  provider_ = AIProvider::gemini;
  geminiKey_.reset();
  const auto before = gemini_.requests().size();
  EXPECT_EQ(stages.generateMeetingTitle("## Recap\nSummary\nWeekly sync with the design team\n", std::nullopt,
                                        folder_, hooks(), {}),
            "Weekly sync with the design team");
  EXPECT_EQ(gemini_.requests().size(), before);

  // No text: the event's title without any stage or request.
  stages_.clear();
  LinkedCalendarEvent event;
  event.title = "Weekly sync";
  EXPECT_EQ(stages.generateMeetingTitle(std::nullopt, event, folder_, hooks(), {}), "Weekly sync");
  EXPECT_TRUE(stages_.empty());

  // A failing agent falls back as well; its temporary files do not stay.
  provider_ = AIProvider::codex;
  AtomicFile::write(fake_ / "fail", "");
  EXPECT_EQ(stages.generateMeetingTitle("Planning the offsite.", std::nullopt, folder_, hooks(), {}),
            "Planning the offsite");
}

TEST_F(RecapAndDeliveryStagesTest, EveryProviderAnswersTheCalendarQuestion) {
  std::vector<CalendarEvent> candidates(2);
  candidates[0].id = "standup";
  candidates[0].title = "Standup";
  candidates[1].id = "review";
  candidates[1].title = "Review";
  const std::string reply = R"({"selectedEventId": "review", "confidence": 0.9, "reason": "agenda"})";
  AtomicFile::write(fake_ / "answer", reply);
  AtomicFile::write(fake_ / "claude.json", platform::Json{{"result", reply}}.dump());
  AtomicFile::write(fake_ / "agy-response",
                    R"({\"selectedEventId\": \"review\", \"confidence\": 0.9, \"reason\": \"agenda\"})");
  gemini_.on("POST", geminiRecapRoute, FakeResponse::json(200, geminiReply(reply)));
  openAI_.on("POST", "/v1/chat/completions", FakeResponse::json(200, openAIReply(reply)));
  RecapAndDeliveryStages stages(collaborators());
  const auto ask = stages.calendarQuestion();
  for (const auto provider : AIProviders::allCases()) {
    SCOPED_TRACE(AIProviders::rawValue(provider));
    const auto [id, confidence, reason] = ask("WEBVTT\n\nWe review.", candidates, provider, folder_, {});
    EXPECT_EQ(id, "review");
    EXPECT_DOUBLE_EQ(confidence, 0.9);
    EXPECT_EQ(reason, "agenda");
  }
  // Codex leaves no answer file behind in the temporary folder (a private one: the machine's own is
  // shared with every other program, whose leftovers are not this test's).
  for (const auto& entry : fs::directory_iterator(temporary_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("murmelvane-codex-calendar-match-"));

  geminiKey_ = " ";
  openAIKey_.reset();
  try {
    ask("t", candidates, AIProvider::gemini, folder_, {});
    FAIL();
  } catch (const CalendarMatchQuestionError& error) {
    EXPECT_EQ(error.description(), "Gemini API key is not configured");
  }
  EXPECT_THROW(ask("t", candidates, AIProvider::openai, folder_, {}), CalendarMatchQuestionError);
}

TEST_F(RecapAndDeliveryStagesTest, DeliveryRunsAutomationThenDriveThenTheStoragePolicy) {
  SettingsFile::update([](Json& settings) {
    settings["retentionPolicy"] = {{"moveAudioToTrashAfterRecap", true},
                                   {"moveTranscriptToTrashAfterRecap", false}};
  });
  AtomicFile::write(folder_ / "recap.md", recapText);
  const fs::path script = home_.writeFile("scripts/after.sh", "#!/bin/sh\necho \"ran in $PWD\"\n");
  ::chmod(script.c_str(), 0755);
  automation_.isEnabled = true;
  automation_.defaultScriptPath = script.string();
  destination_ = DriveDestination{};
  destination_->id = "d1";
  destination_->name = "Team Drive";

  RecapAndDeliveryStages stages(collaborators());
  stages.deliver({folder_.string(), folder_, folder_ / "recap.md", std::nullopt, hooks()}, {});
  ASSERT_EQ(stages_.size(), 5u);
  EXPECT_EQ(stages_[0], "Running automation");
  EXPECT_TRUE(stages_[1].starts_with("Automation complete (")) << stages_[1];
  EXPECT_EQ(stages_[2], "Uploading to Google Drive");
  EXPECT_EQ(stages_[3], "Uploaded to Team Drive");
  EXPECT_EQ(stages_[4], "Applying storage policy");
  EXPECT_TRUE(warnings_.empty());
  EXPECT_EQ(trashed_, (std::vector<std::string>{"recording.m4a"}));
  const auto runs = LocalAutomationHistoryStore::recentRuns(5);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, LocalAutomationRunStatus::success);
  EXPECT_EQ(runs[0].trigger, "after_recap");
  EXPECT_EQ(runs[0].folderName, "Main Folder");

  // A failing script and a failing upload: both warnings, and nothing moves to the Trash.
  AtomicFile::write(audio_, "audio again");
  AtomicFile::write(script, "#!/bin/sh\nexit 3\n");
  uploadFailure_ = "quota exceeded";
  stages_.clear();
  trashed_.clear();
  stages.deliver({folder_.string(), folder_, folder_ / "recap.md", std::nullopt, hooks()}, {});
  ASSERT_EQ(warnings_.size(), 3u);
  EXPECT_TRUE(warnings_[0].starts_with("Automation failed: ")) << warnings_[0];
  EXPECT_EQ(warnings_[1], "Google Drive upload to Team Drive failed: quota exceeded");
  EXPECT_EQ(warnings_[2], DeliveryStages::driveFailedCleanupWarning);
  EXPECT_TRUE(trashed_.empty());
  EXPECT_TRUE(fs::exists(audio_));
  const auto failed = LocalAutomationHistoryStore::recentRuns(5);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].status, LocalAutomationRunStatus::failed);
  EXPECT_EQ(failed[0].exitCode, 3);

  // A discard during the script: no record, no warning, and the road stops before the upload.
  warnings_.clear();
  uploads_.clear();
  discardAt_ = "Running automation";
  EXPECT_THROW(stages.deliver({folder_.string(), folder_, folder_ / "recap.md", std::nullopt, hooks()}, {}),
               SessionDiscardedError);
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(uploads_.empty());
  EXPECT_EQ(LocalAutomationHistoryStore::recentRuns(5).size(), 2u);
}

// The stages learn the data folder from the reader they were given, not from settings.json. Here
// the chosen data folder happens to share its name with a recording folder: a session in its main
// folder must not be taken for one of that recording folder (its script, its storage policy, its
// name in the notice), as it would be by a reading of another data folder.
TEST_F(RecapAndDeliveryStagesTest, ASessionIsFiledByTheDataFolderTheStagesWereGiven) {
  const fs::path data = home_.path() / "Meetings/acme";
  SettingsFile::update([](Json& settings) {
    settings["categories"] = {{{"slug", "acme"},
                               {"name", "ACME Corp"},
                               {"retentionPolicy", {{"moveTranscriptToTrashAfterRecap", true}}}}};
  });
  ASSERT_NE(SettingsFile::dataDirectory(), data);
  const fs::path session = data / "2026/12/14/14-30-05";
  fs::create_directories(session);
  AtomicFile::write(session / "recording.m4a", "not really audio");
  AtomicFile::write(session / "transcript.md", "# 14-30-05\n\nGood morning.\n");
  AtomicFile::write(session / "recap.md", recapText);
  const fs::path mainScript = home_.writeFile("scripts/main.sh", "#!/bin/sh\necho main\n");
  const fs::path ownScript = home_.writeFile("scripts/acme.sh", "#!/bin/sh\necho acme\n");
  ::chmod(mainScript.c_str(), 0755);
  ::chmod(ownScript.c_str(), 0755);
  automation_.isEnabled = true;
  automation_.defaultScriptPath = mainScript.string();
  automation_.folderRules = {{"acme", LocalAutomationFolderRule::Mode::custom, ownScript.string()}};

  auto with = collaborators();
  with.dataDirectory = [data] { return data; };
  RecapAndDeliveryStages stages(std::move(with));
  stages.deliver({session.string(), session, session / "recap.md", std::nullopt, hooks()}, {});
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  const auto runs = LocalAutomationHistoryStore::recentRuns(5);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].folderSlug, "");
  EXPECT_EQ(runs[0].folderName, "Main Folder");
  EXPECT_EQ(runs[0].scriptName, "main.sh");
  EXPECT_TRUE(trashed_.empty());

  RecapAndDelivery::FinishedRun run;
  run.audioFile = session / "recording.m4a";
  run.mode = ProcessingMode::hybrid;
  run.documentFile = session / "recap.md";
  stages.finish(run);
  ASSERT_EQ(notifications_.size(), 1u);
  EXPECT_EQ(notifications_[0].second, "Your recording has been processed successfully");
}

TEST_F(RecapAndDeliveryStagesTest, AFailedRunGetsAProvisionalTranscriptFromTheLiveBackupOnce) {
  fs::remove(folder_ / "transcript.md");
  RecapAndDeliveryStages stages(collaborators());
  AtomicFile::write(folder_ / "live-transcript.md", "# Live Transcript\n\n(waiting for speech)\n");
  EXPECT_FALSE(stages.saveFallbackTranscriptFromLiveBackup(audio_, "Loading Whisper model failed: x"))
      << "a backup without a timestamped line is no transcript";

  AtomicFile::write(folder_ / "live-transcript.md", "# Live Transcript\n\n[00:01] Good morning.\n");
  const auto saved = stages.saveFallbackTranscriptFromLiveBackup(audio_, "Loading Whisper model failed: x");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, folder_ / "transcript.md");
  const std::string text = testing::readFile(*saved);
  EXPECT_TRUE(text.starts_with("# Transcript - 14-30-05\n\n**Generated:** ")) << text;
  EXPECT_NE(
      text.find("\n**Source:** Live transcript backup (provisional)\n**Reason:** Loading Whisper model "
                "failed: x\n**Live File:** live-transcript.md\n\n---\n\n# Live Transcript\n\n[00:01] Good "
                "morning.\n"),
      std::string::npos)
      << text;
  EXPECT_FALSE(stages.saveFallbackTranscriptFromLiveBackup(audio_, "again"))
      << "a transcript is never replaced";
}

TEST_F(RecapAndDeliveryStagesTest, TheCompletionNoticeTellsWhatTheRunProduced) {
  RecapAndDelivery::FinishedRun run;
  run.audioFile = audio_;
  struct Case {
    ProcessingMode mode;
    std::optional<std::string> document;
    bool recapFailed;
    std::string title, message;
    bool silent = false;
    bool noSpeech = false;
  };
  const std::string processed = "Your recording has been processed successfully";
  const std::vector<Case> cases = {
      {ProcessingMode::hybrid, "recap.md", false, "Recap Complete (Hybrid)", processed},
      {ProcessingMode::hybrid, "transcript.md", true, "Transcript Complete (Recap Failed)",
       "Transcript saved successfully"},
      {ProcessingMode::hybrid, "transcript.md", false, "Transcript Complete (Recap Skipped)",
       "Transcript saved successfully"},
      {ProcessingMode::hybrid, std::nullopt, false, "Transcript Complete (Recap Skipped)",
       "Transcript saved successfully"},
      {ProcessingMode::gemini, "recap.md", false, "Transcription Complete", processed},
      {ProcessingMode::gemini, std::nullopt, false, "Recording Saved", "Audio saved without transcription"},
      {ProcessingMode::whisper, "transcript.md", false, "Transcript Complete (Local)", processed},
      {ProcessingMode::recordOnly, std::nullopt, false, "Recording Saved",
       "Audio saved without transcription"},
      // A silent recording is never announced as a transcript or a recap it does not have.
      {ProcessingMode::hybrid, std::nullopt, false, "Recording Saved",
       "Only the audio was kept: the recording contains no audible audio, so nothing was transcribed.", true},
      {ProcessingMode::whisper, std::nullopt, false, "Recording Saved",
       "Only the audio was kept: the recording contains no audible audio, so nothing was transcribed.", true},
      {ProcessingMode::gemini, std::nullopt, false, "Recording Saved",
       "Only the audio was kept: the recording contains no audible audio, so no recap was made.", true},
      // Audible, but Whisper heard no words: the empty transcript is no success.
      {ProcessingMode::hybrid, "transcript.md", false, "No Speech Heard",
       "Whisper heard no speech in this recording, so no recap was made. The audio and an empty transcript "
       "were kept.",
       false, true},
      {ProcessingMode::whisper, "transcript.md", false, "No Speech Heard",
       "Whisper heard no speech in this recording. The audio and an empty transcript were kept.", false, true},
  };
  for (const auto& c : cases) {
    run.mode = c.mode;
    run.documentFile = c.document ? std::optional<fs::path>(folder_ / *c.document) : std::nullopt;
    run.recapFailed = c.recapFailed;
    run.silent = c.silent;
    run.noSpeech = c.noSpeech;
    const auto text = CompletionNotice::text(run);
    EXPECT_EQ(text.title, c.title) << rawValue(c.mode);
    EXPECT_EQ(text.message, c.message) << rawValue(c.mode);
  }

  // The marker is written, then the notice posted; with the notices turned off only the marker.
  run.silent = false;
  run.noSpeech = false;
  LinkedCalendarEvent event;
  event.title = "Weekly sync";
  run.linkedEvent = event;
  run.mode = ProcessingMode::hybrid;
  run.documentFile = folder_ / "recap.md";
  RecapAndDeliveryStages stages(collaborators());
  stages.finish(run);
  EXPECT_TRUE(fs::exists(folder_ / ".processing-complete.json"));
  ASSERT_EQ(notifications_.size(), 1u);
  EXPECT_EQ(notifications_[0].first, "Recap Complete (Hybrid)");
  EXPECT_EQ(notifications_[0].second, processed + "\nMeeting: Weekly sync");
  preferences_.set("notify_when_meeting_ready", false);
  stages.finish(run);
  EXPECT_EQ(notifications_.size(), 1u);
}

}  // namespace
}  // namespace murmelvane::app::aitest
