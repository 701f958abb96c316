// Every program as a user meets it first: --help and -h print the usage on stdout with status 0,
// a wrong argument prints it on stderr with status 2; ./run lists the demos it knows.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

// Each test starts a program or script through run(), which waits for it and returns its exit
// status and its two streams apart in this struct. The tests then compare status and text with
// tables of cases. programs() supplies the binaries for the checks they share, while ./run is
// tested by its path in the source folder.
struct Output {
  int status = -1;
  std::string out, err;
};

// The command's result carries stdout, so stderr goes by way of a file that is read back once the
// command has ended and then deleted. Stdin is /dev/null: a program that reads it meets the end of
// input at once instead of waiting on the terminal.
Output run(const std::string& command) {
  static int count = 0;
  // The process id separates test processes running side by side, and the counter separates the
  // calls within one.
  std::string errPath = testing::TempDir() + "cli_err_" + std::to_string(getpid()) + "_" +
                        std::to_string(++count) + ".txt";
  salontest::CommandResult c = salontest::runCommand(command + " 2>" + errPath + " </dev/null");
  Output r;
  r.status = c.status;
  r.out = std::move(c.out);
  std::ifstream in(errPath);
  std::stringstream s;
  s << in.rdbuf();
  r.err = s.str();
  std::remove(errPath.c_str());
  return r;
}

// `name` is what the program must call itself in its usage and error lines, `path` is the binary
// to start.
struct Program {
  const char* name;
  std::string path;
};

std::vector<Program> programs() {
  std::vector<Program> list = {{"salon-headless", SALON_HEADLESS_BIN},
                               {"assetgen", SALON_ASSETGEN_BIN},
                               {"salon-preview", SALON_PREVIEW_BIN},
                               {"salon_bench", SALON_BENCH_BIN}};
#ifdef SALON_DESKTOP_BIN
  list.push_back({"salon", SALON_DESKTOP_BIN});
#endif
  return list;
}

TEST(Cli, HelpGoesToStdoutAndAWrongArgumentToStderr) {
  enum class Stream { Out, Err };
  struct Case {
    const char* args;
    Stream usageOn;
    int status;
  } cases[] = {
      {"--help", Stream::Out, 0},
      {"-h", Stream::Out, 0},
      {"--no-such-option", Stream::Err, 2},
      {"--size", Stream::Err, 2},  // without its value (assetgen has none: wrong there too)
  };
  for (const Program& program : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " " + c.args);
      Output r = run(program.path + " " + c.args);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      const std::string& usage = c.usageOn == Stream::Out ? r.out : r.err;
      const std::string& other = c.usageOn == Stream::Out ? r.err : r.out;
      // The trailing space ends the name: "usage: salon " does not match a line that begins
      // "usage: salon-headless ".
      std::string usageLine = "usage: " + std::string(program.name) + " ";
      if (c.usageOn == Stream::Out) {
        // rfind() with position 0 can match at the very start alone, so a result of 0 means that
        // the text begins with the usage line.
        EXPECT_EQ(usage.rfind(usageLine, 0), 0u) << usage;
      } else {
        // First what was wrong, then the usage.
        EXPECT_EQ(usage.rfind(std::string(program.name) + ": ", 0), 0u) << usage;
        // The newline in front requires the usage to start a line of its own after the complaint.
        EXPECT_NE(usage.find("\n" + usageLine), std::string::npos) << usage;
      }
      EXPECT_NE(usage.find("-h, --help"), std::string::npos) << usage;
      EXPECT_EQ(other, "") << "nothing on the other stream";
    }
  }
}

// An assets folder that cannot be one is refused before anything runs: status 2, the path and
// what is wrong with it, nothing on stdout.
TEST(Cli, EveryGameProgramRefusesABadAssetsFolderAndSaysWhy) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("cli_assets_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "file.txt") << "not a folder\n";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "loop_b", dir / "loop_a");
  fs::create_symlink(dir / "loop_a", dir / "loop_b");
  struct Case {
    fs::path path;
    const char* problem;
  } cases[] = {
      {dir / "missing", "does not exist"},
      {dir / "file.txt" / "below", "does not exist"},
      {dir / "file.txt", "is not a folder"},
      {dir / "fifo", "is not a folder"},
      {dir / "loop_a", "cannot be read"},
  };
  for (const Program& program : programs()) {
    // Neither has an assets folder to read.
    if (std::string(program.name) == "assetgen" || std::string(program.name) == "salon_bench") continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " " + c.path.string());
      // The window takes its script as --script; without one it would play.
      const char* script = std::string(program.name) == "salon" ? "" : " -";
      Output r = run(program.path + " --assets '" + c.path.string() + "'" + script);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string(program.name) + ": assets folder \"" + c.path.string() + "\" " +
                           c.problem + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  fs::remove_all(dir);
}

// What a user may hand a program by mistake (or a child by chance): status 2, one line that
// names it, nothing written where it should not be, and no program growing without bound.
TEST(Cli, HostileInputsAreRefusedWithStatusTwoAndOneLine) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("cli_hostile_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "out" / "deep");
  std::ofstream(dir / "file") << "a file\n";
  auto write = [&](const fs::path& name, const std::string& text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  };
  write("range/a.txt", "picture x%d.png 1-100000000 4x4\n");
  write("escape/a.txt", "picture ../../escaped.png 4x4\n");
  write("fine/a.txt", "picture a.png 4x4\n");
  const std::string d = "'" + dir.string() + "'", assets = std::string(" --assets ") + SALON_TEST_ASSETS_DIR;
  const std::string headless = SALON_HEADLESS_BIN, preview = SALON_PREVIEW_BIN,
                    assetgen = SALON_ASSETGEN_BIN;
  int scripts = 0;
  auto place = [&](const std::string& line) {
    fs::path script = dir / ("place" + std::to_string(++scripts) + ".txt");
    std::ofstream(script) << line << "\ncompose " << (dir / "composed.png").string() << "\n";
    return preview + assets + " '" + script.string() + "'";
  };
  struct Case {
    std::string command;
    std::string line;  // the one line on stderr
  } cases[] = {
      {headless + assets + " " + d + "/folder",
       "salon-headless: script \"" + dir.string() + "/folder\" is a folder"},
      {preview + assets + " " + d + "/folder",
       "salon-preview: script \"" + dir.string() + "/folder\" is a folder"},
      {headless + assets + " /dev/zero", "salon-headless: line 1: longer than 16 MB"},
      {preview + assets + " /dev/zero", "salon-preview: line 1: longer than 16 MB"},
      {preview + " --assets " + d + "/empty -",
       "salon-preview: assets folder \"" + dir.string() + "/empty\" is empty"},
      {place("place Main_Play.png 100 100 255 0"),
       "salon-preview: line 1: scale \"0\" is not above 0 and at most 100"},
      {place("place Main_Play.png 100 100 255 nan"), "salon-preview: line 1: scale \"nan\" is not a number"},
      {place("place Main_Play.png 100 100 255 1e400"),
       "salon-preview: line 1: scale \"1e400\" is not a number"},
      {place("place Main_Play.png left top"), "salon-preview: line 1: X \"left\" is not a number"},
      {place("place Main_Play.png 1 2 half"), "salon-preview: line 1: opacity \"half\" is not a number"},
      {place("place Main_Play.png 1 2 999"), "salon-preview: line 1: opacity \"999\" is not from 0 to 255"},
      {place("place Main_Play.png 1"), "salon-preview: line 1: place wants PICTURE X Y [OPACITY [SCALE]]"},
      {place("place ../../../etc/x.png 1 2"),
       "salon-preview: line 1: picture \"../../../etc/x.png\" is outside the assets folder"},
      {place("place /etc/x.png 1 2"), "salon-preview: line 1: picture \"/etc/x.png\" is outside the assets folder"},
      {assetgen + " " + d + "/fine " + d + "/src " + d + "/file",
       "assetgen: output folder \"" + dir.string() + "/file\" is not a folder"},
      {assetgen + " " + d + "/fine " + d + "/src " + d + "/file/below",
       "assetgen: cannot make the output folder \"" + dir.string() + "/file/below\": Not a directory"},
      {assetgen + " " + d + "/fine " + d + "/src " + d + "/made --contact-sheet " + d + "/file",
       "assetgen: contact sheet folder \"" + dir.string() + "/file\" is not a folder"},
      {assetgen + " " + d + "/range " + d + "/src " + d + "/made",
       "assetgen: a.txt:1: a family name with %d needs a range FIRST-LAST, from 0 to 9999, at most 1000 "
       "numbers"},
      {assetgen + " " + d + "/escape " + d + "/src " + d + "/out/deep",
       "assetgen: a.txt:1: \"../../escaped.png\" is not a name inside the output folder"},
#ifdef SALON_DESKTOP_BIN
      // Refused before any window opens, so also without a display.
      {std::string(SALON_DESKTOP_BIN) + assets + " --script " + d + "/folder",
       "salon: script \"" + dir.string() + "/folder\" is a folder"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Output r = run(c.command);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "escaped.png"));
  EXPECT_FALSE(fs::exists(dir / "composed.png")) << "nothing composed from a refused line";
#ifdef SALON_DESKTOP_BIN
  // A window that would need gigabytes of buffers is a wrong argument.
  Output big = run(std::string(SALON_DESKTOP_BIN) + " --size 16384x16384");
  EXPECT_EQ(big.status, 2);
  EXPECT_EQ(big.err.rfind("salon: --size wants WxH, each side from 16 to 4096", 0), 0u) << big.err;
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
#define SALON_MEASURE_CHILDREN 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define SALON_MEASURE_CHILDREN 1
#endif
#endif
#ifdef SALON_MEASURE_CHILDREN
  // The largest of them all (the shadow memory of a sanitizer build would not say).
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LE(children.ru_maxrss, 200 * 1024) << "KiB at most, for any program above";
#endif
  fs::remove_all(dir);
}

TEST(Cli, RunListsTheDemosWhenTheNameIsMissingOrWrong) {
  const std::string script = std::string(SALON_SOURCE_DIR) + "/run";
  struct Case {
    const char* args;
    const char* complaint;
  } cases[] = {
      {"--demo", "--demo needs the name of a demo"},
      {"--demo no-such-demo", "no demo \"no-such-demo\""},
      {"--demo ../run", "no demo \"../run\""},  // names, not paths
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Output r = run(script + " " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    // The two spaces and the newline match a demo's whole line in the list, so "spa" is not
    // satisfied by a longer name that begins with it.
    for (const char* demo : {"menus", "spa", "makeup", "dressup"})
      EXPECT_NE(r.err.find(std::string("  ") + demo + "\n"), std::string::npos) << demo << " in " << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Cli, RunHelpTellsWhatItCanDo) {
  Output r = run(std::string(SALON_SOURCE_DIR) + "/run --help");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* what : {"--demo NAME", "--web", "--help"})
    EXPECT_NE(r.out.find(what), std::string::npos) << what << " in " << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
