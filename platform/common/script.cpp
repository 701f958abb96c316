#include "platform/common/script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/touch.h"
#include "platform/common/dump.h"
#include "platform/common/json.h"
#include "platform/common/narration.h"

namespace frontend {

// strtod, because the web build's C++ library has no floating-point std::from_chars. What
// strtod takes beyond a plain decimal (blanks, a leading '+', hex) is refused.
bool parseNumber(const std::string& s, double& out) {
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0])) || s[0] == '+' ||
      s.find_first_of("xX") != std::string::npos)
    return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an older ERANGE would refuse a
  // good number.
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // end must reach the end of the word, so 12abc fails at the a; isfinite refuses the words inf
  // and nan, which strtod accepts.
  if (errno == ERANGE || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

namespace {

bool inRange(double v) { return std::fabs(v) <= kMaxCoordinate; }

// Reads one point: two numbers, or one @NAME[+DX,DY] token.
bool parsePoint(const std::vector<std::string>& words, size_t& i, stage::Vec2& out,
                std::string& error) {
  // i moves on only when a point was read, by one word for @NAME and by two for numbers, so the
  // caller finds its next argument at i.
  if (i >= words.size()) {
    error = "a point is missing";
    return false;
  }
  const std::string& w = words[i];
  if (!w.empty() && w[0] == '@') {
    std::string name = w.substr(1);
    double dx = 0, dy = 0;
    auto plus = name.rfind('+');
    auto comma = name.rfind(',');
    // The last '+' and the last ',' split off the offset: @OK+-5,10 gives the name OK, dx -5 and
    // dy 10. Without a '+' before the ',' everything after the @ is the name.
    if (plus != std::string::npos && comma != std::string::npos && comma > plus) {
      std::string sx = name.substr(plus + 1, comma - plus - 1), sy = name.substr(comma + 1);
      if (!parseNumber(sx, dx) || !parseNumber(sy, dy)) {
        error = "bad offset in " + quoted(w);
        return false;
      }
      if (!inRange(dx) || !inRange(dy)) {
        error = "offset out of range in " + quoted(w) + " (at most " +
                jsonNumber(kMaxCoordinate) + " each way)";
        return false;
      }
      name = name.substr(0, plus);
    }
    if (!centreOf(name, out)) {
      error = "unknown name " + quoted(name) + " on screen " + quoted(screenName());
      return false;
    }
    out.x += static_cast<float>(dx);
    out.y += static_cast<float>(dy);
    ++i;
    return true;
  }
  double x, y;
  if (i + 1 >= words.size() || !parseNumber(words[i], x) || !parseNumber(words[i + 1], y)) {
    error = "bad point " + quoted(w + (i + 1 < words.size() ? " " + words[i + 1] : ""));
    return false;
  }
  if (!inRange(x) || !inRange(y)) {
    error = "point " + quoted(words[i] + " " + words[i + 1]) + " out of range (at most " +
            jsonNumber(kMaxCoordinate) + " each way)";
    return false;
  }
  out = {static_cast<float>(x), static_cast<float>(y)};
  i += 2;
  return true;
}

}  // namespace

bool deliverTouch(ScriptHost::Phase phase, int id, stage::Vec2 world) {
  if (inBackground() || !std::isfinite(world.x) || !std::isfinite(world.y)) return false;
  auto& d = stage::TouchDispatcher::instance();
  switch (phase) {
    case ScriptHost::Phase::Down: d.touchBegan(id, world); break;
    case ScriptHost::Phase::Move: d.touchMoved(id, world); break;
    case ScriptHost::Phase::Up: d.touchEnded(id, world); break;
    case ScriptHost::Phase::Cancel: d.touchCancelled(id, world); break;
  }
  return true;
}

std::string quoted(const std::string& word) {
  if (word.size() <= kMaxQuoted) return "\"" + word + "\"";
  // Cut on a character boundary of UTF-8, so the message stays readable text.
  size_t n = kMaxQuoted;
  while (n > 0 && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) --n;
  // n now stands on a byte that starts a character, and substr leaves that byte out. With a
  // two-byte letter at bytes 39 and 40, n steps from 40 to 39 and the letter is dropped whole.
  return "\"" + word.substr(0, n) + "\"… (" + std::to_string(word.size()) + " characters)";
}

// error must come in empty, because an extra command reports success by leaving it so. quit is set
// to true here but never cleared.
bool runLine(ScriptHost& host, const std::string& rawLine, std::ostream& out,
             std::string& error, bool& quit, ScriptOptions options) {
  std::string line = rawLine.substr(0, rawLine.find('#'));
  std::istringstream words_in(line);
  std::vector<std::string> words;
  for (std::string w; words_in >> w;) words.push_back(w);
  if (words.empty()) return true;
  const std::string& cmd = words[0];
  size_t i = 1;
  auto expectEnd = [&]() {
    if (i != words.size()) {
      error = "unexpected " + quoted(words[i]) + " after " + cmd;
      return false;
    }
    return true;
  };
  if (cmd == "wait") {
    double s;
    if (words.size() != 2 || !parseNumber(words[1], s) || s < 0) {
      error = "wait needs one number of seconds";
      return false;
    }
    if (s > kMaxWaitSeconds) {
      error = "wait " + quoted(words[1]) + " is too long (at most " +
              jsonNumber(kMaxWaitSeconds) + " seconds)";
      return false;
    }
    host.wait(s);
    return true;
  }
  if (cmd == "down" || cmd == "move" || cmd == "up" || cmd == "cancel" || cmd == "tap") {
    stage::Vec2 p;
    if (!parsePoint(words, i, p, error) || !expectEnd()) return false;
    using P = ScriptHost::Phase;
    if (cmd == "down") host.touch(P::Down, p);
    else if (cmd == "move") host.touch(P::Move, p);
    else if (cmd == "up") host.touch(P::Up, p);
    else if (cmd == "cancel") host.touch(P::Cancel, p);
    else {
      host.touch(P::Down, p);
      host.touch(P::Up, p);
    }
    return true;
  }
  if (cmd == "drag") {
    stage::Vec2 a, b;
    // Both points are resolved before the first touch, so an @NAME end keeps the centre the node
    // had before the drag began.
    if (!parsePoint(words, i, a, error) || !parsePoint(words, i, b, error)) return false;
    double n;
    if (i >= words.size() || !parseNumber(words[i], n) || n < 1 || n != std::floor(n) || n > 100000) {
      error = "drag needs a whole number of moves";
      return false;
    }
    ++i;
    if (!expectEnd()) return false;
    int moves = static_cast<int>(n);
    host.touch(ScriptHost::Phase::Down, a);
    // The moves are evenly spaced and the last lands on b: from 0,0 to 100,0 in 4 moves they go to
    // 25, 50, 75 and 100, then Up follows at 100.
    for (int k = 1; k <= moves; ++k)
      host.touch(ScriptHost::Phase::Move, a + (b - a) * (static_cast<float>(k) / static_cast<float>(moves)));
    host.touch(ScriptHost::Phase::Up, b);
    return true;
  }
  if (cmd == "background" || cmd == "foreground" || cmd == "dump" || cmd == "quit") {
    if (!expectEnd()) return false;
    // Without a shared narrator a narrated dump gets a fresh one, which has no earlier dump to
    // compare with.
    if (cmd == "background") host.background();
    else if (cmd == "foreground") host.foreground();
    else if (cmd == "quit") quit = true;
    else if (options.narrate && options.narrator) options.narrator->tellDump(host, out);
    else if (options.narrate) Narrator(options.verbose).tellDump(host, out);
    else out << host.dumpJson() << "\n";
    out.flush();
    return true;
  }
  // A return of true claims the command, and then error alone decides the outcome; false leaves
  // the word unknown.
  if (host.extraCommand(words, error)) return error.empty();
  error = "unknown command " + quoted(cmd);
  return false;
}

// std::getline, but one that stops taking characters past kMaxLineBytes (tooLong then), so
// input without line breaks cannot fill the memory. A read that fails (a folder, a device
// error) ends the input with `failed` set: the file stream throws there.
bool readScriptLine(std::istream& in, std::string& line, bool& tooLong, bool& failed) {
  line.clear();
  tooLong = failed = false;
  std::streambuf* buf = in.rdbuf();
  if (!buf) {
    failed = true;
    return false;
  }
  for (;;) {
    int c;
    try {
      c = buf->sbumpc();
    } catch (const std::exception&) {
      in.setstate(std::ios::badbit);
      failed = true;
      return false;
    }
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    if (line.size() >= kMaxLineBytes) {
      tooLong = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

int runScript(ScriptHost& host, std::istream& in, std::ostream& out, std::ostream& err,
              ScriptOptions options) {
  if (options.narrate && !options.narrator) options.narrator = std::make_shared<Narrator>(options.verbose);
  std::string line;
  int number = 0;
  bool quit = false, tooLong = false, failed = false;
  while (!quit && !(options.stop && options.stop())) {
    if (!readScriptLine(in, line, tooLong, failed)) {
      if (!failed) break;
      out.flush();
      err << options.errorPrefix << "line " << number + 1 << ": the script cannot be read\n";
      err.flush();
      return 2;
    }
    ++number;
    std::string error;
    if (tooLong) {
      out.flush();
      err << options.errorPrefix << "line " << number << ": longer than "
          << (kMaxLineBytes >> 20) << " MB\n";
      err.flush();
      return 2;
    }
    if (!runLine(host, line, out, error, quit, options)) {
      // A front end's own command may quote more of the line (a file name); keep it one line.
      if (size_t n = 4 * kMaxQuoted; error.size() > n) {
        while (n > 0 && (static_cast<unsigned char>(error[n]) & 0xC0) == 0x80) --n;
        error = error.substr(0, n) + "…";
      }
      out.flush();
      err << options.errorPrefix << "line " << number << ": " << error << "\n";
      err.flush();
      return 2;
    }
  }
  if (options.narrate) options.narrator->tellEvents(host.takeNewEvents(), out);
  out.flush();
  return 0;
}

}  // namespace frontend
