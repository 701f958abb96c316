// The web build as an app on Android phones and tablets, on chromium's own device descriptors
// with touch: installing, offline play and a new version, full screen, the bands, the turn
// picture, and the camera.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { devices } from 'playwright-core';
import {
  dump, eventsSoFar, openPage, pagePointOf, pictureStats, serveSite, siteDir,
  waitForScreen, withBrowserAndSite
} from './support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const phone = devices['Pixel 7'];
const phoneSideways = devices['Pixel 7 landscape'];
const tablet = devices['Galaxy Tab S4'];

for (const f of ['manifest.webmanifest', 'salon-sw.js', 'salon-app.js', 'App_Icon_192.png'])
  assert.ok(fs.existsSync(path.join(siteDir, f)), `${f} is missing from ${siteDir}: build the site first`);

// Touches through chromium's input layer, as a finger makes them.
async function fingers(page, context) {
  const cdp = await context.newCDPSession(page);
  const send = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  return {
    async tap(at) {
      await send('touchStart', [{ x: at.x, y: at.y, id: 1 }]);
      await send('touchEnd', []);
    },
    async hold(at, ms) {
      await send('touchStart', [{ x: at.x, y: at.y, id: 1 }]);
      await page.waitForTimeout(ms);
      await send('touchEnd', []);
    },
    // The camera's grown-up gesture: a hold, then a slide along its path to the shutter.
    async photo(at) {
      await send('touchStart', [{ x: at.x, y: at.y, id: 1 }]);
      await page.waitForTimeout(1300);
      const s = await page.locator('#camera-shutter').boundingBox();
      const to = { x: s.x + s.width / 2, y: s.y + s.height / 2 };
      for (let i = 1; i <= 8; i++) {
        await send('touchMove', [{ x: at.x + ((to.x - at.x) * i) / 8, y: at.y + ((to.y - at.y) * i) / 8, id: 1 }]);
        await page.waitForTimeout(30);
      }
      await send('touchEnd', []);
    },
    async drag(points, onWay) {
      await send('touchStart', [{ ...points[0], id: 1 }]);
      for (const p of points.slice(1)) {
        await send('touchMove', [{ ...p, id: 1 }]);
        await page.waitForTimeout(16);
      }
      if (onWay) await onWay();
      await send('touchEnd', []);
    },
  };
}

async function tapNode(page, finger, d, name, screen) {
  await finger.tap(await pagePointOf(page, d, name));
  return waitForScreen(page, screen);
}

const offlineCopy = (page) => page.evaluate(() => window.salon.offline);
// The files a phone with the sharp set uses: all but the 1x set's, whose start it draws its first
// frame from (and sharpens). Each package comes down once and is kept.
const sharpUses = (f) => !f.includes('-1x-') || f.startsWith('salon-1x-start.');
const sharpPackages = fs.readdirSync(siteDir).filter((f) => f.endsWith('.data') && sharpUses(f)).sort();
assert.ok(sharpPackages.includes('salon-2x-start.data') && sharpPackages.includes('salon-2x-dressup.data'),
          `${sharpPackages}`);

// Waits until the cache of that version holds the files (the page hands over what came before
// the worker was in charge, the rest goes straight to it).
async function waitUntilKept(page, version, files) {
  for (let i = 0; ; i++) {
    const kept = (await cached(page))['salon-' + version] || {};
    const missing = files.filter((f) => !(f in kept));
    if (missing.length === 0) return kept;
    assert.ok(i < 100, `not kept after 10 s: ${missing}`);
    await page.waitForTimeout(100);
  }
}

// What the browser's cache holds: { cache name: { file: text for .html, else byte count } }.
function cached(page) {
  return page.evaluate(async () => {
    const all = {};
    for (const key of await caches.keys()) {
      const cache = await caches.open(key);
      all[key] = {};
      for (const request of await cache.keys()) {
        const name = new URL(request.url).pathname.slice(1);
        const response = await cache.match(request);
        all[key][name] = name.endsWith('.html') ? await response.text()
          : (await response.arrayBuffer()).byteLength;
      }
    }
    return all;
  });
}

// Mean colour of a PNG, and how many colours it has.
async function meanColour(page, png) {
  return page.evaluate(async (base64) => {
    // Not fetch('data:…'): the page's policy allows no such address.
    const blob = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]);
    const image = await createImageBitmap(blob);
    const c = new OffscreenCanvas(image.width, image.height);
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const p = g.getImageData(0, 0, image.width, image.height).data;
    const sum = [0, 0, 0];
    const colours = new Set();
    for (let i = 0; i < p.length; i += 4) {
      for (let k = 0; k < 3; k++) sum[k] += p[i + k];
      colours.add((p[i] >> 4) << 8 | (p[i + 1] >> 4) << 4 | (p[i + 2] >> 4));
    }
    return { mean: sum.map((s) => s / (p.length / 4)), colours: colours.size };
  }, png.toString('base64'));
}
// Share of pixels that differ between two pictures of the same thing at slightly different
// sizes (a screenshot rounds the canvas's box), compared at a quarter of the size.
function differingShare(page, a, b) {
  return page.evaluate(async ([x, y]) => {
    async function small(base64) {
      const image = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]));
      const c = new OffscreenCanvas(270, 360);
      const g = c.getContext('2d');
      g.drawImage(image, 0, 0, 270, 360);
      return g.getImageData(0, 0, 270, 360).data;
    }
    const [p, q] = [await small(x), await small(y)];
    let differing = 0;
    for (let i = 0; i < p.length; i += 4) {
      const d = Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]);
      if (d > 48) differing++;
    }
    return differing / (p.length / 4);
  }, [a.toString('base64'), b.toString('base64')]);
}
const distance = (a, b) => Math.hypot(...a.map((v, i) => v - b[i]));

describe('the game as an app on phones and tablets', () => {
  let browser, site;
  withBrowserAndSite((b, s) => { browser = b; site = s; });

  test('installable: the manifest parses, its icons are there at their sizes', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    await waitForScreen(page, 'Home_Screen');
    await offlineCopy(page);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(new URL(manifest.url).pathname, '/manifest.webmanifest');
    const m = JSON.parse(manifest.data);
    assert.deepEqual([m.name, m.short_name, m.display, m.orientation, m.theme_color, m.background_color],
                     ['Salon: spa, makeup and dress-up', 'Salon', 'fullscreen', 'portrait', '#5B2A4A', '#FFF6EC']);
    assert.deepEqual(m.display_override, ['fullscreen', 'standalone']);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    // A test browser's contexts are private windows; nothing else may stand in the way.
    assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);

    const icons = await page.evaluate(async (list) => {
      const out = [];
      for (const icon of list) {
        const image = await createImageBitmap(await (await fetch(icon.src)).blob());
        const c = new OffscreenCanvas(image.width, image.height);
        const g = c.getContext('2d');
        g.drawImage(image, 0, 0);
        out.push({ purpose: icon.purpose, sizes: icon.sizes, size: `${image.width}x${image.height}`,
                   cornerAlpha: g.getImageData(1, 1, 1, 1).data[3],
                   middleAlpha: g.getImageData(image.width / 2, image.height / 2, 1, 1).data[3] });
      }
      return out;
    }, m.icons);
    assert.deepEqual(icons.map((i) => [i.purpose, i.sizes]),
                     [['any', '192x192'], ['any', '512x512'], ['maskable', '512x512']]);
    for (const icon of icons) {
      assert.equal(icon.size, icon.sizes);
      assert.equal(icon.middleAlpha, 255, `${icon.sizes} ${icon.purpose} is empty in the middle`);
      // A launcher cuts a maskable icon into its own shape: it must be painted to the edge.
      assert.equal(icon.cornerAlpha, icon.purpose === 'maskable' ? 255 : 0, `${icon.sizes} ${icon.purpose}`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('after one visit, the game plays every screen with sound with the network off', async () => {
    const own = await serveSite();
    try {
      const { page, context, problems } = await openPage(browser, own.url, { ...phone });
      await waitForScreen(page, 'Home_Screen');
      const copy = await offlineCopy(page);
      // The packages came down once, with the page, and are kept: the common files, the sounds
      // and the one picture set this phone draws (its surface is over 1000 device pixels wide,
      // so the sharp one), its start and its rest, and the 1x start its first frame came from.
      assert.ok(copy.kept.length > 0 && copy.kept.every(sharpUses), `${copy.kept}`);
      await waitUntilKept(page, copy.version, sharpPackages);
      for (const f of sharpPackages) assert.equal(own.requests.filter((r) => r === '/' + f).length, 1, f);
      assert.ok(!own.requests.some((r) => !sharpUses(r.slice(1))), 'a 1x package was downloaded');

      own.setOffline(true);
      await context.setOffline(true);
      const asked = own.requests.length;
      await page.reload();
      const finger = await fingers(page, context);
      let d = await waitForScreen(page, 'Home_Screen');
      d = await tapNode(page, finger, d, 'Play_Button', 'Level_Screen');
      d = await tapNode(page, finger, d, 'Spa_Button', 'SPA_View');
      const seen = ['Home_Screen', 'Level_Screen', 'SPA_View'];
      for (const [button, wait] of [['Menu_Button', 1.5], ['Makeup_Button', 1.5], ['Next_Button', 1.5]]) {
        const out = JSON.parse(await page.evaluate((s) => window.salon.script(s),
                                                   `tap @${button}\nwait ${wait}\ndump\n`));
        assert.ok(out.draw_calls > 0, `${out.screen} drew nothing`);
        seen.push(out.screen);
      }
      assert.equal(new Set(seen).size, 5, `screens: ${seen}`);
      await page.waitForFunction(() => {
        const s = window.salon.soundStatus();
        return s.context === 'running' && s.music.sounding && s.effectsStarted >= 3;
      }, null, { timeout: 10000 });
      assert.deepEqual((await page.evaluate(() => window.salon.soundStatus())).failures, []);
      assert.equal(own.requests.length, asked, 'the server was asked for something while offline');
      assert.deepEqual(problems.filter((p) => !p.includes('salon-sw.js')), []);
      await context.close();
    } finally {
      await own.close();
    }
  });

  test('on a phone, a spa tool dragged by a finger does its work', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    const finger = await fingers(page, context);
    let d = await waitForScreen(page, 'Home_Screen');
    assert.deepEqual(d.visible, [1082, 1443]);
    d = await tapNode(page, finger, d, 'Play_Button', 'Level_Screen');
    d = await tapNode(page, finger, d, 'Spa_Button', 'SPA_View');
    const mask = (x) => x.nodes.find((n) => n.name === 'Soap_Mask').opacity;
    assert.equal(mask(d), 0);
    const soap = await pagePointOf(page, d, 'Soap_Icon');
    const face = await pagePointOf(page, d, 'Face_Dirt');
    // Over to the face, then rubbing round on it.
    const way = [soap];
    for (let i = 1; i <= 10; i++)
      way.push({ x: soap.x + (face.x - soap.x) * i / 10, y: soap.y + (face.y - soap.y) * i / 10 });
    for (let i = 0; i < 40; i++)
      way.push({ x: face.x + 50 * Math.cos(i / 3), y: face.y + 70 * Math.sin(i / 2) });
    let held;
    await finger.drag(way, async () => { held = await dump(page); });
    const use = held.nodes.find((n) => n.name === 'Soap_Use');
    const [w, h] = held.visible;
    const box = await page.locator('#canvas').boundingBox();
    const last = way.at(-1);
    assert.ok(Math.abs(box.x + use.x * box.width / w - last.x) < 8 &&
              Math.abs(box.y + (h - use.y) * box.height / h - last.y) < 8, 'the soap did not follow the finger');
    d = await dump(page);
    assert.ok(mask(d) > 0, 'no lather on the face');
    assert.ok((await eventsSoFar(page)).some((e) => e.kind === 'effect' && e.op === 'play' && /^Soap/.test(e.file)));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the first touch asks for full screen and portrait; a refusal is silent', async () => {
    for (const refuse of [false, true]) {
      const { page, context, problems } = await openPage(browser, site.url, { ...phone }, {
        beforeLoad: (p) => p.addInitScript((no) => {
          window.__asked = [];
          Element.prototype.requestFullscreen = function (options) {
            window.__asked.push(['fullscreen', this.tagName, options && options.navigationUI]);
            return no ? Promise.reject(new TypeError('Permissions check failed')) : Promise.resolve();
          };
          screen.orientation.lock = (o) => {
            window.__asked.push(['lock', o]);
            return Promise.resolve();
          };
        }, refuse),
      });
      const finger = await fingers(page, context);
      const d = await waitForScreen(page, 'Home_Screen');
      await page.mouse.click(5, 5);  // a mouse is no finger
      assert.deepEqual(await page.evaluate(() => window.__asked), []);
      await finger.tap(await pagePointOf(page, d, 'Sound_Button'));
      await finger.tap({ x: 5, y: 5 });
      await page.waitForTimeout(100);
      const asked = await page.evaluate(() => window.__asked);
      assert.deepEqual(asked, refuse ? [['fullscreen', 'HTML', 'hide']]
                                     : [['fullscreen', 'HTML', 'hide'], ['lock', 'portrait']]);
      // The touch that asked still reached the game.
      assert.equal((await dump(page)).state.MUSIC, 0);
      assert.deepEqual(problems, [], `refused: ${refuse}`);
      await context.close();
    }
  });

  test('a phone held sideways shows the turn picture, and the game runs on', async () => {
    for (const [device, shown] of [[phoneSideways, true], [phone, false], [tablet, false],
                                   [{ ...tablet, viewport: { width: 1138, height: 712 } }, false]]) {
      const { page, context, problems } = await openPage(browser, site.url, { ...device });
      const d0 = await waitForScreen(page, 'Home_Screen');
      const turn = page.locator('#turn img');
      assert.equal(await turn.isVisible(), shown, JSON.stringify(device.viewport));
      if (shown) {
        assert.ok(await turn.evaluate((img) => img.complete && img.naturalWidth > 0), 'the picture did not load');
        const [t, c] = [await turn.boundingBox(), await page.locator('#canvas').boundingBox()];
        assert.ok(t.x + t.width <= c.x && t.width > 100, 'the picture is not in the band beside the game');
        await page.waitForTimeout(300);
        assert.ok((await dump(page)).t > d0.t + 0.2, 'the game stopped');
        // Turned upright, the picture goes.
        await page.setViewportSize({ width: 412, height: 839 });
        await page.waitForFunction(() => document.getElementById('turn').hidden);
      }
      assert.deepEqual(problems, []);
      await context.close();
    }
  });

  test('the bands around the game show the running screen, softened', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    await waitForScreen(page, 'Home_Screen');
    const c = await page.locator('#canvas').boundingBox();
    const view = page.viewportSize();
    // The bands follow each new screen: a copy after it, then the bands' fade in.
    const look = async (copies) => {
      await page.waitForFunction((n) => window.salon.bandsCopies > n, copies);
      await page.waitForTimeout(600);
      return {
        band: await meanColour(page, await page.screenshot({ clip: { x: 0, y: 0, width: 412, height: c.y } })),
        game: await meanColour(page, await page.locator('#canvas').screenshot()),
        // The top band continues the screen scaled to cover the page: its top rows.
        top: await meanColour(page, await page.screenshot({
          clip: { x: c.x, y: c.y, width: c.width, height: Math.max(8, c.height * c.y / view.height) } })),
      };
    };
    const home = await look(0);
    const copies = await page.evaluate(() => window.salon.bandsCopies);
    await page.evaluate(() => window.salon.script('tap @Play_Button\nwait 2.2\ntap @Spa_Button\nwait 1.2\n'));
    const spa = await look(copies);
    for (const l of [home, spa]) {
      // Soft (the middle, where the girl stands, is covered with what is beside her), but not
      // one flat colour.
      assert.ok(l.band.colours >= 3, `the band is flat: ${l.band.colours} colours`);
      assert.ok(distance(l.band.mean, l.game.mean) < 60, `band ${l.band.mean} is far from game ${l.game.mean}`);
    }
    assert.ok(distance(home.band.mean, spa.band.mean) > 10, 'the band did not follow the screen');
    for (const [l, other] of [[home, spa], [spa, home]])
      assert.ok(distance(l.band.mean, l.top.mean) < distance(l.band.mean, other.top.mean),
                `band ${l.band.mean} is nearer the other screen's top ${other.top.mean} than its own ${l.top.mean}`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the bands never keep a darkened frame of a fade', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    const finger = await fingers(page, context);
    const d = await waitForScreen(page, 'Home_Screen');
    await page.waitForFunction(() => document.getElementById('backdrop').classList.contains('shown'));
    await page.evaluate(() => window.salon.allDownloaded);
    const c = await page.locator('#canvas').boundingBox();
    const band = async () => {
      const { mean } = await meanColour(page, await page.screenshot({ clip: { x: 0, y: 0, width: 412, height: c.y } }));
      return (mean[0] + mean[1] + mean[2]) / 3;
    };
    await page.waitForTimeout(3300);
    const before = await band();
    // A finger at play starts a fade, and a finger that plays has the bands follow it: none of
    // the fade's darkened frames may reach them.
    await finger.tap(await pagePointOf(page, d, 'Play_Button'));
    const seen = [];
    const until = Date.now() + 2500;
    while (Date.now() < until) {
      seen.push(await band());
      await page.waitForTimeout(60);
    }
    const darkest = Math.min(...seen);
    assert.ok(darkest > before * 0.7, `the band went dark in the fade: ${darkest.toFixed(0)} of ${before.toFixed(0)}`);
    await waitForScreen(page, 'Level_Screen');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a new version of the site replaces the cached one whole', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-site-'));
    fs.cpSync(siteDir, dir, { recursive: true });
    const own = await serveSite({ dir });
    try {
      const { page, context, problems } = await openPage(browser, own.url, { ...phone });
      await waitForScreen(page, 'Home_Screen');
      const firstCopy = await offlineCopy(page);
      const first = firstCopy.version;
      await waitUntilKept(page, first, sharpPackages);

      // Two new versions, each made by the build's own step: the first changes the page only,
      // the second the picture set too, which must come anew before the old cache goes.
      // This phone draws the sharp set (its surface is over 1000 device pixels wide).
      const page1 = path.join(dir, 'index.html'), set = path.join(dir, 'salon-2x-dressup.data');
      let version = first;
      for (const change of ['the page', 'the picture set']) {
        if (change === 'the page') {
          fs.writeFileSync(page1, fs.readFileSync(page1, 'utf8').replace(
            '<meta charset="utf-8">', '<meta charset="utf-8">\n<meta name="salon-test" content="the second version">'));
        } else {
          // Read by offsets, it still plays; its loader tells the new size, so the bytes check out.
          const more = Buffer.from('a byte or two more');
          fs.appendFileSync(set, more);
          const loader = set.replace(/\.data$/, '.js');
          fs.writeFileSync(loader, fs.readFileSync(loader, 'utf8').replace(
            /"remote_package_size": (\d+)/, (m, n) => `"remote_package_size": ${Number(n) + more.length}`));
        }
        execFileSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(repo, 'platform/web/page/salon-sw.js')}`,
                               '-P', path.join(repo, 'platform/web/offline.cmake')]);
        const next = fs.readFileSync(path.join(dir, 'salon-sw.js'), 'utf8').match(/VERSION = '(\w+)'/)[1];
        assert.notEqual(next, version, change);
        version = next;

        const data = own.requests.filter((r) => r === '/salon-2x-dressup.data').length;
        await page.evaluate(() => window.salon.allDownloaded);  // nothing cut off by the reload
        await page.reload();  // the old version still answers; the new one installs meanwhile
        await waitForScreen(page, 'Home_Screen');
        for (let i = 0; ; i++) {
          const keys = await page.evaluate(() => caches.keys());
          if (keys.length === 1 && keys[0] === 'salon-' + version) break;
          // Installing hashes every file of the version: slow on a busy machine.
          assert.ok(i < 150, `${change}: the caches are still ${keys}`);
          await page.waitForTimeout(100);
        }
        const kept = (await cached(page))['salon-' + version];
        // Every file of the site but the worker, the 1x set's packages and loaders (its start
        // aside) and the server's compressed copies.
        const site = fs.readdirSync(dir)
          .filter((f) => f !== 'salon-sw.js' && sharpUses(f) && !/\.(gz|br)$/.test(f)).sort();
        assert.deepEqual(Object.keys(kept).sort(), site, change);
        assert.match(kept['index.html'], /the second version/);
        for (const f of sharpPackages) assert.equal(kept[f], fs.statSync(path.join(dir, f)).size, `${change}: ${f}`);
        // An unchanged picture set moves over from the old cache; a changed one is fetched once.
        assert.equal(own.requests.filter((r) => r === '/salon-2x-dressup.data').length,
                     data + (change === 'the picture set' ? 1 : 0), change);
      }

      // A site caught half-way through an upload: the next version's worker, and a page that
      // is not that version's. Nothing of it is kept; the version in charge stays whole.
      const text = fs.readFileSync(page1, 'utf8');
      fs.writeFileSync(page1, text.replace('the second version', 'a version never finished'));
      execFileSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(repo, 'platform/web/page/salon-sw.js')}`,
                             '-P', path.join(repo, 'platform/web/offline.cmake')]);
      fs.writeFileSync(page1, text.replace('the second version', 'a version half uploaded'));
      await page.evaluate(() => window.salon.allDownloaded);
      await page.reload();
      await waitForScreen(page, 'Home_Screen');
      const half = await page.evaluate(async () => {
        await window.salon.offline;
        const r = await navigator.serviceWorker.getRegistration();
        const w = r.installing || r.waiting;
        const end = w && w.state !== 'redundant' && w.state !== 'activated' ? await new Promise((resolve) => {
          w.addEventListener('statechange', () => {
            if (w.state === 'redundant' || w.state === 'activated') resolve(w.state);
          });
        }) : w && w.state;
        return { end, active: new URL(r.active.scriptURL).search, caches: await caches.keys() };
      });
      assert.notEqual(half.end, 'activated', 'a half-uploaded site was installed');
      assert.equal(half.active, '?v=' + version);
      assert.deepEqual(half.caches, ['salon-' + version]);

      own.setOffline(true);
      await context.setOffline(true);
      await page.evaluate(() => window.salon.allDownloaded);
      await page.reload();
      await waitForScreen(page, 'Home_Screen');
      assert.equal(await page.locator('meta[name=salon-test]').getAttribute('content'), 'the second version');
      assert.deepEqual(problems.filter((p) => !p.includes('salon-sw.js')), []);
      await context.close();
    } finally {
      await own.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('the camera\'s gesture saves the game area as a PNG: shared where it can be, else downloaded', async () => {
    for (const share of [false, true]) {
      const { page, context, problems } = await openPage(browser, site.url, { ...phone }, {
        beforeLoad: (p) => share && p.addInitScript(() => {
          navigator.canShare = (data) => !!(data.files && data.files.length);
          navigator.share = async (data) => {
            const f = data.files[0];
            window.__shared = { name: f.name, type: f.type, base64: await new Promise((resolve) => {
              const reader = new FileReader();
              reader.onload = () => resolve(reader.result.split(',')[1]);
              reader.readAsDataURL(f);
            }) };
          };
        }),
      });
      const finger = await fingers(page, context);
      await waitForScreen(page, 'Home_Screen');
      const button = page.locator('#camera');
      await button.waitFor({ state: 'visible' });
      const [b, c] = [await button.boundingBox(), await page.locator('#canvas').boundingBox()];
      assert.ok(b.y >= c.y + c.height, 'the camera button is on the game area');
      await page.evaluate(() => window.salon.script('wait 3\n'));  // the home screen settles
      await page.waitForTimeout(300);
      const seen = await page.locator('#canvas').screenshot();

      let png, name;
      const at = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      if (share) {
        await finger.photo(at);
        await page.waitForFunction(() => window.__shared);
        const shared = await page.evaluate(() => window.__shared);
        assert.equal(shared.type, 'image/png');
        png = Buffer.from(shared.base64, 'base64');
        name = shared.name;
      } else {
        const [download] = await Promise.all([page.waitForEvent('download'), finger.photo(at)]);
        png = fs.readFileSync(await download.path());
        name = download.suggestedFilename();
      }
      assert.match(name, /^salon-\d{8}-\d{6}-\d+\.png$/);
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      const stats = await pictureStats(page, png);
      assert.deepEqual([stats.width, stats.height], await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return [c.width, c.height];
      }));
      assert.ok(stats.colours >= 16, `the photo looks blank: ${stats.colours} colours`);
      const differing = await differingShare(page, png, seen);
      assert.ok(differing < 0.3, `${differing} of the photo differs from the screen`);
      assert.equal((await dump(page)).screen, 'Home_Screen');
      assert.deepEqual(problems, [], `share: ${share}`);
      await context.close();
    }
  });
});
