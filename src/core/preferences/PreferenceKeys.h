// The preference keys of the application's domain (and of the tool's, which reads the same names),
// each spelled once, and the value a key stands for while it is absent. Both programs read their
// preferences through these names; a type that owns a key names it after this table. Light on
// purpose (no includes): widely included headers name their keys from here.
#pragma once


namespace murmelvane {

namespace PreferenceKeys {

// Processing and transcription.
inline constexpr const char* processingMode = "processing_mode";
inline constexpr const char* aiProvider = "ai_provider";
inline constexpr const char* whisperModel = "whisper_model";
inline constexpr const char* whisperModelPaths = "whisper_model_paths";
inline constexpr const char* whisperLanguage = "whisper_language";
inline constexpr const char* selectedWhisperModel = "selected_whisper_model";
inline constexpr const char* liveTranscriptAutoStart = "live_transcript_auto_start";

// The recap providers' models and options.
inline constexpr const char* codexModel = "codex_model";
inline constexpr const char* codexReasoningEffort = "codex_reasoning_effort";
inline constexpr const char* codexServiceTier = "codex_service_tier";
inline constexpr const char* codexCLIPath = "codex_cli_path";
inline constexpr const char* claudeModel = "claude_model";
inline constexpr const char* claudeEffort = "claude_effort";
inline constexpr const char* claudeCLIPath = "claude_cli_path";
inline constexpr const char* antigravityModel = "antigravity_model";
inline constexpr const char* antigravityCLIPath = "antigravity_cli_path";
inline constexpr const char* geminiModel = "gemini_model";
inline constexpr const char* geminiTemperature = "gemini_temperature";
inline constexpr const char* geminiMaxOutputTokens = "gemini_max_output_tokens";
inline constexpr const char* openAIModel = "openai_model";
// Where older versions kept the API keys; read once to move them to the keyring.
inline constexpr const char* legacyGeminiAPIKey = "gemini_api_key";
inline constexpr const char* legacyOpenAIAPIKey = "openai_api_key";

// Recording.
// Recordings stopped because their session folder went away ({folder path: {"$date": …}}), kept for
// the launch that finds them again.
inline constexpr const char* recordingFoldersUnavailable = "recording_folders_unavailable";
// The data folders recordings were made in ({folder path: ISO 8601 date of the first use}), written
// by both programs: one of them that is missing is never made anew (DataDirectoryUse).
inline constexpr const char* dataDirectoriesUsed = "data_directories_used";
inline constexpr const char* audioInputDeviceUID = "audio_input_device_uid";
inline constexpr const char* audioMicMixLevel = "audio_mic_mix_level";
inline constexpr const char* audioSystemMixLevel = "audio_system_mix_level";
inline constexpr const char* audioChannelActivityEnabled = "audio_channel_activity_enabled";
inline constexpr const char* overlayControlsCompact = "overlay_controls_compact";
inline constexpr const char* recordingAutoResumeLastAt = "recording_auto_resume_last_at";

// Speakers.
inline constexpr const char* callSpeakerIdentificationEnabled = "call_speaker_identification_enabled";
inline constexpr const char* voiceDiarizationEnabled = "voice_diarization_enabled";
inline constexpr const char* voiceDiarizationUserRemoved = "voice_diarization_user_removed";

// Alarms, meetings and notices.
inline constexpr const char* recordingAlarmHookEnabled = "recording_alarm_hook_enabled";
inline constexpr const char* recordingAlarmHookCommand = "recording_alarm_hook_command";
inline constexpr const char* meetingDetectionEnabled = "meeting_detection_enabled";
inline constexpr const char* missedMeetingAlertsEnabled = "missed_meeting_alerts_enabled";
inline constexpr const char* meetingAlertTimeout = "meeting_alert_timeout";
inline constexpr const char* notifyWhenMeetingReady = "notify_when_meeting_ready";

// The application.
inline constexpr const char* anonymousTelemetryEnabled = "anonymous_telemetry_enabled";
inline constexpr const char* firstRunDefaultsApplied = "first_run_defaults_applied_v1";

// Dictation.
inline constexpr const char* dictationEnabled = "dictation_enabled";
inline constexpr const char* dictationShortcutMode = "dictation_shortcut_mode";
inline constexpr const char* dictationRestoreClipboard = "dictation_restore_clipboard";
inline constexpr const char* dictationPressReturnAfterPaste = "dictation_press_return_after_paste";
inline constexpr const char* dictationKeepAudio = "dictation_keep_audio";
inline constexpr const char* dictationClipboardRestoreDelay = "dictation_clipboard_restore_delay";
inline constexpr const char* dictationStopAfterSilence = "dictation_stop_after_silence";
inline constexpr const char* dictationSilenceTimeoutSeconds = "dictation_silence_timeout_seconds";
inline constexpr const char* dictationSilenceTimeoutDefaultMigrated = "dictation_silence_timeout_default_v2_migrated";
inline constexpr const char* dictationWhisperModel = "dictation_whisper_model";
inline constexpr const char* dictationHotkeyKeyCode = "dictation_hotkey_key_code";
inline constexpr const char* dictationHotkeyModifiers = "dictation_hotkey_modifiers";
inline constexpr const char* dictationHotkeyKeyLabel = "dictation_hotkey_key_label";
inline constexpr const char* dictationLegacyShortcutMigrated = "dictation_legacy_shortcut_migrated_v1";

// The menu bar.
inline constexpr const char* menuBarShowNextMeetingInTitle = "menu_bar_show_next_meeting_in_title";
inline constexpr const char* menuBarShowMeetingTitleInTitle = "menu_bar_show_meeting_title_in_title";
inline constexpr const char* menuBarShowCalendarSection = "menu_bar_show_calendar_section";
inline constexpr const char* menuBarCompactCalendarSection = "menu_bar_compact_calendar_section";
inline constexpr const char* menuBarShowMeetingTitleInMenu = "menu_bar_show_meeting_title_in_menu";
inline constexpr const char* menuBarShowMeetingTimeInMenu = "menu_bar_show_meeting_time_in_menu";
inline constexpr const char* menuBarShowMeetingDurationInMenu = "menu_bar_show_meeting_duration_in_menu";
inline constexpr const char* menuBarMaxMeetingsInMenu = "menu_bar_max_meetings_in_menu";

// Calendar, Drive and the call window.
inline constexpr const char* calendarGoogleAccounts = "calendar_google_accounts";
inline constexpr const char* cloudSyncPendingPickerState = "cloud_sync_pending_picker_state";
inline constexpr const char* cloudSyncPendingPickerFolderSlug = "cloud_sync_pending_picker_folder_slug";
inline constexpr const char* cloudSyncPendingPickerURLString = "cloud_sync_pending_picker_url_string";
inline constexpr const char* cloudSyncPendingPickerStartedAt = "cloud_sync_pending_picker_started_at";
inline constexpr const char* callSpeakerMeetTalkingClassesRemote = "call_speaker_meet_talking_classes_remote";
inline constexpr const char* callSpeakerMeetTalkingClasses = "call_speaker_meet_talking_classes";
inline constexpr const char* callSpeakerMeetConfigLastFetch = "call_speaker_meet_config_last_fetch";

// What the application keeps for itself between runs.
inline constexpr const char* codexModelCatalogCache = "codex_model_catalog_cache";
inline constexpr const char* claudeModelOptionsCache = "claude_model_options_cache";
inline constexpr const char* antigravityModelCatalogCache = "antigravity_model_catalog_cache";
inline constexpr const char* anonymousTelemetryInstallID = "anonymous_telemetry_install_id";
inline constexpr const char* openSettingsAfterUpdateRelaunch = "open_settings_after_update_relaunch";
inline constexpr const char* openSettingsAfterUpdateRelaunchAt = "open_settings_after_update_relaunch_at";

}  // namespace PreferenceKeys

// What a key stands for while it is absent (or holds a value of another type), where the settings
// show or apply one. A key not listed here has no value of its own while absent.
namespace PreferenceDefaults {

inline constexpr const char* processingMode = "gemini";
inline constexpr const char* aiProvider = "gemini";
inline constexpr const char* whisperModel = "openai_whisper-large-v3-v20240930";
inline constexpr const char* whisperLanguage = "auto";
inline constexpr bool liveTranscriptAutoStart = false;
// The single-precision value nearest 0.7, widened: what the settings have always stored.
inline constexpr double audioSystemMixLevel = static_cast<double>(0.7f);
inline constexpr double audioMicMixLevel = 1.0;
inline constexpr bool audioChannelActivityEnabled = true;
inline constexpr bool callSpeakerIdentificationEnabled = true;
inline constexpr bool voiceDiarizationEnabled = true;
inline constexpr bool recordingAlarmHookEnabled = false;
inline constexpr bool meetingDetectionEnabled = true;
inline constexpr bool missedMeetingAlertsEnabled = true;
inline constexpr double meetingAlertTimeout = 30;
inline constexpr bool notifyWhenMeetingReady = true;
inline constexpr bool anonymousTelemetryEnabled = false;

}  // namespace PreferenceDefaults

}  // namespace murmelvane
