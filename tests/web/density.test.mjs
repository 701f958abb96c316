// The picture set a device gets: a tablet-sized canvas downloads and draws the sharp (2x) set, a
// small phone the 1x set, and either way every box is where salon-headless puts it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { headlessRunner, openPage, pagePointOf, waitForScreen, withBrowserAndSite } from './support.mjs';

const boxes = (d) => Object.fromEntries(d.nodes.map((n) => [n.name, n.box.map((v) => Math.round(v))]));

describe('the picture set for the device', () => {
  let browser, site;
  withBrowserAndSite((b, s) => { browser = b; site = s; });

  for (const [device, set] of [['Galaxy Tab S4', '2x'], ['Nexus 10', '2x'], ['Galaxy S III', '1x']]) {
    test(`${device} downloads and draws the ${set} set`, async () => {
      const { defaultBrowserType, ...descriptor } = devices[device];
      const before = site.requests.length;
      const { page, context, problems } = await openPage(browser, site.url, descriptor);
      const home = await waitForScreen(page, 'Home_Screen');
      const other = set === '2x' ? '1x' : '2x';
      await page.evaluate(() => window.salon.picturesHere);
      const all = site.requests.slice(before);
      for (const family of ['start', 'menus', 'spa', 'makeup', 'dressup'])
        assert.ok(all.includes(`/salon-${set}-${family}.data`), `no ${family} pages of the ${set} set in ${all}`);
      // A 2x canvas draws its first frame from the 1x start (and sharpens it): nothing else of 1x.
      const allowed = set === '2x' ? ['/salon-1x-start.data', '/salon-1x-start.js'] : [];
      assert.ok(!all.some((r) => r.startsWith(`/salon-${other}`) && !allowed.includes(r)),
                `the ${other} set was downloaded too: ${all}`);

      const canvasWidth = await page.evaluate(() => document.getElementById('canvas').width);
      assert.equal(canvasWidth > 1000, set === '2x', `canvas ${canvasWidth} device pixels wide`);
      assert.equal(await page.evaluate(() => window.salon.pictureSet), set);
      const pictures = await page.evaluate(() => window.salon.pictures());
      assert.equal(pictures.density, Number(set[0]));
      assert.ok(pictures.pages.length > 0 && pictures.pages.every((p) => p.startsWith(`pages/${set}/`)),
                `pages in use: ${pictures.pages}`);
      assert.ok(pictures.texture_bytes > 0, 'nothing uploaded');

      // Sizes stay in 1x units: the same boxes as the headless runner on the same visible area.
      if (fs.existsSync(headlessRunner)) {
        const [w, h] = home.visible;
        const out = execFileSync(headlessRunner, ['--size', `${w}x${h}`, '-'], { input: 'dump\n' });
        assert.deepEqual(boxes(home), boxes(JSON.parse(String(out).trim().split('\n').at(-1))));
      }

      // And it plays by touch.
      const play = await pagePointOf(page, home, 'Play_Button');
      await page.touchscreen.tap(play.x, play.y);
      await waitForScreen(page, 'Level_Screen');
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
