// salon-headless as a program: script commands, @NAME points, the dump, and bad input.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/log.h"
#include "platform/common/events.h"
#include "platform/common/frame_step.h"
#include "platform/common/json.h"
#include "platform/common/script.h"
#include "tests/support/command.h"

namespace {

// What one run of the program leaves behind: status is compared with 0 for a good script and 2 for
// a refused one, and out holds both output streams, so a test can look for dumps, narration and
// error messages in one string.
struct Result {
  int status;
  std::string out;
};

// Runs salon-headless with the script on standard input; stderr joins stdout.
Result runHeadless(const std::string& script, const std::string& args = "") {
  // ctest runs tests in parallel processes: one script file each.
  static int count = 0;
  // The process id keeps parallel test processes apart and the counter keeps the runs within one
  // process apart, since several tests here start the program two or more times.
  std::string path = testing::TempDir() + "runner_script_" + std::to_string(getpid()) + "_" +
                     std::to_string(++count) + ".txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the shell opens it as input.
  std::ofstream(path) << script;
  std::string cmd = std::string(SALON_HEADLESS_BIN) + " --assets " + SALON_TEST_ASSETS_DIR + " " +
                    args + " - < " + path + " 2>&1";
  salontest::CommandResult c = salontest::runCommand(cmd);
  return {c.status, std::move(c.out)};
}

// Two dumps around a tap: the first must show the home screen and its launch events, the second
// the next screen and only what happened in between.
TEST(Runner, DumpHasEveryKeyAndFollowsTheGame) {
  Result r = runHeadless("wait 0.5\ndump\ntap @Play_Button\nwait 1.5\ndump\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // A dump is one line, so the first line break separates the two. If there were none, npos + 1
  // would wrap to 0, leaving first empty, and the key checks would fail.
  auto second = r.out.find('\n') + 1;
  std::string first = r.out.substr(0, second), last = r.out.substr(second);
  for (const char* key : {"\"t\": 0.5", "\"visible\": [768, 1024]", "\"screen\": \"Home_Screen\"",
                          "\"transition\": false", "\"MUSIC\": 1", "\"Next_lips\": 0",
                          "\"name\": \"Play_Button\"", "\"kind\": \"sprite\"",
                          "\"picture\": \"Main_Play.png\"", "\"box\": [", "\"actions\": 1",
                          "\"kind\": \"ad\", \"op\": \"banner\", \"arg\": 1",
                          "\"op\": \"play\", \"file\": \"BG_sound.mp3\", \"loop\": true"})
    EXPECT_NE(first.find(key), std::string::npos) << key << " missing in " << first.substr(0, 400);
  EXPECT_NE(last.find("\"screen\": \"Level_Screen\""), std::string::npos);
  EXPECT_NE(last.find("\"file\": \"Plybtn.mp3\""), std::string::npos);
  EXPECT_EQ(last.find("BG_sound.mp3"), std::string::npos) << "events are only those since the last dump";
}

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The second dump follows the tap with no wait, so it catches the fade while it is still running.
TEST(Runner, EveryNodeAndEventCarriesAllItsKeysAndAFadeShowsTheIncomingScreen) {
  Result r = runHeadless("dump\ntap @Play_Button\ndump\n");
  ASSERT_EQ(r.status, 0) << r.out;
  auto cut = r.out.find('\n') + 1;
  std::string home = r.out.substr(0, cut), fading = r.out.substr(cut);
  // Each node object opens with its name key, so this counts the nodes. A key found fewer times
  // than that is missing from some node, which a plain search for the key would not show.
  size_t nodes = occurrences(home, "{\"name\": ");
  EXPECT_EQ(nodes, 8u) << "the home screen's eight sprites";
  for (const char* key : {"\"kind\": \"sprite\"", "\"picture\": ", "\"x\": ", "\"y\": ",
                          "\"scaleX\": ", "\"scaleY\": ", "\"rotation\": ", "\"opacity\": ",
                          "\"z\": ", "\"box\": [", "\"actions\": "})
    EXPECT_EQ(occurrences(home, key), nodes) << key;
  EXPECT_EQ(occurrences(home, "\"visible\": "), nodes + 1) << "every node and the area";
  // The colon after the closing quote makes this match a key, not the same word used as a value.
  for (const char* name : {"MUSIC", "Next_eyebrow", "Next_eyecolor", "Next_eyelinear",
                           "Next_blusher", "Next_eyeshadow", "Next_lips"})
    EXPECT_EQ(occurrences(home, std::string("\"") + name + "\": "), 1u) << name;
  EXPECT_NE(home.find("\"kind\": \"log\", \"tag\": \"main\", \"level\": 3, \"text\": "
                      "\"stage_app_init\""),
            std::string::npos)
      << home.substr(home.find("\"events\""), 300);
  EXPECT_NE(fading.find("\"screen\": \"Level_Screen\", \"transition\": true"), std::string::npos)
      << fading.substr(0, 200);
  EXPECT_NE(fading.find("{\"name\": \"Spa_Button\""), std::string::npos)
      << "the nodes are the incoming screen's";
  EXPECT_NE(fading.find("\"kind\": \"scene\", \"op\": \"replace\", \"to\": \"Level_Screen\""),
            std::string::npos);
}

// Each run is a new process, so the second tap starts with the sound on whatever the first one
// did.
TEST(Runner, NamedPointsWithOffsets) {
  // The sound button's centre moved well off it touches nothing; on it, it mutes.
  Result off = runHeadless("tap @Sound_Button+300,0\ndump\n");
  Result on = runHeadless("tap @Sound_Button+10,-10\ndump\n");
  EXPECT_NE(off.out.find("\"MUSIC\": 1"), std::string::npos);
  EXPECT_NE(on.out.find("\"MUSIC\": 0"), std::string::npos);
}

// The three lines are looked for independently, so this test does not fix their order.
TEST(Runner, NarrationTellsWhatHappened) {
  Result r = runHeadless("tap @Play_Button\nwait 1.2\ndump\n", "--narrate");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("sound  Plybtn.mp3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("screen replace -> Level_Screen"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("now on Level_Screen"), std::string::npos) << r.out;
}

TEST(Runner, NarrationTellsWhatChangedAndKeepsTheGameLogForVerbose) {
  // The first dump gives the state to compare with, the second follows the muting, and the third
  // follows a drag that changes nothing, so "changed:" may appear just once.
  const char* script = "dump\ntap @Sound_Button\nwait 0.5\ndump\ndrag 100 100 300 100 5\ndump\n";
  Result told = runHeadless(script, "--narrate");
  ASSERT_EQ(told.status, 0) << told.out;
  EXPECT_NE(told.out.find("changed: MUSIC 1 -> 0"), std::string::npos) << told.out;
  EXPECT_NE(told.out.find("picture: Sound_Button -> Main_Mute.png"), std::string::npos) << told.out;
  EXPECT_EQ(told.out.find("log "), std::string::npos) << "the game's log lines only with --verbose";
  EXPECT_EQ(occurrences(told.out, "changed:"), 1u) << "nothing changed at the third dump";

  // Run without --narrate: the last check below shows that --verbose tells the changes as well as
  // the log lines.
  Result verbose = runHeadless(script, "--verbose");
  ASSERT_EQ(verbose.status, 0) << verbose.out;
  EXPECT_NE(verbose.out.find("log    [main] stage_app_init"), std::string::npos) << verbose.out;
  // The drag's last number is its count of moves, 5 here, and each move logs one line.
  EXPECT_EQ(occurrences(verbose.out, "log    [stage] POSX ==="), 5u) << "one per move";
  EXPECT_NE(verbose.out.find("changed: MUSIC 1 -> 0"), std::string::npos);
}

TEST(Runner, BadLinesStopWithTheirLineNumber) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"wait 1\n# fine\njump 3 4\n", "line 3: unknown command \"jump\""},
      {"tap 10 ten\n", "line 1: bad point"},
      {"wait -1\n", "line 1: wait needs"},
      {"\ntap @Nobody\n", "line 2: unknown name \"Nobody\""},
      {"drag 1 2 3 4 many\n", "line 1: drag needs"},
      {"dump extra\n", "line 1: unexpected \"extra\""},
      // Numbers a float cannot hold, or that would stall the run for days.
      {"wait 1\nmove 313 4e41\n", "line 2: point \"313 4e41\" out of range"},
      {"tap @Play_Button+1e300,0\n", "line 1: offset out of range"},
      {"wait 1e9\n", "line 1: wait \"1e9\" is too long (at most 3600 seconds)"},
      {"wait 1e18\n", "line 1: wait \"1e18\" is too long"},
  };
  for (auto& c : cases) {
    Result r = runHeadless(c.script);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.script << " said: " << r.out;
  }
}

TEST(Runner, AHugeBadLineIsQuotedByItsStartOnly) {
  std::string junk(10 << 20, 'x');
  Result r = runHeadless("wait 0\n" + junk + "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("line 2: unknown command \"xxxxxxxxxx"), std::string::npos)
      << r.out.substr(0, 200);
  EXPECT_LT(r.out.size(), 200u) << "the message quotes a short prefix";
  // Past its limit a line is not even read to its end: input without line breaks is refused
  // before it fills the memory.
  Result endless = runHeadless("wait 0\n" + std::string(frontend::kMaxLineBytes + 1, 'y'));
  EXPECT_EQ(endless.status, 2);
  EXPECT_EQ(endless.out, "salon-headless: line 2: longer than 16 MB\n");
}

TEST(Runner, ATapInTheBackgroundDoesNothing) {
  // The second wait, after the return to the foreground, would reveal a tap that had been queued
  // instead of dropped.
  Result r = runHeadless("background\ntap @Play_Button\nwait 1.5\nforeground\nwait 1.5\ndump\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"screen\": \"Home_Screen\""), std::string::npos) << r.out.substr(0, 300);
  EXPECT_EQ(r.out.find("Plybtn.mp3"), std::string::npos) << "no click either";
  EXPECT_EQ(occurrences(r.out, "dropped: the app is in the background"), 2u)
      << "one line for the down and one for the up";
  // Back in the foreground the same tap plays.
  Result back = runHeadless("background\nforeground\ntap @Play_Button\nwait 1.5\ndump\n");
  EXPECT_NE(back.out.find("\"screen\": \"Level_Screen\""), std::string::npos);
}

// As a device does: going to the background cancels the touch that is down, so its later
// moves and its release reach nothing (the window and the page do the same).
TEST(Runner, BackgroundCancelsTheTouchThatIsDown) {
  Result r = runHeadless("down 100 100\nmove 110 110\nbackground\nforeground\nmove 120 120\n"
                         "up 120 120\ndump\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("POSX ===110.000000"), std::string::npos) << "the move before counts";
  EXPECT_EQ(r.out.find("POSX ===120.000000"), std::string::npos) << "the touch is gone";
  // In the spa the soap cancelled so is still in hand (a cancel leaves it there), and the
  // next touch rubs with it.
  Result spa = runHeadless("tap @Play_Button\nwait 1.5\ntap @Spa_Button\nwait 1.5\n"
                           "down @Soap_Icon\nbackground\nforeground\nmove 384 700\ndump\n");
  ASSERT_EQ(spa.status, 0) << spa.out;
  EXPECT_EQ(spa.out.find("POSX ===384.000000"), std::string::npos) << spa.out.substr(0, 300);
}

// Warnings and errors go to standard error as they happen, whatever the dump's window of
// events keeps: a missing page is named even when the one dump comes too late to hold it.
TEST(Runner, ProblemsReachStandardErrorOnceEachWhateverTheEventWindowKeeps) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("runner_assets_" + std::to_string(getpid()));
  fs::remove_all(dir);
  // The assets as they are, but for one page: links, not copies.
  fs::path from = SALON_TEST_ASSETS_DIR;
  for (const fs::path& sub : {fs::path(), fs::path("pages"), fs::path("pages") / "1x"}) {
    fs::create_directories(dir / sub);
    for (const fs::directory_entry& e : fs::directory_iterator(from / sub)) {
      fs::path name = sub / e.path().filename();
      if (name == "pages" || name == fs::path("pages") / "1x" ||
          name == fs::path("pages") / "1x" / "home-1.png")
        continue;
      fs::create_symlink(fs::absolute(e.path()), dir / name);
    }
  }
  std::string script = dir.string() + ".txt", err = dir.string() + ".err";
  std::ofstream(script) << "drag 100 100 300 300 6000\ndump\n";
  salontest::CommandResult c = salontest::runCommand(std::string(SALON_HEADLESS_BIN) + " --assets " +
                                                     dir.string() + " " + script + " 2>" + err);
  std::ifstream in(err);
  std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(occurrences(c.out, "home-1.png"), 0u) << "the window of events has moved on";
  EXPECT_GT(occurrences(c.out, "\"events_dropped\": "), 0u);
  // One line, naming the page (only warnings and errors: no move's line).
  EXPECT_EQ(occurrences(errors, "\n"), 1u) << errors;
  EXPECT_EQ(errors.rfind("E/stage: picture page \"pages/1x/home-1.png\"", 0), 0u) << errors;
  fs::remove_all(dir);
  fs::remove(script);
  fs::remove(err);
}

// The 1.1f case guards against float noise: widened to double it is about 1.10000002, yet it must
// be written as 1.1.
TEST(JsonWriter, NumbersReadBackAndNonFiniteOnesShowAsNull) {
  struct Case {
    double value;
    const char* text;
    // Whether writing the value must also leave one line in the log, as a number replaced by null
    // does.
    bool logged;
  } cases[] = {
      {0, "0", false},
      {-3, "-3", false},
      {0.5, "0.5", false},
      {1.1f, "1.1", false},
      {std::nan(""), "null", true},
      {HUGE_VAL, "null", true},
      {-HUGE_VAL, "null", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    // The sink holds a reference to lines, which lives for one pass of the loop, so it has to be
    // removed before the pass ends.
    stage::setLogSink([&](stage::LogLevel, const std::string&, const std::string& text) {
      lines.push_back(text);
    });
    EXPECT_EQ(frontend::jsonNumber(c.value), c.text) << c.value;
    stage::setLogSink(nullptr);
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << c.value;
    // EXPECT_EQ above lets the test go on after a failure, so the empty check keeps lines[0] from
    // reading past the end.
    if (c.logged && !lines.empty()) {
      EXPECT_NE(lines[0].find("is written as null"), std::string::npos) << lines[0];
    }
  }
}

// With a window of 3, a and b are taken first. Then c, d, e and f arrive, c is pushed out, and d,
// e and f remain with one counted as dropped.
TEST(EventRecord, KeepsOnlyWhatNoDumpTookAndAtMostItsWindow) {
  frontend::EventLog log(nullptr, 3);
  auto note = [&](const char* op) {
    frontend::Event e;
    e.kind = "app";
    e.op = op;
    log.record(e);
  };
  note("a");
  note("b");
  EXPECT_EQ(log.takeNew().size(), 2u);
  EXPECT_TRUE(log.events().empty()) << "taken events are forgotten";
  for (const char* op : {"c", "d", "e", "f"}) note(op);
  auto kept = log.takeNew();
  // Stops the test here on a wrong size, because front() on an empty list is undefined.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front().op, "d") << "the oldest went first";
  EXPECT_EQ(log.dropped(), 1u);
}

// What one real frame may advance the game by, in every front end with a real clock: a frame
// of any usual rate in full, a stall (a dragged window, a page coming back) by the cap only,
// and a clock that went backwards or gave no number not at all.
TEST(FrameStep, UsualFramesPassAStallIsCappedAndABadClockIsNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // Seconds since the last frame and the seconds the game may advance: 0.1 passes whole, while
    // 0.5, 3600 and infinity all give 0.1. The comparison is exact, so usual values must come
    // through unrounded.
    double elapsed, step;
  } cases[] = {{1.0 / 60, 1.0 / 60}, {1.0 / 144, 1.0 / 144}, {0.1, 0.1},  {0.5, 0.1},
               {3600, 0.1},          {inf, 0.1},             {0, 0},      {-0.25, 0},
               {-inf, 0},            {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(frontend::frameStep(c.elapsed), c.step) << c.elapsed;
}

// A script that never dumps must not grow the runner without end: it keeps a window of the
// latest events and the next dump says how many older ones went.
TEST(Runner, ALongScriptWithoutDumpsKeepsAWindowOfEventsAndTheDumpCountsTheRest) {
  // Every move writes a log line; 20,000 of them on the home screen (its moves do nothing else).
  std::string script = "drag 100 100 300 300 20000\ndump\ntap 1 1\ndump\n";
  Result r = runHeadless(script);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
  auto second = r.out.find('\n') + 1;
  std::string first = r.out.substr(0, second), last = r.out.substr(second);
  // Nodes and events both carry a "kind" key. Taking away the node kinds (sprite, node, particles)
  // leaves the events, so a new kind of node in the dump must be subtracted here too.
  size_t kept = occurrences(first, "\"kind\": ");
  kept -= occurrences(first, "\"kind\": \"sprite\"") + occurrences(first, "\"kind\": \"node\"") +
          occurrences(first, "\"kind\": \"particles\"");
  EXPECT_EQ(kept, frontend::EventLog::kDefaultLimit);
  // The closing brace in the pattern requires the dropped count to be the last key of the dump.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first, m, std::regex("\"events_dropped\": ([0-9]+)\\}")))
      << first.substr(first.size() - 200);
  // The launch's events and the 20,000 moves' lines, less the window.
  EXPECT_GT(std::stoul(m[1]), 20000 - frontend::EventLog::kDefaultLimit);
  EXPECT_NE(first.find("POSX ===300.000000,POSY====300.000000"), std::string::npos)
      << "the latest are kept";
  // The tap between the dumps records far fewer events than the window holds, so anything but 0
  // would be the first dump's count carried over.
  EXPECT_NE(last.find("\"events_dropped\": 0}"), std::string::npos) << "counted once";

  Result told = runHeadless(script, "--narrate");
  ASSERT_EQ(told.status, 0) << told.out.substr(0, 400);
  EXPECT_EQ(occurrences(told.out, "older events were not kept"), 1u) << told.out.substr(0, 800);
}

TEST(Runner, QuitStopsReadingAndSizeSetsTheVisibleArea) {
  // "jump" is an unknown command that would end the run with status 2, so status 0 shows that
  // nothing after quit is read.
  Result r = runHeadless("dump\nquit\njump\n", "--size 1152x2048");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"visible\": [1152, 2048]"), std::string::npos);
}

}  // namespace
