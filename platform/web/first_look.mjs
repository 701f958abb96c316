// Which parts of a family's pages only a touch shows: prints, one a line, each part file (as the
// set's index names it) that holds pictures whose names all match one of the patterns, so the
// build can put them in the family's "-more" package and its screen plays without them.
//
//   node first_look.mjs INDEX FAMILY PATTERN...
//
// A picture counts as in a part when its rectangle on the page lies inside the part's; the
// part's size is its PNG header's. A part holding a picture that matches no pattern, or none at
// all, stays with the first look: a wrong pattern costs time, never a picture.
import fs from 'node:fs';
import path from 'node:path';

const [index, family, ...patterns] = process.argv.slice(2);
if (!index || !family) {
  console.error('usage: node first_look.mjs INDEX FAMILY PATTERN...');
  process.exit(2);
}
const later = patterns.map((p) => new RegExp(p));
const dir = path.dirname(index);
const pages = new Map();   // page name -> its family
const parts = [];          // { page, file, x, y, w, h, names: [] }
const pictures = [];       // { name, page, x, y, w, h }
for (const line of fs.readFileSync(index, 'utf8').split('\n')) {
  const w = line.split(' ');
  if (w[0] === 'page') pages.set(w[1], w[4]);
  if (w[0] === 'part') {
    const head = fs.readFileSync(path.join(dir, w[2])).subarray(16, 24);
    parts.push({ page: w[1], file: w[2], x: +w[3], y: +w[4], w: head.readUInt32BE(0), h: head.readUInt32BE(4), names: [] });
  }
  const m = /^picture "([^"]+)" (\S+) (\d+) (\d+) \d+ \d+ (\d+) (\d+)/.exec(line);
  if (m) pictures.push({ name: m[1], page: m[2], x: +m[3], y: +m[4], w: +m[5], h: +m[6] });
}
for (const p of pictures)
  for (const part of parts)
    if (part.page === p.page && part.x <= p.x && part.y <= p.y && p.x + p.w <= part.x + part.w &&
        p.y + p.h <= part.y + part.h)
      part.names.push(p.name);
for (const part of parts)
  if (pages.get(part.page) === family && part.names.length &&
      part.names.every((n) => later.some((r) => r.test(n))))
    console.log(part.file);
