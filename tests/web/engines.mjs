// The three browser engines the game is played in, behind one small page interface, so that a
// journey is written once and run in each: Debian's chromium (playwright-core), Firefox ESR
// (puppeteer-core over WebDriver BiDi) and WebKitGTK's MiniBrowser (selenium-webdriver through
// WebKitWebDriver). Always the browsers on PATH, never a downloaded one.
//
// A page here offers what support.mjs's helpers use of a playwright page (evaluate, waitForFunction,
// screenshot), so dump(), waitForScreen(), pagePointOf() and pictureStats() work on all three,
// plus the mouse, a finger's tap (where the driver has touch), reload and the problems seen on
// the page.
//
// Firefox and WebKitGTK draw WebGL only with a display (headless Firefox has none), so the tests
// start an Xvfb of their own (startDisplay): a developer's desktop stays untouched.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import selenium from 'selenium-webdriver';
import { launchBrowser } from './support.mjs';

const { Builder, Capabilities, Origin } = selenium;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function onPath(names, what) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`no ${names[0]} on PATH (${what})`);
}

// WebKitWebDriver starts the MiniBrowser of the WebKitGTK it was built with.
function miniBrowser() {
  if (process.env.SALON_MINIBROWSER) return process.env.SALON_MINIBROWSER;
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const candidate = path.join(dir, api, 'MiniBrowser');
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no MiniBrowser (Debian package "libwebkit2gtk-4.1-0", with "webkit2gtk-driver")');
}

// An X server of our own; Xvfb picks a free display and tells it on a pipe.
export async function startDisplay() {
  const xvfb = onPath(['Xvfb'], 'Debian package "xvfb"');
  const child = spawn(xvfb, ['-displayfd', '3', '-screen', '0', '1280x1280x24', '-nolisten', 'tcp'],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  // Should this process end early (a failure, ctest's time limit), the server ends with it.
  const stop = () => child.kill();
  process.on('exit', stop);
  let errors = '';
  child.stderr.on('data', (b) => { errors += b; });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start in 30 s: ' + errors)), 30000);
    child.stdio[3].on('data', (b) => {
      text += b;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(':' + text.trim());
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code}): ${errors}`));
    });
  });
  return {
    display,
    close: () => new Promise((resolve) => {
      process.off('exit', stop);
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill();
    }),
  };
}

// What a page reports that went wrong, kept in the page itself: for a driver that hands out
// neither console messages nor uncaught exceptions (WebKitWebDriver).
const inPageProblems = () => {
  if (window.__problems) return;
  window.__problems = [];
  window.addEventListener('error', (e) => window.__problems.push('exception: ' + e.message));
  window.addEventListener('unhandledrejection', (e) =>
    window.__problems.push('exception: ' + (e.reason && e.reason.message ? e.reason.message : e.reason)));
  const error = console.error;
  console.error = (...a) => {
    window.__problems.push('console: ' + a.join(' '));
    error.apply(console, a);
  };
};

// Waits in node for fn(arg) to be truthy in the page, polling every `polling` ms.
async function pollInPage(page, fn, arg, { timeout = 30000, polling = 100 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`not so after ${timeout} ms: ${fn}`);
    await sleep(polling);
  }
}

// A drag with playwright's or puppeteer's mouse (the same calls): a move about every frame.
async function dragBy(mouse, points) {
  await mouse.move(points[0].x, points[0].y);
  await mouse.down();
  for (const p of points.slice(1)) {
    await mouse.move(p.x, p.y);
    await sleep(16);
  }
  await mouse.up();
}

// Playwright's and puppeteer's pages share these calls: the adapter the journeys use, with what
// differs between them handed in. Console errors and exceptions are kept as problems.
function pageAdapter(page, { waitForFunction, screenshot, close }) {
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('exception: ' + e.message));
  const adapter = {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitForFunction: waitForFunction || ((fn, arg, options) => pollInPage(adapter, fn, arg, options)),
    screenshot: screenshot || (() => page.screenshot()),
    reload: () => page.reload(),
    tap: (x, y) => page.touchscreen.tap(x, y),
    mouse: {
      click: (x, y) => page.mouse.click(x, y),
      drag: (points) => dragBy(page.mouse, points),
    },
    problems: async () => [...problems],
    close,
  };
  return adapter;
}

// ---- Chromium: playwright's page has all of it already. ----
async function chromiumEngine() {
  const browser = await launchBrowser();
  return {
    async open(url, { width, height }) {
      const context = await browser.newContext({ viewport: { width, height }, hasTouch: true });
      context.setDefaultNavigationTimeout(60000);
      const page = await context.newPage();
      const adapter = pageAdapter(page, {
        waitForFunction: (fn, arg, options) => page.waitForFunction(fn, arg, options),
        close: () => context.close(),
      });
      await page.goto(url);
      return adapter;
    },
    close: () => browser.close(),
  };
}

// ---- Firefox ESR: puppeteer-core over WebDriver BiDi, in a window on our display. ----
async function firefoxEngine({ display }) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.SALON_FIREFOX || onPath(['firefox-esr', 'firefox'], 'Debian package "firefox-esr"'),
    headless: false,
    timeout: 90000,  // its start, on a loaded machine
    env: { ...process.env, DISPLAY: display, MOZ_CRASHREPORTER_DISABLE: '1' },
    extraPrefsFirefox: {
      'media.volume_scale': '0.0',  // silent, as chromium's --mute-audio
      'media.autoplay.default': 0,  // as a page the child has touched
      'dom.w3c_touch_events.enabled': 1,  // a touch screen, as on a tablet
      // No looking for a network beyond the test's own server (puppeteer points the rest of
      // Firefox's services at a dummy host).
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  });
  return {
    async open(url, { width, height }) {
      const page = await browser.newPage();
      page.setDefaultNavigationTimeout(60000);
      const adapter = pageAdapter(page, {
        screenshot: async () => Buffer.from(await page.screenshot()),
        close: () => page.close(),
      });
      await page.setViewport({ width, height });
      await page.goto(url);
      return adapter;
    },
    close: () => browser.close(),
  };
}

// ---- WebKitGTK: MiniBrowser through WebKitWebDriver, spoken to by selenium-webdriver. The
// driver is started here and named to selenium by its address, so selenium-manager never runs
// (it would look for, or fetch, a driver of its own). ----
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function startWebKitDriver(display) {
  const binary = onPath(['WebKitWebDriver'], 'Debian package "webkit2gtk-driver"');
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    // In a process group of its own with the MiniBrowser it starts, which outlives the driver
    // when only the driver is ended: stop() ends both, also when this process ends early.
    const child = spawn(binary, [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'], detached: true,
    });
    const stop = () => {
      process.off('exit', stop);
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    };
    process.on('exit', stop);
    let errors = '';
    child.stderr.on('data', (b) => { errors += b; });
    const end = Date.now() + 20000;
    while (child.exitCode === null && Date.now() < end) {
      try {
        const answer = await fetch(`http://127.0.0.1:${port}/status`);
        if (answer.ok) return { stop, url: `http://127.0.0.1:${port}` };
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    stop();
    if (attempt === 2) throw new Error('WebKitWebDriver did not start: ' + errors);
  }
}

async function webkitEngine({ display }) {
  const server = await startWebKitDriver(display);
  let driver;
  try {
    const capabilities = new Capabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
    });
    driver = await new Builder().usingServer(server.url).withCapabilities(capabilities).build();
    await driver.manage().setTimeouts({ script: 60000, pageLoad: 60000 });
  } catch (e) {
    server.stop();
    throw e;
  }
  // Every call goes through one async script: its callback takes the value of a promise too.
  const evaluate = async (fn, arg) => {
    const out = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${fn})(arguments[0]))
         .then((value) => done({ value: value === undefined ? null : value }),
               (e) => done({ error: String(e && e.stack ? e.stack : e) }));`, arg === undefined ? null : arg);
    if (out.error) throw new Error('in the page: ' + out.error);
    return out.value;
  };
  const watch = () => evaluate(inPageProblems);
  // One window for the whole session: a page is what it shows until the next one.
  let size = null;
  return {
    async open(url, { width, height }) {
      if (!size || size.width !== width || size.height !== height) {
        // The window's outer size; the page gets it less the toolbar.
        await driver.manage().window().setRect({ width, height: height + 80 });
        size = { width, height };
      }
      await driver.get(url);
      await watch();
      const adapter = {
        evaluate,
        waitForFunction: (fn, arg, options) => pollInPage(adapter, fn, arg, options),
        screenshot: async () => Buffer.from(await driver.takeScreenshot(), 'base64'),
        async reload() {
          await driver.navigate().refresh();
          await watch();
        },
        // WebKitGTK's driver makes a mouse of a touch pointer: a tap is a click.
        tap: (x, y) => adapter.mouse.click(x, y),
        mouse: {
          click: (x, y) => driver.actions({ async: true })
            .move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT, duration: 0 })
            .press().release().perform(),
          async drag(points) {
            let chain = driver.actions({ async: true })
              .move({ x: Math.round(points[0].x), y: Math.round(points[0].y), origin: Origin.VIEWPORT, duration: 0 })
              .press();
            for (const p of points.slice(1))
              chain = chain.move({ x: Math.round(p.x), y: Math.round(p.y), origin: Origin.VIEWPORT, duration: 16 });
            await chain.release().perform();
          },
        },
        problems: () => evaluate(() => window.__problems || []),
        close: () => driver.get('about:blank'),
      };
      return adapter;
    },
    async close() {
      try {
        await driver.quit();
      } finally {
        server.stop();
      }
    },
  };
}

// Each engine: its name and how it is driven. SALON_ENGINES=firefox,webkit picks some.
const wanted = (process.env.SALON_ENGINES || '').split(',').filter(Boolean);
export const engines = [
  { name: 'chromium', driver: 'playwright-core (CDP)', touch: true, launch: chromiumEngine },
  { name: 'firefox', driver: 'puppeteer-core (WebDriver BiDi)', touch: true, launch: firefoxEngine },
  { name: 'webkit', driver: 'selenium-webdriver (WebKitWebDriver)', touch: false, launch: webkitEngine },
].filter((e) => wanted.length === 0 || wanted.includes(e.name));
if (engines.length < wanted.length) throw new Error(`SALON_ENGINES=${wanted}: the engines are chromium, firefox, webkit`);
