// The web build on a phone's network: a child's first visit, "straight there" from the home
// screen to an activity, measured on a network slowed at the server, so the offline worker's
// downloads share the pipe with the page's (the browser's own throttling does not reach a
// service worker).
//
//   node bench/web_network_bench.mjs [--site DIR] [--runs N] [--only WORD] [--plain] [--no-store]
//                                    [--no-worker] [--json FILE]
//
// --site: any built site folder (default build-web/site), e.g. a copy of an older build to
// compare with; one without compressed copies is served from a temporary copy compressed as
// the build does (platform/web/precompress.mjs), so every site is served as ./run --web does.
// --only keeps the journeys whose label has WORD (e.g. "slow", "1x", "drop"). --plain sends
// nothing compressed, as a plain static server (Python's) would; --no-store lets the browser keep
// nothing (Cache-Control: no-store), as some hosts do; --no-worker keeps the offline worker out,
// to see its share of the pipe.
//
// Each journey is a fresh browser profile on one device: Pixel 7 (chromium's descriptor, the 2x
// pictures) or a 1x phone (412x915 CSS pixels at 1.75). Play is tapped as soon as the home
// screen shows, the activity's button as soon as the menu shows. Reported:
//   first frame   from navigation start (the page's own mark)
//   tap -> plays  from the activity's tap until its screen is drawn and takes a touch (the
//                 screen is on and no transition is running)
//   black         the longest time the screenshots (one every 0.5 s, from navigation to the
//                 screen playing) stay over 90 % near-black
//   tap in wait   a tap on the middle of the screen 1 s into the wait: does the picture change
//                 within 200 ms more than it does in the 200 ms before it (share of pixels);
//                 "wait ended" when the screen played within 1.5 s of the tap; and, by the
//                 page's clock, the slowest of every press in a wait until the mirror jumps
//   drop          the network cut for 30 s right after the activity's tap: from its return
//                 until the screen plays
//   MB down       what the server had sent by then (compressed), the offline worker's included
//   sound         from the first touch until the effects are in (the page's marks)
//
// Then the other journeys (each with a fresh profile and its own server):
//   full visit    Pixel 7 and the 1x phone on Fast 3G: home, menu, spa, studio, wardrobe (a category
//                 touched 2 s after it plays: a second wait or not), until every package is in:
//                 MB down, effects after the first touch, music after the wardrobe's press; then
//                 the network off and the page opened again the other way round (upright <->
//                 on its side): how many of the five screens play
//   short visit   30 s of a first visit on Fast 3G (home, menu, spa), then offline: the screens
//                 seen play; the others show the no-network wait with the way back at once
//   stalled start the 1x start package (every phone needs it) sends half, then nothing, once:
//                 first frame
//   stalled screen the spa's package stalls once: tap -> plays
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { serve } from '../platform/web/serve.mjs';
import { launchBrowser, pagePointOf } from '../tests/web/support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { devices } = createRequire(path.join(repo, 'tests/web/package.json'))('playwright-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
let site = path.resolve(option('--site', path.join(repo, 'build-web/site')));
const runs = Number(option('--runs', 1));
const only = option('--only', '');
const jsonOut = option('--json', '');
const plain = args.includes('--plain');
const store = !args.includes('--no-store');
const worker = !args.includes('--no-worker');
if (!fs.existsSync(path.join(site, 'salon.wasm'))) {
  console.error(`no built site in ${site} (platform/web/build.sh makes one)`);
  process.exit(2);
}

let tempSite = null;
if (!plain && !fs.readdirSync(site).some((f) => f.endsWith('.gz'))) {
  tempSite = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-bench-site-'));
  fs.cpSync(site, tempSite, { recursive: true });
  execFileSync(process.execPath, [path.join(repo, 'platform/web/precompress.mjs'), tempSite], { stdio: 'ignore' });
  console.log(`${site} has no compressed copies: serving a copy compressed as the build does`);
  site = tempSite;
}

const { defaultBrowserType: _, ...pixel7 } = devices['Pixel 7'];
const phone1x = { ...pixel7, viewport: { width: 412, height: 915 }, screen: { width: 412, height: 915 },
                  deviceScaleFactor: 1.75 };
const activities = {
  spa: ['Spa_Button', 'SPA_View'], studio: ['Makeup_Button', 'MakeUp_View'],
  wardrobe: ['Dressup_Button', 'DressUp_View'],
};
const journeys = [];
for (const a of ['spa', 'studio', 'wardrobe']) journeys.push({ label: `fast-3g Pixel 7 ${a}`, network: 'fast-3g', device: pixel7, activity: a });
for (const a of ['spa', 'studio', 'wardrobe']) journeys.push({ label: `fast-3g 1x phone ${a}`, network: 'fast-3g', device: phone1x, activity: a });
journeys.push({ label: 'slow-3g Pixel 7 wardrobe', network: 'slow-3g', device: pixel7, activity: 'wardrobe' });
journeys.push({ label: 'fast-3g Pixel 7 wardrobe, drop 30 s', network: 'fast-3g', device: pixel7, activity: 'wardrobe', drop: 30 });

journeys.push({ label: 'fast-3g Pixel 7 stalled start', network: 'fast-3g', device: pixel7, activity: 'spa',
                stall: { '/salon-1x-start.data': 1 } });
journeys.push({ label: 'fast-3g Pixel 7 spa stalled', network: 'fast-3g', device: pixel7, activity: 'spa',
                stall: { '/salon-2x-spa.data': 1, '/salon-1x-spa.data': 1 } });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function screenState(page) {
  return page.evaluate(() => {
    if (!window.salon || !window.salon.started) return null;
    const d = JSON.parse(window.salon.dump());
    return { screen: d.screen, transition: !!d.transition, d };
  });
}
async function waitSettled(page, screen, timeout) {
  await page.waitForFunction((name) => {
    // The first frame first: until then the loading screen is up.
    if (!window.salon || !window.salon.started || window.salon.firstFrameMs === null) return false;
    const d = JSON.parse(window.salon.dump());
    return d.screen === name && !d.transition;
  }, screen, { timeout, polling: 50 });
  return (await screenState(page)).d;
}

async function journey(browser, j) {
  const server = await serve({ dir: site, network: j.network, compressed: !plain, store, stall: j.stall || {} });
  const context = await browser.newContext({ ...j.device, serviceWorkers: worker ? 'allow' : 'block' });
  const page = await context.newPage();
  // How soon the wait answers a press: from the press to the mirror's jump, in the page's clock.
  await page.addInitScript(() => {
    window.__answers = [];
    window.addEventListener('pointerdown', () => {
      window.__pressed = performance.now();
      window.__firstTouch ??= window.__pressed;
    }, true);
    new MutationObserver(() => {
      const sign = document.getElementById('wait-sign');
      if (sign && sign.classList.contains('bounce') && window.__pressed) {
        window.__answers.push(performance.now() - window.__pressed);
        window.__pressed = 0;
      }
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['class'] });
  });
  const cdp = await context.newCDPSession(page);
  const tap = async (at) => {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  const shoot = async () => Buffer.from((await cdp.send('Page.captureScreenshot',
    { format: 'jpeg', quality: 40 })).data, 'base64');
  const shots = [];  // { t, png }
  let shooting = true;
  const t0 = Date.now();
  const result = { label: j.label };
  try {
    await page.goto(server.url, { waitUntil: 'commit' });
    const loop = (async () => {
      while (shooting) {
        const at = Date.now();
        try {
          shots.push({ t: (at - t0) / 1000, image: await shoot() });
        } catch {
          // the page is between documents
        }
        await sleep(Math.max(0, 500 - (Date.now() - at)));
      }
    })();
    const timeout = j.network === 'slow-3g' ? 400000 : 200000;
    let d = await waitSettled(page, 'Home_Screen', timeout);
    result.firstFrame = (await page.evaluate(() => window.salon.firstFrameMs)) / 1000;
    await tap(await pagePointOf(page, d, 'Play_Button'));
    d = await waitSettled(page, 'Level_Screen', timeout);
    const [button, screen] = activities[j.activity];
    const tapped = Date.now();
    await tap(await pagePointOf(page, d, button));
    let restored = null;
    if (j.drop) {
      server.setOffline(true);
      await context.setOffline(true);
      await sleep(j.drop * 1000);
      server.setOffline(false);
      await context.setOffline(false);
      restored = Date.now();
    } else {
      // A tap in the wait, on the middle of the game, 1 s in.
      await sleep(1000);
      const now = await screenState(page);
      if (now && !(now.screen === screen && !now.transition)) {
        const box = await page.evaluate(() => {
          const r = document.getElementById('canvas').getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        });
        const a = await shoot();
        await sleep(200);
        const b = await shoot();
        await tap(box);
        const at = Date.now();
        await sleep(200);
        const c = await shoot();
        result.waitTap = { before: a, quiet: b, after: c, at };
      }
    }
    await waitSettled(page, screen, timeout);
    const ready = Date.now();
    result.tapToPlay = (ready - tapped) / 1000;
    result.sound = await soundAfterFirstTouch(page, 20000);
    const answers = await page.evaluate(() => window.__answers);
    if (answers.length) result.slowestAnswerMs = Math.max(...answers);
    result.bytes = server.requests.reduce((n, r) => n + r.sent, 0);
    if (restored) result.afterReturn = (ready - restored) / 1000;
    // A wait that ended just after the tap tells nothing: the change may be the screen coming.
    if (result.waitTap && ready - result.waitTap.at < 1500) result.waitTap.ended = true;
    shooting = false;
    await loop;
    result.shots = shots;
  } finally {
    shooting = false;
    await context.close();
    await server.close();
  }
  return result;
}

// Seconds from the first touch until the effects are in (waiting for them up to `ms`).
async function soundAfterFirstTouch(page, ms) {
  try {
    await page.waitForFunction(() => performance.getEntriesByName('salon-arrived-salon-effects').length > 0,
                               null, { timeout: ms, polling: 100 });
  } catch {
    return undefined;
  }
  return page.evaluate(() => (performance.getEntriesByName('salon-arrived-salon-effects')[0].startTime -
                              window.__firstTouch) / 1000);
}

// Whether a wait that is up (the pages of the offline copy decoding) ends within 8 s.
async function settles(page) {
  try {
    await page.waitForFunction(() => !window.salon.waiting, null, { timeout: 8000, polling: 100 });
    return true;
  } catch {
    return false;
  }
}

// Plays the five screens with runner taps (offline: nothing more may come); how many drew.
async function screensThatPlay(page) {
  const seen = new Set();
  let d = await waitSettled(page, 'Home_Screen', 30000);
  seen.add(d.screen);
  for (const button of ['Play_Button', 'Spa_Button', 'Menu_Button', 'Makeup_Button', 'Next_Button']) {
    const out = JSON.parse(await page.evaluate((text) => window.salon.script(text), `tap @${button}\nwait 1.5\ndump\n`));
    if (out.draw_calls > 0 && (await settles(page))) seen.add(out.screen);
  }
  return seen.size;
}

async function fullVisit(browser, device, label) {
  const server = await serve({ dir: site, network: 'fast-3g', compressed: !plain, store });
  const context = await browser.newContext({ ...device });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.addEventListener('pointerdown', () => { window.__firstTouch ??= performance.now(); }, true);
  });
  const cdp = await context.newCDPSession(page);
  const tap = async (at) => {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  const r = { label };
  try {
    await page.goto(server.url, { waitUntil: 'commit' });
    let d = await waitSettled(page, 'Home_Screen', 200000);
    for (const [button, screen, stay] of [['Play_Button', 'Level_Screen', 0], ['Spa_Button', 'SPA_View', 8],
                                          ['Menu_Button', 'Level_Screen', 0], ['Makeup_Button', 'MakeUp_View', 8],
                                          ['Next_Button', 'DressUp_View', 0]]) {
      if (button === 'Next_Button') r.wardrobePressed = await page.evaluate(() => performance.now());
      await tap(await pagePointOf(page, d, button));
      d = await waitSettled(page, screen, 200000);
      await sleep(stay * 1000 + 1300);  // the buttons slide in
      d = (await screenState(page)).d;
    }
    // A category of the wardrobe, 2 s after it plays.
    await sleep(700);
    await tap(await pagePointOf(page, d, 'Glasses_Icon'));
    await sleep(300);
    r.secondWait = await page.evaluate(() => window.salon.waiting);
    r.sound = await soundAfterFirstTouch(page, 1000);
    await page.evaluate(() => window.salon.allDownloaded);
    r.musicAfterWardrobe = await page.evaluate((at) => (performance.getEntriesByName('salon-arrived-salon-music')[0].startTime - at) / 1000,
                                               r.wardrobePressed);
    await page.evaluate(() => window.salon.offline);
    await sleep(3000);  // the last package to the worker
    r.bytes = server.requests.reduce((n, q) => n + q.sent, 0);
    r.standIns = server.requests.filter((q) => device === pixel7 && q.path.startsWith('/salon-1x-') &&
                                        !q.path.startsWith('/salon-1x-start')).reduce((n, q) => n + q.sent, 0);
    server.setOffline(true);
    await context.setOffline(true);
    const turned = await context.newPage();
    await turned.setViewportSize({ width: device.viewport.height, height: device.viewport.width });
    await turned.goto(server.url);
    r.offlineTurned = await screensThatPlay(turned);
  } catch (e) {
    r.error = String(e && e.message ? e.message : e).split('\n')[0];
  } finally {
    await context.close();
    await server.close();
  }
  return r;
}

async function shortVisit(browser, device, label) {
  const server = await serve({ dir: site, network: 'fast-3g', compressed: !plain, store });
  const context = await browser.newContext({ ...device });
  const page = await context.newPage();
  const r = { label };
  try {
    const started = Date.now();
    await page.goto(server.url, { waitUntil: 'commit' });
    let d = await waitSettled(page, 'Home_Screen', 60000);
    await page.mouse.click(...Object.values(await pagePointOf(page, d, 'Play_Button')));
    d = await waitSettled(page, 'Level_Screen', 60000);
    await sleep(1300);
    await page.mouse.click(...Object.values(await pagePointOf(page, d, 'Spa_Button')));
    await waitSettled(page, 'SPA_View', 60000);
    await sleep(Math.max(0, 30000 - (Date.now() - started)));
    server.setOffline(true);
    await context.setOffline(true);
    const again = await context.newPage();
    await again.goto(server.url);
    d = await waitSettled(again, 'Home_Screen', 30000);
    const played = [];
    for (const [button, screen] of [['Play_Button', 'Level_Screen'], ['Spa_Button', 'SPA_View'], ['Menu_Button', 'Level_Screen'],
                                    ['Dressup_Button', 'DressUp_View']]) {
      const out = JSON.parse(await again.evaluate((text) => window.salon.script(text), `tap @${button}\nwait 1.5\ndump\n`));
      await sleep(1500);  // long enough for the way back, were it shown
      const waiting = !(await settles(again));
      if (!waiting && out.screen === screen) {
        played.push(screen);
        continue;
      }
      // Never downloaded: the no-network wait, with the way back at once.
      r.unseen = { screen, offline: await again.locator('#wait-offline').isVisible(),
                   back: await again.locator('#wait-back').isVisible() };
      break;
    }
    r.played = played;
  } catch (e) {
    r.error = String(e && e.message ? e.message : e).split('\n')[0];
  } finally {
    await context.close();
    await server.close();
  }
  return r;
}

// Near-black share of each picture, and the share of pixels that differ between two.
async function analyse(browser, results) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const dark = (image) => page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/jpeg;base64,' + b64)).blob());
    const w = Math.ceil(bitmap.width / 4), h = Math.ceil(bitmap.height / 4);
    const c = new OffscreenCanvas(w, h);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0, w, h);
    const p = g.getImageData(0, 0, w, h).data;
    let n = 0;
    for (let i = 0; i < p.length; i += 4) if (Math.max(p[i], p[i + 1], p[i + 2]) < 40) n++;
    return n / (w * h);
  }, image.toString('base64'));
  const differ = (x, y) => page.evaluate(async ([a, b]) => {
    async function px(b64) {
      const bitmap = await createImageBitmap(await (await fetch('data:image/jpeg;base64,' + b64)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    }
    const [p, q] = [await px(a), await px(b)];
    let n = 0;
    for (let i = 0; i < p.length; i += 4)
      if (Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]) > 48) n++;
    return n / (p.length / 4);
  }, [x.toString('base64'), y.toString('base64')]);
  for (const r of results) {
    let longest = 0, from = null;
    for (const s of r.shots || []) {
      const black = (await dark(s.image)) > 0.9;
      if (black && from === null) from = s.t;
      if (from !== null) longest = Math.max(longest, s.t - from + 0.5);
      if (!black) from = null;
    }
    r.black = longest;
    r.shotCount = (r.shots || []).length;
    if (r.waitTap) {
      const quiet = await differ(r.waitTap.before, r.waitTap.quiet);
      const tapped = await differ(r.waitTap.quiet, r.waitTap.after);
      r.tapAnswer = { quiet, tapped, ended: !!r.waitTap.ended,
                      answered: !r.waitTap.ended && tapped > 0.003 && tapped > 2 * quiet };
    }
    delete r.shots;
    delete r.waitTap;
  }
  await context.close();
}

const browser = await launchBrowser();
const all = [];
try {
  console.log(`site ${option('--site', 'build-web/site')}${plain ? ', nothing compressed' : ''}${store ? '' : ', no-store'}; throttled at the server: fast-3g 562.5 ms + 180 kB/s, ` +
              'slow-3g 2 s + 50 kB/s, one pipe for every download');
  console.log('journey                               first frame  tap->plays   black  tap in wait (quiet/tapped)   answer ms   after return   MB down   sound');
  for (const j of journeys.filter((x) => x.label.includes(only))) {
    for (let i = 0; i < runs; ++i) {
      let r;
      try {
        r = await journey(browser, j);
      } catch (e) {
        r = { label: j.label, error: String(e && e.message ? e.message : e).split('\n')[0] };
      }
      await analyse(browser, [r]);
      all.push(r);
      const s = (v, unit = ' s') => (v === undefined ? '-' : v.toFixed(1) + unit);
      const t = r.tapAnswer ? `${r.tapAnswer.answered ? 'answered' : r.tapAnswer.ended ? 'wait ended' : 'no answer'} (${(r.tapAnswer.quiet * 100).toFixed(1)} %/${(r.tapAnswer.tapped * 100).toFixed(1)} %)`
        : (j.drop ? '-' : 'ready before');
      if (r.error) console.log(`${j.label.padEnd(38)} FAILED: ${r.error}`);
      else console.log(`${j.label.padEnd(38)} ${s(r.firstFrame).padStart(10)} ${s(r.tapToPlay).padStart(11)} ${s(r.black).padStart(7)}  ${t.padEnd(28)} ${(r.slowestAnswerMs === undefined ? '-' : r.slowestAnswerMs.toFixed(0)).padStart(9)}   ${s(r.afterReturn).padStart(12)} ${(r.bytes / 1e6).toFixed(2).padStart(8)} ${s(r.sound).padStart(7)}`);
    }
  }
  const others = [
    ['full visit Pixel 7', () => fullVisit(browser, pixel7, 'full visit Pixel 7')],
    ['full visit 1x phone', () => fullVisit(browser, phone1x, 'full visit 1x phone')],
    ['short visit Pixel 7', () => shortVisit(browser, pixel7, 'short visit Pixel 7')],
  ].filter(([label]) => label.includes(only) || only === 'goals');
  for (const [, run] of others) {
    for (let i = 0; i < runs; ++i) {
      const r = await run();
      all.push(r);
      if (r.error) console.log(`${r.label.padEnd(38)} FAILED: ${r.error}`);
      else if (r.played) console.log(`${r.label.padEnd(38)} offline after 30 s: plays ${r.played.join(', ')}; ` +
        (r.unseen ? `${r.unseen.screen}: ${r.unseen.offline ? 'no-network picture' : 'no picture'}, ${r.unseen.back ? 'way back at once' : 'no way back'}` : 'every screen'));
      else console.log(`${r.label.padEnd(38)} ${(r.bytes / 1e6).toFixed(2)} MB down (1x stand-ins ${(r.standIns / 1e6).toFixed(2)} MB), ` +
        `effects ${r.sound === undefined ? '-' : r.sound.toFixed(1) + ' s'} after the first touch, music ${r.musicAfterWardrobe.toFixed(1)} s after the wardrobe's press, ` +
        `a category touched: ${r.secondWait ? 'a second wait' : 'no second wait'}; offline turned: ${r.offlineTurned}/5 screens play`);
    }
  }
} finally {
  await browser.close();
  if (tempSite) fs.rmSync(tempSite, { recursive: true, force: true });
}
if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(all, null, 1));
