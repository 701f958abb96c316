// The headless runner's script language.
//
// One command a line, `#` starts a comment:
//   wait S | down X Y | move X Y | up X Y | cancel X Y | tap X Y | drag X1 Y1 X2 Y2 N
//   background | foreground | dump | quit
// A point may be written @NAME (centre of the current box of the topmost node of that name on
// the running screen) or @NAME+DX,DY. Errors name the line and make run() return 2.
#pragma once

#include <iosfwd>
#include <string>

namespace headless {

class HeadlessGame;

struct ScriptOptions {
  bool narrate = false;  // print events and dumps as readable lines instead of JSON
};

// Runs commands from `in` until its end or `quit`; returns 0, or 2 after a bad line.
int runScript(HeadlessGame& game, std::istream& in, std::ostream& out, std::ostream& err,
              ScriptOptions options = {});

// Runs one line; false with a message (without the line number) on error.
bool runLine(HeadlessGame& game, const std::string& line, std::ostream& out, std::string& error,
             bool& quit, ScriptOptions options = {});

}  // namespace headless
