// The readable form of a script's run (--narrate): screens, sounds, ads and, at each dump, what
// changed since the previous one. The game's own log lines (one per finger move) only when verbose.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/common/events.h"

namespace frontend {

class ScriptHost;

class Narrator {
 public:
  explicit Narrator(bool verbose) : verbose_(verbose) {}
  // One line per event; a run of identical lines (a sound played on every move) becomes one
  // line with a count.
  void tellEvents(const std::vector<Event>& events, std::ostream& out) const;
  // The events so far, the screen the player is on, and what changed since the last dump.
  void tellDump(ScriptHost& host, std::ostream& out);

 private:
  struct Look {
    bool shown = false;
    std::string picture;
  };
  bool verbose_;
  bool dumped_ = false;
  std::string screen_;
  std::map<std::string, int> state_;
  std::map<std::string, Look> nodes_;
};

// One event as a readable line (without its time).
std::string describeEvent(const Event& e);

}  // namespace frontend
