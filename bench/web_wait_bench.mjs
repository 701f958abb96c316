// The web build on a phone's network: "straight there" journeys (Play tapped as soon as the
// home screen shows, the activity's button as soon as the menu shows) and the time from that
// tap until the activity is drawn and takes a touch; the longest stretch of near-black
// screenshots (one every 0.5 s); how soon a tap in a wait is answered; and how soon a screen
// plays once a 30 s network drop during its wait is over.
//
//   node bench/web_wait_bench.mjs [--gzip] [--runs N] [--only fast|slow|drop] [--arrivals]
//                                 [--no-worker] [--screen spa|studio|wardrobe] [--phone 1x|2x]
// (--no-worker keeps the offline worker out, to see its share of the pipe)
//
// The network is throttled at the server, as one pipe every response shares (the offline
// worker's downloads included, which the browser's own throttling would not reach): Fast 3G is
// 562.5 ms before each response's first byte and 180 kB/s in all, Slow 3G 2 s and 50 kB/s.
// Files go out as they are (as `./run --web` serves them today); --gzip sends the files
// compress.txt names gzipped. Devices: chromium's Pixel 7 (2x pictures) and a 412x915 phone
// at 1.75 device pixels a CSS pixel (1x pictures), touch on, a fresh profile each journey.
// SALON_WEB_SITE picks the site (default build-web/site).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { launchBrowser, pagePointOf, siteDir } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const args = process.argv.slice(2);
const gzip = args.includes('--gzip');
const runs = Number(args[args.indexOf('--runs') + 1]) || 1;
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const compressList = new Set(fs.readFileSync(path.join(siteDir, 'compress.txt'), 'utf8')
  .split('\n').filter((l) => l && !l.startsWith('#')));
const networks = { fast: { latency: 562.5, bytesPerSecond: 180000 }, slow: { latency: 2000, bytesPerSecond: 50000 } };
const phones = {
  'Pixel 7 (2x)': devices['Pixel 7'],
  '1x phone': { ...devices['Pixel 7'], viewport: { width: 412, height: 915 }, deviceScaleFactor: 1.75 },
};
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// One shared pipe: every 20 ms the bytes of that slice go out, split evenly over the responses
// being sent.
function throttledServer({ latency, bytesPerSecond }) {
  const streams = new Set();
  let offline = false;
  const slice = 20;
  const timer = setInterval(() => {
    if (!streams.size) return;
    let budget = (bytesPerSecond * slice) / 1000;
    const share = Math.ceil(budget / streams.size);
    for (const s of [...streams]) {
      const n = Math.min(share, s.body.length - s.at, budget);
      if (n <= 0) continue;
      s.res.write(s.body.subarray(s.at, s.at + n));
      s.at += n;
      budget -= n;
      if (s.at >= s.body.length) {
        s.res.end();
        streams.delete(s);
      }
    }
  }, slice);
  const cache = new Map();
  const asked = [];  // { name, at } of every request answered
  const server = http.createServer((req, res) => {
    if (offline) return req.socket.destroy();
    const name = decodeURIComponent(new URL(req.url, 'http://host').pathname).slice(1) || 'index.html';
    asked.push({ name, at: Date.now() });
    const file = path.join(siteDir, name);
    if (!file.startsWith(siteDir + path.sep) || !fs.existsSync(file)) return res.writeHead(404).end();
    if (!cache.has(name)) {
      const raw = fs.readFileSync(file);
      cache.set(name, gzip && compressList.has(name) ? { body: zlib.gzipSync(raw), gz: true } : { body: raw });
    }
    const { body, gz } = cache.get(name);
    setTimeout(() => {
      if (offline || res.destroyed) return req.socket.destroy();
      res.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                           'Content-Length': body.length, 'Cache-Control': 'no-cache',
                           ...(gz ? { 'Content-Encoding': 'gzip' } : {}) });
      const s = { res, body, at: 0 };
      res.on('close', () => streams.delete(s));
      streams.add(s);
    }, latency);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    asked,
    setOffline(value) {
      offline = value;
      if (value) for (const s of streams) s.res.destroy();
    },
    close() {
      clearInterval(timer);
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  })));
}

const state = (page) => page.evaluate(() => {
  if (!window.salon || !window.salon.started) return null;
  const d = JSON.parse(window.salon.dump());
  return { screen: d.screen, transition: d.transition, nodes: d.nodes, visible: d.visible,
           waiting: !!window.salon.waiting };
});
async function until(page, check, timeout = 300000) {
  const end = Date.now() + timeout;
  for (;;) {
    const s = await state(page);
    if (s && check(s)) return s;
    if (Date.now() > end) throw new Error('timed out');
    await page.waitForTimeout(25);
  }
}
// A button that has stopped sliding in.
async function settled(page, screen, name) {
  let last = null;
  for (;;) {
    const s = await until(page, (x) => x.screen === screen && !x.transition);
    const box = JSON.stringify(s.nodes.find((n) => n.name === name)?.box);
    if (box === last) return s;
    last = box;
    await page.waitForTimeout(60);
  }
}

const screens = { spa: ['Spa_Button', 'SPA_View'], studio: ['Makeup_Button', 'MakeUp_View'],
                  wardrobe: ['Dressup_Button', 'DressUp_View'] };

async function journey(browser, network, phone, activity, { drop = false } = {}) {
  const site = await throttledServer(networks[network]);
  const context = await browser.newContext({ ...phones[phone],
                                             serviceWorkers: args.includes('--no-worker') ? 'block' : 'allow' });
  const page = await context.newPage();
  // How soon the wait answers a tap: from the press to the mirror's jump, in the page's clock.
  await page.addInitScript(() => {
    window.__answers = [];
    window.addEventListener('pointerdown', () => { window.__pressed = performance.now(); }, true);
    new MutationObserver(() => {
      const sign = document.getElementById('wait-sign');
      if (sign && sign.classList.contains('bounce') && window.__pressed) {
        window.__answers.push(performance.now() - window.__pressed);
        window.__pressed = 0;
      }
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['class'] });
  });
  let shooting = true, darkRun = 0, darkLongest = 0, shots = 0;
  const started = Date.now();
  await page.goto(site.url);
  const shooter = (async () => {
    while (shooting) {
      const at = Date.now();
      try {
        const png = await page.screenshot({ timeout: 3000 });
        const dark = await page.evaluate(async (b64) => {
          const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
          const c = new OffscreenCanvas(image.width, image.height);
          const g = c.getContext('2d');
          g.drawImage(image, 0, 0);
          const p = g.getImageData(0, 0, image.width, image.height).data;
          let n = 0;
          for (let i = 0; i < p.length; i += 16) if (p[i] < 40 && p[i + 1] < 40 && p[i + 2] < 40) n++;
          return n / (p.length / 16);
        }, png.toString('base64'));
        shots++;
        darkRun = dark > 0.9 ? darkRun + 0.5 : 0;
        darkLongest = Math.max(darkLongest, darkRun);
      } catch (e) {
        // the page is busy navigating
      }
      await page.waitForTimeout(Math.max(0, 500 - (Date.now() - at)));
    }
  })();
  const tap = async (s, name) => {
    const at = await pagePointOf(page, s, name);
    await page.touchscreen.tap(at.x, at.y);
  };
  let s = await settled(page, 'Home_Screen', 'Play_Button');
  const firstFrame = await page.evaluate(() => window.salon.firstFrameMs);
  await tap(s, 'Play_Button');
  const [button, target] = screens[activity];
  s = await settled(page, 'Level_Screen', button);
  const menuAt = Date.now();
  await tap(s, button);
  const pressed = Date.now();
  const pressedInPage = await page.evaluate(() => performance.now());
  let returned = null;
  if (drop) {
    // Past the darkest of the fade: waiting for the pictures (any build).
    await until(page, (x) => x.screen === target, 10000);
    await page.waitForTimeout(1500);
    site.setOffline(true);
    await context.setOffline(true);
    await page.waitForTimeout(30000);
    site.setOffline(false);
    await context.setOffline(false);
    returned = Date.now();
  }
  // Taps in the wait, once a second, in the middle of the window.
  let tapping = true, sent = 0;
  const tapper = (async () => {
    const v = phones[phone].viewport;
    while (tapping) {
      await page.waitForTimeout(1000);
      // The build before the wait had none to show: there, a tap while the fade stands still.
      const waiting = await page.evaluate((target) => {
        if (window.salon.waiting !== undefined) return window.salon.waiting;
        const d = JSON.parse(window.salon.dump());
        return d.screen === target && d.transition;
      }, target);
      if (tapping && waiting) {
        sent++;
        await page.touchscreen.tap(v.width / 2, v.height / 2);
      }
    }
  })();
  await until(page, (x) => x.screen === target && !x.transition && !x.waiting);
  const playable = Date.now();
  tapping = false;
  shooting = false;
  await tapper;
  await shooter;
  const answers = await page.evaluate(() => window.__answers);
  // When each package was in, from the press (negative: before it).
  const arrivals = await page.evaluate((t0) => performance.getEntriesByType('mark')
    .filter((m) => m.name.startsWith('salon-arrived-'))
    .map((m) => m.name.replace(/^salon-arrived-salon-(\dx-)?/, '') + ' ' + ((m.startTime - t0) / 1000).toFixed(1)), pressedInPage);
  const family = { spa: 'spa', studio: 'makeup', wardrobe: 'dressup' }[activity];
  const retry = returned ? site.asked.find((r) => r.at >= returned && r.name.endsWith(`-${family}.data`)) : null;
  await context.close();
  await site.close();
  return {
    firstFrame: firstFrame / 1000, tapToPlayable: (playable - pressed) / 1000,
    menuShown: (menuAt - started) / 1000,
    afterReturn: returned ? (playable - returned) / 1000 : null,
    retryAfterReturn: retry ? (retry.at - returned) / 1000 : null, arrivals,
    darkLongest, shots, sent, answers: answers.length, slowestAnswer: answers.length ? Math.max(...answers) : null,
  };
}

const browser = await launchBrowser();
const f = (x) => (x === null ? '   -' : x.toFixed(1).padStart(5));
console.log(`site ${siteDir}${gzip ? ', compressible files gzipped' : ', as ./run --web serves it'}`);
console.log('network  phone          screen    first frame  tap->playable  longest dark  taps answered (slowest ms)');
const plan = [];
const pick = (flag) => (args.includes(flag) ? args[args.indexOf(flag) + 1] : null);
if (!only || only === 'fast')
  for (const phone of Object.keys(phones))
    for (const activity of Object.keys(screens))
      if ((!pick('--screen') || pick('--screen') === activity) && (!pick('--phone') || phone.includes(pick('--phone'))))
        plan.push(['fast', phone, activity]);
if (!only || only === 'slow') plan.push(['slow', 'Pixel 7 (2x)', 'wardrobe']);
for (const [network, phone, activity] of plan)
  for (let i = 0; i < runs; ++i) {
    const r = await journey(browser, network, phone, activity);
    console.log(`${network.padEnd(8)} ${phone.padEnd(14)} ${activity.padEnd(9)} ${f(r.firstFrame)} s     ${f(r.tapToPlayable)} s       ` +
                `${f(r.darkLongest)} s       ${r.answers}/${r.sent} (${r.slowestAnswer === null ? '-' : r.slowestAnswer.toFixed(0)})` +
                (args.includes('--arrivals') ? `\n    in, s from the press: ${r.arrivals.join(', ')}` : ''));
  }
if (!only || only === 'drop') {
  const r = await journey(browser, 'fast', 'Pixel 7 (2x)', 'wardrobe', { drop: true });
  console.log(`fast, Pixel 7, wardrobe, 30 s without network in the wait: asked again ${f(r.retryAfterReturn)} s and ` +
              `plays ${f(r.afterReturn)} s after it is back; ` +
              `longest dark ${f(r.darkLongest)} s, ${r.answers}/${r.sent} taps answered`);
}
await browser.close();
