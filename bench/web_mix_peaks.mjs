// The page's sound engine: how loud the piles of sounds the game can make get over the music,
// without and with the master bus of platform/web/page/salon-page.js (taken from the file as it
// stands), rendered by Debian's chromium in an OfflineAudioContext from the generated MP3s.
// Laid out as bench/mix_peaks.cpp lays them (the desktop mixer's measure): every effect at gain
// 1, the music met at its loudest moment with the pile's loudest; true peak 4x oversampled.
//
//   node bench/web_mix_peaks.mjs [ASSETS_DIR]     (default build/assets; needs tests/web's
//                                                  playwright-core: tests/web/run.sh installs it)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/web/support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const assets = process.argv[2] || path.join(repo, 'build/assets');
const page = fs.readFileSync(path.join(repo, 'platform/web/page/salon-page.js'), 'utf8');
const bus = page.slice(page.indexOf('  function masterBus('), page.indexOf('  // end of master bus'));
if (!bus.includes('function masterBus')) throw new Error('no masterBus in salon-page.js');

const frame = 1 / 60;
const times = (file, count, apart) => Array.from({ length: count }, (_, k) => [file, k * apart]);
const piles = [
  ['shoe tap twice, 220 ms apart', [['Purse.mp3', 0], ['Shoes.mp3', 0], ['Purse.mp3', 0.22], ['Shoes.mp3', 0.22]]],
  ['lather loop + chime', [['Soap.mp3', 0, true], ['Shower (5).mp3', 0.3]]],
  ['remover pick-up + burst', [['Bottoms.mp3', 0], ['pimple remover (1).mp3', 0], ['Pimple Burst.mp3', frame]]],
  ['seven bursts one frame apart', times('Pimple Burst.mp3', 7, frame)],
  ['ten hairs one frame apart', times('Twizzer.mp3', 10, frame)],
  ['rinse splash, 30 moves', times('Towel (4).mp3', 30, frame)],
  ['rinse splash x30 + shower loop + chime', [...times('Towel (4).mp3', 30, frame), ['Shower.mp3', 0, true], ['Shower (5).mp3', 0.1]]],
  ['dress, both pages', [['Dres up (1).mp3', 0], ['Dress.mp3', 0], ['Dres up (1).mp3', 0], ['Dress.mp3', 0]]],
  ['shoes, both pages', [['Purse.mp3', 0], ['Shoes.mp3', 0], ['Purse.mp3', 0], ['Shoes.mp3', 0]]],
  ['glasses, both pages', [['Shoes.mp3', 0], ['Sunglass.mp3', 0], ['Shoes.mp3', 0], ['Sunglass.mp3', 0]]],
  ...['Soap (2).mp3', 'Blush.mp3', 'Eyeshadow.mp3', 'Bottoms.mp3', 'towel touch.mp3']
    .map((f) => [f + ' x30, one frame apart', times(f, 30, frame)]),
  ['every one-shot at once, twice', fs.readdirSync(assets).filter((f) => f.endsWith('.mp3') &&
    !['BG_sound.mp3', 'Soap.mp3', 'Shower.mp3', 'towel rub.mp3'].includes(f)).flatMap((f) => [[f, 0], [f, 0]])],
];
const files = [...new Set(['BG_sound.mp3', ...piles.flatMap(([, s]) => s.map(([f]) => f))])];
const bytes = Object.fromEntries(files.map((f) => [f, fs.readFileSync(path.join(assets, f)).toString('base64')]));

const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
try {
  const tab = await (await browser.newContext()).newPage();
  await tab.goto('about:blank');
  const rows = await tab.evaluate(async ({ bus, bytes, piles }) => {
    // eslint-disable-next-line no-eval
    const masterBus = (0, eval)('(' + bus.trim() + ')');
    const rate = 44100;
    const decoder = new OfflineAudioContext(1, rate, rate);
    const decoded = {};
    for (const [f, b64] of Object.entries(bytes)) {
      const raw = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      decoded[f] = await decoder.decodeAudioData(raw.buffer);
    }
    const truePeak = (x) => {
      const half = 8, w = [1, 2, 3].map((p) => {
        const at = p / 4, taps = [];
        for (let t = 0; t < 2 * half; t++) {
          const d = at - (t - (half - 1)), z = d / (half + 0.5);
          taps.push(Math.sin(Math.PI * d) / (Math.PI * d) * (0.42 + 0.5 * Math.cos(Math.PI * z) + 0.08 * Math.cos(2 * Math.PI * z)));
        }
        const sum = taps.reduce((a, b) => a + b, 0);
        return taps.map((v) => v / sum);
      });
      let peak = 0;
      for (let i = 0; i < x.length; i++) {
        peak = Math.max(peak, Math.abs(x[i]));
        for (const taps of w) {
          let v = 0;
          for (let t = 0; t < taps.length; t++) {
            const k = i - (half - 1) + t;
            if (k >= 0 && k < x.length) v += taps[t] * x[k];
          }
          peak = Math.max(peak, Math.abs(v));
        }
      }
      return peak;
    };
    const music = decoded['BG_sound.mp3'].getChannelData(0);
    const render = async (starts, limited) => {
      // Where the pile is loudest, and the music's loudest of that sign under it.
      let length = rate;
      for (const [f, at, loop] of starts) if (!loop) length = Math.max(length, Math.round(at * rate) + decoded[f].length);
      const sum = new Float32Array(length);
      for (const [f, at, loop] of starts) {
        const x = decoded[f].getChannelData(0), from = Math.round(at * rate);
        for (let i = from; i < length && (loop || i - from < x.length); i++) sum[i] += x[(i - from) % x.length];
      }
      let peak = 0;
      for (let i = 0; i < length; i++) if (Math.abs(sum[i]) > Math.abs(sum[peak])) peak = i;
      const sign = sum[peak] >= 0 ? 1 : -1;
      let loud = 0;
      for (let i = 0; i < music.length; i++) if (sign * music[i] > sign * music[loud]) loud = i;
      const c = new OfflineAudioContext(2, length + rate / 10, rate);
      const out = limited ? masterBus(c) : c.destination;
      const m = c.createBufferSource();
      m.buffer = decoded['BG_sound.mp3'];
      m.loop = true;
      m.connect(out);
      let offset = (loud - peak) / rate;
      const d = decoded['BG_sound.mp3'].duration;
      offset = ((offset % d) + d) % d;
      m.start(0, offset);
      for (const [f, at, loop] of starts) {
        const s = c.createBufferSource();
        s.buffer = decoded[f];
        s.loop = !!loop;
        s.connect(out);
        s.start(at);
      }
      const rendered = await c.startRendering();
      return Math.max(truePeak(rendered.getChannelData(0)), truePeak(rendered.getChannelData(1)));
    };
    const rows = [];
    for (const [what, starts] of piles) rows.push([what, await render(starts, false), await render(starts, true)]);
    return rows;
  }, { bus, bytes, piles });
  const dB = (a) => (20 * Math.log10(Math.max(a, 1e-9))).toFixed(2).padStart(7);
  console.log('pile, over the music'.padEnd(44) + '   sum dBTP   bus dBTP');
  let worst = -200;
  for (const [what, before, after] of rows) {
    console.log(what.padEnd(44) + '   ' + dB(before) + '    ' + dB(after));
    worst = Math.max(worst, 20 * Math.log10(after));
  }
  console.log(`worst through the bus: ${worst.toFixed(2)} dBTP (goal: under -1)`);
  process.exitCode = worst < -1 ? 0 : 1;
} finally {
  await browser.close();
}
