// The site's own web server (node, no packages): what ./run --web runs, and what the benchmark
// and the browser tests serve the site with.
//
//   node platform/web/serve.mjs [--dir DIR] [--host ADDRESS] [--port N] [--network fast-3g|slow-3g]
//
// It sends each file with its type and, when the browser accepts it, the smaller copy the build
// made next to it (NAME.br, else NAME.gz; see precompress.mjs) with Content-Encoding and
// Vary: Accept-Encoding. Every answer says Cache-Control: no-cache with an ETag, so a browser
// keeps a copy, asks again each time and gets a 304 while the bytes are unchanged. A Range
// (bytes=N- or N-M) gets those bytes of the file itself, uncompressed (206).
// --network slows every answer as a phone's network would: a delay before each answer and one
// pipe of fixed speed shared by every download in flight.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8', '.mp3': 'audio/mpeg', '.webp': 'image/webp',
  '.ico': 'image/x-icon', '.css': 'text/css; charset=utf-8',
};
// The encodings, best first, with the suffix of the copy the build writes for each.
const encodings = [['br', '.br'], ['gzip', '.gz']];

// Chrome DevTools' presets, as the browser's own throttling applies them: latency added to each
// answer, download speed in bytes a second.
export const networks = {
  'fast-3g': { latencyMs: 562.5, bytesPerSecond: 180000 },
  'slow-3g': { latencyMs: 2000, bytesPerSecond: 50000 },
};

// Which of our encodings an Accept-Encoding header allows ("gzip, deflate, br", "br;q=0", "*").
export function accepted(header) {
  const q = new Map();
  for (const part of String(header || '').toLowerCase().split(',')) {
    const [name, ...params] = part.trim().split(';').map((s) => s.trim());
    const weight = params.find((p) => p.startsWith('q='));
    if (name) q.set(name, weight ? Number(weight.slice(2)) || 0 : 1);
  }
  const allowed = new Set();
  for (const [name] of encodings)
    if (q.has(name) ? q.get(name) > 0 : (q.get('*') || 0) > 0) allowed.add(name);
  return allowed;
}

// One pipe of fixed speed: every answer in flight gets an equal share of it, a few times a
// second, as a phone's single radio link would.
class Pipe {
  constructor(bytesPerSecond) {
    this.rate = bytesPerSecond;
    this.streams = new Set();
    this.timer = null;
    this.last = 0;
  }
  send(res, body, record, hang = false) {
    return new Promise((resolve) => {
      this.streams.add({ res, body, at: 0, resolve, record, hang });
      if (!this.timer) {
        this.last = performance.now();
        this.timer = setInterval(() => this.tick(), 20);
      }
    });
  }
  tick() {
    const now = performance.now();
    let budget = (this.rate * (now - this.last)) / 1000;
    this.last = now;
    for (const s of this.streams) {
      if (s.res.destroyed) {
        this.streams.delete(s);
        s.resolve();
      }
    }
    // Equal shares; what a nearly finished answer leaves goes to the others.
    while (budget >= 1 && this.streams.size > 0) {
      const share = Math.max(1, Math.floor(budget / this.streams.size));
      for (const s of this.streams) {
        const n = Math.min(share, s.body.length - s.at, Math.floor(budget));
        if (n <= 0) continue;
        s.res.write(s.body.subarray(s.at, s.at + n));
        s.at += n;
        s.record.sent = s.at;
        budget -= n;
        if (s.at >= s.body.length) {
          this.streams.delete(s);
          if (!s.hang) s.res.end();
          s.resolve();
        }
      }
    }
    if (this.streams.size === 0) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }
}

// The file a request path names inside dir, or null when it points outside it.
function fileOf(dir, pathname) {
  let name;
  try {
    name = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (name.includes('\0')) return null;
  const file = path.join(dir, path.normalize(name.endsWith('/') ? name + 'index.html' : name));
  return file === dir || file.startsWith(dir + path.sep) ? file : null;
}

// A copy made from the file's current bytes: written after it and at least as new.
function freshCopy(file, stat, suffix) {
  try {
    const s = fs.statSync(file + suffix);
    return s.isFile() && s.mtimeMs >= stat.mtimeMs ? s : null;
  } catch {
    return null;
  }
}

// A tag made from the bytes sent, so a rebuild that changes nothing still answers 304.
const tags = new Map();  // "file size mtime" -> tag
function tagOf(file, stat) {
  const key = `${file} ${stat.size} ${stat.mtimeMs}`;
  if (!tags.has(key))
    tags.set(key, '"' + crypto.createHash('sha256').update(fs.readFileSync(file)).digest('base64url').slice(0, 22) + '"');
  return tags.get(key);
}

// Starts serving. Options: dir (the site), host, port (0: any free one), network (a name of
// `networks` or { latencyMs, bytesPerSecond }), log (called with each request's path),
// compressed (false: the copies are never sent, as a plain static server would), store (false:
// Cache-Control: no-store and no tag, as a host that lets browsers keep nothing).
// stall ({ '/salon-1x-spa.data': 1 }): that many answers of a file send half of it, then nothing,
// as a network that goes quiet (for the benchmark and the tests).
// Returns { url, server, requests, setNetwork, setOffline, close }.
export async function serve({ dir, host = '127.0.0.1', port = 0, network = null, log = null,
                              compressed = true, store = true, stall = {} } = {}) {
  stall = { ...stall };
  dir = path.resolve(dir);
  let throttle = null, pipe = null, offline = false;
  const setNetwork = (n) => {
    throttle = typeof n === 'string' ? networks[n] : n;
    if (n && !throttle) throw new Error(`no network "${n}" (${Object.keys(networks).join(', ')})`);
    pipe = throttle ? new Pipe(throttle.bytesPerSecond) : null;
  };
  setNetwork(network);
  // Each answer: { path, status, encoding, bytes (its body), sent (how much of it has gone) }.
  const requests = [];
  const sockets = new Set();

  const server = http.createServer((req, res) => {
    if (offline) {
      req.socket.destroy();
      return;
    }
    const started = performance.now();
    const url = new URL(req.url, 'http://host');
    if (log) log(url.pathname);
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const file = fileOf(dir, url.pathname);
    let stat = null;
    try {
      stat = file && fs.statSync(file);
    } catch {
      // not there
    }
    if (!stat || !stat.isFile()) {
      res.writeHead(file ? 404 : 403, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    // A download that stopped goes on from where it was: a range is of the file's own bytes
    // (a page counts what a compressed answer decoded to, which is the file's bytes so far).
    const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range || '');
    const allowed = compressed && !range ? accepted(req.headers['accept-encoding']) : new Set();
    let sent = file, sentStat = stat, encoding = null, compressible = false;
    for (const [name, suffix] of encodings) {
      const s = freshCopy(file, stat, suffix);
      if (!s) continue;
      compressible = true;
      if (!encoding && allowed.has(name)) {
        sent = file + suffix;
        sentStat = s;
        encoding = name;
      }
    }
    const tag = store ? tagOf(sent, sentStat) : null;
    const headers = {
      'Content-Type': types[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Cache-Control': store ? 'no-cache' : 'no-store',
      'X-Content-Type-Options': 'nosniff',
    };
    if (tag) headers.ETag = tag;
    if (compressible) headers.Vary = 'Accept-Encoding';
    if (encoding) headers['Content-Encoding'] = encoding;
    if (!encoding) headers['Accept-Ranges'] = 'bytes';
    const unchanged = !range && !!tag && (req.headers['if-none-match'] || '').split(',').map((t) => t.trim().replace(/^W\//, '')).includes(tag);
    let body = unchanged || req.method === 'HEAD' ? Buffer.alloc(0) : fs.readFileSync(sent);
    let status = unchanged ? 304 : 200;
    if (range) {
      const from = Number(range[1]), to = range[2] ? Math.min(Number(range[2]), stat.size - 1) : stat.size - 1;
      if (from >= stat.size || to < from) {
        res.writeHead(416, { 'Content-Range': `bytes */${stat.size}` }).end();
        return;
      }
      status = 206;
      headers['Content-Range'] = `bytes ${from}-${to}/${stat.size}`;
      if (req.method !== 'HEAD') body = body.subarray(from, to + 1);
      headers['Content-Length'] = to - from + 1;
    } else if (!unchanged) {
      headers['Content-Length'] = sentStat.size;
    }
    const record = { path: url.pathname, status, encoding, bytes: body.length, sent: 0 };
    requests.push(record);

    const hang = status === 200 && body.length > 0 && stall[url.pathname] > 0 && stall[url.pathname]-- > 0;
    const answer = () => {
      if (res.destroyed) return;
      res.writeHead(status, headers);
      if (hang) {
        const half = body.subarray(0, body.length >> 1);
        if (pipe) pipe.send(res, half, record, true);
        else res.write(half);
        return;
      }
      if (!pipe || body.length === 0) {
        res.end(body);
        record.sent = body.length;
      } else {
        pipe.send(res, body, record);
      }
    };
    const wait = throttle ? throttle.latencyMs - (performance.now() - started) : 0;
    if (wait > 0) setTimeout(answer, wait);
    else answer();
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  const shown = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  return {
    url: `http://${shown}:${address.port}/`,
    server,
    requests,
    setNetwork,
    // Offline: every connection is cut, answers half sent included, and new ones are refused.
    setOffline(value) {
      offline = value;
      if (value) for (const s of sockets) s.destroy();
    },
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

function usage(problem) {
  if (problem) console.error(`serve.mjs: ${problem}`);
  console.error('usage: node platform/web/serve.mjs [--dir DIR] [--host ADDRESS] [--port N] ' +
                `[--network ${Object.keys(networks).join('|')}]`);
  process.exit(2);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const options = { dir: 'build-web/site', host: '127.0.0.1', port: 8080, network: null };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const [flag, value] = [args[i], args[i + 1]];
    if (flag === '-h' || flag === '--help') usage();
    if (value === undefined) usage(`${flag} needs a value`);
    if (flag === '--dir') options.dir = value;
    else if (flag === '--host') options.host = value;
    else if (flag === '--port') {
      if (!/^[0-9]+$/.test(value) || Number(value) > 65535) usage(`--port needs a number, not ${value}`);
      options.port = Number(value);
    } else if (flag === '--network') {
      if (!(value in networks)) usage(`no network "${value}"`);
      options.network = value;
    } else usage(`unknown option ${flag}`);
  }
  if (!fs.existsSync(path.join(options.dir, 'index.html'))) usage(`no site in ${options.dir}`);
  serve(options).then((s) => {
    console.log(`serving ${path.resolve(options.dir)} on ${s.url}` +
                (options.network ? ` as on ${options.network}` : ''));
  }, (e) => {
    console.error(`serve.mjs: cannot serve on ${options.host}:${options.port}: ${e.message}`);
    process.exit(1);
  });
}
