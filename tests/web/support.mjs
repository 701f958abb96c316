// What the browser tests share: a static server for the built site, Debian's chromium driven by
// playwright-core, and helpers that read the game through window.salon.
//
// Environment: SALON_WEB_SITE (default build-web/site), SALON_CHROMIUM (default: chromium on
// PATH), SALON_HEADLESS (default build/platform/headless/salon-headless).
import { after, before } from 'node:test';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.SALON_WEB_SITE || path.join(repo, 'build-web/site');
export const headlessRunner =
  process.env.SALON_HEADLESS || path.join(repo, 'build/platform/headless/salon-headless');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site (or another folder) on 127.0.0.1 at a free port. With slowBytesPerTick, every
// file is sent in pieces of that size 40 ms apart, so a download takes long enough to watch its
// progress. Requests for the files named in `held` ('/salon-1x-menus.data') get no answer until
// release(name). setOffline(true) makes every request fail as without a network (held ones
// too, when they are released). Files named in `missing` answer 404; `cut` maps a file to how
// many of its requests get only its first half (a file cut short, with a length to match;
// Infinity: every one).
export async function serveSite({ slowBytesPerTick = 0, dir = siteDir, held = [], missing = [],
                                  cut = {} } = {}) {
  const requests = [];
  const waiting = new Map(held.map((name) => [name, []]));
  cut = { ...cut };
  let offline = false;
  const server = http.createServer((req, res) => {
    if (offline) {
      req.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    requests.push(name);
    if (!file.startsWith(dir + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    const answer = () => fs.readFile(file, (error, body) => {
      if (offline) {
        req.socket.destroy();
        return;
      }
      if (cut[name] > 0) {
        cut[name]--;
        if (body) body = body.subarray(0, Math.floor(body.length / 2));
      }
      if (error || missing.includes(name)) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
      });
      if (!slowBytesPerTick) {
        res.end(body);
        return;
      }
      let at = 0;
      const next = () => {
        if (res.destroyed) return;
        res.write(body.subarray(at, at + slowBytesPerTick));
        at += slowBytesPerTick;
        if (at < body.length) setTimeout(next, 40);
        else res.end();
      };
      next();
    });
    if (waiting.has(name)) waiting.get(name).push(answer);
    else answer();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    setOffline: (value) => { offline = value; },
    release: (name) => {
      const answers = waiting.get(name) || [];
      waiting.delete(name);
      for (const a of answers) a();
    },
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

export function chromiumPath() {
  if (process.env.SALON_CHROMIUM) return process.env.SALON_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (Debian package "chromium")');
}

// Debian's chromium, never a downloaded one. Its sandbox cannot run as root.
// One browser and one served copy of the site for the tests of a describe() block: `use` gets
// both in the block's before hook; both are closed in its after hook.
export function withBrowserAndSite(use) {
  let browser, site;
  before(async () => {
    browser = await launchBrowser();
    site = await serveSite();
    use(browser, site);
  });
  after(async () => {
    await browser?.close();
    await site?.close();
  });
}

export function launchBrowser(extraArgs = []) {
  const args = ['--mute-audio', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), args });
}

// A page that keeps what went wrong on it: console errors, uncaught exceptions, failed requests.
export async function openPage(browser, url, contextOptions = {}, { beforeLoad } = {}) {
  const context = await browser.newContext({ viewport: { width: 600, height: 800 }, ...contextOptions });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('exception: ' + e.message));
  page.on('requestfailed', (r) => {
    const why = r.failure() && r.failure().errorText;
    // The page stops a download of its own (`?network`) on purpose when a screen's package is
    // wanted first; it goes on later from where it was.
    if (why === 'net::ERR_ABORTED' && new URL(r.url()).search === '?network') return;
    problems.push('request failed: ' + r.url() + ' ' + why);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(r.status() + ': ' + r.url()); });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url);
  return { page, context, problems };
}

// Every dump taken through these helpers keeps its events in the page, because a dump hands out
// only the events since the one before.
export async function dump(page) {
  return page.evaluate(() => {
    const d = JSON.parse(window.salon.dump());
    (window.__events ||= []).push(...d.events);
    return d;
  });
}
export function eventsSoFar(page) {
  return page.evaluate(() => window.__events || []);
}

export async function waitForScreen(page, screen, timeout = 20000) {
  await page.waitForFunction((name) => {
    // Until the first frame the loading screen covers the game (on a 2x canvas the home screen
    // may be finding its 1x pictures for a few frames): a touch would meet the loading screen.
    if (!window.salon || !window.salon.started || window.salon.firstFrameMs === null) return false;
    const d = JSON.parse(window.salon.dump());
    (window.__events ||= []).push(...d.events);
    return d.screen === name && !d.transition;
  }, screen, { timeout, polling: 50 });
  return dump(page);
}

// Where a node's box centre is on the page, in CSS pixels, from the dump and the canvas's box.
export async function pagePointOf(page, d, name) {
  const node = d.nodes.find((n) => n.name === name);
  if (!node) throw new Error(`no node "${name}" on ${d.screen}`);
  const [x0, y0, x1, y1] = node.box;
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  const [w, h] = d.visible;
  return {
    x: r.left + ((x0 + x1) / 2) * (r.width / w),
    y: r.top + (h - (y0 + y1) / 2) * (r.height / h),
  };
}

// Colour statistics of a PNG (decoded by the browser): how many distinct colours (on a grid of
// 16 levels a channel), what share the commonest one covers, what share is near black, what share
// is on a sharp edge, and with `other`, what share differs from it.
export async function pictureStats(page, png, other = null) {
  return page.evaluate(async ([a, b]) => {
    async function pixels(base64) {
      // Not fetch('data:…'): the page's policy allows no such address.
      const blob = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]);
      const image = await createImageBitmap(blob);
      const c = new OffscreenCanvas(image.width, image.height);
      const g = c.getContext('2d');
      g.drawImage(image, 0, 0);
      return g.getImageData(0, 0, image.width, image.height);
    }
    const p = await pixels(a);
    const counts = new Map();
    let dark = 0;
    for (let i = 0; i < p.data.length; i += 4) {
      if (p.data[i] < 40 && p.data[i + 1] < 40 && p.data[i + 2] < 40) dark++;
      const key = (p.data[i] >> 4) << 8 | (p.data[i + 1] >> 4) << 4 | (p.data[i + 2] >> 4);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    // Sharp edges: pixels that differ much from the one to their right or below (outlines
    // drawn by the game; a blurred or flat picture has next to none).
    let sharp = 0;
    const edge = (i, j) => Math.abs(p.data[i] - p.data[j]) + Math.abs(p.data[i + 1] - p.data[j + 1]) +
                           Math.abs(p.data[i + 2] - p.data[j + 2]) > 96;
    for (let y = 0; y + 1 < p.height; y++) {
      for (let x = 0; x + 1 < p.width; x++) {
        const i = (y * p.width + x) * 4;
        if (edge(i, i + 4) || edge(i, i + p.width * 4)) sharp++;
      }
    }
    const total = p.width * p.height;
    const result = {
      width: p.width, height: p.height, colours: counts.size,
      topShare: Math.max(...counts.values()) / total, darkShare: dark / total,
      sharpShare: sharp / total,
    };
    if (b) {
      const q = await pixels(b);
      let differing = 0;
      for (let i = 0; i < p.data.length; i += 4) {
        const d = Math.abs(p.data[i] - q.data[i]) + Math.abs(p.data[i + 1] - q.data[i + 1]) +
                  Math.abs(p.data[i + 2] - q.data[i + 2]);
        if (d > 24) differing++;
      }
      result.differingShare = differing / total;
    }
    return result;
  }, [png.toString('base64'), other ? other.toString('base64') : null]);
}
