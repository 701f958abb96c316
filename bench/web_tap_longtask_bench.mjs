// Does a tap make the page's main thread stall? On a Pixel 7 (chromium's descriptor, the 2x
// pictures) with the CPU slowed 4x (CDP Emulation.setCPUThrottlingRate), each journey is run
// with and without one more tap, and the long tasks (PerformanceObserver 'longtask', over 50 ms)
// from the moment that tap comes (or would come) to 3 s after are counted:
//   change  menu -> wardrobe by touch, and the extra tap 0.3 s into the fade, where the
//           finger was (the incoming wardrobe takes it);
//   wait    the same with the wardrobe's 2x and 1x packages held at the server, so the game
//           waits for its pictures; the extra tap 0.5 s into the wait (the wait takes it).
// The goal: the tap run has no long task the run without it lacks (the same count, and none
// longer than the untouched run's longest by more than noise).
//
//   node bench/web_tap_longtask_bench.mjs [RUNS] [JOURNEY]   (after platform/web/build.sh; RUNS: 3;
//   JOURNEY: change or wait, default both)
import { createRequire } from 'node:module';
import { dump, launchBrowser, openPage, pagePointOf, serveSite, waitForScreen } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const runs = Number(process.argv[2] || 3);
const journeys = process.argv[3] ? [process.argv[3]] : ['change', 'wait'];
const { defaultBrowserType: _, ...pixel7 } = devices['Pixel 7'];
const kWindowMs = 3000;

// Long tasks and touch-downs, in the page's clock, from before the page starts.
const observe = () => {
  window.__long = [];
  window.__taps = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__long.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  document.addEventListener('touchstart', (e) => window.__taps.push(e.timeStamp), { capture: true, passive: true });
};

async function journey(browser, kind, extraTap) {
  const held = kind === 'wait' ? ['/salon-2x-dressup.data', '/salon-1x-dressup.data'] : [];
  const site = await serveSite({ held });
  const { page, context } = await openPage(browser, site.url, pixel7, { beforeLoad: (p) => p.addInitScript(observe) });
  try {
    const home = await waitForScreen(page, 'Home_Screen', 60000);
    if (kind === 'change') await page.evaluate(() => window.salon.allDownloaded);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const play = await pagePointOf(page, home, 'Play_Button');
    await page.touchscreen.tap(play.x, play.y);
    const menu = await waitForScreen(page, 'Level_Screen', 60000);
    await page.waitForTimeout(1500);
    const wardrobe = await pagePointOf(page, menu, 'Dressup_Button');
    await page.touchscreen.tap(wardrobe.x, wardrobe.y);
    const pressed = await page.evaluate(() => window.__taps[window.__taps.length - 1]);
    let from;
    if (kind === 'change') {
      from = pressed + 300;
      await page.waitForFunction((t) => performance.now() >= t, from, { polling: 10 });
    } else {
      await page.waitForFunction(() => window.salon.waiting, null, { timeout: 20000, polling: 10 });
      from = await page.evaluate(() => performance.now() + 500);
      await page.waitForFunction((t) => performance.now() >= t, from, { polling: 10 });
    }
    // Both runs are looked at from the same moment: the one with the tap sends it then.
    if (extraTap) await page.touchscreen.tap(wardrobe.x, wardrobe.y);
    await page.waitForTimeout(kWindowMs);
    const tasks = await page.evaluate(([a, b]) => window.__long.filter((t) => t.start + t.ms > a && t.start < b),
                                      [from, from + kWindowMs]);
    const state = await dump(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    return { tasks: tasks.map((t) => ({ at: Math.round(t.start - from), ms: Math.round(t.ms) })), screen: state.screen };
  } finally {
    await context.close();
    await site.close();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await launchBrowser();
try {
  console.log(`Pixel 7, CPU 4x slower; long tasks (> 50 ms) in the ${kWindowMs / 1000} s from the tap (or from when it would come)`);
  console.log(`${'journey'.padEnd(22)} ${'count (runs)'.padEnd(16)} ${'longest ms (runs)'.padEnd(24)} tasks of the last run (start ms from the tap: length ms)`);
  for (const kind of journeys) {
    for (const extraTap of [false, true]) {
      const seen = [];
      for (let r = 0; r < runs; ++r) seen.push(await journey(browser, kind, extraTap));
      const counts = seen.map((s) => s.tasks.length);
      const longest = seen.map((s) => Math.max(0, ...s.tasks.map((t) => t.ms)));
      const last = seen[seen.length - 1];
      console.log(`${(kind + (extraTap ? ', tapped' : ', untouched')).padEnd(22)} ` +
                  `${(median(counts) + ' (' + counts.join(' ') + ')').padEnd(16)} ` +
                  `${(median(longest) + ' (' + longest.join(' ') + ')').padEnd(24)} ` +
                  `${last.tasks.map((t) => `${t.at}:${t.ms}`).join(' ') || '-'}  [${last.screen}]`);
    }
  }
} finally {
  await browser.close();
}
