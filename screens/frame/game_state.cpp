#include "screens/frame/game_state.h"

namespace salon {
namespace {

struct SharedValue {
  const char* name;
  int* value;
  int initial;
};

// The seven values, each once: its name, where it lives, what a new process starts with.
#define SHARED(variable, initial) {#variable, &variable, initial}
constexpr SharedValue kSharedValues[] = {
    SHARED(MUSIC, 1),          SHARED(Next_eyebrow, 1),   SHARED(Next_eyecolor, 1),
    SHARED(Next_eyelinear, 0), SHARED(Next_blusher, 0),   SHARED(Next_eyeshadow, 0),
    SHARED(Next_lips, 0),
};
#undef SHARED

consteval int initialOf(const int* value) {
  for (const SharedValue& v : kSharedValues)
    if (v.value == value) return v.initial;
  throw "not a shared value";
}

}  // namespace
}  // namespace salon

// Constant-initialised from the table, so they hold their values before any code runs.
constinit int MUSIC = salon::initialOf(&MUSIC);
constinit int Next_eyebrow = salon::initialOf(&Next_eyebrow);
constinit int Next_eyecolor = salon::initialOf(&Next_eyecolor);
constinit int Next_eyelinear = salon::initialOf(&Next_eyelinear);
constinit int Next_blusher = salon::initialOf(&Next_blusher);
constinit int Next_eyeshadow = salon::initialOf(&Next_eyeshadow);
constinit int Next_lips = salon::initialOf(&Next_lips);

namespace salon {

std::vector<std::pair<std::string, int>> sharedStateTable() {
  std::vector<std::pair<std::string, int>> table;
  for (const SharedValue& v : kSharedValues) table.emplace_back(v.name, *v.value);
  return table;
}

void resetSharedState() {
  for (const SharedValue& v : kSharedValues) *v.value = v.initial;
}

}  // namespace salon
