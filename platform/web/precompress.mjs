// Writes the compressed copies a server sends instead of a file: NAME.br (brotli, best quality)
// and NAME.gz (gzip -9, for browsers without brotli) next to each file of the site that shrinks
// by at least a fiftieth. PNG pictures and the music do not, so they have none.
//
//   node platform/web/precompress.mjs SITE_DIR
//
// The copies carry no time or name (the same bytes always give the same copy), so two builds of
// one commit give the same site. A copy that still holds its file's bytes is left as it is; a
// stale one is rewritten, and one whose file is gone or no longer shrinks is deleted.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

// The copies are made side by side (the pool starts with the first of them).
process.env.UV_THREADPOOL_SIZE ||= String(Math.min(8, os.availableParallelism()));
const gzip = promisify(zlib.gzip), gunzip = promisify(zlib.gunzip);
const brotli = promisify(zlib.brotliCompress), unbrotli = promisify(zlib.brotliDecompress);
const kinds = [
  { suffix: '.gz', make: (b) => gzip(b, { level: 9 }), open: gunzip },
  { suffix: '.br', open: unbrotli, make: (b) => brotli(b, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: b.length,
  } }) },
];
const copySuffix = /\.(gz|br)$/;
// Types that may shrink; a picture or a sound is compressed already.
const worthTrying = /\.(html|js|mjs|wasm|data|webmanifest|json|svg|txt|css)$/;

const dir = process.argv[2];
if (!dir || !fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory()) {
  console.error('usage: node platform/web/precompress.mjs SITE_DIR');
  process.exit(2);
}
const names = fs.readdirSync(dir, { recursive: true })
  .filter((f) => !copySuffix.test(f) && fs.statSync(path.join(dir, f)).isFile()).sort();

async function same(copy, open, bytes) {
  try {
    return Buffer.compare(await open(fs.readFileSync(copy)), bytes) === 0;
  } catch {
    return false;
  }
}

let written = 0;
await Promise.all(names.flatMap((name) => kinds.map(async ({ suffix, make, open }) => {
  const file = path.join(dir, name), copy = file + suffix;
  if (!worthTrying.test(name)) {
    fs.rmSync(copy, { force: true });
    return;
  }
  const bytes = fs.readFileSync(file);
  if (fs.existsSync(copy) && (await same(copy, open, bytes))) {
    // Newer than its file, so a server takes it as this file's copy.
    const now = new Date();
    if (fs.statSync(copy).mtimeMs < fs.statSync(file).mtimeMs) fs.utimesSync(copy, now, now);
    return;
  }
  const packed = await make(bytes);
  if (packed.length > bytes.length * 0.98) {
    fs.rmSync(copy, { force: true });
    return;
  }
  fs.writeFileSync(copy, packed);
  written++;
})));
// Copies of files that are gone.
for (const f of fs.readdirSync(dir, { recursive: true }))
  if (copySuffix.test(f) && !fs.existsSync(path.join(dir, f.replace(copySuffix, '')))) fs.rmSync(path.join(dir, f));
console.log(`precompress: ${written} cop${written === 1 ? 'y' : 'ies'} written in ${dir}`);
