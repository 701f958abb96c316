// What a child's hands meet on a phone: every finger counts, the camera (which leads out of the
// game) asks for a grown-up's two-second hold, no long-press menu opens, and the page plays
// under its content security policy with nothing refused.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { openPage, pagePointOf, waitForScreen, withBrowserAndSite } from './support.mjs';

const phone = devices['Pixel 7'];

// Touch points through chromium's input layer; each call lists the fingers down after it.
async function touchscreen(page, context) {
  const cdp = await context.newCDPSession(page);
  return (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
}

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

  test('the camera takes a photo only after a two-second hold, at most one every three seconds, '
       + 'each with its own name; no long-press menu opens', async () => {
    const { page, context, problems } = await openPage(browser, site.url, { ...phone });
    const send = await touchscreen(page, context);
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await waitForScreen(page, 'Home_Screen');
    const button = page.locator('#camera');
    await button.waitFor({ state: 'visible' });
    const b = await button.boundingBox();
    const at = { x: b.x + b.width / 2, y: b.y + b.height / 2, id: 1 };
    const hold = async (ms) => {
      await send('touchStart', [at]);
      await page.waitForTimeout(ms);
      await send('touchEnd', []);
    };
    const ring = () => page.evaluate(() => {
      const arc = document.querySelector('#camera circle.fill');
      return 1 - Number(arc.getAttribute('stroke-dashoffset')) / Number(arc.getAttribute('stroke-dasharray'));
    });

    // Taps, quick ones and one of a second: nothing.
    for (let i = 0; i < 5; i++) await hold(30);
    await send('touchStart', [at]);
    await page.waitForTimeout(1000);
    const halfway = await ring();
    assert.ok(halfway > 0.3 && halfway < 0.8, `the ring is ${halfway} full after a second`);
    await send('touchEnd', []);
    await page.waitForTimeout(2500);
    assert.deepEqual(downloads, [], 'a tap or a short press made a photo');
    assert.equal(await ring(), 0, 'a lift empties the ring');

    // The grown-up's hold: one photo; another hold at once, within three seconds of it, none.
    await hold(2600);
    await hold(2600);
    for (let i = 0; i < 80 && downloads.length < 1; i++) await page.waitForTimeout(100);
    await page.waitForTimeout(300);
    assert.equal(downloads.length, 1, 'not one photo for two holds within three seconds');
    // Later, another: a name of its own.
    await hold(2600);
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
