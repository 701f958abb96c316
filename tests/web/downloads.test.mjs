// The packages after the first frame on a network that is slow, drops, or loses files: the
// screen asked for comes first, a failed download comes back when the network does, a package
// that cannot come ends its wait in the way back, and one whose bytes are damaged is fetched
// again (and said so when it stays damaged before the start); a 2x phone plays a screen (home
// too) from its 1x pictures until its own come.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { dump, launchBrowser, openPage, pagePointOf, serveSite, waitForScreen } from './support.mjs';

const count = (site, name) => site.requests.filter((r) => r === name).length;

// A real click on a button of the menu, once its buttons have slid in.
async function press(page, name) {
  await page.waitForTimeout(1200);
  const d = await dump(page);
  const at = await pagePointOf(page, d, name);
  await page.mouse.click(at.x, at.y);
}

// From the home screen to the menu: waits for home, presses Play (a tap on a touch screen, a click
// otherwise), waits for the menu.
async function homeToMenu(page, { touch = false } = {}) {
  const home = await waitForScreen(page, 'Home_Screen');
  const play = await pagePointOf(page, home, 'Play_Button');
  if (touch) await page.touchscreen.tap(play.x, play.y);
  else await page.mouse.click(play.x, play.y);
  await waitForScreen(page, 'Level_Screen');
}

const { defaultBrowserType, ...pixel7 } = devices['Pixel 7'];

// Lets the held 2x package through and waits until no picture is drawn from a 1x stand-in; then
// every box on `screen` must be where it was on the 1x pictures (`before`, a dump). Gives the pages.
async function sharpensInPlace(page, own, held, screen, before) {
  own.release(held);
  await page.waitForFunction(() => {
    const p = window.salon.pictures();
    return p.stand_ins === 0 && p.stand_in_pages.length === 0;
  }, null, { timeout: 20000, polling: 100 });
  const sharp = await dump(page);
  // The same nodes with the same pictures; the still ones in the same place (a button's idle
  // pulse or turn moves its box from one moment to the next).
  const pictures = (d) => Object.fromEntries(d.nodes.map((n) => [n.name, n.picture ?? null]));
  const moving = new Set([...before.nodes, ...sharp.nodes].filter((n) => n.actions > 0).map((n) => n.name));
  const boxes = (d) => Object.fromEntries(d.nodes.filter((n) => !moving.has(n.name))
    .map((n) => [n.name, n.box.map((v) => Math.round(v))]));
  assert.equal(sharp.screen, screen);
  assert.deepEqual(pictures(sharp), pictures(before));
  assert.ok(Object.keys(boxes(before)).length > 0, 'no still node to compare');
  assert.deepEqual(boxes(sharp), boxes(before));
  return { sharp, pages: (await page.evaluate(() => window.salon.pictures())).pages };
}

async function until(check, timeout, what) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out: ' + what);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

describe('the packages on a phone\'s network', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  test('the screen asked for jumps the queue; the next ones follow what it leads to', async () => {
    // Everything the menu would fetch next is stuck on the way.
    const stuck = ['/salon-1x-spa.data', '/salon-1x-makeup.data', '/salon-effects.data', '/salon-music.data'];
    const own = await serveSite({ held: stuck });
    try {
      const { page, context, problems } = await openPage(browser, own.url);
      await homeToMenu(page);
      // (It may have been on its way from home, stopped for the menu's package, and gone on.)
      await until(() => count(own, '/salon-1x-spa.data') >= 1, 5000, 'the spa is the menu\'s first');
      assert.equal(count(own, '/salon-1x-dressup.data'), 0, 'the wardrobe was on its way already');

      await press(page, 'Dressup_Button');
      await waitForScreen(page, 'DressUp_View', 15000);
      const states = await page.evaluate(() => window.salon.packages());
      assert.equal(states['salon-1x-dressup'], 'in');
      assert.notEqual(states['salon-1x-spa'], 'in');

      // From the wardrobe, the studio is next door: its package is asked for before the spa's
      // is asked for again.
      const since = own.requests.indexOf('/salon-1x-dressup.data');
      await until(() => own.requests.slice(since).includes('/salon-1x-makeup.data'), 5000, 'the studio next');
      const next = own.requests.slice(since).filter((r) => /^\/salon-1x-(spa|makeup)\.data$/.test(r));
      assert.equal(next[0], '/salon-1x-makeup.data', `asked for: ${next}`);
      // Only the downloads stopped to make way failed.
      assert.deepEqual(problems.filter((p) => !/ERR_ABORTED/.test(p)), []);
      await context.close();
    } finally {
      await own.close();
    }
  });

  test('the wardrobe plays from its first look; a touch that shows what is still coming waits for it', async () => {
    const own = await serveSite({ held: ['/salon-1x-dressup-more.data'] });
    try {
      const { page, context, problems } = await openPage(browser, own.url);
      await homeToMenu(page);
      await press(page, 'Dressup_Button');
      const d = await waitForScreen(page, 'DressUp_View', 15000);
      assert.equal(await page.evaluate(() => window.salon.waiting), false);
      assert.notEqual((await page.evaluate(() => window.salon.packages()))['salon-1x-dressup-more'], 'in');

      // The glasses' options are in the rest: the wait comes up over the wardrobe, and ends with it.
      const icon = await pagePointOf(page, d, 'Glasses_Icon');
      await page.mouse.click(icon.x, icon.y);
      await page.locator('#wait').waitFor({ state: 'visible', timeout: 5000 });
      const coming = await page.evaluate(() => window.salon.pictures().coming);
      assert.ok(coming.some((f) => /^Googles_Option_/.test(f)), `waiting for ${coming}`);
      own.release('/salon-1x-dressup-more.data');
      await page.locator('#wait').waitFor({ state: 'hidden', timeout: 10000 });
      await page.waitForFunction(() => window.salon.pictures().coming.length === 0, null, { timeout: 5000 });
      const after = await dump(page);
      const panel = after.nodes.find((n) => n.name === 'Option_Panel');
      assert.ok(panel.box[2] > panel.box[0], 'the option panel did not open');
      // (The music, on its way, stops for what the wait needs and goes on later.)
      assert.deepEqual(problems.filter((p) => !/ERR_ABORTED/.test(p)), []);
      await context.close();
    } finally {
      await own.close();
    }
  });

  test('a 2x phone plays a screen from its 1x pictures first and sharpens in place when its own come', async () => {
    const own = await serveSite({ held: ['/salon-2x-dressup.data'] });
    try {
      const { page, context, problems } = await openPage(browser, own.url, pixel7);
      await homeToMenu(page, { touch: true });
      assert.equal(await page.evaluate(() => window.salon.pictureSet), '2x');
      await press(page, 'Dressup_Button');
      const blurry = await waitForScreen(page, 'DressUp_View', 15000);
      const pictures = await page.evaluate(() => window.salon.pictures());
      assert.ok(pictures.stand_ins > 0, 'nothing drawn from a stand-in');
      assert.ok(pictures.stand_in_pages.length > 0 &&
                pictures.stand_in_pages.every((p) => p.startsWith('pages/1x/dressup-')), `${pictures.stand_in_pages}`);
      assert.ok(own.requests.includes('/salon-1x-dressup.data'));

      // It takes a touch: a panel icon opens the option panel.
      const icon = await pagePointOf(page, blurry, 'Glasses_Icon');
      await page.touchscreen.tap(icon.x, icon.y);
      await page.waitForFunction(() => {
        const panel = JSON.parse(window.salon.dump()).nodes.find((n) => n.name === 'Option_Panel');
        return panel && panel.box[2] > panel.box[0];
      }, null, { timeout: 5000, polling: 50 });
      const opened = await dump(page);

      const { pages } = await sharpensInPlace(page, own, '/salon-2x-dressup.data', 'DressUp_View', opened);
      assert.ok(pages.some((p) => p.startsWith('pages/2x/dressup-')), `${pages}`);
      assert.deepEqual(problems.filter((p) => !/ERR_ABORTED/.test(p)), []);
      await context.close();
    } finally {
      await own.close();
    }
  });

  test('a 2x phone draws home from the 1x start, plays it, and sharpens it in place when the 2x start comes', async () => {
    const own = await serveSite({ held: ['/salon-2x-start.data'] });
    try {
      const { page, context, problems } = await openPage(browser, own.url, pixel7);
      const home = await waitForScreen(page, 'Home_Screen');
      assert.equal(await page.evaluate(() => window.salon.pictureSet), '2x');
      // The first frame came without the 2x pages: every picture on show is drawn, from 1x pages.
      assert.ok(await page.evaluate(() => window.salon.firstFrameMs) > 0);
      assert.ok(await page.evaluate(() => document.getElementById('loading').classList.contains('gone')));
      assert.equal(await page.evaluate(() => window.salon.waiting), false);
      assert.notEqual((await page.evaluate(() => window.salon.packages()))['salon-2x-start'], 'in');
      const pictures = await page.evaluate(() => window.salon.pictures());
      assert.ok(pictures.stand_ins > 0, 'nothing drawn from a stand-in');
      assert.deepEqual(pictures.coming, []);
      assert.ok(pictures.stand_in_pages.every((p) => p.startsWith('pages/1x/')), `${pictures.stand_in_pages}`);

      // It takes a touch: the sound button turns the music off, its other picture on a stand-in too.
      const sound = await pagePointOf(page, home, 'Sound_Button');
      await page.touchscreen.tap(sound.x, sound.y);
      await page.waitForFunction(() => JSON.parse(window.salon.dump()).nodes
        .find((n) => n.name === 'Sound_Button').picture !== 'Main_Sound.png', null, { timeout: 5000, polling: 50 });
      await page.waitForFunction(() => window.salon.pictures().coming.length === 0, null, { timeout: 5000, polling: 50 });
      const blurry = await dump(page);

      const { sharp, pages } = await sharpensInPlace(page, own, '/salon-2x-start.data', 'Home_Screen', blurry);
      assert.ok(pages.some((p) => p.startsWith('pages/2x/home-')), `${pages}`);
      assert.ok(pages.every((p) => p.startsWith('pages/2x/')), `${pages}`);
      const play = await pagePointOf(page, sharp, 'Play_Button');
      await page.touchscreen.tap(play.x, play.y);
      await waitForScreen(page, 'Level_Screen');
      assert.deepEqual(problems.filter((p) => !/ERR_ABORTED/.test(p)), []);
      await context.close();
    } finally {
      await own.close();
    }
  });

  test('offline, the wait shows no network and plays on as soon as the browser is back online', async () => {
    const own = await serveSite({ held: ['/salon-1x-menus.data'] });
    try {
      const { page, context } = await openPage(browser, own.url);
      const rests = [];
      page.on('console', (m) => {
        if (/salon-1x-menus could not be loaded/.test(m.text())) rests.push({ text: m.text(), at: Date.now() });
      });
      let d = await waitForScreen(page, 'Home_Screen');
      own.setOffline(true);
      await context.setOffline(true);
      own.release('/salon-1x-menus.data');
      const play = await pagePointOf(page, d, 'Play_Button');
      await page.mouse.click(play.x, play.y);
      await page.locator('#wait-offline').waitFor({ state: 'visible', timeout: 5000 });
      assert.equal(await page.locator('#wait-bar').isVisible(), false);
      // The screen cannot come now: the way back is there at once, not after 15 s.
      await page.locator('#wait-back').waitFor({ state: 'visible', timeout: 1000 });

      // Once the rests between tries are at their longest, the network comes back just after
      // a try: the next one goes out at once, not when the rest is over.
      await until(() => rests.some((r) => /in 4 s/.test(r.text)), 15000, 'a rest of 4 s');
      const lastTry = rests.at(-1).at;
      await page.waitForTimeout(300);
      own.setOffline(false);
      await context.setOffline(false);
      await until(() => count(own, '/salon-1x-menus.data') > 0, 4000 - 300 - 500, 'a try when online');
      assert.ok(Date.now() - lastTry < 3500, 'the try waited for the rest to end');
      d = await waitForScreen(page, 'Level_Screen', 10000);
      await page.locator('#wait').waitFor({ state: 'hidden' });
      assert.equal(d.screen, 'Level_Screen');
      await context.close();
    } finally {
      await own.close();
    }
  });

  for (const [what, fault] of [
    ['gone from the host', { missing: ['/salon-1x-dressup.data'] }],
    ['damaged for good', { cut: { '/salon-1x-dressup.data': Infinity } }],
  ]) {
    test(`a screen whose package is ${what} ends its wait in the way back; the others come`, async () => {
      const own = await serveSite(fault);
      try {
        const { page, context } = await openPage(browser, own.url);
        await homeToMenu(page);
        await press(page, 'Dressup_Button');
        const back = page.locator('#wait-back');
        await back.waitFor({ state: 'visible', timeout: 8000 });
        assert.equal((await page.evaluate(() => window.salon.packages()))['salon-1x-dressup'], 'gone');
        assert.ok(count(own, '/salon-1x-dressup.data') >= 2, 'given up without a second try');
        await back.click({ force: true });  // it pulses to invite a tap
        await waitForScreen(page, 'Level_Screen', 10000);
        await page.locator('#wait').waitFor({ state: 'hidden' });

        // The spa's package came all the same, and the spa plays.
        await press(page, 'Spa_Button');
        await waitForScreen(page, 'SPA_View', 15000);
        const states = await page.evaluate(() => window.salon.packages());
        for (const name of ['salon-1x-spa', 'salon-1x-makeup', 'salon-effects', 'salon-music'])
          assert.equal(states[name], 'in', name);
        assert.equal(states['salon-1x-dressup'], 'gone');
        await context.close();
      } finally {
        await own.close();
      }
    });
  }

  for (const [times, plays] of [[1, true], [Infinity, false]]) {
    test(`a start package cut short ${plays ? 'once is fetched again and plays' : 'for good says so, with a way to try again'}`, async () => {
      const own = await serveSite({ cut: { '/salon-1x-start.data': times } });
      try {
        const { page, context } = await openPage(browser, own.url);
        if (plays) {
          const d = await waitForScreen(page, 'Home_Screen');
          assert.ok(d.draw_calls > 0);
        } else {
          const message = page.locator('#message');
          await message.waitFor({ state: 'visible', timeout: 15000 });
          assert.match(await message.innerText(), /could not be loaded/);
          assert.equal(await page.locator('#loading').isVisible(), false);
          const retry = page.locator('#message-retry');
          assert.equal(await retry.isVisible(), true);
          await retry.click();
          await until(() => count(own, '/salon-1x-start.data') > 2, 10000, 'a new try');
        }
        assert.ok(count(own, '/salon-1x-start.data') >= 2, 'fetched only once');
        await context.close();
      } finally {
        await own.close();
      }
    });
  }
});
