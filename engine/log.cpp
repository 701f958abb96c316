/*
 * Formats printf-style messages and hands each log line, with its level and tag, to one
 * process-wide sink, or to stderr while that sink is empty. The variadic functions share one
 * formatter, and the logging ones end in the same emit step. The sink gets the bare parts; the
 * printed form is built here only for stderr.
 */
#include "engine/log.h"

#include <cstdarg>
#include <cstdio>

namespace stage {
namespace {

LogSink& sink() {
  static LogSink s;
  return s;
}

std::string vformat(const char* fmt, va_list args) {
  // Measuring uses up a va_list, so it runs on a copy and the original is left for the real write.
  // "%d pages" with 12 measures 8 and gives an 8-character string; a formatting error gives an
  // empty one.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

// Android's letters for its priorities, as logcat prints them.
char letter(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return 'D';
    case LogLevel::Info: return 'I';
    case LogLevel::Warn: return 'W';
    case LogLevel::Error: return 'E';
  }
  return '?';
}

void emit(LogLevel level, const std::string& tag, const std::string& text) {
  if (sink()) {
    sink()(level, tag, text);
    return;
  }
  std::fprintf(stderr, "%s\n", logLine(level, tag, text).c_str());
}

}  // namespace

std::string logLine(LogLevel level, const std::string& tag, const std::string& text) {
  std::string line;
  line.reserve(tag.size() + text.size() + 4);
  line += letter(level);
  line += '/';
  line += tag;
  line += ": ";
  line += text;
  return line;
}

void setLogSink(LogSink s) { sink() = std::move(s); }

void log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  emit(LogLevel::Debug, "stage", text);
}

void logTagged(LogLevel level, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  emit(level, tag, text);
}

void logError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  emit(LogLevel::Error, "stage", text);
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  return text;
}

// Replaces only the first %d and does not go through printf, so other percent signs stay as they
// are: "spa-%d.png" with 7 gives "spa-7.png".
std::string numbered(const char* pattern, int number) {
  std::string out(pattern);
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

}  // namespace stage
