// Lighthouse's mobile audit of the page, as ./run --web serves it: the performance,
// accessibility, best-practices and PWA scores, and the figures behind performance (largest
// paint and what it was, layout shift, total blocking, the longest main-thread tasks).
//
//   node bench/lighthouse_bench.mjs [--site DIR] [--runs N] [--lighthouse DIR]
//
// Lighthouse is not one of the project's packages: install it in a scratch folder first, e.g.
//   mkdir -p /tmp/lh && (cd /tmp/lh && npm install lighthouse@11)
// and name that folder with --lighthouse (or SALON_LIGHTHOUSE; default /tmp/lh). Version 11 is
// the last one with the PWA category and runs on node 20. It drives Debian's chromium (as the
// browser tests do) with its own simulated mobile network and CPU (Moto G Power, slow 4G).
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { serve } from '../platform/web/serve.mjs';
import { chromiumPath, launchBrowser, siteDir } from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const site = path.resolve(option('--site', siteDir));
const runs = Number(option('--runs', 3));
const lhDir = path.resolve(option('--lighthouse', process.env.SALON_LIGHTHOUSE || '/tmp/lh'));
if (!fs.existsSync(path.join(lhDir, 'node_modules/lighthouse/package.json'))) {
  console.error(`no lighthouse in ${lhDir}: mkdir -p ${lhDir} && (cd ${lhDir} && npm install lighthouse@11)`);
  process.exit(2);
}
const need = createRequire(path.join(lhDir, 'package.json'));
const lighthouse = (await import(need.resolve('lighthouse'))).default;
const chromeLauncher = await import(need.resolve('chrome-launcher'));

const served = await serve({ dir: site });
const flags = ['--headless=new', '--disable-background-networking', '--disable-component-update',
               '--disable-sync', '--no-first-run', '--mute-audio',
               ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])];
const results = [];
try {
  for (let i = 0; i < runs; i++) {
    // A fresh browser each run: nothing kept from the run before (no offline copy, no cache).
    const chrome = await chromeLauncher.launch({ chromePath: chromiumPath(), chromeFlags: flags });
    try {
      const { lhr } = await lighthouse(served.url, {
        port: chrome.port, output: 'json', logLevel: 'error',
        onlyCategories: ['performance', 'accessibility', 'best-practices', 'pwa'],
      });
      const a = lhr.audits;
      const lcpDetails = a['largest-contentful-paint-element']?.details;
      const lcpElement = lcpDetails?.items?.[0]?.items?.[0]?.node || lcpDetails?.items?.[0]?.node;
      if (process.env.SALON_LIGHTHOUSE_DEBUG)
        console.log(JSON.stringify(a['largest-contentful-paint-element'] || Object.keys(a)).slice(0, 1500));
      const tasks = (a['long-tasks']?.details?.items || []).slice(0, 4)
        .map((t) => `${Math.round(t.duration)} ms ${path.basename(String(t.url || ''))}`);
      const r = {
        ...Object.fromEntries(Object.entries(lhr.categories).map(([k, c]) => [k, c.score])),
        fcp: a['first-contentful-paint'].numericValue, lcp: a['largest-contentful-paint'].numericValue,
        cls: a['cumulative-layout-shift'].numericValue, tbt: a['total-blocking-time'].numericValue,
        lcpElement: lcpElement ? lcpElement.snippet : '(not told: see the page\'s own below)', tasks,
        failed: Object.values(lhr.categories).flatMap((c) => c.auditRefs)
          .filter((ref) => ref.weight > 0 && a[ref.id].score !== null && a[ref.id].score < 0.9).map((ref) => ref.id),
      };
      results.push(r);
      console.log(`run ${i + 1}: performance ${r.performance}  accessibility ${r.accessibility}  ` +
                  `best-practices ${r['best-practices']}  pwa ${r.pwa}`);
      console.log(`  FCP ${(r.fcp / 1000).toFixed(2)} s  LCP ${(r.lcp / 1000).toFixed(2)} s  CLS ${r.cls.toFixed(3)}  ` +
                  `TBT ${Math.round(r.tbt)} ms  largest paint: ${r.lcpElement}`);
      console.log(`  long tasks: ${r.tasks.join(', ') || 'none'}`);
      console.log(`  audits under 0.9: ${r.failed.join(', ') || 'none'}`);
    } finally {
      await chrome.kill();
    }
  }
} finally {
  await served.close();
}
// Lighthouse 11 cannot name the largest paint in this chromium's traces: the page's own
// observer does, on a Pixel 7 (until the first frame and a few seconds after it).
const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
{
  const again = await serve({ dir: site, network: 'fast-3g' });
  const browser = await launchBrowser();
  const context = await browser.newContext({ ...devices['Pixel 7'] });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__paints = [];
    window.__shifts = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        const el = e.element;
        window.__paints.push(`${Math.round(e.startTime)} ms ${e.size} px² ` +
          (el ? `<${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${el.getAttribute('src') ? ' ' + el.getAttribute('src') : ''}>` : '(gone)'));
      }
    }).observe({ type: 'largest-contentful-paint', buffered: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shifts += e.value;
    }).observe({ type: 'layout-shift', buffered: true });
  });
  await page.goto(again.url);
  await page.waitForFunction(() => window.salon && window.salon.firstFrameMs !== null, null, { timeout: 120000 });
  await page.waitForTimeout(5000);
  const seen = await page.evaluate(() => ({ paints: window.__paints, shifts: window.__shifts, first: window.salon.firstFrameMs }));
  console.log(`Pixel 7 on Fast 3G (at the server): first frame ${(seen.first / 1000).toFixed(2)} s, layout shift ${seen.shifts.toFixed(3)}`);
  console.log(`  largest paints, in turn: ${seen.paints.join('; ')}`);
  await browser.close();
  await again.close();
}
const median = (k) => {
  const v = results.map((r) => r[k]).sort((x, y) => x - y);
  return v[Math.floor(v.length / 2)];
};
console.log(`median of ${results.length}: performance ${median('performance')}, LCP ${(median('lcp') / 1000).toFixed(2)} s, ` +
            `CLS ${median('cls').toFixed(3)}, TBT ${Math.round(median('tbt'))} ms`);
