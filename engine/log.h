// stage: the log.
//
// Owns: printf-style formatting of log lines, the one printed form of a line, and handing
// lines to one sink.
// Does not: write files or decide where lines go; the platform installs the sink
// (headless records them, desktop prints them). Without a sink, lines go to stderr.
#pragma once

#include <functional>
#include <string>

namespace stage {

enum class LogLevel { Debug = 3, Info = 4, Warn = 5, Error = 6 };  // Android-style priorities

using LogSink = std::function<void(LogLevel level, const std::string& tag, const std::string& text)>;

// A line as it is printed wherever it is printed: "L/TAG: TEXT", L being logcat's letter for
// the level (D, I, W, E), without the newline.
std::string logLine(LogLevel level, const std::string& tag, const std::string& text);

// Replaces the sink that receives every log line; an empty function restores stderr.
void setLogSink(LogSink sink);

// Debug line under the engine's tag "stage", formatted like printf.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line at a given level and tag, formatted like printf.
void logTagged(LogLevel level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Error line under the tag "stage".
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A numbered file name: pattern with "%d" replaced by the number in plain decimal.
std::string numbered(const char* pattern, int number);

}  // namespace stage
