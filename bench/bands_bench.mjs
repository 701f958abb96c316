// What the bands round the game cost: how long each copy of the screen into them takes (the
// page's work after a frame), how often one is made at rest and while a finger plays, and the
// CPU the page's renderer and the GPU process spend a second at rest on the home screen. Also
// a screenshot of each shape for the eye.
//
//   node bench/bands_bench.mjs [--site DIR] [--out DIR] [--seconds S]
//
// Shapes: a Pixel 7 upright (bands above and below) and a Galaxy Tab S4 on its side (bands left
// and right), both with touch. S (default 6) is each quiet and each busy stretch.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { launchBrowser, serveSite, siteDir, waitForScreen } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const site = await serveSite({ dir: path.resolve(option('--site', siteDir)) });
const out = path.resolve(option('--out', '/tmp/salon-bands'));
const seconds = Number(option('--seconds', 6));
fs.mkdirSync(out, { recursive: true });
const browser = await launchBrowser();
const cdp = await browser.newBrowserCDPSession();
const cpu = async () => {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const sum = (type) => processInfo.filter((p) => p.type === type).reduce((s, p) => s + p.cpuTime, 0);
  return { gpu: sum('GPU'), renderer: sum('renderer') };
};

const shapes = { 'phone upright': devices['Pixel 7'], 'tablet sideways': devices['Galaxy Tab S4 landscape'] };
try {
  for (const [name, device] of Object.entries(shapes)) {
    const context = await browser.newContext({ ...device });
    const page = await context.newPage();
    // Every call after a frame timed: the copies are the ones that draw into the bands.
    await page.addInitScript(() => {
      window.__after = [];
      let wrapped = null;
      // A copy is a call after which the page counts one more (before that count was kept, any
      // call of a millisecond or more).
      const timed = () => {
        const n = window.salon && window.salon.bandsCopies;
        const t = performance.now();
        wrapped();
        const ms = performance.now() - t;
        const copy = n === undefined ? ms >= 1 : window.salon.bandsCopies !== n;
        window.__after.push(copy ? ms : -1);
      };
      const watch = setInterval(() => {
        const m = window.Module;
        if (m && m.postMainLoop && m.postMainLoop !== timed) {
          wrapped = m.postMainLoop;
          m.postMainLoop = timed;
          clearInterval(watch);
        }
      }, 5);
    });
    await page.goto(site.url);
    await waitForScreen(page, 'Home_Screen', 60000);
    await page.evaluate(() => window.salon.allDownloaded);
    await page.waitForTimeout(1500);
    const take = () => page.evaluate(() => {
      const a = window.__after.splice(0);
      const copies = a.filter((ms) => ms >= 0).sort((x, y) => x - y);
      return { frames: a.length, copies: copies.length, longest: copies.at(-1) || 0,
               median: copies[Math.floor(copies.length / 2)] || 0 };
    });
    await take();
    const c0 = await cpu();
    await page.waitForTimeout(seconds * 1000);
    const c1 = await cpu();
    const quiet = await take();
    // A finger playing on the game, moving about the home screen.
    const box = await page.locator('#canvas').boundingBox();
    const end = Date.now() + seconds * 1000;
    for (let i = 0; Date.now() < end; i++) {
      const x = box.x + box.width * (0.75 + 0.1 * Math.sin(i / 5)), y = box.y + box.height * (0.15 + 0.05 * Math.cos(i / 7));
      await page.touchscreen.tap(x, y);
      await page.waitForTimeout(150);
    }
    const busy = await take();
    const filter = await page.evaluate(() => getComputedStyle(document.getElementById('backdrop')).filter);
    const file = path.join(out, name.replace(' ', '-') + '.png');
    await page.screenshot({ path: file });
    const ms = (v) => v.toFixed(2) + ' ms';
    console.log(`${name}: backdrop filter "${filter}"; at rest ${quiet.copies} copies in ${quiet.frames} frames, ` +
                `CPU ${((c1.gpu - c0.gpu) / seconds).toFixed(2)} s/s GPU process (${((c1.gpu - c0.gpu) * 1000 / quiet.frames).toFixed(0)} ms a frame), ` +
                `${((c1.renderer - c0.renderer) / seconds).toFixed(2)} s/s page`);
    console.log(`  a finger playing: ${busy.copies} copies in ${busy.frames} frames; a copy takes ` +
                `${ms(busy.median)} (median), ${ms(Math.max(busy.longest, quiet.longest))} at most; ${file}`);
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}
