/*
 * Tells a play session in plain lines: what happened since the last dump, which screen is on and
 * what differs from the dump before. tellDump first takes and prints the new events, then reads
 * the state out of the host's JSON text and the nodes straight from the scene tree. It compares
 * both with the copies kept from the previous call and then replaces those copies.
 */
#include "platform/common/narration.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "engine/node.h"
#include "engine/sprite.h"
#include "platform/common/dump.h"
#include "platform/common/script.h"

namespace frontend {
namespace {

std::string stamp(double t) {
  char when[32];
  // Seven places, the "s" and two spaces make 10 characters up to 999.999 s, the same width as the
  // indent in tellDump.
  std::snprintf(when, sizeof when, "%7.3fs  ", t);
  return when;
}

// The "state" object of a dump line: flat names with whole numbers, as dumpJson writes them.
std::map<std::string, int> stateOf(const std::string& dump) {
  std::map<std::string, int> values;
  auto at = dump.find("\"state\": {");
  if (at == std::string::npos) return values;
  // 10 is the length of the text searched for. From {"coins": 12, "level": 3} the loop reads coins
  // as 12 and level as 3, then stops because no ", " follows the 3.
  size_t i = at + 10;
  while (i < dump.size() && dump[i] == '"') {
    auto close = dump.find('"', i + 1);
    // Names are taken to hold no escaped quote; where the text does not fit the pattern, the pairs
    // read so far are returned.
    if (close == std::string::npos || dump.compare(close, 3, "\": ") != 0) break;
    std::string name = dump.substr(i + 1, close - i - 1);
    char* end = nullptr;
    long v = std::strtol(dump.c_str() + close + 3, &end, 10);
    if (end == dump.c_str() + close + 3) break;
    values[name] = static_cast<int>(v);
    i = static_cast<size_t>(end - dump.c_str());
    if (dump.compare(i, 2, ", ") != 0) break;
    i += 2;
  }
  return values;
}

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (auto& item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

}  // namespace

std::string describeEvent(const Event& e) {
  if (e.kind == "log") return "log    [" + e.tag + "] " + e.text;
  if (e.kind == "ad") return "ad     " + e.op + (e.op == "banner" ? " " + std::to_string(e.arg) : "");
  if (e.kind == "music") {
    std::string s = "music  " + e.op;
    if (e.op == "play") s += " " + e.file + (e.loop ? " (looping)" : "");
    // std::to_string writes six decimals: 0.5 becomes "0.500000" and is cut to "0.50".
    if (e.op == "volume") s += " " + std::to_string(e.value).substr(0, 4);
    return s;
  }
  if (e.kind == "effect")
    return "sound  " + (e.op == "play" ? e.file + (e.loop ? " (looping)" : "") : "stop all");
  if (e.kind == "scene") return "screen " + e.op + " -> " + e.to;
  return e.kind + "    " + e.op;
}

void Narrator::tellEvents(const std::vector<Event>& events, std::ostream& out) const {
  std::string last;
  double lastT = 0;
  int repeats = 0;
  auto flush = [&] {
    if (last.empty()) return;
    out << stamp(lastT) << last;
    if (repeats > 1) out << "  (x" << repeats << ")";
    out << "\n";
  };
  for (auto& e : events) {
    // Skipped before the comparison, so a log line left out does not break up a run of equal
    // events.
    if (e.kind == "log" && !verbose_) continue;
    std::string line = describeEvent(e);
    // Equal neighbours fold into one line with the time of the first: three alike at 1.0, 1.2 and
    // 1.4 s print once, at 1.000s with (x3).
    if (line == last) {
      ++repeats;
      continue;
    }
    flush();
    last = line;
    lastT = e.t;
    repeats = 1;
  }
  flush();
}

void Narrator::tellDump(ScriptHost& host, std::ostream& out) {
  tellEvents(host.takeNewEvents(), out);
  std::string screen = screenName();
  out << stamp(host.time()) << "now on " << (screen.empty() ? "(nothing)" : screen) << "\n";

  std::string dump = host.dumpJson();
  std::map<std::string, int> state = stateOf(dump);
  // Searched from the end, where dumpJson writes it; 18 is the length of the key with its quotes,
  // colon and space.
  if (auto at = dump.rfind("\"events_dropped\": "); at != std::string::npos) {
    long dropped = std::strtol(dump.c_str() + at + 18, nullptr, 10);
    if (dropped > 0)
      out << stamp(host.time()) << "(" << dropped
          << " older events were not kept: too many since the last dump)\n";
  }
  std::map<std::string, Look> nodes;
  if (stage::Node* layer = screenLayer()) {
    std::map<std::string, int> seen;
    for (auto& child : layer->children()) {
      if (child->name().empty()) continue;
      // A second node of the same name is told apart by its count.
      int n = ++seen[child->name()];
      // Two nodes named coin get the keys "coin" and "coin #2"; if both were shown and either one
      // leaves, "coin #2" is told as gone.
      std::string key = child->name() + (n > 1 ? " #" + std::to_string(n) : "");
      Look look;
      look.shown = child->isVisible() && child->opacity() > 0;
      if (auto* sprite = dynamic_cast<stage::Sprite*>(child.get())) look.picture = sprite->pictureFile();
      nodes[key] = look;
    }
  }

  const std::string indent(10, ' ');
  if (dumped_) {
    std::vector<std::string> changed, shown, hidden, pictures;
    for (auto& [name, value] : state) {
      auto it = state_.find(name);
      // A name found in just one of the two dumps is not told.
      if (it != state_.end() && it->second != value)
        changed.push_back(name + " " + std::to_string(it->second) + " -> " + std::to_string(value));
    }
    // Node changes mean something only on the same screen; a new screen is told by its name.
    if (screen == screen_) {
      for (auto& [name, look] : nodes) {
        auto it = nodes_.find(name);
        bool wasShown = it != nodes_.end() && it->second.shown;
        if (look.shown && !wasShown) shown.push_back(name);
        if (!look.shown && wasShown) hidden.push_back(name);
        // A node that was hidden with another picture and is shown now goes into both lists.
        if (it != nodes_.end() && look.shown && it->second.picture != look.picture)
          pictures.push_back(name + " -> " + look.picture);
      }
      for (auto& [name, look] : nodes_)
        if (look.shown && !nodes.count(name)) hidden.push_back(name);
    }
    if (!changed.empty()) out << indent << "changed: " << joined(changed) << "\n";
    if (!shown.empty()) out << indent << "shown:   " << joined(shown) << "\n";
    if (!hidden.empty()) out << indent << "gone:    " << joined(hidden) << "\n";
    if (!pictures.empty()) out << indent << "picture: " << joined(pictures) << "\n";
  }
  // Stored after a screen change too, so that the next dump is compared with the new screen.
  dumped_ = true;
  screen_ = screen;
  state_ = std::move(state);
  nodes_ = std::move(nodes);
}

}  // namespace frontend
