// The web build in Debian's chromium: loading, the dump, real mouse and touch input, sound,
// page visibility, scripts, the canvas's size, and a browser without WebGL.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  dump, eventsSoFar, headlessRunner, launchBrowser, openPage, pagePointOf, pictureStats,
  serveSite, siteDir, waitForScreen, withBrowserAndSite
} from './support.mjs';

for (const f of ['index.html', 'salon-page.js', 'salon.js', 'salon.wasm', 'salon-common.data', 'salon-1x-start.data',
                 'salon-1x-menus.data', 'salon-effects.data'])
  assert.ok(fs.existsSync(path.join(siteDir, f)), `${f} is missing from ${siteDir}: build the site first`);

const without = (e) => {
  const { t, ...rest } = e;
  return rest;
};

describe('the game in the browser', () => {
  let browser, site;
  withBrowserAndSite((b, s) => { browser = b; site = s; });

  test('loads behind a progress bar that fills as the files arrive, then shows the home screen', async () => {
    const slow = await serveSite({ slowBytesPerTick: 256 * 1024 });
    try {
      const { page, context, problems } = await openPage(browser, slow.url, {}, {
        beforeLoad: (p) => p.addInitScript(() => {
          window.__progress = [];
          new MutationObserver(() => {
            const bar = document.getElementById('loading');
            if (bar) window.__progress.push(Number(bar.getAttribute('aria-valuenow')));
          }).observe(document, { attributes: true, subtree: true, attributeFilter: ['aria-valuenow'] });
        }),
      });
      const d = await waitForScreen(page, 'Home_Screen');
      await page.waitForFunction(() => document.getElementById('loading').hidden);
      const progress = await page.evaluate(() => window.__progress);
      assert.ok(progress.some((v) => v > 0 && v < 100), `no value between 0 and 100: ${progress}`);
      assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'the bar went backwards');
      assert.equal(progress.at(-1), 100);
      assert.equal(typeof (await page.evaluate(() => window.salon.firstFrameMs)), 'number');
      assert.ok(d.draw_calls > 0, 'the home screen drew nothing');
      // Every file comes from the site itself; nothing else is asked for.
      for (const f of ['/', '/salon-page.js', '/salon.wasm', '/salon-common.data', '/salon-1x-start.data', '/salon.js'])
        assert.ok(slow.requests.includes(f), `${f} was not loaded: ${slow.requests}`);
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await slow.close();
    }
  });

  test('a screen whose pictures are still coming waits behind a veil, never black, then shows them', async () => {
    const slow = await serveSite({ held: ['/salon-1x-menus.data'] });
    try {
      const { page, context, problems } = await openPage(browser, slow.url);
      let d = await waitForScreen(page, 'Home_Screen');
      const play = await pagePointOf(page, d, 'Play_Button');
      await page.mouse.click(play.x, play.y);
      await page.waitForTimeout(1500);  // longer than the whole fade
      const held = await dump(page);
      assert.equal(held.screen, 'Level_Screen');
      assert.ok(held.transition, 'the fade went on without the pictures');
      // The clock stands still at the darkest of the fade, but the window shows the screen
      // left behind under a light veil, with the mirror: not a dark screen.
      assert.equal(await page.locator('#wait').isVisible(), true);
      assert.equal(await page.locator('#wait-sign .mirror').isVisible(), true);
      const seen = await pictureStats(page, await page.screenshot());
      assert.ok(seen.darkShare < 0.05 && seen.colours > 40,
                `${seen.darkShare} of the window is near black, ${seen.colours} colours`);
      // A press meanwhile is answered by the wait (the mirror jumps, a soft note), and never
      // meets the screen nobody sees.
      const middle = await page.locator('#canvas').boundingBox();
      await page.mouse.click(middle.x + middle.width / 2, middle.y + middle.height * 0.7);
      assert.match(await page.locator('#wait-sign').getAttribute('class'), /\bbounce\b/);
      assert.equal((await page.evaluate(() => window.salon.soundStatus())).blips, 1);
      await page.waitForTimeout(300);
      assert.equal((await dump(page)).t, held.t, 'the clock went on');

      slow.release('/salon-1x-menus.data');
      d = await waitForScreen(page, 'Level_Screen');
      await page.locator('#wait').waitFor({ state: 'hidden' });
      const pictures = await page.evaluate(() => window.salon.pictures());
      assert.ok(pictures.pages.some((p) => p.startsWith('pages/1x/menus-')), `${pictures.pages}`);
      const menu = await pictureStats(page, await page.locator('#canvas').screenshot());
      assert.ok(menu.colours > 40 && menu.topShare < 0.8, `the menu shows ${menu.colours} colours`);
      const events = await eventsSoFar(page);
      assert.ok(!events.some((e) => e.kind === 'scene' && e.to === 'SPA_View'), 'the press went through');
      const errors = events.filter((e) => e.kind === 'log' && e.level >= 6);
      assert.deepEqual(errors, [], 'no picture failed for want of its file');
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await slow.close();
    }
  });

  test('salon.dump() tells what salon-headless tells for the same start', async (t) => {
    if (!fs.existsSync(headlessRunner)) {
      t.skip(`no ${headlessRunner}: build the native runner to compare with it`);
      return;
    }
    const { page, context, problems } = await openPage(browser, site.url);
    const d = await waitForScreen(page, 'Home_Screen');
    const events = await eventsSoFar(page);
    const out = execFileSync(headlessRunner, ['--size', '600x800', '-'], { input: 'dump\n' });
    const h = JSON.parse(out.toString().trim().split('\n')[0]);

    assert.deepEqual(Object.keys(d), Object.keys(h));
    assert.deepEqual(d.visible, [600, 800]);
    assert.deepEqual(d.state, h.state);
    assert.deepEqual(events.map(without), h.events.map(without));
    const still = (n) => ({ name: n.name, kind: n.kind, picture: n.picture, x: n.x, y: n.y, z: n.z,
                            visible: n.visible, opacity: n.opacity });
    assert.deepEqual(d.nodes.map(still), h.nodes.map(still));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a real click on the play button opens the activity menu with its click, the music plays', async () => {
    const { page, context, problems } = await openPage(browser, site.url);
    const home = await waitForScreen(page, 'Home_Screen');
    // Browsers keep a page silent until it is touched: the music waits for that.
    let sound = await page.evaluate(() => window.salon.soundStatus());
    assert.equal(sound.context, 'none');
    assert.deepEqual([sound.music.file, sound.music.state, sound.music.sounding],
                     ['BG_sound.mp3', 'playing', false]);
    const homeShot = await page.locator('#canvas').screenshot();

    const at = await pagePointOf(page, home, 'Play_Button');
    await page.mouse.click(at.x, at.y);
    const menu = await waitForScreen(page, 'Level_Screen');
    const events = await eventsSoFar(page);
    assert.ok(events.some((e) => e.kind === 'effect' && e.op === 'play' && e.file === 'Plybtn.mp3'));
    assert.ok(events.some((e) => e.kind === 'scene' && e.op === 'replace' && e.to === 'Level_Screen'));
    assert.ok(menu.nodes.some((n) => n.name === 'Spa_Button'), 'the activity menu has no spa button');

    await page.waitForFunction(() => {
      const s = window.salon.soundStatus();
      return s.context === 'running' && s.music.sounding && s.effectsStarted >= 1;
    }, null, { timeout: 10000 });
    sound = await page.evaluate(() => window.salon.soundStatus());
    assert.deepEqual(sound.failures, []);

    // Past the slide-in: the menu is drawn, and it is not the home screen any more.
    await page.waitForTimeout(1500);
    const menuShot = await page.locator('#canvas').screenshot();
    const stats = await pictureStats(page, menuShot, homeShot);
    assert.ok(stats.colours >= 16, `only ${stats.colours} colours: the canvas looks blank`);
    assert.ok(stats.topShare < 0.9, `one colour covers ${stats.topShare} of the canvas`);
    assert.ok(stats.differingShare > 0.05, 'the canvas still shows the home screen');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the page going out of sight is the app going to the background, and back', async () => {
    const { page, context, problems } = await openPage(browser, site.url);
    await waitForScreen(page, 'Home_Screen');
    await page.mouse.click(5, 5);  // a touch on nothing: the music starts
    await page.waitForFunction(() => window.salon.soundStatus().music.sounding);
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible',
                                                          configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await dump(page);

    await setHidden(true);
    let d = await dump(page);
    assert.deepEqual(d.events.map((e) => `${e.kind} ${e.op}`), ['app background', 'music pause']);
    assert.equal(d.animating, false);
    let sound = await page.evaluate(() => window.salon.soundStatus().music);
    assert.deepEqual([sound.state, sound.sounding], ['paused', false]);

    await setHidden(true);  // told twice: still one background
    assert.deepEqual((await dump(page)).events, []);

    await setHidden(false);
    d = await dump(page);
    assert.deepEqual(d.events.map((e) => `${e.kind} ${e.op}`), ['app foreground', 'music resume']);
    assert.equal(d.animating, true);
    await page.waitForFunction(() => window.salon.soundStatus().music.sounding);
    assert.equal(d.screen, 'Home_Screen');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('drawing comes back when the browser returns a WebGL context it took away', async () => {
    const { page, context, problems } = await openPage(browser, site.url);
    await waitForScreen(page, 'Home_Screen');
    await page.waitForTimeout(300);
    const before = await page.locator('#canvas').screenshot();
    await page.evaluate(() => new Promise((resolve) => {
      const canvas = document.getElementById('canvas');
      const lose = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
      canvas.addEventListener('webglcontextlost', () => setTimeout(() => lose.restoreContext(), 100),
                              { once: true });
      canvas.addEventListener('webglcontextrestored', () => setTimeout(resolve, 300), { once: true });
      lose.loseContext();
    }));
    const texts = (await dump(page)).events.filter((e) => e.kind === 'log').map((e) => e.text);
    assert.deepEqual(texts, ['the WebGL context was lost: drawing stops',
                             'the WebGL context is back: drawing again']);
    const stats = await pictureStats(page, await page.locator('#canvas').screenshot(), before);
    assert.ok(stats.colours >= 16 && stats.topShare < 0.9, 'the canvas is blank after the context came back');
    // The home screen's buttons move, so a little differs; most of the picture is as before.
    assert.ok(stats.differingShare < 0.3, `${stats.differingShare} of the canvas changed`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a still screen leaves its frame on show and draws nothing until a touch changes it', async () => {
    const { page, context, problems } = await openPage(browser, site.url);
    await waitForScreen(page, 'Home_Screen');
    await page.evaluate(() => window.salon.script('tap @Play_Button\nwait 1.5\n'));
    const menu = await waitForScreen(page, 'Level_Screen');
    await page.waitForTimeout(500);  // the fade's last frames, the bands' copy
    const counts = () => page.evaluate(() => window.salon.pictures());
    const a = await counts();
    await page.waitForTimeout(1500);
    const b = await counts();
    assert.ok(b.frames - a.frames >= 10, `only ${b.frames - a.frames} animation frames ran`);
    assert.ok(b.drawn_frames - a.drawn_frames <= 1, `${b.drawn_frames - a.drawn_frames} of ${b.frames - a.frames} frames drew`);
    // The browser keeps showing the last frame drawn.
    const still = await pictureStats(page, await page.locator('#canvas').screenshot());
    assert.ok(still.colours >= 16 && still.topShare < 0.9, 'the still canvas is blank');
    // A click on the sound button changes its picture: that frame draws.
    const at = await pagePointOf(page, menu, 'Sound_Button');
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction((n) => window.salon.pictures().drawn_frames > n, b.drawn_frames, { timeout: 5000 });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('salon.script() runs commands in frames of 1/60 s and names a bad line', async () => {
    const { page, context, problems } = await openPage(browser, site.url);
    await waitForScreen(page, 'Home_Screen');
    const out = await page.evaluate(() => {
      const t0 = JSON.parse(window.salon.dump()).t;
      return { t0, lines: window.salon.script('tap @Play_Button\nwait 1.5 # through the fade\ndump\n') };
    });
    const lines = out.lines.trim().split('\n');
    assert.equal(lines.length, 1);
    const d = JSON.parse(lines[0]);
    assert.equal(d.screen, 'Level_Screen');
    assert.equal(d.transition, false);
    assert.ok(Math.abs(d.t - out.t0 - 1.5) < 0.25, `time went from ${out.t0} to ${d.t}`);

    const error = await page.evaluate(() => {
      try {
        window.salon.script('wait 0.1\nfly 2 3\n');
        return null;
      } catch (e) {
        return e.message;
      }
    });
    assert.equal(error, 'line 2: unknown command "fly"');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the canvas is the largest 3:4 box in the window, in device pixels, through resizes', async () => {
    const { page, context, problems } = await openPage(
      browser, site.url, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
    let d = await waitForScreen(page, 'Home_Screen');
    const box = () => page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, pixels: [c.width, c.height] };
    });
    let b = await box();
    assert.deepEqual(b.pixels, [780, 1040]);
    assert.deepEqual([b.width, b.height, b.left, b.top], [390, 520, 0, 162]);
    assert.deepEqual(d.visible, [780, 1040]);

    // Landscape: the box is as tall as the window and centred; the world keeps its size, and a
    // click still lands on what is drawn under it.
    await page.setViewportSize({ width: 1000, height: 600 });
    await page.waitForFunction(() => document.getElementById('canvas').width === 900);
    b = await box();
    assert.deepEqual(b.pixels, [900, 1200]);
    assert.deepEqual([b.width, b.height, b.left, b.top], [450, 600, 275, 0]);
    d = await dump(page);
    assert.deepEqual(d.visible, [780, 1040]);
    const at = await pagePointOf(page, d, 'Sound_Button');
    await page.mouse.click(at.x, at.y);
    assert.equal((await dump(page)).state.MUSIC, 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

test('without WebGL the page says so instead of starting', async () => {
  const browser = await launchBrowser(['--disable-webgl', '--disable-3d-apis']);
  const site = await serveSite();
  try {
    const { page, problems } = await openPage(browser, site.url);
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    assert.match(await message.innerText(), /WebGL/);
    assert.equal(await page.locator('#loading').isVisible(), false);
    const ready = await page.evaluate(() => window.salon.ready.then(() => 'started', () => 'refused'));
    assert.equal(ready, 'refused');
    // Nothing was downloaded for a game that cannot run.
    assert.ok(!site.requests.some((r) => r.endsWith('.data')));
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await site.close();
  }
});
