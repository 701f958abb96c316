// The state shared by every screen, kept for the life of the process and never saved.
//
// MUSIC: 1 = sound on, 0 = muted; written only by the two sound buttons.
// The look choices: the option number (1..10) last touched in each makeup category of the
// studio; read by the wardrobe when it is built. 0 = nothing of that kind chosen yet.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern int MUSIC;
extern int Next_eyebrow;
extern int Next_eyecolor;
extern int Next_eyelinear;
extern int Next_blusher;
extern int Next_eyeshadow;
extern int Next_lips;

namespace salon {
// The seven values by name, in a fixed order (for dumps and bug reports).
std::vector<std::pair<std::string, int>> sharedStateTable();
// Back to the values of a new process (tests restarting the game use it).
void resetSharedState();
}  // namespace salon
