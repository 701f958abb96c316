// A child's hands on a phone, at random, over the whole page (the game, the bands, the camera):
// taps, holds of 0.4-4 s (some on the camera), drags in any direction (some from the edges), two
// fingers at once. Counts what must never happen: navigations away from the game, photos, share
// sheets. Goal: 0 / 0 / 0.
//
//   node bench/monkey_bench.mjs [--minutes M] [--site DIR] [--seed N]
//
// M defaults to 10. A Pixel 7 with touch (chromium's descriptor), through chromium's own touch
// input (CDP Input.dispatchTouchEvent). Every minute a line: touches so far and the counts.
import path from 'node:path';
import { createRequire } from 'node:module';
import { launchBrowser, serveSite, siteDir, waitForScreen } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const minutes = Number(option('--minutes', 10));
let seed = Number(option('--seed', Date.now() % 100000));
const random = () => {  // mulberry32: the same seed, the same run
  seed = (seed + 0x6D2B79F5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const between = (a, b) => a + (b - a) * random();
const firstSeed = seed;

const site = await serveSite({ dir: path.resolve(option('--site', siteDir)) });
const browser = await launchBrowser();
const context = await browser.newContext({ ...devices['Pixel 7'] });
const page = await context.newPage();
const counts = { navigations: 0, photos: 0, shares: 0, popups: 0, touches: 0, holds: 0, cameraHolds: 0, drags: 0 };
page.on('download', () => counts.photos++);
page.on('popup', () => counts.popups++);
// Away only: the run's own way back to the game is not counted.
let counting = false;
page.on('framenavigated', (frame) => {
  if (counting && frame === page.mainFrame() && frame.url() !== site.url) counts.navigations++;
});
// The share sheet, counted instead of opened (kept by node: a page that left and came back
// starts from nothing).
await page.exposeFunction('__shared', () => { counts.shares++; });
await page.addInitScript(() => {
  navigator.share = async () => { window.__shared(); };
  navigator.canShare = () => true;
});
// Something to go back to: a swipe back would land here.
await page.goto('about:blank');
await page.goto(site.url);
await waitForScreen(page, 'Home_Screen', 60000);
counting = true;
const cdp = await context.newCDPSession(page);
const send = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
const { width: vw, height: vh } = page.viewportSize();
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const cameraBox = async () => page.evaluate(() => {
  const c = document.getElementById('camera');
  if (c.hidden) return null;
  const b = c.getBoundingClientRect();
  return { x: b.left, y: b.top, w: b.width, h: b.height };
});
const somewhere = () => ({ x: between(1, vw - 1), y: between(1, vh - 1) });

const end = Date.now() + minutes * 60000;
let nextReport = Date.now() + 60000;
const report = async (last = false) => {
  const url = page.url();
  console.log(`${last ? 'end' : new Date().toISOString().slice(11, 19)}: ${counts.touches} touches ` +
              `(${counts.holds} holds, ${counts.cameraHolds} on the camera, ${counts.drags} drags); ` +
              `navigations away ${counts.navigations}, photos ${counts.photos}, share sheets ${counts.shares}` +
              `${counts.popups ? `, popups ${counts.popups}` : ''}; ${url === site.url ? 'still in the game' : 'at ' + url}`);
};
try {
  while (Date.now() < end) {
    if (page.url() !== site.url) {  // left: count it, and come back to go on
      await page.goto(site.url);
      await waitForScreen(page, 'Home_Screen', 60000);
    }
    const kind = random();
    counts.touches++;
    if (kind < 0.45) {  // a tap
      await send('touchStart', [{ ...somewhere(), id: 1 }]);
      await pause(between(30, 200));
      await send('touchEnd', []);
    } else if (kind < 0.6) {  // a hold of 0.4-4 s, a third of them on the camera, with a little wobble
      counts.holds++;
      const cam = random() < 0.35 ? await cameraBox() : null;
      if (cam) counts.cameraHolds++;
      const at = cam ? { x: cam.x + between(0.2, 0.8) * cam.w, y: cam.y + between(0.2, 0.8) * cam.h } : somewhere();
      await send('touchStart', [{ ...at, id: 1 }]);
      const hold = between(400, 4000);
      for (let t = 0; t < hold; t += 250) {
        await pause(250);
        await send('touchMove', [{ x: at.x + between(-3, 3), y: at.y + between(-3, 3), id: 1 }]);
      }
      // Sometimes the finger then wanders off in any direction before it lifts.
      if (random() < 0.5) {
        const to = somewhere();
        for (let i = 1; i <= 10; i++) {
          await send('touchMove', [{ x: at.x + ((to.x - at.x) * i) / 10, y: at.y + ((to.y - at.y) * i) / 10, id: 1 }]);
          await pause(20);
        }
      }
      await send('touchEnd', []);
    } else if (kind < 0.9) {  // a drag, half of them from an edge
      counts.drags++;
      const edge = random() < 0.5;
      const from = edge ? { x: random() < 0.5 ? 1 : vw - 1, y: between(1, vh - 1) } : somewhere();
      const to = edge ? { x: from.x < vw / 2 ? between(vw / 2, vw - 1) : between(1, vw / 2), y: from.y + between(-60, 60) } : somewhere();
      const steps = Math.round(between(4, 20));
      await send('touchStart', [{ ...from, id: 1 }]);
      for (let i = 1; i <= steps; i++) {
        await send('touchMove', [{ x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps, id: 1 }]);
        await pause(16);
      }
      await send('touchEnd', []);
    } else {  // two fingers, held a moment, maybe moving apart
      const a = somewhere(), b = somewhere();
      await send('touchStart', [{ ...a, id: 1 }, { ...b, id: 2 }]);
      for (let i = 0; i < 6; i++) {
        await pause(between(50, 300));
        await send('touchMove', [{ x: a.x - i * 5, y: a.y, id: 1 }, { x: b.x + i * 5, y: b.y, id: 2 }]);
      }
      await send('touchEnd', []);
    }
    await pause(between(50, 600));
    if (Date.now() >= nextReport) {
      nextReport += 60000;
      await report();
    }
  }
  await report(true);
  console.log(`seed ${firstSeed}`);
} finally {
  await browser.close();
  await site.close();
}
