// The page as an app on phones and tablets: offline play (the service worker, salon-sw.js), full
// screen and portrait on the first touch, the backdrop in the bands around the game, the picture
// asking to turn a phone held sideways, and the grown-up's camera button.
//
// The camera leads out of the game (a download, or the system's share sheet), so it asks for a
// grown-up's gesture: press and hold it for two seconds while a ring round it fills; lifting or
// sliding off before empties the ring and takes nothing. At most one photo every three seconds,
// each with a name of its own. No long-press menu opens anywhere on the page.
//
// Runs after salon-page.js. window.salon gains:
//   offline   a promise of { version, kept } once this version of the site is in the browser's
//             cache (kept: the files this page handed over), rejected where there is no
//             service worker
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const backdrop = document.getElementById('backdrop');
  const turn = document.getElementById('turn');
  const camera = document.getElementById('camera');
  const salon = window.salon;
  // A long press on a picture or a band opens no menu (it would offer to save or share it).
  document.addEventListener('contextmenu', (e) => e.preventDefault(), true);
  for (const image of document.images) image.draggable = false;
  if (!salon || !window.Module) return;  // the game cannot run here: the page says why

  // ---- Offline: the worker is registered at the first frame; the files downloaded before it
  // was in charge are handed to it (left for its install, or posted to it once it is in
  // charge), and each later one as it arrives. ----
  const downloaded = new Map();
  let handedTo = null;  // the worker, once it has the first files: later ones go straight to it
  let settleOffline;
  salon.offline = new Promise((resolve, reject) => { settleOffline = { resolve, reject }; });
  salon.offline.catch(() => {});

  // A worker about to install takes what this page downloaded from the cache it leaves them
  // in, instead of fetching them again while the packages are still coming (it checks every
  // byte against its version and deletes that cache once installed).
  async function leaveForInstall() {
    const names = [...downloaded.keys()];
    try {
      const box = await caches.open('salon-handover');
      for (const name of names) {
        await box.put(new URL(name, location.href).href, new Response(downloaded.get(name)));
        downloaded.delete(name);
      }
    } catch (e) {
      // no room: the worker fetches what it lacks, and the rest is handed over as before
      if (e && e.name === 'QuotaExceededError') storageFull();
    }
    return names.filter((name) => !downloaded.has(name));
  }

  async function startOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext)
      throw new Error('this browser keeps no offline copy here');
    // The worker's address names its version, so a new version of the site is a new worker
    // the browser installs at once (an update check of the same address could stall for a long
    // time in chromium while the old worker is busy answering the start). The version is the
    // manifest's: the page's own when it came from the network, else the site's as it is now.
    let latest = null;
    if (!navigator.serviceWorker.controller) latest = salon.manifest.version;
    else if (navigator.onLine !== false) try {
      latest = (await (await fetch('salon-manifest.json?network', { cache: 'no-store' })).json()).version || null;
    } catch (e) {
      // offline: the version in charge stays
    }
    const known = await navigator.serviceWorker.getRegistration();
    let left = [];
    if (latest && !(await caches.has('salon-' + latest))) left = await leaveForInstall();
    if (latest || !known) {
      const registration = await navigator.serviceWorker.register('salon-sw.js?v=' + (latest || 'first'));
      // A worker that could not install: when the device is out of room, the page says so.
      const installing = registration.installing;
      if (installing) installing.addEventListener('statechange', async () => {
        if (installing.state !== 'redundant' || !navigator.storage || !navigator.storage.estimate) return;
        const { usage = 0, quota = Infinity } = await navigator.storage.estimate();
        if (quota - usage < 4e6) storageFull();
      });
    }
    const registration = await navigator.serviceWorker.ready;
    const worker = registration.active;
    const files = Object.fromEntries(downloaded);
    downloaded.clear();
    handedTo = worker;
    return new Promise((resolve) => {
      const answer = (e) => {
        if (!e.data || e.data.type !== 'kept' || e.data.id !== 'handover') return;
        navigator.serviceWorker.removeEventListener('message', answer);
        resolve({ version: e.data.version, kept: e.data.files });
      };
      navigator.serviceWorker.addEventListener('message', (e) => { if (e.data && e.data.full) storageFull(); });
      navigator.serviceWorker.addEventListener('message', answer);
      worker.postMessage({ type: 'keep', files, left, id: 'handover' });
    });
  }
  // From the first frame: what comes later goes straight to the worker as it arrives, so even a
  // short first visit plays offline the screens it showed.
  salon.ready.then(() => salon.shown).then(startOffline).then(settleOffline.resolve, (e) => {
    console.info('no offline play: ' + (e && e.message ? e.message : e));
    settleOffline.reject(e);
  });
  // No room on the device for the offline copy: said once, for a grown-up; the game plays on.
  let fullSaid = false;
  function storageFull() {
    if (fullSaid) return;
    fullSaid = true;
    console.warn('no room to keep the game for offline play');
    const note = document.createElement('div');
    note.id = 'storage-full';
    note.setAttribute('role', 'status');
    note.textContent = 'This device has no room to keep the game for playing offline. It plays on.';
    Object.assign(note.style, {
      position: 'fixed', left: '50%', top: '12px', transform: 'translateX(-50%)', zIndex: 5,
      background: '#5B2A4A', color: '#FFFFFF', padding: '8px 16px', borderRadius: '999px',
      font: '15px "Trebuchet MS", system-ui, sans-serif', pointerEvents: 'none', textAlign: 'center',
    });
    document.body.appendChild(note);
    setTimeout(() => note.remove(), 8000);
  }

  // ---- Full screen and portrait, asked for on the first touch; a refusal changes nothing. ----
  function lockPortrait() {
    try {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock('portrait').catch(() => {});
    } catch (e) {
      // not offered by this browser
    }
  }
  function askFullScreen(e) {
    // Browsers count a finger's lift, not its press, as the gesture that may open full screen.
    if (e.pointerType === 'mouse') return;
    window.removeEventListener('pointerup', askFullScreen, true);
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (document.fullscreenElement || matchMedia('(display-mode: fullscreen)').matches || !request) {
      lockPortrait();
      return;
    }
    try {
      Promise.resolve(request.call(root, { navigationUI: 'hide' })).then(lockPortrait, () => {});
    } catch (error) {
      // refused at once
    }
  }
  window.addEventListener('pointerup', askFullScreen, true);

  // ---- The bands: what is around the 3:4 game area. ----
  let bands = { any: false };
  function place() {
    const r = canvas.getBoundingClientRect();
    const w = window.innerWidth, h = window.innerHeight;
    const side = r.left, bottom = h - r.bottom;
    bands = { any: side >= 1 || bottom >= 1, side, bottom };

    // A phone on its side: the picture asking to turn it fills the band on the left.
    const shortSide = Math.min(screen.width || w, screen.height || h);
    const touch = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
    const sideways = touch && shortSide < 600 && w > h;
    turn.hidden = !sideways;
    if (sideways) {
      turn.style.width = Math.max(side, Math.min(w, h) * 0.5) + 'px';
      turn.classList.toggle('over', side < 120);
    }

    // The camera sits in the bottom band, or in the right one; with no room it stays away.
    const room = Math.max(bottom, side);
    const size = Math.min(64, Math.floor(room * 0.7));
    camera.hidden = !salon.started || size < 40;
    if (camera.hidden) return;
    camera.style.width = camera.style.height = size + 'px';
    if (bottom >= side) {
      camera.style.left = Math.min(w - size - 12, r.right - size) + 'px';
      camera.style.top = r.bottom + (bottom - size) / 2 + 'px';
    } else {
      camera.style.left = r.right + (side - size) / 2 + 'px';
      camera.style.top = r.bottom - size - 12 + 'px';
    }
  }
  window.addEventListener('resize', place);
  document.addEventListener('fullscreenchange', place);
  salon.ready.then(place, () => {});
  place();

  // ---- After each frame the game draws, while its picture is still there to copy. ----
  const soft = backdrop.getContext('2d');
  let lastCopy = -Infinity, lastTouch = -Infinity;
  for (const type of ['pointerdown', 'pointerup'])
    window.addEventListener(type, () => { lastTouch = performance.now(); }, true);
  let shotWanted = false;
  window.Module.postMainLoop = () => {
    if (shotWanted) {
      shotWanted = false;
      takeShot();
    }
    // Twice a second while a finger plays (screens change then), every three seconds otherwise.
    const now = performance.now();
    const since = now - lastCopy;
    // A fade's frames are darkened screens, not worth copying: the screen it ends on is
    // copied at once instead. In a wait the wait shows the bands itself. Before the first frame
    // (on a 2x canvas the home screen finds its 1x pictures for a few frames) there is nothing.
    if (salon.fading || salon.waiting || salon.firstFrameMs === null) {
      lastCopy = -Infinity;
      return;
    }
    if (!bands.any || since < 500 || (since < 3000 && now - lastTouch > 3000)) return;
    lastCopy = now;
    // The running screen, shrunk: the page's style stretches it over the window and softens it.
    // Its middle, where every screen stands the girl, is covered with a thin column of what is
    // beside her (wall, then floor), stretched, so no blurred head or dress shows in the bands.
    // The copy is big enough for the browser to keep it on the GPU (a tiny canvas would live in
    // memory and make every copy read the game's pixels back).
    const bw = backdrop.width, bh = backdrop.height;
    soft.drawImage(canvas, 0, 0, bw, bh);
    soft.drawImage(canvas, canvas.width * 0.75, 0, canvas.width * 0.03, canvas.height, bw * 0.25, 0, bw * 0.5, bh);
    backdrop.classList.add('shown');
  };

  // ---- The camera: the game area as a PNG, shared where the browser can, else downloaded. ----
  const HOLD_MS = 2000, PHOTO_EVERY_MS = 3000;
  const ring = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  ring.setAttribute('viewBox', '0 0 100 100');
  ring.setAttribute('aria-hidden', 'true');
  Object.assign(ring.style, { position: 'absolute', inset: '-14%', width: '128%', height: '128%',
                              pointerEvents: 'none' });
  // A plum track, shown while held, and the butter arc that fills it.
  const around = 2 * Math.PI * 45;
  const circle = (attributes) => {
    const c = document.createElementNS('http://www.w3.org/2000/svg', 'circle');
    for (const [k, v] of Object.entries({ cx: 50, cy: 50, r: 45, fill: 'none', 'stroke-width': 9,
                                          ...attributes }))
      c.setAttribute(k, v);
    return ring.appendChild(c);
  };
  const track = circle({ stroke: '#5B2A4A', 'stroke-opacity': 0 });
  const arc = circle({ class: 'fill', stroke: '#FFE3A3', 'stroke-linecap': 'round',
                       'stroke-dasharray': around, 'stroke-dashoffset': around,
                       transform: 'rotate(-90 50 50)' });
  camera.appendChild(ring);
  camera.style.touchAction = 'none';  // a held finger is not a scroll or a zoom
  let holdStart = 0, holdTimer = 0, lastPhoto = -Infinity, photos = 0;
  function showRing() {
    const share = holdStart ? Math.min(1, (performance.now() - holdStart) / HOLD_MS) : 0;
    arc.setAttribute('stroke-dashoffset', around * (1 - share));
    track.setAttribute('stroke-opacity', holdStart ? 0.55 : 0);
    if (holdStart && share < 1) requestAnimationFrame(showRing);
  }
  function cooling() {
    return performance.now() - lastPhoto < PHOTO_EVERY_MS;
  }
  function snap() {
    if (cooling()) return;
    lastPhoto = performance.now();
    camera.style.opacity = '.45';
    setTimeout(() => { camera.style.opacity = ''; }, PHOTO_EVERY_MS);
    shotWanted = true;
  }
  // A lift after the full hold counts even when a busy page has not run the timer yet.
  function release(e) {
    const held = holdStart && e && e.type === 'pointerup' && performance.now() - holdStart >= HOLD_MS;
    clearTimeout(holdTimer);
    holdStart = 0;
    showRing();
    if (held) snap();
  }
  camera.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || holdStart || cooling()) return;
    e.preventDefault();
    holdStart = performance.now();
    requestAnimationFrame(showRing);
    holdTimer = setTimeout(() => {
      release();
      snap();
    }, HOLD_MS);
  });
  for (const type of ['pointerup', 'pointercancel', 'pointerleave']) camera.addEventListener(type, release);
  function takeShot() {
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    copy.getContext('2d').drawImage(canvas, 0, 0);
    copy.toBlob((blob) => { if (blob) deliver(blob); }, 'image/png');
  }
  async function deliver(blob) {
    const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
    const name = 'salon-' + stamp + '-' + ++photos + '.png';
    const file = new File([blob], name, { type: 'image/png' });
    if (navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) {
      try {
        await navigator.share({ files: [file] });
        return;
      } catch (e) {
        if (e && e.name === 'AbortError') return;  // the grown-up closed the sheet
      }
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 30000);
  }

  window.salonApp = {
    // salon-page.js tells each file it downloaded.
    downloaded(file, bytes) {
      if (handedTo) handedTo.postMessage({ type: 'keep', files: { [file]: bytes } });
      else downloaded.set(file, bytes);
    },
  };
  for (const [file, bytes] of salon.earlyDownloads || []) downloaded.set(file, bytes);
  delete salon.earlyDownloads;
})();
