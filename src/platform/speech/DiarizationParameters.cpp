// Reading and checking the diarization parameter file.
#include "platform/speech/DiarizationParameters.h"

#include <cmath>
#include <string>

#include "platform/speech/DiarizationEngine.h"

namespace murmelvane::platform {
namespace {

[[noreturn]] void invalid(const std::string& what) {
  throw DiarizationEngineError(DiarizationEngineError::parametersInvalid,
                               "The diarization parameters are not valid: " + what);
}

double number(const Json& json, const char* key, double low, double high) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_number())
    invalid(std::string("\"") + key + "\" is missing or not a number");
  const double value = it->get<double>();
  if (!std::isfinite(value) || value < low || value > high)
    invalid(std::string("\"") + key + "\" is out of range");
  return value;
}

int integer(const Json& json, const char* key, int low, int high) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_number_integer())
    invalid(std::string("\"") + key + "\" is missing or not an integer");
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) invalid(std::string("\"") + key + "\" is out of range");
  return static_cast<int>(value);
}

}  // namespace

DiarizationParameters DiarizationParameters::fromJson(const Json& json) {
  if (!json.is_object()) invalid("not an object");
  const auto fmt = json.find("format");
  if (fmt == json.end() || !fmt->is_string() || fmt->get<std::string>() != format) invalid("another format");
  if (integer(json, "version", 0, 1'000'000) != supportedVersion) invalid("an unsupported version");
  DiarizationParameters p;
  p.frameSeconds = number(json, "frameSeconds", 0.005, 0.1);
  p.hopSeconds = number(json, "hopSeconds", 0.002, p.frameSeconds);
  p.fftSize = integer(json, "fftSize", 64, 8192);
  if ((p.fftSize & (p.fftSize - 1)) != 0) invalid("\"fftSize\" is not a power of two");
  if (p.fftSize < static_cast<int>(std::lround(p.frameSeconds * 16000)))
    invalid("\"fftSize\" is shorter than a frame");
  p.melBands = integer(json, "melBands", 8, 128);
  p.cepstra = integer(json, "cepstra", 2, p.melBands);
  p.minFrequency = number(json, "minFrequency", 0, 7900);
  p.maxFrequency = number(json, "maxFrequency", p.minFrequency + 100, 8000);
  p.floorPercentile = number(json, "floorPercentile", 0, 1);
  p.marginDb = number(json, "marginDb", 0, 60);
  p.absoluteFloorDb = number(json, "absoluteFloorDb", -120, 0);
  p.speechRangeDb = number(json, "speechRangeDb", 6, 120);
  p.minSpeechSeconds = number(json, "minSpeechSeconds", 0, 10);
  p.maxGapSeconds = number(json, "maxGapSeconds", 0, 10);
  p.windowSeconds = number(json, "windowSeconds", 0.2, 30);
  p.stepSeconds = number(json, "stepSeconds", 0.1, p.windowSeconds);
  p.pitchWeight = number(json, "pitchWeight", 0, 100);
  p.minPitchHz = number(json, "minPitchHz", 30, 1000);
  p.maxPitchHz = number(json, "maxPitchHz", p.minPitchHz + 10, 1000);
  p.clusteringThreshold = number(json, "clusteringThreshold", 0, 2);
  p.minClusterSeconds = number(json, "minClusterSeconds", 0, 600);
  return p;
}

DiarizationParameters DiarizationParameters::load(const std::filesystem::path& file) {
  const auto read = JsonFile::readObject(file);
  if (!read.isObject()) {
    throw DiarizationEngineError(DiarizationEngineError::parametersUnreadable,
                                 "The diarization parameters could not be read: " + file.string());
  }
  return fromJson(read.object);
}

}  // namespace murmelvane::platform
