/*
 * Keeps the state the screens share as plain globals, with a table that reads them out by name and
 * a reset to their starting values.
 */
#include "app/game_state.h"

int MUSIC = 1;
int Next_eyebrow = 1;
int Next_eyecolor = 1;
int Next_eyelinear = 0;
int Next_blusher = 0;
int Next_eyeshadow = 0;
int Next_lips = 0;

namespace salon {

std::vector<std::pair<std::string, int>> sharedStateTable() {
  return {{"MUSIC", MUSIC},
          {"Next_eyebrow", Next_eyebrow},
          {"Next_eyecolor", Next_eyecolor},
          {"Next_eyelinear", Next_eyelinear},
          {"Next_blusher", Next_blusher},
          {"Next_eyeshadow", Next_eyeshadow},
          {"Next_lips", Next_lips}};
}

// Must repeat the initialisers above, or a reset game would differ from a freshly started one.
void resetSharedState() {
  MUSIC = 1;
  Next_eyebrow = 1;
  Next_eyecolor = 1;
  Next_eyelinear = 0;
  Next_blusher = 0;
  Next_eyeshadow = 0;
  Next_lips = 0;
}

}  // namespace salon
