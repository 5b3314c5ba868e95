// The engine's QObjects that do not declare themselves to QML, made known to it (for qmllint and
// typed bindings) as anonymous types: views reach them through UiContext, never create them.
#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"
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

}  // namespace murmelvane::app
