// The processing pipeline's parts as the application gives them, for tests that build a pipeline
// or a coordinator themselves: the call window's files, the plain stages (no recap, no delivery),
// M4A conversion with ffmpeg, and the call speaker attribution (without voice diarization) over the
// environment's clock, diagnostics and capture events. Set those first; parts already given stay.
#pragma once

#include <memory>

#include "app/pipeline/PipelineStages.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/speakers/CallSpeakerAttributionStage.h"

namespace murmelvane::testing {

inline void addApplicationPipelineParts(app::ProcessingPipeline::Environment& environment) {
  if (!environment.callWindow) environment.callWindow = std::make_shared<app::CallWindowReading>();
  if (!environment.recap) environment.recap = std::make_shared<app::RecapAndDelivery>();
  if (!environment.convertToM4A) environment.convertToM4A = &app::ProcessingPipeline::convertRecordingToM4A;
  if (!environment.speakers) {
    auto dependencies = app::CallSpeakerAttributionStage::defaultDependencies(*environment.preferences);
    dependencies.clock = environment.clock;
    dependencies.diagnostics = environment.diagnostics;
    dependencies.captureEvent = environment.captureEvents;
    environment.speakers = std::make_shared<app::CallSpeakerAttributionStage>(std::move(dependencies));
  }
}

}  // namespace murmelvane::testing
