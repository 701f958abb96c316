// The web build: what a phone (1x pictures) and a tablet (2x) download before the first frame,
// as sent and gzipped; the time to the first frame of the home screen on localhost and on a
// "Fast 3G" network; and the texture memory of each screen with each set.
//
//   node bench/web_bench.mjs [LOADS]      (after platform/web/build.sh; LOADS defaults to 5)
//
// The site is served as ./run --web serves it (platform/web/serve.mjs: the build's brotli or
// gzip copies), "Fast 3G" slowed at that server (one pipe for every download). "Before" is what
// one package of every loose picture, sound and particle file (the build before texture pages)
// would weigh. bench/web_network_bench.mjs times a child's way to each activity.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { serve as serveSite } from '../platform/web/serve.mjs';
import { launchBrowser, openPage, siteDir, waitForScreen } from '../tests/web/support.mjs';

// playwright-core lives with the browser tests.
const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const loads = Number(process.argv[2] || 5);
const assetsDir = process.env.SALON_ASSETS || path.join(siteDir, '../../build/assets');
// What the server sends for a file: its brotli copy when the build made one.
const sentSize = (f, body) => {
  const copy = path.join(siteDir, f + '.br');
  return fs.existsSync(copy) ? fs.statSync(copy).size : body.length;
};
const kb = (n) => (n / 1024).toFixed(0).padStart(7) + ' KB';
const gz = (body) => zlib.gzipSync(body, { level: 9 }).length;

// ---- sizes ----
const program = ['index.html', 'salon-page.js', 'salon-app.js', 'salon.js', 'salon.wasm', 'salon-common.js', 'salon-common.data'];
// A 2x canvas draws its first frame from the 1x start too, with the 2x index beside it.
const sets = { '1x': ['salon-1x-start.js', 'salon-1x-start.data'],
               '2x': ['salon-1x-start.js', 'salon-1x-start.data', 'salon-2x-index.js', 'salon-2x-index.data'] };
function sizes(list) {
  let raw = 0, sent = 0, zipped = 0;
  for (const f of list) {
    const body = fs.readFileSync(path.join(siteDir, f));
    raw += body.length;
    zipped += gz(body);
    sent += sentSize(f, body);
  }
  return { raw, sent, zipped };
}
console.log('before the first frame          files    as sent    gzip -9');
for (const [set, files] of Object.entries(sets)) {
  const s = sizes([...program, ...files]);
  console.log(`${set} set (${set === '1x' ? 'phone' : 'tablet'})`.padEnd(24), kb(s.raw), kb(s.sent), kb(s.zipped));
}
for (const set of ['1x', '2x']) {
  for (const family of ['menus', 'spa', 'makeup', 'dressup']) {
    const s = sizes([`salon-${set}-${family}.js`, `salon-${set}-${family}.data`]);
    console.log(`after it: ${set} ${family}`.padEnd(24), kb(s.raw), kb(s.sent), kb(s.zipped));
  }
}
for (const what of ['effects', 'music']) {
  const s = sizes([`salon-${what}.js`, `salon-${what}.data`]);
  console.log(`after it: the ${what}`.padEnd(24), kb(s.raw), kb(s.sent), kb(s.zipped));
}
{
  let loose = 0, looseGz = 0;
  for (const f of fs.readdirSync(assetsDir)) {
    if (!/\.(png|mp3|plist)$/.test(f)) continue;
    const body = fs.readFileSync(path.join(assetsDir, f));
    loose += body.length;
    looseGz += gz(body);
  }
  const p = sizes(['index.html', 'salon-page.js', 'salon.js', 'salon.wasm']);
  console.log('before: one package'.padEnd(24), kb(p.raw + loose), kb(p.sent + loose), kb(p.zipped + looseGz));
}

const phone = devices['Galaxy S III'], tablet = devices['Galaxy Tab S4'];
const { defaultBrowserType: _a, ...phoneOptions } = phone;
const { defaultBrowserType: _b, ...tabletOptions } = tablet;

const browser = await launchBrowser();
const site = await serveSite({ dir: siteDir });
const throttledSite = await serveSite({ dir: siteDir, network: 'fast-3g' });
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
try {
  console.log('\nfirst frame (ms from navigation start)    median      min      max   loads');
  for (const [label, options, throttled, n] of [
    ['phone (1x), localhost', phoneOptions, false, loads], ['tablet (2x), localhost', tabletOptions, false, loads],
    ['phone (1x), Fast 3G', phoneOptions, true, 2], ['tablet (2x), Fast 3G', tabletOptions, true, 1]]) {
    const times = [], arrivals = [];
    for (let i = 0; i < n; ++i) {
      const context = await browser.newContext(options);
      const page = await context.newPage();
      await page.goto(throttled ? throttledSite.url : site.url);
      await page.waitForFunction(() => window.salon && window.salon.firstFrameMs !== null, null,
                                 { timeout: 120000, polling: 100 });
      times.push(await page.evaluate(() => window.salon.firstFrameMs));
      if (throttled) {
        // When the later packages are in: a screen visited before its pictures waits for them.
        await page.evaluate(() => window.salon.allDownloaded);
        arrivals.push(await page.evaluate(() => performance.getEntriesByType('mark')
          .filter((m) => m.name.startsWith('salon-arrived-'))
          .map((m) => [m.name.replace(/^salon-arrived-salon-(\dx-)?/, ''), m.startTime])));
      }
      await context.close();
    }
    const f = (x) => x.toFixed(0).padStart(8);
    console.log(`${label.padEnd(40)} ${f(median([...times]))} ${f(Math.min(...times))} ${f(Math.max(...times))} ${String(n).padStart(7)}`);
    if (arrivals.length)
      console.log('  then in (ms, first load): ' + arrivals[0].map(([name, t]) => `${name} ${t.toFixed(0)}`).join(', '));
  }

  console.log('\ntexture memory after each visit      1x textures     1x MB   2x textures     2x MB');
  const visits = [['home', ''], ['menu', 'tap @Play_Button\nwait 1.5\n'],
                  ['spa', 'tap @Spa_Button\nwait 1.5\n'], ['menu', 'tap @Menu_Button\nwait 1.5\n'],
                  ['makeup', 'tap @Makeup_Button\nwait 1.5\n'], ['menu', 'tap @Menu_Button\nwait 1.5\n'],
                  ['dressup', 'tap @Dressup_Button\nwait 1.5\n']];
  const rows = visits.map(([name]) => [name]);
  for (const options of [phoneOptions, tabletOptions]) {
    const { page, context } = await openPage(browser, site.url, options);
    await waitForScreen(page, 'Home_Screen');
    for (let i = 0; i < visits.length; ++i) {
      await page.evaluate((s) => window.salon.script(s + 'wait 0.1\n'), visits[i][1]);
      await page.waitForTimeout(400);  // a few frames drawn: uploads made, pages given back
      const p = await page.evaluate(() => window.salon.pictures());
      rows[i].push(p.textures, (p.texture_bytes / 1048576).toFixed(1));
    }
    await context.close();
  }
  for (const r of rows)
    console.log(`${r[0].padEnd(34)} ${String(r[1]).padStart(11)} ${String(r[2]).padStart(9)} ${String(r[3]).padStart(13)} ${String(r[4]).padStart(9)}`);
} finally {
  await browser.close();
  await site.close();
  await throttledSite.close();
}
