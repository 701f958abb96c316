// What a child's hands meet on a phone: every finger counts and lands where it is, to the
// fraction of a pixel; no swipe anywhere leaves the game; the camera (which leads out of the
// game) asks for a grown-up's hold and slide; no long-press menu opens; and the page plays under
// its content security policy with nothing refused.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { dump, openPage, pagePointOf, waitForScreen, withBrowserAndSite } from './support.mjs';

const phone = devices['Pixel 7'];

// Touch points through chromium's input layer; each call lists the fingers down after it.
async function touchscreen(page, context) {
  const cdp = await context.newCDPSession(page);
  return (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
}

// The share sheet, counted instead of opened (headless chromium offers none: photos download).
const countShares = (page) => page.addInitScript(() => {
  window.__shares = 0;
  if (navigator.share) navigator.share = async () => { window.__shares++; };
});

// Every policy violation the page reports, kept in the page from before its first script.
const watchPolicy = (page) => page.addInitScript(() => {
  window.__refused = [];
  document.addEventListener('securitypolicyviolation',
                            (e) => window.__refused.push(e.violatedDirective + ' ' + e.blockedURI));
});

describe('the page in a child\'s hands', () => {
  let browser, site;
  withBrowserAndSite((b, s) => { browser = b; site = s; });

  test('it plays under a policy that allows only its own site, and nothing is refused', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone },
                                                       { beforeLoad: watchPolicy });
    const policy = await page.evaluate(() =>
      document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content || '');
    for (const part of ["default-src 'self'", "script-src 'self' blob: 'wasm-unsafe-eval'",
                        "object-src 'none'"])
      assert.ok(policy.includes(part), `"${part}" missing from "${policy}"`);
    assert.ok(!/script-src[^;]*'unsafe-inline'|script-src[^;]*'unsafe-eval'/.test(policy), policy);

    const send = await touchscreen(page, context);
    let d = await waitForScreen(page, 'Home_Screen');
    const play = await pagePointOf(page, d, 'Play_Button');
    await send('touchStart', [{ ...play, id: 1 }]);
    await send('touchEnd', []);
    d = await waitForScreen(page, 'Level_Screen');
    // Every package came through its loader, and the offline copy holds them all, the first
    // ones too (with a policy chromium fetches the page's later scripts no earlier).
    await page.evaluate(() => window.salon.allDownloaded);
    const copy = await page.evaluate(() => window.salon.offline);
    for (const f of ['salon-common.data', 'salon-2x-start.data'])
      assert.ok(copy.kept.includes(f), `${f} not handed to the offline copy: ${copy.kept}`);
    await page.evaluate(() => window.salon.script('wait 1\ntap @Spa_Button\nwait 1.5\n'));
    d = await waitForScreen(page, 'SPA_View');
    assert.ok(d.nodes.length > 10);
    assert.deepEqual(await page.evaluate(() => window.__refused), []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a second finger is handled exactly like a first', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    const send = await touchscreen(page, context);
    let d = await waitForScreen(page, 'Home_Screen');
    const box = await page.locator('#canvas').boundingBox();
    // One finger rests on an empty corner of the game; it moves a little, and stays down.
    const resting = { x: box.x + box.width * 0.9, y: box.y + box.height * 0.1 };
    await send('touchStart', [{ ...resting, id: 1 }]);
    await send('touchMove', [{ x: resting.x - 4, y: resting.y + 4, id: 1 }]);
    // Another taps play.
    const play = await pagePointOf(page, d, 'Play_Button');
    await send('touchStart', [{ x: resting.x - 4, y: resting.y + 4, id: 1 }, { ...play, id: 2 }]);
    await send('touchEnd', [{ x: resting.x - 4, y: resting.y + 4, id: 1 }]);
    d = await waitForScreen(page, 'Level_Screen');
    const events = await page.evaluate(() => window.__events);
    assert.ok(events.some((e) => e.kind === 'effect' && e.op === 'play' && e.file === 'Plybtn.mp3'),
              'the second finger pressed play');
    assert.ok(events.some((e) => e.kind === 'log' && e.text.startsWith('POSX ===')),
              'the first finger\'s move reached the game');
    // The resting finger lifts on the menu, and a finger alone plays on as before.
    await send('touchEnd', []);
    await page.evaluate(() => window.salon.script('wait 1.5\n'));
    d = JSON.parse(await page.evaluate(() => window.salon.dump()));
    const spa = await pagePointOf(page, d, 'Spa_Button');
    await send('touchStart', [{ ...spa, id: 3 }]);
    await send('touchEnd', []);
    await waitForScreen(page, 'SPA_View');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a swipe from the edge on a band, or on the game, goes nowhere: no history, no scroll', async () => {
    const { page, context, problems } = await openPage(browser, 'about:blank', { ...phone });
    await page.goto(site.url);
    const send = await touchscreen(page, context);
    await waitForScreen(page, 'Home_Screen');
    const box = await page.locator('#canvas').boundingBox();
    const vw = page.viewportSize().width;
    const before = await page.evaluate(() => history.length);
    const swipe = async (y, x0, x1) => {
      await send('touchStart', [{ x: x0, y, id: 7 }]);
      for (let i = 1; i <= 12; i++) {
        await send('touchMove', [{ x: x0 + ((x1 - x0) * i) / 12, y, id: 7 }]);
        await page.waitForTimeout(16);
      }
      await send('touchEnd', []);
      await page.waitForTimeout(400);
    };
    // The band above, the band below, from the left edge and back from the right; the game too.
    for (const y of [box.y / 2, box.y + box.height + (page.viewportSize().height - box.y - box.height) / 2])
      for (const [x0, x1] of [[1, vw - 20], [vw - 1, 20]]) await swipe(y, x0, x1);
    await swipe(box.y + box.height * 0.05, 1, vw - 20);
    // Up and down on a band: no pull, no scroll.
    await send('touchStart', [{ x: vw / 2, y: 4, id: 8 }]);
    for (let i = 1; i <= 10; i++) await send('touchMove', [{ x: vw / 2, y: 4 + i * 30, id: 8 }]);
    await send('touchEnd', []);
    await page.waitForTimeout(600);
    assert.equal(page.url(), site.url);
    assert.equal(await page.evaluate(() => history.length), before);
    assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1]);
    assert.equal((await waitForScreen(page, 'Home_Screen')).screen, 'Home_Screen');
    const style = await page.evaluate(() => ['html', 'body'].map((s) => {
      const c = getComputedStyle(document.querySelector(s));
      return `${s} ${c.touchAction} ${c.overscrollBehaviorX}`;
    }));
    assert.deepEqual(style, ['html none none', 'body none none']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a touch lands at its exact place, fractions of a pixel included; a cancelled one warns of nothing', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    const warnings = [];
    page.on('console', (m) => warnings.push(m.text()));
    const send = await touchscreen(page, context);
    const d = await waitForScreen(page, 'Home_Screen');
    const r = await page.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return { left: b.left, top: b.top, width: b.width, height: b.height };
    });
    const [w, h] = d.visible;
    // An empty spot near the top right corner, then moves at fractions all over a pixel.
    const start = { x: r.left + r.width * 0.9, y: r.top + r.height * 0.12 };
    await send('touchStart', [{ ...start, id: 1 }]);
    const moves = [[0.3, 0.7], [0.5, 0.5], [0.75, 0.25], [0.9, 0.9], [0.1, 0.45]]
      .map(([fx, fy], i) => ({ x: Math.floor(start.x) - 3 - i + fx, y: Math.floor(start.y) + 2 + i + fy }));
    for (const m of moves) await send('touchMove', [{ ...m, id: 1 }]);
    await send('touchCancel', []);
    await page.waitForTimeout(200);
    const events = (await dump(page)).events;
    const seen = events.filter((e) => e.kind === 'log' && e.text.startsWith('POSX ==='))
      .map((e) => /POSX ===([-\d.]+),POSY====([-\d.]+)/.exec(e.text).slice(1).map(Number));
    assert.equal(seen.length, moves.length, JSON.stringify(events));
    moves.forEach((m, i) => {
      const want = [(m.x - r.left) * (w / r.width), h - (m.y - r.top) * (h / r.height)];
      for (const k of [0, 1])
        assert.ok(Math.abs(seen[i][k] - want[k]) <= 0.5, `move ${i}: at ${seen[i]}, the finger at ${want}`);
    });
    assert.ok(!warnings.some((t) => /touchcancel/i.test(t)), warnings.join('\n'));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the camera takes a photo only after a hold and a slide along its path, at most one every '
       + 'three seconds, each with its own name; a long hold takes none; no long-press menu opens', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone },
                                                       { beforeLoad: countShares });
    const send = await touchscreen(page, context);
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await waitForScreen(page, 'Home_Screen');
    const button = page.locator('#camera');
    await button.waitFor({ state: 'visible' });
    const b = await button.boundingBox();
    const at = { x: b.x + b.width / 2, y: b.y + b.height / 2, id: 1 };
    const ring = () => page.evaluate(() => {
      const arc = document.querySelector('#camera circle.fill');
      return 1 - Number(arc.getAttribute('stroke-dashoffset')) / Number(arc.getAttribute('stroke-dasharray'));
    });
    const shutterShown = () => page.locator('#camera-shutter').isVisible();
    // Holds the camera `ms`, then slides in `steps` to `to` (the shutter when not given) and lifts.
    const gesture = async (ms, { to = null, steps = 8, lift = true } = {}) => {
      await send('touchStart', [at]);
      await page.waitForTimeout(ms);
      if (steps) {
        const s = await page.locator('#camera-shutter').boundingBox();
        const end = to || (s && { x: s.x + s.width / 2, y: s.y + s.height / 2 }) || { x: at.x - 200, y: at.y };
        for (let i = 1; i <= steps; i++) {
          await send('touchMove', [{ x: at.x + ((end.x - at.x) * i) / steps, y: at.y + ((end.y - at.y) * i) / steps, id: 1 }]);
          await page.waitForTimeout(30);
        }
      }
      if (lift) await send('touchEnd', []);
    };
    const settle = () => page.waitForTimeout(1500);

    // Taps and short presses: nothing, and no path.
    for (let i = 0; i < 4; i++) await gesture(30, { steps: 0 });
    await send('touchStart', [at]);
    await page.waitForTimeout(500);
    const halfway = await ring();
    assert.ok(halfway > 0.2 && halfway < 0.9, `the ring is ${halfway} full after half a second`);
    assert.equal(await shutterShown(), false, 'the path shows before the hold is over');
    await send('touchEnd', []);
    assert.equal(await ring(), 0, 'a lift empties the ring');
    // A finger resting on the camera for 4 s (as a child's does): the path comes and goes.
    await send('touchStart', [at]);
    await page.waitForTimeout(1400);
    assert.equal(await shutterShown(), true, 'no path after the hold');
    await page.waitForTimeout(2600);
    await send('touchEnd', []);
    // A slide at once, without the hold; a slide off the path (upwards); a hold, a slide half
    // way and a lift.
    await gesture(50, { to: { x: at.x - 230, y: at.y } });
    await gesture(1300, { to: { x: at.x - 40, y: at.y - 120 } });
    await gesture(1300, { to: { x: at.x - 60, y: at.y } });
    await settle();
    assert.deepEqual(downloads, [], 'a tap, a rest, a slide alone or half a slide made a photo');
    assert.equal(await page.evaluate(() => window.__shares), 0);
    assert.equal(await shutterShown(), false);

    // The grown-up's gesture: one photo; another at once, within three seconds of it, none.
    await gesture(1300);
    await gesture(1300);
    for (let i = 0; i < 80 && downloads.length < 1; i++) await page.waitForTimeout(100);
    await page.waitForTimeout(300);
    assert.equal(downloads.length, 1, 'not one photo for two gestures within three seconds');
    await page.waitForTimeout(2000);
    // Later, another: a name of its own.
    await gesture(1300);
    for (let i = 0; i < 80 && downloads.length < 2; i++) await page.waitForTimeout(100);
    assert.equal(downloads.length, 2);
    for (const name of downloads) assert.match(name, /^salon-\d{8}-\d{6}-\d+\.png$/);
    assert.notEqual(downloads[0], downloads[1]);

    // A long press's menu is cancelled on the game, the bands and the page's pictures.
    const cancelled = await page.evaluate(() => {
      const targets = ['#canvas', '#backdrop', '#camera img', '#turn img', 'body'];
      return targets.map((sel) => {
        const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.querySelector(sel).dispatchEvent(e);
        return sel + ' ' + e.defaultPrevented;
      });
    });
    assert.deepEqual(cancelled, ['#canvas true', '#backdrop true', '#camera img true',
                                 '#turn img true', 'body true']);
    assert.equal((await waitForScreen(page, 'Home_Screen')).screen, 'Home_Screen');
    assert.deepEqual(problems, []);
    await context.close();
  });
});
