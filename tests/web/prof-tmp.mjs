import { devices } from 'playwright-core';
import { launchBrowser, serveSite, waitForScreen } from './support.mjs';
const site = await serveSite();
const b = await launchBrowser();
for (const dev of ['Pixel 7', 'Galaxy Tab S4 landscape']) {
const c = await b.newContext({ ...devices[dev] });
const p = await c.newPage();
await p.goto(site.url);
await waitForScreen(p, 'Home_Screen', 60000);
await p.evaluate(() => window.salon.allDownloaded);
const r = await p.evaluate(async () => {
  const canvas = document.getElementById('canvas');
  const gl = canvas.getContext('webgl');
  const g = document.createElement('canvas'); g.width = 192; g.height = 256;
  const x = g.getContext('2d');
  const col = new Uint8Array(canvas.height * 4);
  const res = { draw: [], read: [], frame: [] };
  for (let round = 0; round < 24; round++) {
    await new Promise((done) => {
      const prev = Module.postMainLoop;
      Module.postMainLoop = () => {
        Module.postMainLoop = prev;
        prev();
        const t = performance.now();
        if (round % 3 === 0) x.drawImage(canvas, 0, 0, 192, 256);
        else if (round % 3 === 1) for (const f of [0.0625, 0.1875, 0.765, 0.8125, 0.9375]) gl.readPixels(Math.floor(f * canvas.width), 0, 1, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, col);
        res[['draw', 'read', 'frame'][round % 3]].push(performance.now() - t);
        done();
      };
    });
    await new Promise((r) => setTimeout(r, 150));
  }
  const med = (a) => a.sort((p, q) => p - q)[Math.floor(a.length / 2)].toFixed(1);
  return `drawImage ${med(res.draw)} ms, 5 columns read ${med(res.read)} ms (medians of 8)`;
});
console.log(dev, r);
await c.close();
}
await b.close(); await site.close();
