// The script language every front end understands (salon-headless, salon --script, the web
// page's salon.script()).
//
// One command a line, `#` starts a comment:
//   wait S | down X Y | move X Y | up X Y | cancel X Y | tap X Y | drag X1 Y1 X2 Y2 N
//   background | foreground | dump | quit
// A point may be written @NAME (centre of the current box of the topmost node of that name on
// the running screen) or @NAME+DX,DY. Errors name the line and make run() return 2.
// Numbers are plain decimals; a coordinate or offset lies within ±kMaxCoordinate, a wait is at
// most kMaxWaitSeconds, a line at most kMaxLineBytes long, and a message quotes at most
// kMaxQuoted characters of what it refuses.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "platform/common/events.h"

namespace frontend {

// What a front end offers the script: time, touches, lifecycle and its dump.
class ScriptHost {
 public:
  enum class Phase { Down, Move, Up, Cancel };
  virtual ~ScriptHost() = default;
  // Lets the game run for that many seconds (headless: frames of 1/60 s; a window: real time).
  virtual void wait(double seconds) = 0;
  virtual void touch(Phase phase, stage::Vec2 world) = 0;
  virtual void background() = 0;
  virtual void foreground() = 0;
  virtual std::string dumpJson() = 0;
  // Game time now, and the events not yet printed (for narration).
  virtual double time() const = 0;
  virtual std::vector<Event> takeNewEvents() = 0;
  // A command only this front end knows (the window's `shot FILE.png`). Return false when the
  // command is not one of its own; otherwise set error on failure.
  virtual bool extraCommand(const std::vector<std::string>& words, std::string& error) {
    (void)words;
    (void)error;
    return false;
  }
};

inline constexpr double kMaxCoordinate = 1e9;      // world points, far beyond any screen
inline constexpr double kMaxWaitSeconds = 3600;    // one wait of an hour at most
inline constexpr size_t kMaxQuoted = 40;           // characters of a bad word in a message
inline constexpr size_t kMaxLineBytes = 16 << 20;  // a longer line is refused, unread

class Narrator;

struct ScriptOptions {
  bool narrate = false;      // print events and dumps as readable lines instead of JSON
  bool verbose = false;      // narration includes the game's own log lines
  // What the narration remembers between dumps (runScript makes one when narrating).
  std::shared_ptr<Narrator> narrator;
  std::string errorPrefix;   // before "line N: …" (the program's name)
  // Asked before each line: true ends the run there (a window closed by its user).
  std::function<bool()> stop;
};

// A plain decimal number, finite (no blanks, no leading '+', no hex); false otherwise.
bool parseNumber(const std::string& s, double& out);

// The word as a message quotes it: in double quotes, cut to kMaxQuoted characters.
std::string quoted(const std::string& word);

// Hands one touch event of the given phase to the engine's touch dispatch. Dropped, returning
// false, while the app is in the background (no device delivers touches then) and for a point
// that is not finite.
bool deliverTouch(ScriptHost::Phase phase, int id, stage::Vec2 world);

// One line of a script into `line`, without its line break; false at the end of the input.
// A line longer than kMaxLineBytes stops being read there (tooLong, and true); a read that
// fails (a folder given as the file, a device error) gives false with `failed` set.
bool readScriptLine(std::istream& in, std::string& line, bool& tooLong, bool& failed);

// Runs commands from `in` until its end, `quit` or options.stop; returns 0, or 2 after a bad
// line (its message on `err`).
int runScript(ScriptHost& host, std::istream& in, std::ostream& out, std::ostream& err,
              ScriptOptions options = {});

// Runs one line; false with a message (without the line number) on error.
bool runLine(ScriptHost& host, const std::string& line, std::ostream& out, std::string& error,
             bool& quit, ScriptOptions options = {});

}  // namespace frontend
