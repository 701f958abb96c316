// Sound synthesis for the generated effects and music: tones, envelopes, filtered noise.
//
// Every sound is built from a handful of voices (struck bars and bells, plucked strings, gliding
// bubbles, filtered noise) mixed with a small room reverb, then levelled by kind of sound
// (loudness.h). Tonal effects keep to C major pentatonic, the key of the music, so effects that
// play together, or over the music, never clash.
//
// Presets whose name ends in "_loop", and "tune", are loops: everything in them, note tails,
// filters and the reverb included, wraps around the end, so the last sample leads into the first
// exactly as any sample leads into the next. The rest are one-shots that start and end in
// silence.
//
//   click   soft wooden tock (buttons)        tap      round bloop (picking a tool up)
//   play    four notes up (the play button)   chime    two bell notes (a choice)
//   sparkle quick twinkles up the scale       reward   arpeggio and shimmer (a job done)
//   jingle  tiny bells                        pop      a cute pop (a pimple)
//   snip    two blade ticks (the cutter)      ting     small metal ting
//   fluff   towel puff                        swish    brush swish
//   puff    powder puff                       splash   short splash, at a lower level (repeats)
//   lather  a handful of bubbles              tock     heel tock-tock
//   clasp   purse click-clack                 tada     a little fanfare
//   flourish harp sweep (clothes tool)        tumble   bells tumbling down
//   skip    marimba skip (shoes tool)         flutter  a quick high trill (lashes)
//   warm_roll low rolled chord (blush)        kiss     pitch drop, smack, ting (lipstick)
//   shimmer airy noise and glints (shadow)    bell_pair two bells falling (lips)
//   magic   rising bloop and glint (lens)     cool     swoosh and tings (sunglasses)
//   dab     two brush dabs (eyeshadow)        twang    tick and a short pluck (a hair)
//   lather_loop, shower_loop, rub_loop        tune     the background music
// Every effect file has a preset of its own, so no two sound alike.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

// Changes whenever a preset sounds different, so the build remakes the sounds.
inline constexpr const char* kSynthVersion = "synth 17";

// Mono samples in -1..1 for a named preset, exactly round(seconds * kSampleRate) long; empty
// when the preset is unknown. The seed varies the notes and noise between files that share a
// preset.
std::vector<float> synthesize(const std::string& preset, double seconds, unsigned seed);

// Whether the preset is a loop (see above); false for one-shots and unknown names.
bool isLoop(const std::string& preset);

// Encodes mono samples as a VBR MP3 file (libmp3lame) with a LAME tag, so decoders that honour
// it drop the encoder's delay and padding and give back exactly these samples; false with a
// reason on failure. A loop's padding is its own other end, a one-shot's silence.
bool writeMp3(const std::string& path, const std::vector<float>& samples, bool loop, std::string& reason);

}  // namespace assetgen
