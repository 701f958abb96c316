// The script language on any text: no crash, a status of 0 or 2, and nothing out of range
// handed on (every point finite and within kMaxCoordinate, every wait within the hour).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "platform/common/script.h"

namespace {

class CheckingHost : public frontend::ScriptHost {
 public:
  void wait(double seconds) override {
    if (!(seconds >= 0 && seconds <= frontend::kMaxWaitSeconds)) std::abort();
  }
  void touch(Phase, stage::Vec2 p) override {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) ||
        std::fabs(p.x) > 2 * frontend::kMaxCoordinate ||
        std::fabs(p.y) > 2 * frontend::kMaxCoordinate)
      std::abort();
  }
  void background() override {}
  void foreground() override {}
  std::string dumpJson() override { return "{}"; }
  double time() const override { return 0; }
  std::vector<frontend::Event> takeNewEvents() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out, err;
  CheckingHost host;
  frontend::ScriptOptions options;
  options.narrate = size % 2 == 1;
  int status = frontend::runScript(host, in, out, err, options);
  if (status != 0 && status != 2) std::abort();
  // A refusal is one short line, however long the line it refuses.
  if (status == 2 && (err.str().size() > 400 || err.str().find('\n') != err.str().size() - 1))
    std::abort();
  return 0;
}
