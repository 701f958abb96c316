// The page as an app on phones and tablets: offline play (the service worker, salon-sw.js), full
// screen and portrait on the first touch, the backdrop in the bands around the game, the picture
// asking to turn a phone held sideways, and the grown-up's camera button.
//
// The camera leads out of the game (a download, or the system's share sheet), so it asks for a
// grown-up's gesture: hold it for a second while a ring round it fills, then slide the finger
// along the dotted path that appears to the shutter at its end. Lifting, leaving the path or
// dawdling takes nothing. At most one photo every three seconds, each with a name of its own.
// No long-press menu opens anywhere on the page, and no drag leaves it (no scroll, no pull, no
// swipe back in history).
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
  // The page's style lets the browser pan and zoom nothing; a touch that starts on a band (or
  // anything but the game and the page's buttons) is claimed too, so no browser that ignores the
  // style turns a sideways drag into "back". The game claims its own touches; buttons keep
  // theirs, or their clicks would be lost. A cancel is the browser's and cannot be claimed.
  const claim = (e) => {
    if (!e.cancelable) return;
    if (e.type === 'touchstart' && e.target.closest && e.target.closest('button, #canvas')) return;
    e.preventDefault();
  };
  for (const type of ['touchstart', 'touchmove'])
    document.addEventListener(type, claim, { passive: false });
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
      // One file a task, between frames: all at once is a long task while the game starts.
      for (const name of names) {
        await new Promise((resolve) => setTimeout(resolve, 0));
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
    handedTo = worker;
    navigator.serviceWorker.addEventListener('message', (e) => { if (e.data && e.data.full) storageFull(); });
    // A file a message, a task apart (the worker keeps them in order): all in one message is a
    // long task of copying while the game starts.
    const handed = [...downloaded.keys()];
    for (const name of handed) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      worker.postMessage({ type: 'keep', files: { [name]: downloaded.get(name) } });
      downloaded.delete(name);
    }
    return new Promise((resolve) => {
      const answer = (e) => {
        if (!e.data || e.data.type !== 'kept' || e.data.id !== 'handover') return;
        navigator.serviceWorker.removeEventListener('message', answer);
        resolve({ version: e.data.version, kept: e.data.files });
      };
      navigator.serviceWorker.addEventListener('message', answer);
      worker.postMessage({ type: 'keep', files: {}, left: [...left, ...handed], id: 'handover' });
    });
  }
  // From the first frame: what comes later goes straight to the worker as it arrives, so even a
  // short first visit plays offline the screens it showed.
  salon.ready.then(() => salon.shown).then(startOffline).then(settleOffline.resolve, (e) => {
    console.info('no offline play: ' + (e && e.message ? e.message : e));
    settleOffline.reject(e);
  });
  // The big icons (for a home-screen install only) once the pictures are in: before, they
  // would share the line with the game's own downloads.
  Promise.all([salon.offline, salon.picturesHere]).then(() => {
    const worker = navigator.serviceWorker.controller || handedTo;
    if (worker) worker.postMessage({ type: 'later' });
  }, () => {});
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
  // The bands show a still picture: the screen on show, made once when it changes (the first
  // frame, the end of each fade) and again every few seconds while a finger plays, never while
  // nothing happens. Its middle, where every screen stands the girl, shows what is beside her
  // (wall, then floor), so no blurred head or dress shows there. Copying the whole canvas would
  // read every one of its pixels back from the GPU (20-35 ms a copy on a 2x phone): instead a
  // few of its columns are read, each averaged down to a few dozen cells, and that tiny
  // picture, stretched over the window, is soft enough.
  const CELLS_ACROSS = 8, CELLS_DOWN = 64;
  // Where each cell across looks: the screen's left and right quarters as they are, the middle
  // half from the thin strip just right of the girl, stretched.
  const columnOf = (i) => {
    const f = (i + 0.5) / CELLS_ACROSS;
    return f > 0.25 && f < 0.75 ? 0.75 + ((f - 0.25) / 0.5) * 0.03 : f;
  };
  const grab = document.createElement('canvas');
  grab.width = CELLS_ACROSS;
  grab.height = CELLS_DOWN;
  const grabbing = grab.getContext('2d');
  const cells = grabbing.createImageData(CELLS_ACROSS, CELLS_DOWN);
  const soft = backdrop.getContext('2d');
  soft.imageSmoothingQuality = 'high';
  // The game's own context, asked for once the game has made it (asked for before, the page
  // would make it, with the browser's defaults instead of the game's attributes).
  let gl = null;
  const BANDS_EVERY_MS = 4000, BANDS_AFTER_START_MS = 1500;
  let lastCopy = -Infinity, lastTouch = -Infinity, copied = false;
  for (const type of ['pointerdown', 'pointerup', 'pointermove'])
    window.addEventListener(type, (e) => { if (e.type !== 'pointermove' || e.buttons) lastTouch = performance.now(); }, true);
  let shotWanted = false;
  // The game draws only the frames that change what is on show, and a canvas read after an
  // animation frame that drew nothing is empty: a copy is taken after a frame that drew, asked
  // for (salon_redraw) when one is due.
  let drawnSeen = -1, drawnAtCopy = -1;
  // Each read waits for the GPU to finish the frame and costs a round trip to it: the columns
  // are read in as few blocks as they make (neighbours less than a fifth of the screen apart
  // share one), every block at once.
  let block = new Uint8Array(0);
  function readCells() {
    const w = canvas.width, h = canvas.height;
    const xs = [...new Set(Array.from({ length: CELLS_ACROSS }, (_, i) => Math.min(w - 1, Math.floor(columnOf(i) * w))))]
      .sort((p, q) => p - q);
    const means = new Map();  // x -> the column's cells, top first, [r, g, b] each
    for (let k = 0; k < xs.length;) {
      let end = k;
      while (end + 1 < xs.length && xs[end + 1] - xs[k] < w * 0.2) end++;
      const x0 = xs[k], across = xs[end] - x0 + 1;
      if (block.length < across * h * 4) block = new Uint8Array(across * h * 4);
      gl.readPixels(x0, 0, across, h, gl.RGBA, gl.UNSIGNED_BYTE, block);
      for (; k <= end; k++) {
        // Bottom row first (GL's way up), into the cells top first. Each cell takes the pixel of
        // middle brightness among its rows, not their mean: a column through a signboard's thick
        // outlines and letters would otherwise darken the whole band, where the eye sees the wall.
        const rows = Array.from({ length: CELLS_DOWN }, () => []);
        for (let y = 0; y < h; y++) {
          const cell = Math.min(CELLS_DOWN - 1, Math.floor(((h - 1 - y) * CELLS_DOWN) / h));
          const o = (y * across + xs[k] - x0) * 4;
          rows[cell].push(o);
        }
        const lum = (o) => block[o] * 3 + block[o + 1] * 6 + block[o + 2];
        means.set(xs[k], rows.map((list) => {
          if (!list.length) return [0, 0, 0];
          list.sort((p, q) => lum(p) - lum(q));
          const o = list[list.length >> 1];
          return [block[o], block[o + 1], block[o + 2]];
        }));
      }
    }
    for (let i = 0; i < CELLS_ACROSS; i++) {
      const column = means.get(Math.min(w - 1, Math.floor(columnOf(i) * w)));
      for (let j = 0; j < CELLS_DOWN; j++) {
        const o = (j * CELLS_ACROSS + i) * 4;
        cells.data[o] = column[j][0];
        cells.data[o + 1] = column[j][1];
        cells.data[o + 2] = column[j][2];
        cells.data[o + 3] = 255;
      }
    }
    grabbing.putImageData(cells, 0, 0);
  }
  function copyBands() {
    // Only from the screen itself: not from a picture the page draws into the game's buffer.
    if (!gl) gl = canvas.getContext('webgl');
    if (!gl || gl.isContextLost() || gl.getParameter(gl.FRAMEBUFFER_BINDING) !== null) return false;
    readCells();
    const bw = backdrop.width, bh = backdrop.height;
    // A little more softness where the browser can (and the colours of the old style); a rim
    // beyond the edges, so the blur does not fade them.
    if ('filter' in soft) soft.filter = 'blur(1.5px) saturate(1.15) brightness(.9)';
    soft.drawImage(grab, -bw * 0.08, -bh * 0.08, bw * 1.16, bh * 1.16);
    backdrop.classList.add('shown');
    return true;
  }
  salon.bandsCopies = 0;  // for the benchmark and the tests
  // A new screen is copied at once (a script's screen too, which changes without a fade).
  const toldScreen = window.Module.page.screen;
  window.Module.page.screen = (name) => {
    toldScreen.call(window.Module.page, name);
    copied = false;
  };
  window.Module.postMainLoop = () => {
    const game = window.Module;
    const drawn = game._salon_frames_drawn ? game._salon_frames_drawn() : drawnSeen + 1;
    const drewNow = drawn !== drawnSeen;
    drawnSeen = drawn;
    if (shotWanted) {
      if (drewNow) {
        shotWanted = false;
        takeShot();
      } else {
        game._salon_redraw();
      }
    }
    // A fade's frames are darkened screens, not worth copying: the screen it ends on is
    // copied at once instead. In a wait the wait shows the bands itself. Before the first frame
    // (on a 2x canvas the home screen finds its 1x pictures for a few frames) there is nothing.
    if (salon.fading || salon.waiting || salon.firstFrameMs === null) {
      copied = false;
      return;
    }
    const now = performance.now();
    // Not in the first moments either: the loading screen covers the bands then, and a copy has
    // to wait for the GPU to finish what it is given, at first every picture going up to it.
    if (!bands.any || now - salon.firstFrameMs < BANDS_AFTER_START_MS) return;
    if (copied && (now - lastCopy < BANDS_EVERY_MS || now - lastTouch > BANDS_EVERY_MS)) return;
    if (copied && drawn === drawnAtCopy) return;  // the same picture as the last copy
    if (!drewNow) {
      game._salon_redraw();
      return;
    }
    copied = true;
    lastCopy = now;
    drawnAtCopy = drawn;
    if (copyBands()) salon.bandsCopies++;
  };

  // ---- The camera: the game area as a PNG, shared where the browser can, else downloaded. ----
  // The grown-up's gesture, one a child does not make by chance: hold the button for a second
  // (a ring fills round it), then, without lifting, slide along the dotted path that appears
  // (to the left in the band below the game, upwards in the band beside it) to the shutter at
  // its end. Moving off the button during the hold, leaving the path, lifting early or taking
  // more than four seconds to slide empties the ring and takes nothing.
  const HOLD_MS = 1000, SLIDE_MS = 4000, PHOTO_EVERY_MS = 3000;
  const path = document.getElementById('camera-path');
  const shutter = document.getElementById('camera-shutter');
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
  // { id, phase: 'hold' | 'slide', start, size, from, to, timer }: the finger on the camera.
  let gesture = null, lastPhoto = -Infinity, photos = 0;
  function showRing() {
    const share = !gesture ? 0 : gesture.phase === 'slide' ? 1 : Math.min(1, (performance.now() - gesture.start) / HOLD_MS);
    arc.setAttribute('stroke-dashoffset', around * (1 - share));
    track.setAttribute('stroke-opacity', gesture ? 0.55 : 0);
    if (gesture && share < 1) requestAnimationFrame(showRing);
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
  function endGesture() {
    if (!gesture) return;
    clearTimeout(gesture.timer);
    gesture = null;
    path.hidden = shutter.hidden = true;
    showRing();
  }
  // The path from the button's middle to the shutter: along the band the button is in, towards
  // the game's middle, three and a half buttons long (less where the window has no room).
  function showPath() {
    const g = gesture;
    const b = camera.getBoundingClientRect();
    const size = b.width, from = { x: b.left + size / 2, y: b.top + size / 2 };
    const sideways = b.top < canvas.getBoundingClientRect().bottom;  // in the band beside the game
    const room = (sideways ? from.y : from.x) - size * 0.6;
    const length = Math.max(size * 1.5, Math.min(size * 3.5, room));
    const to = sideways ? { x: from.x, y: from.y - length } : { x: from.x - length, y: from.y };
    Object.assign(g, { phase: 'slide', size, from, to, start: performance.now() });
    // The dots run from the shutter's middle to the button's edge.
    const thick = size * 0.36, dots = length - size / 2;
    path.classList.toggle('up', sideways);
    path.style.setProperty('--dot', thick + 'px');
    Object.assign(path.style, sideways
      ? { left: from.x - thick / 2 + 'px', top: to.y + 'px', width: thick + 'px', height: dots + 'px' }
      : { left: to.x + 'px', top: from.y - thick / 2 + 'px', width: dots + 'px', height: thick + 'px' });
    const s = size * 1.1;
    Object.assign(shutter.style, { left: to.x - s / 2 + 'px', top: to.y - s / 2 + 'px', width: s + 'px', height: s + 'px' });
    path.hidden = shutter.hidden = false;
    showRing();
    clearTimeout(g.timer);
    g.timer = setTimeout(endGesture, SLIDE_MS);
  }
  camera.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || gesture || cooling()) return;
    e.preventDefault();
    // The finger's moves keep coming here when it leaves the button (as a touch's always do).
    try {
      camera.setPointerCapture(e.pointerId);
    } catch (error) {
      // a pointer that is gone already
    }
    gesture = { id: e.pointerId, phase: 'hold', start: performance.now(), x: e.clientX, y: e.clientY };
    gesture.timer = setTimeout(showPath, HOLD_MS);
    requestAnimationFrame(showRing);
  });
  camera.addEventListener('pointermove', (e) => {
    const g = gesture;
    if (!g || e.pointerId !== g.id) return;
    if (g.phase === 'hold') {
      // A busy page may run the timer late: the hold is the time the finger stayed.
      if (performance.now() - g.start >= HOLD_MS) {
        showPath();
      } else {
        if (Math.hypot(e.clientX - g.x, e.clientY - g.y) > camera.offsetWidth * 0.5) endGesture();
        return;
      }
    }
    const dx = g.to.x - g.from.x, dy = g.to.y - g.from.y, length = Math.hypot(dx, dy);
    const px = e.clientX - g.from.x, py = e.clientY - g.from.y;
    const along = (px * dx + py * dy) / length, off = Math.abs(px * dy - py * dx) / length;
    if (off > g.size * 0.5 || along < -g.size * 0.6) {
      endGesture();
      return;
    }
    if (Math.hypot(e.clientX - g.to.x, e.clientY - g.to.y) <= g.size * 0.55) {
      endGesture();
      snap();
    }
  });
  for (const type of ['pointerup', 'pointercancel'])
    camera.addEventListener(type, (e) => { if (gesture && e.pointerId === gesture.id) endGesture(); });
  // Sideways the bands move: a gesture under way ends.
  window.addEventListener('resize', endGesture);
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
