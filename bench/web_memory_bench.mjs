// The page on a 2x phone (Pixel 7), for the two things a small phone pays for:
//
// 1. Start-up with the CPU throttled (THROTTLE, default 4x, CDP Emulation.setCPUThrottlingRate):
//    every long task (a main-thread task over 50 ms, PerformanceObserver 'longtask') from the
//    navigation to 10 s after the home screen arrived: how many, the longest, their blocking
//    time (the part of each over 50 ms, summed) and, for the five longest, when they started
//    and how long they took. Goals: none over 100 ms, blocking <= 300 ms.
// 2. The program's (wasm) memory, which never shrinks: after home, menu, spa, studio and the
//    wardrobe, ROUNDS times (default 2), at MEMORY_THROTTLE (default 1: unthrottled), with the
//    texture memory alive and the largest page in use (salon.pictures()). Goal: <= 96 MiB after
//    every screen.
//
// RUNS (default 3) page loads for part 1; medians of its figures, and every run's longest.
// ROUNDS=0 measures part 1 only.
//
//   node bench/web_memory_bench.mjs          (after platform/web/build.sh)
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { serve as serveSite } from '../platform/web/serve.mjs';
import { launchBrowser, openPage, siteDir, waitForScreen } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const { defaultBrowserType: _, ...pixel7 } = devices['Pixel 7'];
const throttle = Number(process.env.THROTTLE || 4);
const runs = Number(process.env.RUNS ?? 3);
const rounds = Number(process.env.ROUNDS ?? 2);
const memoryThrottle = Number(process.env.MEMORY_THROTTLE || 1);
const throttled = (rate) => async (p) => {
  const cdp = await p.context().newCDPSession(p);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
};

// Installed before the page's own scripts: every long task from the start, with its start time.
const watchLongTasks = () => {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
};

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : 0;
};
const mib = (bytes) => (bytes / 1048576).toFixed(1);

// Page sizes, from the index of each set the native build generated ("pages/2x/home-0.png": w, h).
const assets = process.env.SALON_ASSETS || new URL('../build/assets', import.meta.url).pathname;
const pageSizes = new Map();
for (const set of fs.existsSync(path.join(assets, 'pages')) ? fs.readdirSync(path.join(assets, 'pages')) : []) {
  const index = path.join(assets, 'pages', set, 'index.txt');
  if (!fs.existsSync(index)) continue;
  for (const line of fs.readFileSync(index, 'utf8').split('\n')) {
    const [kind, name, w, h] = line.split(' ');
    if (kind === 'page') pageSizes.set(`pages/${set}/${name}`, { width: Number(w), height: Number(h) });
  }
}

const browser = await launchBrowser();
const site = await serveSite({ dir: siteDir });
try {
  console.log(`Start-up on a Pixel 7 at ${throttle}x CPU, navigation to 10 s after home (${runs} runs)`);
  const counts = [], longest = [], blocking = [];
  for (let r = 0; r < runs; ++r) {
    const { page, context } = await openPage(browser, site.url, pixel7, {
      beforeLoad: async (p) => {
        await p.addInitScript(watchLongTasks);
        await throttled(throttle)(p);
      },
    });
    await waitForScreen(page, 'Home_Screen', 120000);
    const homeAt = await page.evaluate(() => performance.now());
    await page.waitForTimeout(10000);
    const tasks = (await page.evaluate(() => window.__longTasks)).filter((t) => t.start <= homeAt + 10000);
    const set = `${await page.evaluate(() => window.salon.pictures().density)}x`;
    const top = [...tasks].sort((a, b) => b.ms - a.ms);
    counts.push(tasks.length);
    longest.push(top.length ? top[0].ms : 0);
    blocking.push(tasks.reduce((s, t) => s + Math.max(0, t.ms - 50), 0));
    console.log(`  run ${r + 1} (${set} set, home at ${(homeAt / 1000).toFixed(2)} s): ${tasks.length} long tasks,` +
                ` longest ${longest.at(-1).toFixed(0)} ms, blocking ${blocking.at(-1).toFixed(0)} ms;` +
                ` longest five: ${top.slice(0, 5).map((t) => `${t.ms.toFixed(0)} ms at ${(t.start / 1000).toFixed(2)} s`).join(', ')}`);
    await context.close();
  }
  console.log(`  median: ${median(counts)} long tasks, longest ${median(longest).toFixed(0)} ms (goal <= 100),` +
              ` blocking ${median(blocking).toFixed(0)} ms (goal <= 300)`);

  if (rounds > 0) {
    console.log(`\nwasm memory on a Pixel 7 (2x) at ${memoryThrottle}x CPU, ${rounds} rounds of every screen`);
    const { page, context } = await openPage(browser, site.url, pixel7, { beforeLoad: throttled(memoryThrottle) });
    await waitForScreen(page, 'Home_Screen', 120000);
    await page.evaluate(() => window.salon.allDownloaded);
    const screens = [
      ['home', 'Home_Screen', ''],
      ['menu', 'Level_Screen', 'tap @Play_Button\n'],
      ['spa', 'SPA_View', 'tap @Spa_Button\n'],
      ['studio', 'MakeUp_View', 'tap @Menu_Button\nwait 1.5\ntap @Makeup_Button\n'],
      ['wardrobe', 'DressUp_View', 'tap @Menu_Button\nwait 1.5\ntap @Dressup_Button\n'],
      ['home again', 'Home_Screen', 'tap @Menu_Button\nwait 1.5\ntap @Home_Button\n'],
    ];
    let peak = 0;
    console.log(`${'screen'.padEnd(22)} ${'wasm'.padStart(10)} ${'textures'.padStart(10)}  largest page`);
    for (let round = 1; round <= rounds; ++round)
      for (const [name, screen, path] of screens) {
        if (round > 1 && name === 'home') continue;
        if (path) await page.evaluate((s) => window.salon.script(s), path);
        await waitForScreen(page, screen, 60000);
        await page.waitForTimeout(2000);  // its pages decoded and up
        const m = await page.evaluate(() => {
          const p = window.salon.pictures();
          return { wasm: window.Module.HEAP8.length, textures: p.texture_bytes, pages: p.pages };
        });
        let largest = null;
        for (const file of m.pages) {
          const size = pageSizes.get(file);
          if (size && (!largest || size.width * size.height > largest.width * largest.height)) largest = { file, ...size };
        }
        m.largest = largest;
        peak = Math.max(peak, m.wasm);
        const shown = m.largest ? `${m.largest.file} ${m.largest.width}x${m.largest.height}` +
                                    ` (${mib(m.largest.width * m.largest.height * 4)} MiB decoded)` : '-';
        console.log(`${`${name}, round ${round}`.padEnd(22)} ${mib(m.wasm).padStart(6)} MiB` +
                    ` ${m.textures === undefined ? "-".padStart(10) : `${mib(m.textures).padStart(6)} MiB`}  ${shown}`);
      }
    console.log(`most wasm memory: ${mib(peak)} MiB (goal <= 96)`);
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}
