// What the game's command-line programs (salon, salon-headless, salon-preview) read the same
// way: a size, the assets folder, the script, and a wrong argument.
#pragma once

#include <fstream>
#include <istream>
#include <string>

namespace frontend {

// "WxH" with whole sides from minSide to 16384, and nothing after it.
bool parseSize(const std::string& text, int minSide, int& width, int& height);
// What keeps the path from being read as a folder: "does not exist", "is not a folder" or
// "cannot be read" (no permission, a loop of links, …); empty when it is a readable folder.
std::string folderProblem(const std::string& path);
// The assets folder given to a program: true when it is a readable folder, else false after
// "PROGRAM: assets folder "PATH" PROBLEM" on stderr (the caller exits with status 2).
bool checkAssetsFolder(const char* program, const std::string& path);
// The script to play: standard input for "-", else the file, opened into `file`. Null, after
// "PROGRAM: cannot read script "PATH"" (or "… is a folder") on stderr, when it cannot be read.
std::istream* openScript(const std::string& path, std::ifstream& file, const char* program);
// Before the game starts: big blocks (a screen's page pixels, megabytes each, which come and
// go with it) are taken from the system and given back when freed. Left to itself glibc raises
// its threshold after the first such free and keeps later ones in its heaps, so a long session's
// memory would grow in steps. Nothing elsewhere than on glibc.
void giveBigBlocksBack();
// A wrong argument: "PROGRAM: WHY" and the usage on stderr; returns the exit status (2).
int usageError(const char* program, const std::string& why, const char* usage);

}  // namespace frontend
