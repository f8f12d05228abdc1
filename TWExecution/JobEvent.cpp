#include "TWExecution/JobEvent.hpp"

namespace tw {

std::string toString(SlowFrame::Phase phase) {
  switch (phase) {
    case SlowFrame::Phase::ui: return "ui";
    case SlowFrame::Phase::raster: return "raster";
    case SlowFrame::Phase::uiAndRaster: return "ui+raster";
  }
  return "ui";
}

std::optional<SlowFrame::Phase> slowFramePhaseFromString(std::string_view text) {
  if (text == "ui") return SlowFrame::Phase::ui;
  if (text == "raster") return SlowFrame::Phase::raster;
  if (text == "ui+raster") return SlowFrame::Phase::uiAndRaster;
  return std::nullopt;
}

std::string toString(JobEvent::Stream stream) {
  switch (stream) {
    case JobEvent::Stream::stdOut: return "stdout";
    case JobEvent::Stream::stdErr: return "stderr";
    case JobEvent::Stream::meta: return "meta";
  }
  return "meta";
}

std::optional<JobEvent::Stream> jobEventStreamFromString(std::string_view text) {
  if (text == "stdout") return JobEvent::Stream::stdOut;
  if (text == "stderr") return JobEvent::Stream::stdErr;
  if (text == "meta") return JobEvent::Stream::meta;
  return std::nullopt;
}

}  // namespace tw
