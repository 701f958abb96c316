// What the page's long tasks at start-up are made of: a Pixel 7 at THROTTLE (default 4x) CPU,
// a performance trace (CDP Tracing, devtools.timeline) from the navigation to 10 s after the
// home screen; for every main-thread task over 50 ms, when it started, how long it took and the
// script calls in it that took longest (function, file:line, ms).
//
//   node bench/web_startup_trace.mjs [RUNS]       (after platform/web/build.sh)
import { createRequire } from 'node:module';
import { serve as serveSite } from '../platform/web/serve.mjs';
import { launchBrowser, openPage, siteDir, waitForScreen } from '../tests/web/support.mjs';

const { devices } = createRequire(new URL('../tests/web/package.json', import.meta.url))('playwright-core');
const { defaultBrowserType: _, ...pixel7 } = devices['Pixel 7'];
const throttle = Number(process.env.THROTTLE || 4);
const runs = Number(process.argv[2] || 1);

const browser = await launchBrowser();
const site = await serveSite({ dir: siteDir });
try {
  for (let r = 0; r < runs; ++r) {
    let cdp = null;
    const events = [];
    const { page, context } = await openPage(browser, site.url, pixel7, {
      beforeLoad: async (p) => {
        cdp = await p.context().newCDPSession(p);
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
        cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
        await cdp.send('Tracing.start', {
          categories: 'devtools.timeline,disabled-by-default-devtools.timeline,v8.execute',
          transferMode: 'ReportEvents',
        });
      },
    });
    await waitForScreen(page, 'Home_Screen', 120000);
    await page.waitForTimeout(10000);
    const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await done;
    // The renderer's main thread: the one that ran the page's scripts.
    const mainThread = events.find((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain' &&
      events.some((f) => f.pid === e.pid && f.tid === e.tid && f.name === 'FunctionCall'));
    const own = events.filter((e) => mainThread && e.pid === mainThread.pid && e.tid === mainThread.tid && e.ph === 'X');
    const origin = Math.min(...own.filter((e) => e.name === 'RunTask').map((e) => e.ts));
    const tasks = own.filter((e) => e.name === 'RunTask' && e.dur > 50000).sort((a, b) => a.ts - b.ts);
    console.log(`run ${r + 1}: ${tasks.length} tasks over 50 ms, blocking ${tasks.reduce((s, t) => s + t.dur / 1000 - 50, 0).toFixed(0)} ms`);
    for (const t of tasks) {
      const inside = own.filter((e) => e !== t && e.ts >= t.ts && e.ts + e.dur <= t.ts + t.dur && e.dur > 3000 &&
        ['FunctionCall', 'EvaluateScript', 'v8.compile', 'v8.compileModule', 'TimerFire', 'FireAnimationFrame',
         'EventDispatch', 'ParseHTML', 'Layout', 'Paint', 'UpdateLayoutTree', 'GCEvent', 'MajorGC', 'MinorGC',
         'v8.wasm.compileLazy', 'v8.wasm.compiledModule', 'V8.GCFinalizeMC', 'RunMicrotasks'].includes(e.name));
      const what = inside.sort((a, b) => b.dur - a.dur).slice(0, 5).map((e) => {
        const d = (e.args && e.args.data) || {};
        const where = d.functionName || d.url ? ` ${d.functionName || '?'} ${(d.url || '').split('/').pop()}:${d.lineNumber ?? ''}` : '';
        return `${e.name}${where} ${(e.dur / 1000).toFixed(0)}`;
      });
      console.log(`  ${((t.ts - origin) / 1e6).toFixed(2)} s ${(t.dur / 1000).toFixed(0)} ms: ${what.join('; ')}`);
    }
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}
