// How the site is served and built: the compressed answers of ./run --web's server, each file
// downloaded once on a first visit (the offline worker takes the page's copies), and the same
// bytes from the same sources (a rebuild is not a new offline version).
import assert from 'node:assert/strict';
import { execFileSync, execSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { serve } from '../../platform/web/serve.mjs';
import { launchBrowser, siteDir, waitForScreen } from './support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (p) => parts.push(p));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}
const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, undefined: (b) => b };

describe('the server of ./run --web', () => {
  test('sends each file compressed as the browser accepts, with its type, decoding to the file', async () => {
    const server = await serve({ dir: siteDir });
    try {
      const cases = [
        // file, Accept-Encoding, the encoding expected, its type
        ['salon.wasm', 'gzip, deflate, br', 'br', 'application/wasm'],
        ['salon.wasm', 'gzip', 'gzip', 'application/wasm'],
        ['salon.wasm', 'br;q=0, gzip;q=0.5', 'gzip', 'application/wasm'],
        ['salon.wasm', '', undefined, 'application/wasm'],
        ['salon.wasm', 'identity, *;q=0', undefined, 'application/wasm'],
        ['salon.wasm', '*', 'br', 'application/wasm'],
        ['', 'gzip, br', 'br', 'text/html; charset=utf-8'],
        ['salon.js', 'gzip', 'gzip', 'text/javascript; charset=utf-8'],
        ['salon-sw.js', 'br', 'br', 'text/javascript; charset=utf-8'],
        ['salon-2x-start.data', 'br', 'br', 'application/octet-stream'],
        ['manifest.webmanifest', 'gzip', 'gzip', 'application/manifest+json'],
        ['camera.svg', 'br', 'br', 'image/svg+xml'],
        // Compressed already: sent as they are.
        ['App_Icon_512.png', 'gzip, br', undefined, 'image/png'],
        ['salon-music.data', 'gzip, br', undefined, 'application/octet-stream'],
      ];
      for (const [file, accept, encoding, type] of cases) {
        const what = `${file || '/'} with "${accept}"`;
        const r = await get(server.url + file, accept ? { 'Accept-Encoding': accept } : {});
        assert.equal(r.status, 200, what);
        assert.equal(r.headers['content-encoding'], encoding, what);
        assert.equal(r.headers['content-type'], type, what);
        assert.equal(Number(r.headers['content-length']), r.body.length, what);
        const original = fs.readFileSync(path.join(siteDir, file || 'index.html'));
        assert.ok(decode[encoding](r.body).equals(original), `${what}: not the file's bytes`);
        if (encoding) {
          assert.equal(r.headers.vary, 'Accept-Encoding', what);
          assert.ok(r.body.length < original.length * 0.98, `${what}: ${r.body.length} of ${original.length}`);
        }
      }
      // Asked again with its tag: unchanged, nothing sent.
      const first = await get(server.url + 'salon.js', { 'Accept-Encoding': 'br' });
      assert.equal(first.headers['cache-control'], 'no-cache');
      const again = await get(server.url + 'salon.js', { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag });
      assert.equal(again.status, 304);
      assert.equal(again.body.length, 0);
      const other = await get(server.url + 'salon.js', { 'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag });
      assert.equal(other.status, 200, 'the brotli copy\'s tag answered for the gzip one');
      // Nothing outside the site, however the path is spelt.
      for (const p of ['/nothing-here.js', '/..%2f..%2fCMakeCache.txt', '/%2e%2e/CMakeCache.txt', '/../CMakeCache.txt'])
        assert.ok([403, 404].includes((await get(server.url.replace(/\/$/, '') + p)).status), p);
    } finally {
      await server.close();
    }
  });

  test('a file changed after its compressed copies were made is sent as it is now', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-serve-'));
    try {
      fs.writeFileSync(path.join(dir, 'index.html'), 'old '.repeat(500));
      execFileSync(process.execPath, [path.join(repo, 'platform/web/precompress.mjs'), dir]);
      assert.ok(fs.existsSync(path.join(dir, 'index.html.br')) && fs.existsSync(path.join(dir, 'index.html.gz')));
      const later = new Date(Date.now() + 5000);
      fs.writeFileSync(path.join(dir, 'index.html'), 'new '.repeat(500));
      fs.utimesSync(path.join(dir, 'index.html'), later, later);
      const server = await serve({ dir });
      try {
        const r = await get(server.url, { 'Accept-Encoding': 'gzip, br' });
        assert.equal(r.headers['content-encoding'], undefined);
        assert.equal(r.body.toString(), 'new '.repeat(500));
      } finally {
        await server.close();
      }
      // The build's step makes them anew.
      execFileSync(process.execPath, [path.join(repo, 'platform/web/precompress.mjs'), dir]);
      assert.equal(zlib.gunzipSync(fs.readFileSync(path.join(dir, 'index.html.gz'))).toString(), 'new '.repeat(500));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('a first visit', () => {
  test('downloads each file once: the offline worker takes what the page downloaded', async () => {
    const browser = await launchBrowser();
    const server = await serve({ dir: siteDir });
    try {
      const { defaultBrowserType: _, ...phone } = devices['Pixel 7'];
      const context = await browser.newContext(phone);
      const page = await context.newPage();
      await page.goto(server.url);
      await waitForScreen(page, 'Home_Screen');
      const copy = await page.evaluate(() => window.salon.offline);
      await page.evaluate(() => window.salon.allDownloaded);
      // Everything this phone plays with is in the version's cache, as the site has it: its own
      // set and the 1x start its first frame came from.
      const expected = fs.readdirSync(siteDir).filter((f) => !/\.(gz|br)$/.test(f) && f !== 'salon-sw.js' &&
                                                          (!f.includes('-1x-') || f.startsWith('salon-1x-start.'))).sort();
      let kept = {};
      for (let i = 0; i < 100; i++) {
        kept = await page.evaluate(async (version) => {
          const out = {};
          const cache = await caches.open('salon-' + version);
          for (const request of await cache.keys()) {
            const bytes = new Uint8Array(await (await cache.match(request)).arrayBuffer());
            const digest = await crypto.subtle.digest('SHA-256', bytes);
            out[new URL(request.url).pathname.slice(1)] =
              [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
          }
          return out;
        }, copy.version);
        if (Object.keys(kept).length >= expected.length) break;
        await page.waitForTimeout(100);
      }
      assert.deepEqual(Object.keys(kept).sort(), expected);
      for (const f of expected)
        assert.equal(kept[f], crypto.createHash('sha256').update(fs.readFileSync(path.join(siteDir, f))).digest('hex'), f);
      assert.deepEqual(await page.evaluate(() => caches.keys()), ['salon-' + copy.version]);
      const counts = {};
      for (const r of server.requests) counts[r.path] = (counts[r.path] || 0) + 1;
      // The worker's own script: once for the page to learn the version, once to register it.
      delete counts['/salon-sw.js'];
      const twice = Object.entries(counts).filter(([, n]) => n > 1);
      assert.deepEqual(twice, [], 'downloaded more than once');
      assert.ok(server.requests.filter((r) => r.path !== '/salon-sw.js').every((r) => r.status === 200));
      // The program and the start came with the page and were handed over, not fetched again.
      for (const f of ['salon.wasm', 'salon.js', 'salon-2x-start.data', 'salon-common.js'])
        assert.ok(copy.kept.includes(f), `${f} not among the page's files kept: ${copy.kept}`);
      await context.close();
    } finally {
      await browser.close();
      await server.close();
    }
  });
});

// The commands the build ran for the site's packages, its worker and its compressed copies,
// run again into a second folder: the same sources must give the same bytes.
const buildDir = path.dirname(siteDir);
const haveNinja = fs.existsSync(path.join(buildDir, 'build.ninja'));
describe('the site', () => {
  test('the same sources make a byte-identical site', { skip: !haveNinja && 'no ninja build next to the site' }, () => {
    const steps = execSync(`ninja -C "${buildDir}" -t commands salon_web`, { encoding: 'utf8' })
      .split('\n').filter((l) => /file_packager|offline\.cmake|precompress\.mjs/.test(l));
    assert.ok(steps.some((l) => l.includes('file_packager')) && steps.some((l) => l.includes('precompress.mjs')),
              'the build\'s packaging steps were not found');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-site-again-'));
    try {
      // The program and the page as they are; everything the steps make, made again.
      for (const f of fs.readdirSync(siteDir)) {
        if (/\.(gz|br|data)$/.test(f) || f === 'salon-sw.js' ||
            (f.endsWith('.js') && fs.existsSync(path.join(siteDir, f.replace(/\.js$/, '.data'))))) continue;
        fs.copyFileSync(path.join(siteDir, f), path.join(dir, f));
      }
      for (const step of steps) execSync(step.split(siteDir).join(dir), { stdio: 'pipe', shell: '/bin/bash' });
      const listing = (d) => Object.fromEntries(fs.readdirSync(d).sort().map((f) =>
        [f, crypto.createHash('sha256').update(fs.readFileSync(path.join(d, f))).digest('hex')]));
      const [a, b] = [listing(siteDir), listing(dir)];
      assert.deepEqual(Object.keys(b), Object.keys(a));
      const differing = Object.keys(a).filter((f) => a[f] !== b[f]);
      assert.deepEqual(differing, [], 'made again with other bytes');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
