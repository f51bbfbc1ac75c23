// The report's pictures, drawn with the art library and written as PNG files.
#pragma once

#include <string>
#include <vector>

#include "rastra/rastra.h"

namespace quality {

struct Curve {
  std::string label;
  std::vector<double> x, y;
  rastra::Color color;
};

// Lines over a grid, with a legend; false when the file could not be written.
bool WritePlot(const std::string& path, const std::string& title, const std::string& xLabel, const std::string& yLabel,
               const std::vector<Curve>& curves);

struct Panel {
  std::string label;
  const std::vector<float>* samples = nullptr;
};

// Spectrograms of the panels stacked one above the other, over the same span of time (seconds)
// and the frequencies 0 to maxHz, each in dB against its own loudest point.
bool WriteSpectrograms(const std::string& path, const std::string& title, const std::vector<Panel>& panels,
                       double sampleRate, double from, double to, double maxHz);

}  // namespace quality
