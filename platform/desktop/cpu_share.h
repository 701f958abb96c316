// How the window's work shares the cores: the frames first, decoding pages in what they leave.
#pragma once

namespace desktop {

// Mesa's software GL (llvmpipe) splits each frame among as many threads as the process has
// cores, and the frame is done only when the last share is. When the X server or anything else
// takes one of those cores for a moment, the whole frame waits for that share: on 2 cores at
// 1080x1440 one frame in ten took twice the median. With twice as many, smaller shares, the
// other threads take up the slack. The user's own LP_NUM_THREADS is kept; GPU drivers ignore it.
int softwareRasterThreads(int usableCores);  // 2 per core, from 2 to Mesa's most (16)
// Sets LP_NUM_THREADS for the cores this process may run on, unless it is set already. Call it
// before SDL opens the display and before any other thread runs (it changes the environment).
void shareSoftwareRasterising();
// The cores this process may run on (its affinity, e.g. under taskset), at least 1.
int usableCores();

// Puts the calling thread behind every ordinary thread (SCHED_IDLE; nice 19 where that is
// refused): it runs when the frames leave a core free, and any frame work that wakes up takes
// the core back at once. Meant for the page decoders, so that decoding the next screen's
// pages never lengthens a frame of the screen on show. False if neither could be set.
bool giveWayToFrames();

}  // namespace desktop
