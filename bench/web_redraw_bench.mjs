// The page at rest: for each screen, on a phone (1x pictures) and a tablet (2x), the share of
// animation frames that drew, WebGL calls per drawn frame and the page's main-thread time per
// second, over SECONDS (default 3) from 3 s after arriving, with nothing touched; and the same
// through a fade. Each row twice: as the game runs ("changes"), and with every frame drawn
// ("every frame", salon_every_frame: what every frame cost before frames were drawn only when
// something on show changed). The last column: the program's (wasm) memory after the screen.
//
//   node bench/web_redraw_bench.mjs [SECONDS]      (after platform/web/build.sh)
import { createRequire } from 'node:module';
import { serve as serveSite } from '../platform/web/serve.mjs';
import { launchBrowser, openPage, siteDir, waitForScreen } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const seconds = Number(process.argv[2] || 3);
const { defaultBrowserType: _a, ...phoneOptions } = devices['Galaxy S III'];
const { defaultBrowserType: _b, ...tabletOptions } = devices['Galaxy Tab S4'];

// Every WebGL call is counted (the prototype's methods wrapped before the page starts).
const countCalls = () => {
  window.__glCalls = 0;
  const proto = WebGLRenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (typeof d.value !== 'function' || name === 'constructor') continue;
    const f = d.value;
    proto[name] = function (...args) {
      ++window.__glCalls;
      return f.apply(this, args);
    };
  }
};

// Frames, frames drawn, WebGL calls and main-thread task seconds over `ms` of real time.
async function measure(page, cdp, ms) {
  const take = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const task = metrics.find((m) => m.name === 'TaskDuration').value;
    const p = await page.evaluate(() => ({ ...window.salon.pictures(), calls: window.__glCalls }));
    const wasm = await page.evaluate(() => window.Module.HEAP8.length);
    return { frames: p.frames, drawn: p.drawn_frames, calls: p.calls, task, wasm };
  };
  const a = await take();
  await page.waitForTimeout(ms);
  const b = await take();
  return { frames: b.frames - a.frames, drawn: b.drawn - a.drawn, calls: b.calls - a.calls,
           taskPerSecond: (b.task - a.task) / (ms / 1000), wasm: b.wasm };
}

const screens = [
  ['home', 'Home_Screen', ''],
  ['menu', 'Level_Screen', 'tap @Play_Button\nwait 1.5\n'],
  ['spa', 'SPA_View', 'tap @Spa_Button\nwait 1.5\n'],
  ['studio', 'MakeUp_View', 'tap @Menu_Button\nwait 1.5\ntap @Makeup_Button\nwait 1.5\n'],
  ['wardrobe', 'DressUp_View', 'tap @Menu_Button\nwait 1.5\ntap @Dressup_Button\nwait 1.5\n'],
];

const browser = await launchBrowser();
const site = await serveSite({ dir: siteDir });
const row = (label, m) => {
  const share = m.frames ? (100 * m.drawn) / m.frames : 0;
  const perDrawn = m.drawn ? (m.calls / m.drawn).toFixed(1) : '-';
  console.log(`${label.padEnd(30)} ${String(m.frames).padStart(7)} ${String(m.drawn).padStart(7)} ${share.toFixed(1).padStart(7)} %` +
              ` ${String(perDrawn).padStart(10)} ${(m.taskPerSecond * 1000).toFixed(0).padStart(10)} ms/s` +
              ` ${(m.wasm / 1048576).toFixed(0).padStart(6)} MiB`);
};
try {
  console.log(`${'screen'.padEnd(30)}  frames   drawn   share   calls/drawn   main thread    wasm`);
  for (const [set, options] of [['1x', phoneOptions], ['2x', tabletOptions]]) {
    for (const every of [false, true]) {
      const { page, context } = await openPage(browser, site.url, options, { beforeLoad: (p) => p.addInitScript(countCalls) });
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      await waitForScreen(page, 'Home_Screen');
      await page.evaluate(() => window.salon.allDownloaded);
      if (every) await page.evaluate(() => window.Module._salon_every_frame(1));
      const mode = every ? 'every frame' : 'changes';
      for (const [name, screen, path] of screens) {
        if (path) await page.evaluate((s) => window.salon.script(s), path);
        await waitForScreen(page, screen);
        await page.waitForTimeout(3000);
        row(`${set} ${name}, ${mode}`, await measure(page, cdp, seconds * 1000));
      }
      // A fade: the tap, then its second.
      await page.evaluate(() => window.salon.script('tap @Menu_Button\n'));
      row(`${set} fade, ${mode}`, await measure(page, cdp, 900));
      await context.close();
    }
  }
} finally {
  await browser.close();
  await site.close();
}
