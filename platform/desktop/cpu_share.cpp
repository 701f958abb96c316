/*
 * Counts the cores open to this process, sizes the software GL's thread count from that, and
 * lowers the calling thread's priority for background work.
 */
#include "platform/desktop/cpu_share.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace desktop {

namespace {
constexpr int kMesaMostRasterThreads = 16;
}  // namespace

// 1 core gives 2 threads, 4 give 8, and 12 give 16 rather than 24.
int softwareRasterThreads(int usableCores) { return std::clamp(2 * usableCores, 2, kMesaMostRasterThreads); }

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void shareSoftwareRasterising() {
  setenv("LP_NUM_THREADS", std::to_string(softwareRasterThreads(usableCores())).c_str(), /*overwrite=*/0);
}

bool giveWayToFrames() {
  // SCHED_IDLE accepts only priority 0, hence the zeroed struct.
  sched_param none{};
  if (sched_setscheduler(0, SCHED_IDLE, &none) == 0) return true;
  // Per thread on Linux: the calling thread's own niceness.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19) == 0;
}

}  // namespace desktop
