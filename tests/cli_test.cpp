// Every program as a user meets it first: --help and -h print the usage on stdout with status 0,
// a wrong argument prints it on stderr with status 2; ./run lists the demos it knows.
#include <gtest/gtest.h>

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
                               {"salon-preview", SALON_PREVIEW_BIN}};
#ifdef SALON_DESKTOP_BIN
  // The window program joins the list just in builds that define its path, so the tests have to
  // hold with or without it.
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
  // Leftovers of a run that was cut short would make mkfifo() and create_symlink() fail, as both
  // refuse a name that exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "file.txt") << "not a folder\n";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The two links point at each other, so following either one ends in an error and never reaches
  // a file or a folder. That is how the "cannot be read" case differs from a path that is merely
  // absent.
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
    if (std::string(program.name) == "assetgen") continue;  // it has no assets folder to read
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " " + c.path.string());
      // The window takes its script as --script; without one it would play.
      const char* script = std::string(program.name) == "salon" ? "" : " -";
      // The quotes keep a path with spaces as one argument when the shell splits the command.
      Output r = run(program.path + " --assets '" + c.path.string() + "'" + script);
      EXPECT_EQ(r.status, 2);
      // The whole of stderr is compared, so this refusal must be a single line with no usage after
      // it, unlike that of a wrong option.
      EXPECT_EQ(r.err, std::string(program.name) + ": assets folder \"" + c.path.string() + "\" " +
                           c.problem + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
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
