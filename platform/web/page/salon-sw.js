// The offline game: every file of one version of the site in one cache, answered cache first.
//
// The build writes the version and the files with their SHA-256 below (offline.cmake). The
// shell and the program are cached on install (the big icons once the page's pictures are in); the packages (salon-*.data) and their loaders
// only when the page asks for them or hands them over, or when an older version's cache held
// them, so a phone never downloads a set it does not use. Bytes enter the cache
// only when their hash is this version's, so a cache never mixes two versions of the site; a
// new version fills a new cache and deletes the old ones once it is complete.
'use strict';

const VERSION = '@SALON_VERSION@';
const PRECACHE = @SALON_PRECACHE@;
const ON_DEMAND = @SALON_ON_DEMAND@;
const CACHE = 'salon-' + VERSION;
// Where the page leaves the files it downloaded for the worker it is about to register.
const HANDOVER = 'salon-handover';
// Only a home-screen install needs the big icons: they are fetched once the page says its
// pictures are in (or when the browser asks for them), not at install, where they would share
// the line with the first downloads.
const later = (name) => /^App_Icon_.*512\.png$/.test(name);
const scope = new URL(self.registration.scope);

function hex(buffer) {
  return [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
async function matches(name, bytes) {
  const want = PRECACHE[name] || ON_DEMAND[name];
  return !!want && hex(await crypto.subtle.digest('SHA-256', bytes)) === want;
}
const types = {
  html: 'text/html; charset=utf-8', js: 'text/javascript', wasm: 'application/wasm',
  json: 'application/json', webmanifest: 'application/manifest+json', png: 'image/png',
  svg: 'image/svg+xml', data: 'application/octet-stream',
};
function responseOf(name, bytes) {
  return new Response(bytes, { headers: {
    'Content-Type': types[name.slice(name.lastIndexOf('.') + 1)] || 'application/octet-stream',
    'Content-Length': String(bytes.byteLength),
  } });
}
// Keeps bytes under their name when they are this version's; says whether it did.
async function keep(cache, name, bytes) {
  if (!(await matches(name, bytes))) return false;
  await cache.put(new URL(name, scope).href, responseOf(name, bytes));
  return true;
}

// The file of the site a request asks for ('' and '/' are the page), or null.
function siteFile(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  // The page's own downloads past this worker (it looked in the cache itself).
  if (url.searchParams.has('network')) return null;
  const name = decodeURIComponent(url.pathname.slice(scope.pathname.length)) || 'index.html';
  return name in PRECACHE || name in ON_DEMAND ? name : null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // The page's files first: they are what this visit downloaded.
    const older = (await caches.keys()).filter((k) => k.startsWith('salon-') && k !== CACHE)
      .sort((a, b) => (b === HANDOVER) - (a === HANDOVER));
    try {
      await fill(cache, older);
    } catch (e) {
      // A site caught half-way through an upload: nothing of it stays, the version in charge
      // goes on, and the next visit tries again.
      await caches.delete(CACHE);
      throw e;
    } finally {
      await caches.delete(HANDOVER);
    }
    await self.skipWaiting();
  })());
});

// The bytes of a file as the browser's own HTTP cache holds them (the page loaded it), without
// asking the network; null when it has none. The page itself was asked for by its folder.
async function fromBrowserCache(name) {
  const urls = [new URL(name, scope).href];
  if (name === 'index.html') urls.push(scope.href);
  for (const url of urls) {
    try {
      const response = await fetch(url, { cache: 'only-if-cached', mode: 'same-origin' });
      if (response.ok) return await response.arrayBuffer();
    } catch (e) {
      // not in the browser's cache
    }
  }
  return null;
}

// Puts every file of this version into its cache, or throws. Each file is taken from the copies
// already in the browser when one is this version's: an older version's cache, the files the page
// downloaded (it leaves them in HANDOVER before it registers this worker), the browser's HTTP
// cache. Only then is the rest fetched, so nothing the page has comes down a second time.
async function fill(cache, older) {
  const fetchLater = [];
  files: for (const name of [...Object.keys(PRECACHE), ...Object.keys(ON_DEMAND)]) {
    const url = new URL(name, scope).href;
    if (await cache.match(url)) continue;
    let used = false;
    for (const key of older) {
      const old = await (await caches.open(key)).match(url);
      if (!old) continue;
      used = true;
      if (await keep(cache, name, await old.arrayBuffer())) continue files;
    }
    // Packages and loaders only for the sets this device plays with.
    if (!(name in PRECACHE) && !used) continue;
    const here = await fromBrowserCache(name);
    if (here && (await keep(cache, name, here))) continue;
    if (later(name)) continue;
    // A picture set this device played with and that changed comes anew now, while there is
    // a network: the old one goes with the old cache, and the next visit may be offline.
    fetchLater.push(name);
  }
  for (const name of fetchLater) {
    const response = await fetch(new URL(name, scope).href, { cache: 'no-cache' });
    if (!response.ok) throw new Error(name + ': ' + response.status);
    if (!(await keep(cache, name, await response.arrayBuffer())))
      throw new Error(name + ' is not the file of version ' + VERSION);
  }
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('salon-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const name = siteFile(event.request);
  if (!name) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const cached = await cache.match(new URL(name, scope).href);
    if (cached) return cached;
    const response = await fetch(event.request);
    if (response.status === 200 && (name in ON_DEMAND || later(name))) {
      const copy = response.clone();
      event.waitUntil(copy.arrayBuffer().then((bytes) => keep(cache, name, bytes)));
    }
    return response;
  })());
});

let keeping = Promise.resolve();
// The page hands over the files it downloaded before this worker was in charge (those that
// came after it left the others in HANDOVER), so the first visit is enough to play offline and
// each file comes down once. The answer names every file of the page's now in the cache.
self.addEventListener('message', (event) => {
  const m = event.data || {};
  if (m.type === 'later') {
    event.waitUntil((async () => {
      const cache = await caches.open(CACHE);
      for (const name of Object.keys(PRECACHE).filter(later)) {
        const url = new URL(name, scope).href;
        if (await cache.match(url)) continue;
        try {
          const response = await fetch(url, { cache: 'no-cache' });
          if (response.ok) await keep(cache, name, await response.arrayBuffer());
        } catch (e) {
          // no network or no room: asked again at the next start
        }
      }
    })());
    return;
  }
  if (m.type !== 'keep' || !m.files) return;
  // One message after the other: the answer to the last one counts what the earlier ones kept.
  const job = keeping.then(async () => {
    const cache = await caches.open(CACHE);
    const kept = [];
    let full = false;
    for (const [name, bytes] of Object.entries(m.files)) {
      try {
        if (!(await cache.match(new URL(name, scope).href)) && (await keep(cache, name, bytes)))
          kept.push(name);
      } catch (e) {
        // No room left on the device: the page says so once, and the game plays on.
        if (e && e.name === 'QuotaExceededError') full = true;
        else throw e;
      }
    }
    for (const name of m.left || [])
      if (!kept.includes(name) && (await cache.match(new URL(name, scope).href))) kept.push(name);
    event.source.postMessage({ type: 'kept', version: VERSION, files: kept, id: m.id, full });
  });
  keeping = job.catch(() => {});
  event.waitUntil(job);
});
