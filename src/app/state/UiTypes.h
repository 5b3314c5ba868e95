// The engine's QObjects that do not declare themselves to QML, made known to it (for qmllint and
// typed bindings) as anonymous types: views reach them through UiContext, never create them.
#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/automations/LocalAutomationManager.h"
#include "app/calendar/CalendarManager.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GeminiKeyModel.h"
#include "app/coordinator/MeetingAlerts.h"
#include "app/coordinator/PendingAlert.h"
#include "app/coordinator/ProcessingActivities.h"
#include "app/coordinator/ProcessingActivityListModel.h"
#include "app/coordinator/RecordingControl.h"
#include "app/dictation/DictationManager.h"
#include "app/drive/CloudSyncModel.h"
#include "app/kit/KeyedListModel.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/PreferencesModel.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/WhisperServiceModel.h"

#define MURMELVANE_QML_ANONYMOUS(Type, Name)            \
  struct Name##QmlType {                                \
    Q_GADGET                                            \
    QML_FOREIGN(Type)                                   \
    QML_ANONYMOUS                                       \
  };

namespace murmelvane::app {

MURMELVANE_QML_ANONYMOUS(murmelvane::app::AppCoordinator, AppCoordinator)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::WhisperServiceModel, WhisperServiceModel)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::DictationManager, DictationManager)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::PreferencesModel, PreferencesModel)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::AudioRecorderModel, AudioRecorderModel)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::CategoryManager, CategoryManager)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::LocalAutomationManager, LocalAutomationManager)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::RecordingAlarmCenter, RecordingAlarmCenter)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::CalendarManager, CalendarManager)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::LiveTranscriptionService, LiveTranscriptionService)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::CloudSyncModel, CloudSyncModel)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::VoiceDiarizationModel, VoiceDiarizationModel)
// Reached through the coordinator.
MURMELVANE_QML_ANONYMOUS(murmelvane::app::RecordingControl, RecordingControl)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::ProcessingActivities, ProcessingActivities)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::MeetingAlerts, MeetingAlerts)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::GeminiKeyModel, GeminiKeyModel)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::PendingAlert, PendingAlert)
// Every list a view shows.
MURMELVANE_QML_ANONYMOUS(murmelvane::app::KeyedListModel, KeyedListModel)
MURMELVANE_QML_ANONYMOUS(murmelvane::app::ProcessingActivityListModel, ProcessingActivityListModel)

}  // namespace murmelvane::app
