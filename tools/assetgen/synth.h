// Sound synthesis for the generated effects and music: tones, envelopes, filtered noise.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

// Mono samples in -1..1 for a named preset; empty when the preset is unknown.
std::vector<float> synthesize(const std::string& preset, double seconds, unsigned seed);

// Encodes mono samples as an MP3 file (libmp3lame); false with a reason on failure.
bool writeMp3(const std::string& path, const std::vector<float>& samples, std::string& reason);

}  // namespace assetgen
