// The web build's download size and the time from page load to the first frame of the home
// screen, in Debian's chromium on localhost.
//
//   node bench/web_bench.mjs [LOADS]      (after platform/web/build.sh; LOADS defaults to 7)
//
// Prints each file's size as served and gzip-compressed (what a host that compresses sends),
// then, over LOADS fresh loads, the median and range of: downloads finished, program started
// (wasm compiled, assets in place, game launched) and first home-screen frame on the canvas,
// all in milliseconds from navigation start.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, openPage, serveSite, siteDir, waitForScreen } from '../tests/web/support.mjs';

const loads = Number(process.argv[2] || 7);
const files = fs.readdirSync(siteDir).filter((f) => fs.statSync(path.join(siteDir, f)).isFile()).sort();
let total = 0, totalGz = 0;
console.log('file                 bytes    gzip -9');
for (const f of files) {
  const body = fs.readFileSync(path.join(siteDir, f));
  const gz = zlib.gzipSync(body, { level: 9 }).length;
  total += body.length;
  totalGz += gz;
  console.log(`${f.padEnd(16)} ${String(body.length).padStart(9)} ${String(gz).padStart(10)}`);
}
console.log(`${'total'.padEnd(16)} ${String(total).padStart(9)} ${String(totalGz).padStart(10)}`);

const browser = await launchBrowser();
const site = await serveSite();
const runs = [];
try {
  for (let i = 0; i < loads; ++i) {
    const { page, context, problems } = await openPage(browser, site.url);
    await waitForScreen(page, 'Home_Screen');
    await page.waitForFunction(() => window.salon.firstFrameMs !== null);
    runs.push(await page.evaluate(() => {
      const at = (name) => performance.getEntriesByName(name)[0].startTime;
      return { downloaded: at('salon-downloaded'), started: at('salon-started'),
               firstFrame: at('salon-first-frame') };
    }));
    if (problems.length) throw new Error('the page had problems: ' + problems.join('; '));
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}
console.log(`\nloads: ${loads} (ms from navigation start)    median      min      max`);
for (const key of ['downloaded', 'started', 'firstFrame']) {
  const v = runs.map((r) => r[key]).sort((a, b) => a - b);
  const f = (x) => x.toFixed(1).padStart(8);
  console.log(`${key.padEnd(36)} ${f(v[Math.floor(v.length / 2)])} ${f(v[0])} ${f(v.at(-1))}`);
}
