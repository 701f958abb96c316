// Networks that lie or go quiet, and an offline copy made in one shape played in another: a
// download that stalls is ended and goes on where it stopped, a web page sent for a script or a
// package with the wrong bytes is fetched again and said so when it stays wrong (Try again stays
// in the page), and a phone's offline copy plays held either way.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { launchBrowser, openPage, pagePointOf, siteDir, waitForScreen } from './support.mjs';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// The site with faults, each for the first `times` requests of a file (Infinity: all):
//   stall: { '/f': times }   half the file, then silence (the connection stays open)
//   page:  { '/f': times }   index.html instead, as a host that sends its page for any path
//   flip:  { '/f': times }   the right length, one byte changed
// Ranges are answered (206) from the file itself. setOffline(true) cuts every request.
async function faultySite({ stall = {}, page = {}, flip = {} } = {}) {
  const requests = [];
  const left = { stall: { ...stall }, page: { ...page }, flip: { ...flip } };
  const take = (kind, name) => left[kind][name] > 0 && left[kind][name]-- > 0;
  let offline = false;
  const hanging = new Set();
  const server = http.createServer((req, res) => {
    if (offline) {
      req.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    const range = /^bytes=(\d+)-$/.exec(req.headers.range || '');
    requests.push({ name, range: range ? Number(range[1]) : null });
    let file = path.join(siteDir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(siteDir + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    let type = types[path.extname(file)] || 'application/octet-stream';
    if (take('page', name)) {
      file = path.join(siteDir, 'index.html');
      type = types['.html'];
    }
    let body = fs.readFileSync(file);
    if (take('flip', name)) {
      body = Buffer.from(body);
      body[body.length >> 1] ^= 0x5a;
    }
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
    let status = 200;
    if (range) {
      const from = Number(range[1]);
      headers['Content-Range'] = `bytes ${from}-${body.length - 1}/${body.length}`;
      body = body.subarray(from);
      status = 206;
    }
    headers['Content-Length'] = body.length;
    res.writeHead(status, headers);
    if (take('stall', name)) {
      res.write(body.subarray(0, body.length >> 1));
      hanging.add(res);
      return;
    }
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    count: (name) => requests.filter((r) => r.name === name).length,
    setOffline: (value) => {
      offline = value;
      if (value) server.closeAllConnections();
    },
    close: () => new Promise((resolve) => {
      for (const r of hanging) r.destroy();
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

const { defaultBrowserType: _a, ...upright } = devices['Pixel 7'];
const { defaultBrowserType: _b, ...sideways } = devices['Pixel 7 landscape'];
const ignorable = (p) => /ERR_ABORTED|ERR_INTERNET_DISCONNECTED|ERR_CONNECTION|salon-sw\.js|Failed to load resource/.test(p);

describe('downloads that stall or lie', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  test('a start package that stalls is ended and goes on from where it stopped', async () => {
    const site = await faultySite({ stall: { '/salon-1x-start.data': 1 } });
    try {
      const { page, context } = await openPage(browser, site.url);
      await waitForScreen(page, 'Home_Screen', 40000);
      const tries = site.requests.filter((r) => r.name === '/salon-1x-start.data');
      assert.equal(tries.length, 2, JSON.stringify(tries));
      assert.equal(tries[0].range, null);
      assert.ok(tries[1].range > 0, 'the second try started again from zero');
      await context.close();
    } finally {
      await site.close();
    }
  });

  test('a screen package that stalls plays once its next try is in', async () => {
    const site = await faultySite({ stall: { '/salon-1x-menus.data': 1 } });
    try {
      const { page, context } = await openPage(browser, site.url);
      const home = await waitForScreen(page, 'Home_Screen');
      const play = await pagePointOf(page, home, 'Play_Button');
      await page.mouse.click(play.x, play.y);
      await waitForScreen(page, 'Level_Screen', 30000);
      assert.equal(site.count('/salon-1x-menus.data'), 2);
      await context.close();
    } finally {
      await site.close();
    }
  });

  for (const file of ['/salon.js', '/salon.wasm', '/salon-1x-start.js']) {
    test(`a web page sent for ${file} is fetched again; sent again, the page says so and Try again plays`, async () => {
      const site = await faultySite({ page: { [file]: 2 } });
      try {
        const { page, context } = await openPage(browser, site.url);
        const message = page.locator('#message');
        await message.waitFor({ state: 'visible', timeout: 45000 });
        assert.match(await message.innerText(), /could not be loaded[^]*web page|could not be loaded[^]*differ/);
        assert.equal(site.count(file), 2);
        const url = page.url();
        await page.locator('#message-retry').click();
        await waitForScreen(page, 'Home_Screen', 20000);
        assert.equal(page.url(), url, 'Try again left the page');
        assert.equal(await message.isVisible(), false);
        await context.close();
      } finally {
        await site.close();
      }
    });
  }

  test('a package with wrong bytes is fetched again and plays; wrong for good, its screen offers the way back', async () => {
    const site = await faultySite({ flip: { '/salon-1x-menus.data': 1, '/salon-1x-spa.data': Infinity } });
    try {
      const { page, context } = await openPage(browser, site.url);
      const home = await waitForScreen(page, 'Home_Screen');
      const play = await pagePointOf(page, home, 'Play_Button');
      await page.mouse.click(play.x, play.y);
      const menu = await waitForScreen(page, 'Level_Screen', 15000);
      assert.equal(site.count('/salon-1x-menus.data'), 2);
      await page.waitForTimeout(1200);  // the buttons slide in
      const spa = await pagePointOf(page, menu, 'Spa_Button');
      await page.mouse.click(spa.x, spa.y);
      await page.locator('#wait-back').waitFor({ state: 'visible', timeout: 20000 });
      assert.equal((await page.evaluate(() => window.salon.packages()))['salon-1x-spa'], 'gone');
      assert.equal((await page.evaluate(() => JSON.parse(window.salon.dump()))).screen !== 'SPA_View' ||
                   await page.evaluate(() => window.salon.waiting), true, 'the spa played from damaged bytes');
      await context.close();
    } finally {
      await site.close();
    }
  });

  test('with the network gone at the start, Try again stays in the page and plays once it is back', async () => {
    const site = await faultySite();
    let cut = true;
    try {
      const { page, context } = await openPage(browser, site.url, {}, {
        beforeLoad: (p) => p.route('**/salon.wasm', (route) => (cut ? route.abort('internetdisconnected') : route.continue())),
      });
      const message = page.locator('#message');
      await message.waitFor({ state: 'visible', timeout: 45000 });
      assert.match(await message.innerText(), /no network/);
      const url = page.url();
      await page.locator('#message-retry').click();
      await page.waitForTimeout(500);
      await message.waitFor({ state: 'visible', timeout: 45000 });
      assert.equal(page.url(), url);
      cut = false;
      await page.locator('#message-retry').click();
      await waitForScreen(page, 'Home_Screen', 20000);
      assert.equal(page.url(), url);
      await context.close();
    } finally {
      await site.close();
    }
  });
});

describe('a device with no room', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  test('a full storage is said once, and the game plays on', async () => {
    const site = await faultySite();
    try {
      const context = await browser.newContext({ viewport: { width: 600, height: 800 } });
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      await cdp.send('Storage.overrideQuotaForOrigin', { origin: site.url.replace(/\/$/, ''), quotaSize: 1_000_000 });
      await page.goto(site.url);
      const home = await waitForScreen(page, 'Home_Screen');
      await page.locator('#storage-full').waitFor({ state: 'attached', timeout: 60000 });
      assert.equal(await page.locator('#storage-full').count(), 1);
      const play = await pagePointOf(page, home, 'Play_Button');
      await page.mouse.click(play.x, play.y);
      await waitForScreen(page, 'Level_Screen', 15000);
      await page.evaluate(() => window.salon.allDownloaded);
      assert.ok(await page.locator('#storage-full').count() <= 1);
      await context.close();
    } finally {
      await site.close();
    }
  });
});

describe('an offline copy in any shape', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  for (const [first, later] of [[upright, sideways], [sideways, upright]]) {
    const names = (d) => (d === upright ? 'upright' : 'on its side');
    test(`a first visit ${names(first)} plays every screen offline ${names(later)}`, async () => {
      const site = await faultySite();
      try {
        const { page, context, problems } = await openPage(browser, site.url, first);
        await waitForScreen(page, 'Home_Screen');
        const set = await page.evaluate(() => window.salon.pictureSet);
        assert.equal(set, '2x', 'a phone gets the set of its upright shape');
        await page.evaluate(() => window.salon.offline);
        await page.evaluate(() => window.salon.allDownloaded);
        // Every package is in the offline copy before the network goes.
        await page.waitForFunction(async (version) => {
          const cache = await caches.open('salon-' + version);
          const names = (await cache.keys()).map((r) => new URL(r.url).pathname);
          return ['/salon-2x-dressup-more.data', '/salon-music.data', '/salon-2x-spa.data'].every((n) => names.includes(n));
        }, await page.evaluate(() => window.salon.manifest.version), { timeout: 30000, polling: 200 });

        site.setOffline(true);
        await context.setOffline(true);
        const asked = site.requests.length;
        const turned = await context.newPage();
        await turned.setViewportSize(later.viewport);
        await turned.goto(site.url);
        let d = await waitForScreen(turned, 'Home_Screen');
        assert.equal(await turned.evaluate(() => window.salon.pictureSet), '2x');
        const seen = [d.screen];
        for (const [button, wait] of [['Play_Button', 1.5], ['Spa_Button', 1.5], ['Menu_Button', 1.5], ['Makeup_Button', 1.5], ['Next_Button', 1.5]]) {
          const out = JSON.parse(await turned.evaluate((s) => window.salon.script(s), `tap @${button}\nwait ${wait}\ndump\n`));
          assert.ok(out.draw_calls > 0, `${out.screen} drew nothing`);
          seen.push(out.screen);
        }
        assert.equal(new Set(seen).size, 5, `screens: ${seen}`);
        // The wardrobe's pages may still be decoding: a wait that ends by itself.
        await turned.waitForFunction(() => !window.salon.waiting && window.salon.pictures().coming.length === 0,
                                     null, { timeout: 10000, polling: 100 });
        assert.equal(site.requests.length, asked);
        assert.deepEqual(problems.filter((p) => !ignorable(p)), []);
        await context.close();
      } finally {
        await site.close();
      }
    });
  }
});
