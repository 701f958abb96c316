// The main journeys in every browser engine the game is played in (engines.mjs): it starts with a
// drawn home screen, it plays by the mouse (Play, the spa, a tool dragged), and after a first
// visit it plays home and a screen seen before from the offline copy with the server gone, by
// touch where the engine's driver has it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { engines, startDisplay } from './engines.mjs';
import { dump, eventsSoFar, pagePointOf, pictureStats, serveSite, siteDir, waitForScreen } from './support.mjs';

for (const f of ['index.html', 'salon-sw.js', 'salon.wasm', 'salon-1x-start.data', 'salon-1x-spa.data'])
  assert.ok(fs.existsSync(path.join(siteDir, f)), `${f} is missing from ${siteDir}: build the site first`);

const size = { width: 600, height: 800 };
// Generous: three browsers share a loaded machine with the rest of the suite.
const slowly = 120000;

let screen;
before(async () => { screen = await startDisplay(); });
after(async () => { await screen?.close(); });

// Presses a node by the mouse, or with a finger, and waits for the next screen.
async function press(page, d, name, next, { finger = false } = {}) {
  const at = await pagePointOf(page, d, name);
  await (finger ? page.tap(at.x, at.y) : page.mouse.click(at.x, at.y));
  return waitForScreen(page, next, slowly);
}

// What a child sees is the game's own picture: many colours, not one, not dark, and sharp (the
// blurred copy of the game behind the canvas has many colours too, but no edges). A browser
// may show a frame later than the page has drawn it (WebKitGTK's window lags its page on a
// loaded machine), so the window is looked at until it shows one, for a while.
async function assertDrawn(page, what) {
  const end = Date.now() + slowly;
  for (;;) {
    const shot = await page.screenshot();
    const seen = await pictureStats(page, shot);
    if (seen.colours > 40 && seen.topShare < 0.8 && seen.darkShare < 0.1 && seen.sharpShare > 0.02)
      return shot;
    assert.ok(Date.now() < end, `${what}: ${seen.colours} colours, the commonest covers ` +
              `${seen.topShare}, ${seen.darkShare} near black, ${seen.sharpShare} on sharp edges`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// No message instead of the game, no loading screen left over.
const gameOnShow = (page) => page.evaluate(() => ({
  message: !document.getElementById('message').hidden,
  loading: !document.getElementById('loading').hidden,
}));

for (const engine of engines) {
  describe(`the game in ${engine.name}, by ${engine.driver}`, () => {
    let browser, site;
    before(async () => {
      browser = await engine.launch({ display: screen.display });
      site = await serveSite();
    });
    after(async () => {
      await browser?.close();
      await site?.close();
    });

    test('starts: the home screen is drawn, not black', async () => {
      const page = await browser.open(site.url, size);
      try {
        const d = await waitForScreen(page, 'Home_Screen', slowly);
        assert.equal(typeof (await page.evaluate(() => window.salon.firstFrameMs)), 'number');
        assert.ok(d.draw_calls > 0, 'the home screen drew nothing');
        assert.ok(d.nodes.some((n) => n.name === 'Play_Button'), 'no play button');
        await page.waitForFunction(() => document.getElementById('loading').hidden, null, { timeout: slowly });
        assert.deepEqual(await gameOnShow(page), { message: false, loading: false });
        await assertDrawn(page, 'the home screen');
        assert.deepEqual(await page.problems(), []);
      } finally {
        await page.close();
      }
    });

    test('plays by the mouse: Play opens the menu, a click the spa, the soap dragged lathers the face', async () => {
      const page = await browser.open(site.url, size);
      try {
        let d = await waitForScreen(page, 'Home_Screen', slowly);
        const home = await assertDrawn(page, 'the home screen');
        d = await press(page, d, 'Play_Button', 'Level_Screen');
        let events = await eventsSoFar(page);
        assert.ok(events.some((e) => e.kind === 'effect' && e.op === 'play' && e.file === 'Plybtn.mp3'),
                  'the play button made no sound');
        assert.ok(events.some((e) => e.kind === 'scene' && e.op === 'replace' && e.to === 'Level_Screen'));
        d = await press(page, d, 'Spa_Button', 'SPA_View');
        // Past the fade, the spa is on show, and it is not the home screen.
        await page.waitForFunction(() => !window.salon.waiting && !window.salon.fading, null, { timeout: slowly });
        const spa = await assertDrawn(page, 'the spa');
        const changed = await pictureStats(page, spa, home);
        assert.ok(changed.differingShare > 0.2, `the window still looks like home (${changed.differingShare})`);

        // The soap, dragged over to the face and rubbed round on it.
        const mask = (x) => x.nodes.find((n) => n.name === 'Soap_Mask').opacity;
        assert.equal(mask(d), 0);
        const soap = await pagePointOf(page, d, 'Soap_Icon');
        const face = await pagePointOf(page, d, 'Face_Dirt');
        const way = [soap];
        for (let i = 1; i <= 10; i++)
          way.push({ x: soap.x + (face.x - soap.x) * i / 10, y: soap.y + (face.y - soap.y) * i / 10 });
        for (let i = 0; i < 40; i++)
          way.push({ x: face.x + 25 * Math.cos(i / 3), y: face.y + 35 * Math.sin(i / 2) });
        await page.mouse.drag(way);
        d = await dump(page);
        assert.ok(mask(d) > 0, 'no lather on the face');
        events = await eventsSoFar(page);
        assert.ok(events.some((e) => e.kind === 'effect' && e.op === 'play' && /^Soap/.test(e.file)),
                  'the soap made no sound');
        assert.deepEqual(await page.problems(), []);
      } finally {
        await page.close();
      }
    });

    // By touch where the driver has it: the journey above is the mouse's.
    const finger = { finger: engine.touch };
    test(`after a first visit, home and the spa play again with the server gone (${engine.touch ? 'by touch' : 'by the mouse: its driver has no touch'})`, async () => {
      const own = await serveSite();
      const page = await browser.open(own.url, size);
      try {
        let d = await waitForScreen(page, 'Home_Screen', slowly);
        d = await press(page, d, 'Play_Button', 'Level_Screen', finger);
        d = await press(page, d, 'Spa_Button', 'SPA_View', finger);
        const copy = await page.evaluate(() => window.salon.offline);
        assert.match(copy.version, /^\w+$/);
        // Everything this visit downloaded is kept (the packages may go to the worker after
        // its first answer): then the network may go.
        // (The worker's own script the browser keeps apart.)
        const fetched = [...new Set(own.requests)]
          .filter((r) => /\.(data|js|wasm)$/.test(r) && r !== '/salon-sw.js');
        assert.ok(fetched.includes('/salon-1x-spa.data'), `${fetched}`);
        await page.waitForFunction((names) => Promise.all(names.map((n) => caches.match(n.slice(1))))
          .then((found) => found.every(Boolean)), fetched, { timeout: slowly, polling: 250 });
        assert.deepEqual(await page.problems(), []);

        own.setOffline(true);  // every request is refused from here on
        await page.reload();
        d = await waitForScreen(page, 'Home_Screen', slowly);
        assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true,
                     'no service worker answers the page');
        await assertDrawn(page, 'home, offline');
        await page.evaluate(() => {
          window.__touches = 0;
          document.getElementById('canvas').addEventListener('touchstart', () => window.__touches++);
        });
        d = await press(page, d, 'Play_Button', 'Level_Screen', finger);
        d = await press(page, d, 'Spa_Button', 'SPA_View', finger);
        assert.equal(await page.evaluate(() => window.__touches), engine.touch ? 2 : 0,
                     'the presses were not the touches they were meant to be');
        await page.waitForFunction(() => !window.salon.waiting && !window.salon.fading, null, { timeout: slowly });
        assert.deepEqual(await gameOnShow(page), { message: false, loading: false });
        await assertDrawn(page, 'the spa, offline');
        // Offline, the look for a newer version fails (and says so); nothing else may.
        const problems = (await page.problems()).filter((p) => !p.includes('salon-sw.js'));
        assert.deepEqual(problems.filter((p) => p.startsWith('exception')), []);
      } finally {
        await page.close();
        await own.close();
      }
    });
  });
}
