// The page around the game: sizing the canvas, the loading screen, the sound engine (Web
// Audio), and window.salon for tests.
//
// Start-up: check WebGL (a message instead of the game when it is missing), download the
// program (salon.js, salon.wasm), the site's manifest and the packaged assets with one progress
// bar, every file checked against the manifest, then start it.
// The assets come in packages (salon-*.data, each with its loader salon-*.js): the particle
// files and the start of the 1x picture set (with the 2x index on a canvas that draws the 2x
// set, see pictureSet below) before the start; the rest of the set (on a 2x canvas its start
// first: the home screen sharpens in place) and the sounds after the first frame. The C++
// side calls back through Module.page (see salon_library.js).
//
// window.salon:
//   ready            a promise, settled once the game has launched
//   dump()           the state as one line of JSON, exactly as salon-headless prints it (the
//                    events since the previous dump)
//   script(text)     runs script commands (one a line, as salon-headless reads them) and
//                    returns what they printed; a bad line throws an Error naming it. `wait S`
//                    advances the game at once by frames of 1/60 s.
//   soundStatus()    what the sound engine is doing (for tests)
//   firstFrameMs     time from navigation start to the first frame of the home screen
//   pictureSet       "1x" or "2x", the picture set this page downloaded
//   picturesHere     a promise, settled once every picture of that set is in (after the first
//                    frame)
//   allDownloaded    a promise, settled once every package the game uses is in
//   pictures()       the set the engine draws, its texture memory and pages, as an object
//   packages()       each package after the first frame and its state (queued, loading,
//                    resting between tries, gone: given up until asked for again, in)
//   waiting          true while the game waits for pictures on show (the wait is up)
//   manifest         the site's manifest (salon-manifest.json), once read
//   shown            a promise, settled at the first frame
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const bar = document.getElementById('bar');
  const fill = document.getElementById('fill');

  // ---- Layout: the largest 3:4 portrait box in the window, drawn in device pixels. ----
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    const cssWidth = Math.min(w, (h * 3) / 4);
    // Whole device pixels, and the CSS box made from them, so nothing is resampled.
    const pixelWidth = Math.max(3, Math.round(cssWidth * dpr));
    const pixelHeight = Math.round((pixelWidth * 4) / 3);
    const boxWidth = pixelWidth / dpr, boxHeight = pixelHeight / dpr;
    if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
      canvas.width = pixelWidth;
      canvas.height = pixelHeight;
    }
    canvas.style.width = boxWidth + 'px';
    canvas.style.height = boxHeight + 'px';
    canvas.style.left = Math.max(0, (w - boxWidth) / 2) + 'px';
    canvas.style.top = Math.max(0, (h - boxHeight) / 2) + 'px';
  }
  layout();
  window.addEventListener('resize', layout);

  // Try again starts again in place, with what came already (never a reload: offline that would
  // be the browser's own error page).
  document.getElementById('message-retry').addEventListener('click', () => startUp());

  function showMessage(title, text) {
    document.getElementById('message-title').textContent = title;
    document.getElementById('message-text').textContent = text;
    document.getElementById('message').hidden = false;
    loading.hidden = true;
    canvas.style.visibility = 'hidden';
  }
  function hideMessage() {
    document.getElementById('message').hidden = true;
    document.getElementById('message-retry').hidden = true;
    loading.hidden = false;
    canvas.style.visibility = '';
  }

  function setProgress(fraction) {
    if (fraction === null) {
      bar.classList.add('waiting');
      fill.style.width = '';  // the sweep's own width, not the last one shown
      return;
    }
    const percent = Math.round(Math.min(1, Math.max(0, fraction)) * 100);
    bar.classList.remove('waiting');
    fill.style.width = percent + '%';
    loading.setAttribute('aria-valuenow', String(percent));
  }

  // The sounds arrive after the first frame, in two packages (the effects, then the music).
  function soundHere(file) {
    try {
      return Module.FS.analyzePath('/assets/' + file).exists;
    } catch (e) {
      return false;
    }
  }
  const soundPackages = ['salon-effects', 'salon-music'];
  let soundPackagesLeft = soundPackages.length;
  const soundWaiters = [];  // { file, resolve }: settled when the file is here or cannot come
  function whenSoundHere(file) {
    if (soundHere(file) || soundPackagesLeft === 0) return Promise.resolve();
    return new Promise((resolve) => soundWaiters.push({ file, resolve }));
  }
  function soundPackageArrived() {
    --soundPackagesLeft;
    for (let i = soundWaiters.length - 1; i >= 0; --i) {
      if (soundPackagesLeft > 0 && !soundHere(soundWaiters[i].file)) continue;
      soundWaiters[i].resolve();
      soundWaiters.splice(i, 1);
    }
  }

  // master bus (bench/web_mix_peaks.mjs measures this function as it stands)
  // Everything the page plays goes through here: piled-up effects over the music would sum past
  // full scale and crackle. A fast compressor near the top holds the peaks (less the make-up gain
  // it adds by itself, so quieter mixes sound as on the desktop), then a soft ceiling,
  // oversampled, keeps whatever slips through under -1.2 dBFS.
  function masterBus(c) {
    const limiter = c.createDynamicsCompressor();
    limiter.threshold.value = -4;
    limiter.knee.value = 2;
    limiter.ratio.value = 20;
    limiter.attack.value = 0.001;
    limiter.release.value = 0.1;
    const makeUp = c.createGain();
    makeUp.gain.value = Math.pow(10, -0.6 * (4 - 4 / 20) / 20);
    const ceiling = c.createWaveShaper();
    const curve = new Float32Array(4097);
    const knee = 0.6, top = 0.87;
    for (let i = 0; i < curve.length; i++) {
      const x = (i / (curve.length - 1)) * 2 - 1, a = Math.abs(x);
      const y = a <= knee ? a : knee + (top - knee) * Math.tanh((a - knee) / (top - knee));
      curve[i] = x < 0 ? -y : y;
    }
    ceiling.curve = curve;
    ceiling.oversample = '4x';
    limiter.connect(makeUp).connect(ceiling).connect(c.destination);
    return limiter;
  }
  // end of master bus

  // ---- Sound: Web Audio, started by the first touch as browsers require. ----
  class Sound {
    constructor() {
      this.context = null;
      this.bus = null;           // the limiter every sound goes through (masterBus)
      this.musicGain = null;
      this.buffers = new Map();  // file -> Promise of an AudioBuffer, or null when it failed
      this.failures = [];
      this.received = null;     // a file's bytes, handed over by the game (salon_audio_bytes)
      this.music = { file: null, loop: false, state: 'stopped', offset: 0, source: null,
                     startedAt: 0, token: 0, volume: 1 };
      this.effects = new Set();
      this.generation = 0;       // bumped by stopAll: effects still decoding then stay silent
      this.effectsStarted = 0;
      this.blips = 0;
      this.unlock = this.unlock.bind(this);
      for (const type of ['pointerdown', 'mousedown', 'touchstart', 'touchend', 'keydown'])
        window.addEventListener(type, this.unlock, { capture: true });
    }

    unlock() {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) return;
      if (!this.context) {
        this.context = new AudioContextClass();
        this.bus = masterBus(this.context);
        this.musicGain = this.context.createGain();
        this.musicGain.gain.value = this.music.volume;
        this.musicGain.connect(this.bus);
        this.context.onstatechange = () => this.startMusic();
      }
      if (this.context.state !== 'running') this.context.resume().catch(() => {});
      this.startMusic();
    }

    buffer(file) {
      if (!this.buffers.has(file)) {
        // The sounds arrive after the first frame (see the packages below).
        this.buffers.set(file, whenSoundHere(file).then(() => {
          // Read by the game, through its assets' reader: it hands the bytes to received.
          this.received = null;
          const bytes = Module.ccall('salon_sound_read', 'number', ['string'], [file]) ? this.received : null;
          this.received = null;
          if (!bytes) {
            this.fail(file, 'cannot be read');
            return null;
          }
          return this.context.decodeAudioData(bytes.buffer).catch((e) => {
            this.fail(file, 'cannot be decoded (' + (e && e.message ? e.message : e) + ')');
            return null;
          });
        }));
      }
      return this.buffers.get(file);
    }

    fail(file, reason) {
      this.failures.push(file + ': ' + reason);
      Module.ccall('salon_sound_failed', null, ['string', 'string'], [file, reason]);
    }

    musicPlay(file, loop) {
      this.stopMusicSource();
      Object.assign(this.music, { file, loop, state: 'playing', offset: 0 });
      this.music.token++;
      this.startMusic();
    }

    musicPause() {
      const m = this.music;
      if (m.state !== 'playing') return;
      if (m.source) m.offset = this.context.currentTime - m.startedAt;
      this.stopMusicSource();
      m.state = 'paused';
    }

    musicResume() {
      if (this.music.state !== 'paused') return;
      this.music.state = 'playing';
      this.startMusic();
    }

    musicVolume(volume) {
      this.music.volume = volume;
      if (this.musicGain) this.musicGain.gain.value = volume;
    }

    stopMusicSource() {
      const source = this.music.source;
      this.music.source = null;
      if (source) source.stop();
    }

    // Starts the wanted music where it should be, once there is a running context.
    startMusic() {
      const m = this.music;
      if (!this.context || this.context.state !== 'running' || m.state !== 'playing' ||
          m.source || !m.file) return;
      const token = m.token;
      this.buffer(m.file).then((buffer) => {
        if (!buffer || token !== m.token || m.state !== 'playing' || m.source) return;
        let offset = m.loop ? m.offset % buffer.duration : m.offset;
        if (offset >= buffer.duration) {
          m.state = 'stopped';
          return;
        }
        const source = this.context.createBufferSource();
        source.buffer = buffer;
        source.loop = m.loop;
        source.connect(this.musicGain);
        source.onended = () => {
          if (m.source !== source) return;
          m.source = null;
          m.state = 'stopped';
          m.offset = 0;
        };
        source.start(0, offset);
        m.startedAt = this.context.currentTime - offset;
        m.source = source;
      });
    }

    effectPlay(file, loop, pitch, pan, gain) {
      // Before the first touch a browser keeps the page silent, and before the sounds have
      // arrived there is nothing to play: the effect is simply missed.
      if (!this.context || !soundHere(file)) return 0;
      const generation = this.generation;
      this.buffer(file).then((buffer) => {
        if (!buffer || generation !== this.generation) return;
        const c = this.context;
        const source = c.createBufferSource();
        source.buffer = buffer;
        source.loop = loop;
        source.playbackRate.value = pitch > 0 ? pitch : 1;
        const volume = c.createGain();
        volume.gain.value = gain;
        let last = source.connect(volume);
        if (pan !== 0 && c.createStereoPanner) {
          const panner = c.createStereoPanner();
          panner.pan.value = Math.max(-1, Math.min(1, pan));
          last = last.connect(panner);
        }
        last.connect(this.bus);
        source.onended = () => this.effects.delete(source);
        this.effects.add(source);
        source.start();
        this.effectsStarted++;
      });
      return this.effectsStarted + 1;
    }

    // The wait's answer to a tap: a soft rising note, made here (the sounds may not be in yet).
    blip() {
      const c = this.context;
      this.blips++;
      if (!c) return;
      const tone = c.createOscillator();
      const volume = c.createGain();
      const t = c.currentTime;
      tone.type = 'sine';
      tone.frequency.setValueAtTime(620, t);
      tone.frequency.exponentialRampToValueAtTime(930, t + 0.12);
      volume.gain.setValueAtTime(0.0001, t);
      volume.gain.exponentialRampToValueAtTime(0.12, t + 0.02);
      volume.gain.exponentialRampToValueAtTime(0.0001, t + 0.22);
      tone.connect(volume).connect(this.bus);
      tone.start(t);
      tone.stop(t + 0.25);
    }

    stopAll() {
      this.generation++;
      for (const source of this.effects) source.stop();
      this.effects.clear();
    }

    status() {
      return {
        context: this.context ? this.context.state : 'none',
        music: { file: this.music.file, state: this.music.state, sounding: !!this.music.source,
                 volume: this.music.volume },
        effectsStarted: this.effectsStarted,
        effectsSounding: this.effects.size,
        blips: this.blips,
        failures: this.failures.slice(),
      };
    }
  }

  // ---- window.salon ----
  let settleReady;
  const salon = {
    ready: new Promise((resolve, reject) => { settleReady = { resolve, reject }; }),
    started: false,
    firstFrameMs: null,
    dump() {
      if (!salon.started) throw new Error('the game has not started yet');
      return Module.ccall('salon_dump', 'string', [], []);
    },
    script(text) {
      if (!salon.started) throw new Error('the game has not started yet');
      const status = Module.ccall('salon_script', 'number', ['string'], [String(text)]);
      if (status !== 0) throw new Error(Module.ccall('salon_script_error', 'string', [], []));
      return Module.ccall('salon_script_output', 'string', [], []);
    },
    soundStatus() { return sound.status(); },
  };
  window.salon = salon;
  let settleShown;
  salon.shown = new Promise((resolve) => { settleShown = resolve; });
  salon.ready.catch(() => {});  // a refusal is shown on the page; waiting on it stays possible

  function fail(title, text) {
    showMessage(title, text);
    settleReady.reject(new Error(title + ' ' + text));
  }
  // What a download that failed before the start tells the player.
  function notLoaded(e) {
    const why = e instanceof Unreachable ? 'There is no network just now (' + e.message + ').'
      : String(e && e.message ? e.message : e);
    showMessage('The game could not be loaded', why);
    document.getElementById('message-retry').hidden = false;
  }

  // ---- WebGL, before anything is downloaded. ----
  function hasWebGL() {
    try {
      const probe = document.createElement('canvas');
      const gl = probe.getContext('webgl') || probe.getContext('experimental-webgl');
      const lose = gl && gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return !!gl;
    } catch (e) {
      return false;
    }
  }
  const noWebGLTitle = 'This browser cannot show the game';
  const noWebGLText = 'The game draws with WebGL, which this browser does not have or has ' +
      'switched off. Try a current browser, or turn on hardware acceleration in its settings.';
  if (!hasWebGL()) {
    fail(noWebGLTitle, noWebGLText);
    return;
  }

  const sound = new Sound();

  salon.pictures = () => JSON.parse(Module.ccall('salon_pictures', 'string', [], []));

  // ---- The manifest: what the build knows (salon-manifest.json, written by the build: the
  // packages with their sets, families, sizes and SHA-256, the program's files, the screens and
  // where each leads, the canvas width over which the sharp set is drawn, the version).
  let manifest = null;
  // The packages of one set (or of none: the common files and the sounds).
  const packageNames = (test) => Object.keys(manifest.packages).filter((n) => test(manifest.packages[n], n));
  const sizeOf = (name) => manifest.packages[name].data.size + manifest.packages[name].js.size;

  // ---- The picture set: sharp (2x) pictures on a canvas wider than manifest.sharpWidth device
  // pixels. A phone or a tablet is measured upright, however it is held now: one set serves
  // every way it is turned, so an offline copy made on its side plays upright and the other
  // way round, and turning it never needs other pictures. The program is told the set chosen
  // (salon_page_set_width), so it draws what was downloaded.
  function setForShape() {
    let width = canvas.width;
    const touch = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
    if (touch && screen.width > 0 && screen.height > 0) {
      const dpr = window.devicePixelRatio || 1;
      const short = Math.min(screen.width, screen.height), long = Math.max(screen.width, screen.height);
      width = Math.max(width, Math.round(Math.min(short, (long * 3) / 4) * dpr));
    }
    return width > manifest.sharpWidth ? '2x' : '1x';
  }
  // The files of this version in the offline copy (a Set of names), or null without one.
  async function offlineFiles() {
    try {
      if (!window.caches || !navigator.serviceWorker || !navigator.serviceWorker.controller) return null;
      const name = 'salon-' + manifest.version;
      if (!(await caches.has(name))) return null;
      const cache = await caches.open(name);
      return new Set((await cache.keys()).map((r) => decodeURIComponent(new URL(r.url).pathname.split('/').pop())));
    } catch (e) {
      return null;
    }
  }
  // Whether the site answers now (the offline worker never answers this one).
  async function reachable(ms) {
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), ms);
    try {
      await fetch('salon-sw.js', { method: 'HEAD', cache: 'no-store', signal: stop.signal });
      return true;
    } catch (e) {
      return false;
    } finally {
      clearTimeout(timer);
    }
  }
  // The shape's set, unless the offline copy holds the other one and not this one and there is
  // no network: then the other set plays (a 1x canvas draws 2x pages smaller, a 2x one 1x pages
  // larger; sizes are in 1x units either way).
  async function chooseSet() {
    const wanted = setForShape();
    const kept = await offlineFiles();
    if (!kept) return wanted;
    const keptOf = (set) => packageNames((p) => p.set === set && p.kind !== 'more')
      .filter((n) => kept.has(n + '.data') && kept.has(n + '.js')).length;
    const other = wanted === '2x' ? '1x' : '2x';
    const playable = (set) => keptOf(set) > 0 && kept.has(set === '2x' ? 'salon-2x-index.data' : 'salon-1x-start.data');
    if (keptOf(wanted) >= keptOf(other) || !playable(other)) return wanted;
    return (await reachable(2500)) ? wanted : other;
  }

  // Runs a downloaded script (a package loader, the program) and settles when it has run.
  function runScript(bytes, name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
      script.onload = resolve;
      script.onerror = () => reject(new Damaged(name + ' would not run'));
      document.body.appendChild(script);
    });
  }

  // ---- Downloads. ----
  // Every file comes from the offline copy when it is there, else from the network, streamed:
  // the bytes are counted as they arrive (for the bars), a download that gets no bytes for a
  // while is stopped and tried again, and one stopped half-way goes on from where it was
  // (Range). What came is checked against the manifest (its length and SHA-256) and against
  // what was asked for (a host may answer any address with its web page).
  const STALL_MS = 6000;         // no byte for this long: the download is stalled
  const ANSWER_MS = 20000;       // no answer at all for this long (queued behind others, too)
  class Damaged extends Error {}
  class Unreachable extends Error {}  // no network: fetch failed without an answer
  let offlineCache = null;  // a promise of this version's cache, or of null
  async function fromOfflineCopy(file) {
    if (!window.caches || !manifest || !navigator.serviceWorker || !navigator.serviceWorker.controller) return null;
    try {
      const name = 'salon-' + manifest.version;
      offlineCache ||= caches.has(name).then((has) => (has ? caches.open(name) : null)).catch(() => null);
      const cache = await offlineCache;
      // The copy is made as this visit goes: a file missing a moment ago may be here now.
      if (!cache) offlineCache = null;
      const hit = cache && (await cache.match(new URL(file, location.href).href));
      return hit ? new Uint8Array(await hit.arrayBuffer()) : null;
    } catch (e) {
      return null;
    }
  }
  const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
  // What is wrong with a file's bytes, or null. `expected`: { size, sha256 } from the manifest.
  async function wrongBytes(file, bytes, expected) {
    if (!expected) return null;
    if (bytes.byteLength !== expected.size)
      return file + ' has ' + bytes.byteLength + ' bytes where ' + expected.size + ' were expected';
    if (window.crypto && crypto.subtle && hex(await crypto.subtle.digest('SHA-256', bytes)) !== expected.sha256)
      return file + ' is not this version\'s (its bytes differ)';
    return null;
  }
  // Bytes of picture pages counted so far, and the best pace seen over a second (bytes a
  // second): what the network can bring (see queue.standInWorth).
  const pace = {
    bytes: 0, top: 0, at: 0, from: 0,
    best() {
      const now = performance.now();
      if (now - this.at >= 1000) {
        if (this.at > 0) this.top = Math.max(this.top, ((this.bytes - this.from) * 1000) / (now - this.at));
        this.at = now;
        this.from = this.bytes;
      }
      return this.top;
    },
  };
  setInterval(() => pace.best(), 1000);
  // One try at a file from the network, resuming after `have` (a Uint8Array or null).
  // onBytes(n) tells the bytes in hand. `control.stop()` ends it (an Error with .stopped).
  // `network`: past the offline worker (the page looked in the offline copy itself).
  async function transfer(file, { have = null, onBytes = () => {}, control = {}, network = false } = {}) {
    const abort = new AbortController();
    let why = null;
    const end = (reason) => { why ||= reason; abort.abort(); };
    control.stop = () => end('stopped');
    let timer = setTimeout(() => end('no answer'), ANSWER_MS);
    const headers = have && have.length ? { Range: 'bytes=' + have.length + '-' } : {};
    const fail = (error) => {
      clearTimeout(timer);
      const kept = error.have || have;
      if (why === 'stopped') error = Object.assign(new Error(file + ': stopped'), { stopped: true, have: kept });
      else if (why) error = Object.assign(new Error(file + ': ' + why), { stalled: true, status: 0, have: kept });
      throw error;
    };
    let response;
    try {
      // The worker leaves "?network" to the network (salon-sw.js).
      response = await fetch(network ? file + '?network' : file, { headers, signal: abort.signal, cache: have ? 'no-store' : 'default' });
    } catch (e) {
      fail(why ? e : Object.assign(new Unreachable(file + ': could not be downloaded'), { status: 0, have }));
    }
    const type = response.headers.get('Content-Type') || '';
    let parts = [];
    let got = 0;
    if (response.status === 206 && have && new RegExp('^bytes ' + have.length + '-').test(response.headers.get('Content-Range') || '')) {
      parts.push(have);
      got = have.length;
    } else if (response.status !== 200) {
      clearTimeout(timer);
      throw Object.assign(new Error(file + ': ' + response.status + ' ' + response.statusText), { status: response.status });
    }
    // A host that answers every address with its web page: damaged, however long it is.
    if (/^text\/html/i.test(type) && !/\.html$/.test(file)) {
      clearTimeout(timer);
      abort.abort();
      throw new Damaged(file + ': the server sent a web page instead');
    }
    clearTimeout(timer);
    timer = setTimeout(() => end('stalled'), STALL_MS);
    onBytes(got);
    // The bytes are counted on a copy of the answer (chromium reports a body read through its
    // stream as a failed request), and kept from it when it ends early.
    const copy = response.clone();
    const whole = response.arrayBuffer();
    whole.catch(() => {});
    try {
      const reader = copy.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        got += value.length;
        clearTimeout(timer);
        timer = setTimeout(() => end('stalled'), STALL_MS);
        onBytes(got);
      }
    } catch (e) {
      const have = new Uint8Array(got);
      let at = 0;
      for (const p of parts) { have.set(p, at); at += p.length; }
      parts = null;
      if (!why) why = 'cut off';
      fail(Object.assign(e, { have }));
    }
    clearTimeout(timer);
    const rest = new Uint8Array(await whole);
    if (got === rest.length) return rest;
    const bytes = new Uint8Array(got);  // a range after what came before
    bytes.set(parts[0], 0);
    bytes.set(rest, parts[0].length);
    return bytes;
  }
  // A file, checked against the manifest: from the offline copy, else downloaded (resuming
  // after a stall), fetched once more from the start when it does not check out.
  // Options: expected ({ size, sha256 }), onBytes, control (see transfer), state (an object
  // that keeps the bytes of a try cut short for the next one).
  async function obtain(file, { expected = null, onBytes = () => {}, control = {}, state = {}, network = false } = {}) {
    const kept = network ? await fromOfflineCopy(file) : null;
    if (kept && !(await wrongBytes(file, kept, expected))) {
      onBytes(kept.length);
      return kept;
    }
    for (let attempt = 1; ; ++attempt) {
      let bytes, wrong;
      try {
        bytes = await transfer(file, { have: state.have, onBytes, control, network });
      } catch (e) {
        if (!(e instanceof Damaged)) {
          state.have = e.have && e.have.length ? e.have : state.have;
          throw e;
        }
        wrong = e.message;  // not what was asked for: like wrong bytes
      }
      state.have = null;
      if (!wrong) wrong = await wrongBytes(file, bytes, expected);
      if (!wrong) {
        handOver(file, bytes);
        return bytes;
      }
      console.warn(wrong + (attempt < 2 ? ': fetching it again' : ''));
      if (attempt >= 2) throw new Damaged(wrong);
    }
  }
  // The offline worker keeps what the page downloaded (salon-app.js). salon-app.js may not have
  // run yet: it takes what came before it from salon.earlyDownloads.
  function handOver(file, bytes) {
    const buffer = bytes.buffer.byteLength === bytes.byteLength ? bytes.buffer : bytes.slice().buffer;
    if (window.salonApp) window.salonApp.downloaded(file, buffer);
    else (salon.earlyDownloads ||= []).push([file, buffer]);
  }
  // Tries a file again after failures: rests 0.5, 1, 2, then 4 s (or until the browser is back
  // online), at most `tries` times; a damaged file or one the host lacks is not tried again here.
  async function obtainPatiently(file, options, tries) {
    const state = {};
    for (let failures = 0; ; ) {
      try {
        return await obtain(file, { ...options, state });
      } catch (e) {
        if (e instanceof Damaged || e.status > 0 || ++failures >= tries) throw e;
        const rest = Math.min(4, 0.5 * 2 ** (failures - 1));
        console.warn(String(e.message) + '; trying again in ' + rest + ' s');
        await new Promise((resolve) => {
          const done = () => { clearTimeout(t); window.removeEventListener('online', done); resolve(); };
          const t = setTimeout(done, rest * 1000);
          window.addEventListener('online', done);
        });
      }
    }
  }

  window.Module = {
    canvas,
    noInitialRun: false,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => fail('The game stopped', String(what)),
    page: {
      sound,
      started() {
        performance.mark('salon-started');
        salon.started = true;
        settleReady.resolve();
      },
      firstFrame() {
        performance.mark('salon-first-frame');
        salon.firstFrameMs = performance.now();
        settleShown();
        setProgress(1);
        loading.classList.add('gone');
        setTimeout(() => { loading.hidden = true; }, 400);
        queue.start();
      },
      screen(name) { queue.setScreen(name); },
      picturesMissing(families) { queue.want(families); },
      // The width the program picks its picture set by: the set downloaded (see chooseSet).
      setWidth() {
        return salon.pictureSet === '2x' ? Math.max(canvas.width, manifest.sharpWidth + 1)
          : Math.min(canvas.width, manifest.sharpWidth);
      },
      waiting(on) {
        // Before the first frame the loading screen is up: the start holds for its stand-ins.
        if (salon.firstFrameMs === null) return;
        // A wait without a fade (a touch showed a picture still coming): the screen as it is.
        if (on && !salon.fading) wait.snapshot();
        wait.show(on);
      },
      fading(on) {
        // The first frame of a fade is still the screen the child leaves: what the wait shows.
        if (on && !salon.fading) wait.snapshot();
        salon.fading = on;
      },
      noWebGL(reason) { showMessage(noWebGLTitle, reason + ' ' + noWebGLText); },
      console(level, text) {
        if (level >= 6) console.error(text);
        else if (level === 5) console.warn(text);
        else if (level === 4) console.info(text);
        else console.debug(text);
      },
    },
  };

  // ---- The packages after the first frame. ----
  // Pictures two at a time, and the sounds on a lane of their own (the effects first: they are
  // small, and a first visit has sound soon after the first touch; the music once the child is
  // in an activity, or when no picture is left). The next pictures are those of the screen on
  // show (a split family's rest right after its first look), then of the screens it leads to,
  // nearest first (the manifest's screen graph). The moment the game asks for pictures that are
  // not here (salon_page_pictures_missing), their packages go first and get the line: the other
  // picture downloads and the music stop and go on later from where they were. On a 2x canvas a
  // screen asked for plays from its 1x package (the start package brings the 1x index) only when
  // its own will not come soon (see standInWorth).
  // A failed download rests 0.5, 1, 2, then at most 4 s, or comes again at once when the network
  // is back; a package the host does not have (404 twice), or whose bytes stay damaged, is given
  // up until its screen is asked for again, and never holds back the others.
  let settlePictures, settleAll;
  salon.picturesHere = new Promise((resolve) => { settlePictures = resolve; });
  salon.allDownloaded = new Promise((resolve) => { settleAll = resolve; });
  const got = new Map();
  const queue = {
    started: false,
    screen: 'Home_Screen',
    wanted: [],        // packages of pictures the game is asking for now
    // name -> { state: 'queued' | 'loading' | 'resting' | 'gone' | 'in', failures, offline,
    //           loaded, total, controls, timer, files (each file's kept bytes), started }
    packages: new Map(),
    slots: 2,
    picturesTold: false,
    lastBytes: 0,      // when bytes last came for a wanted package (performance.now())

    setUp() {
      const set = salon.pictureSet;
      this.sharp = set === '2x';
      this.own = packageNames((p, n) => p.set === set && p.kind !== 'index' && !startPackages.includes(n));
      // Stand-ins: the 1x first looks, for a 2x canvas only.
      const standIns = this.sharp ? packageNames((p) => p.set === '1x' && p.kind === 'pictures' && !p.families.includes('start')) : [];
      this.sounds = packageNames((p) => p.kind === 'effects').concat(packageNames((p) => p.kind === 'music'));
      for (const name of [...this.own, ...standIns, ...this.sounds])
        this.packages.set(name, { state: 'queued', failures: 0, offline: false, loaded: 0, total: sizeOf(name),
                                  controls: [], timer: 0, files: {}, standIn: standIns.includes(name), started: 0 });
      const screens = manifest.screens;
      this.startScreen = Object.keys(screens).find((s) => screens[s].family === 'start') || 'Home_Screen';
    },
    start() {
      this.started = true;
      window.addEventListener('online', () => this.online());
      // A wait is watched closely: a stand-in may become worth fetching, the network may be back.
      setInterval(() => {
        if (this.wanted.length) this.pump();
        if (wait.on && this.wantedStatus().offline) this.probe();
      }, 500);
      this.pump();
    },
    setScreen(name) {
      this.screen = name;
      this.pump();
    },
    // A family's packages of a set: its first look, then the rest.
    familyPackages(set, family) {
      return packageNames((p) => p.set === set && p.families.includes(family))
        .sort((a, b) => (manifest.packages[a].kind === 'more') - (manifest.packages[b].kind === 'more'));
    },
    want(families) {
      const names = [];
      for (const f of families) {
        // The start's own pictures are never waited for (its 1x pages are always here): its 2x
        // package leads the order instead of stopping the others.
        if (f === 'start' || !Object.values(manifest.screens).some((s) => s.family === f)) continue;
        const own = this.familyPackages(salon.pictureSet, f).filter((n) => this.packages.has(n));
        if (own.every((n) => this.packages.get(n).state === 'in')) continue;
        names.push(...own);
      }
      for (const n of names) {
        const p = this.packages.get(n);
        // Asked for again: a package given up is tried afresh.
        if (!this.wanted.includes(n) && p.state === 'gone') Object.assign(p, { state: 'queued', failures: 0 });
      }
      this.wanted = [...new Set(names)].filter((n) => this.packages.get(n).state !== 'in');
      this.pump();
      wait.update();
    },
    // The 1x first look of a wanted 2x one, when the 2x one will not come soon.
    standInOf(name) {
      const m = manifest.packages[name];
      if (!this.sharp || m.kind !== 'pictures') return null;
      const s = this.familyPackages('1x', m.families[0]).find((n) => manifest.packages[n].kind === 'pictures');
      return s && this.packages.has(s) ? s : null;
    },
    // Worth it when, at the network's pace, the screen's own package needs more than 3.5 s and the
    // stand-in saves at least one; or when the own one does not move (a tenth of what it lacked
    // not in within 3 s: held up, or queued behind the browser's other requests) or rests after
    // a failure.
    standInWorth(name) {
      const p = this.packages.get(name), s = this.packages.get(this.standInOf(name));
      if (!s || p.state === 'in' || s.state === 'gone') return false;
      if (s.state !== 'queued') return true;  // on its way or here already
      if (p.state === 'resting' || p.state === 'gone') return true;
      const rate = pace.best();
      const lacking = p.total - p.loaded;
      if (rate > 0 && lacking / rate > 3.5 && (lacking - s.total) / rate > 1) return true;
      if (p.state !== 'loading' || performance.now() - p.started < 3000) return false;
      return p.loaded - p.startLoaded < (p.total - p.startLoaded) / 10;
    },
    // The wanted packages to fetch now: each family's first look (and its stand-in when worth
    // it) before its rest.
    urgent() {
      const open = (n) => ['queued', 'loading'].includes(this.packages.get(n).state);
      const live = this.wanted.filter((n) => this.packages.get(n).state !== 'gone');
      const firsts = live.filter((n) => manifest.packages[n].kind !== 'more');
      const list = firsts.length ? firsts : live;
      const out = [];
      for (const n of list) {
        // The stand-in alone first (the own one goes on from where it was once it is in).
        const s = this.standInOf(n);
        if (s && open(s) && this.standInWorth(n)) out.push(s);
        else if (open(n)) out.push(n);
      }
      return out;
    },
    // The families in the order the player can reach them from the screen on show.
    reachable() {
      const screens = manifest.screens;
      const seen = new Set([this.screen]);
      const order = [this.screen];
      for (let i = 0; i < order.length; ++i)
        for (const next of (screens[order[i]] || { next: [] }).next)
          if (!seen.has(next) && screens[next]) {
            seen.add(next);
            order.push(next);
          }
      return [...new Set(order.map((s) => screens[s].family))];
    },
    order() {
      const families = ['start', ...this.reachable(), ...Object.values(manifest.screens).map((s) => s.family)];
      const all = families.flatMap((f) => this.familyPackages(salon.pictureSet, f)).filter((n) => this.own.includes(n));
      return [...new Set([...all, ...this.own])];
    },
    // The music once the child is in an activity (not the start, not a screen it leads to), or
    // once every picture is in.
    soundOrder() {
      const startNext = (manifest.screens[this.startScreen] || { next: [] }).next;
      const chosen = this.screen !== this.startScreen && !startNext.includes(this.screen);
      const picturesDone = this.own.every((n) => ['in', 'gone'].includes(this.packages.get(n).state));
      return this.sounds.filter((n) => manifest.packages[n].kind === 'effects' || chosen || picturesDone);
    },
    pump() {
      if (!this.started) return;
      const urgent = this.urgent();
      // A stand-in is worth its bytes only while its screen waits for its own package.
      for (const [name, p] of this.packages)
        if (p.standIn && p.state === 'loading' && !urgent.includes(name)) this.stop(p);
      if (urgent.length) {
        // The line is theirs, but for the effects (small: a first visit has sound soon after
        // the first touch).
        // Another download within a second of its end goes on too: stopped, the bytes already on
        // their way would come for nothing.
        const within = (p, s) => (p.total - p.loaded) / pace.best() < s;
        const nearlyIn = (name, p) => manifest.packages[name].kind === 'effects' ||
          (!p.standIn && pace.best() > 0 && within(p, 1));
        for (const [name, p] of this.packages)
          if (p.state === 'loading' && !urgent.includes(name) && !nearlyIn(name, p)) this.stop(p);
        for (const name of urgent) if (this.packages.get(name).state === 'queued') this.fetch(name);
      } else {
        let loading = this.own.filter((n) => this.packages.get(n).state === 'loading').length;
        for (const name of this.order()) {
          if (loading >= this.slots) break;
          if (this.packages.get(name).state !== 'queued') continue;
          this.fetch(name);
          ++loading;
        }
      }
      // One sound at a time, beside the pictures.
      if (!this.sounds.some((n) => this.packages.get(n).state === 'loading')) {
        const next = this.soundOrder().find((n) => this.packages.get(n).state === 'queued');
        if (next && (!urgent.length || manifest.packages[next].kind === 'effects')) this.fetch(next);
      }
    },
    stop(p) {
      for (const c of p.controls) if (c.stop) c.stop();
    },
    async fetch(name) {
      const p = this.packages.get(name);
      const m = manifest.packages[name];
      const done = { data: 0, js: 0 };
      Object.assign(p, { state: 'loading', controls: [], started: performance.now() });
      p.startLoaded = p.loaded;
      const files = ['data', 'js'].map((kind) => {
        const control = {};
        p.controls.push(control);
        const state = (p.files[kind] ||= {});
        return obtain(name + '.' + kind, {
          expected: m[kind], control, state, network: true,
          onBytes: (n) => {
            // The pace from the picture pages (they hardly compress: what came is what was sent).
            if (kind === 'data' && (m.kind === 'pictures' || m.kind === 'more')) pace.bytes += Math.max(0, n - done[kind]);
            done[kind] = n;
            p.loaded = done.data + done.js;
            if (n > 0) {
              p.offline = false;  // bytes come: the network is back
              if (this.wanted.includes(name)) this.lastBytes = performance.now();
            }
          },
        });
      });
      try {
        const [data, loader] = await Promise.all(files.map((f) => f.catch((e) => {
          this.stop(p);  // the other file goes on later from where it is
          throw e;
        })));
        got.set(name + '.data', data);
        try {
          await runScript(loader, name + '.js');  // puts the files into the program's file system
        } catch (e) {
          console.warn(String(e && e.message ? e.message : e));
        }
        got.delete(name + '.data');
        p.files = {};
        p.state = 'in';
        p.offline = false;
        performance.mark('salon-arrived-' + name);
        this.arrived(name);
      } catch (e) {
        // The other file's try ends too; its bytes stay for the next one.
        await Promise.allSettled(files);
        this.failed(name, p, e);
      }
      this.pump();
      wait.update();
    },
    failed(name, p, e) {
      if (e.stopped) {  // made way for a wanted package: it comes later, from where it was
        p.state = 'queued';
        return;
      }
      p.failures++;
      p.offline = e instanceof Unreachable;
      // Damaged bytes were fetched twice already; a file the host lacks is asked for twice.
      const gone = e instanceof Damaged || ((e.status === 404 || e.status === 410) && p.failures >= 2);
      if (gone) {
        p.state = 'gone';
        console.warn(name + ' could not be loaded (' + e.message + '): given up until it is asked for again');
        return;
      }
      const rest = Math.min(4, 0.5 * 2 ** (p.failures - 1));
      console.warn(name + ' could not be loaded (' + e.message + '); trying again in ' + rest + ' s');
      p.state = 'resting';
      p.timer = setTimeout(() => {
        this.wake(p);
        this.pump();
      }, rest * 1000);
    },
    wake(p) {
      if (p.state !== 'resting') return;
      clearTimeout(p.timer);
      p.state = 'queued';
    },
    online() {
      for (const p of this.packages.values()) {
        this.wake(p);
        p.offline = false;
      }
      this.pump();
      wait.update();
    },
    // While the wait says there is no network, a small question to the site every half second:
    // the answer ends the no-network picture and sends the downloads at once.
    probing: false,
    async probe() {
      if (this.probing) return;
      this.probing = true;
      if (await reachable(1500)) this.online();
      this.probing = false;
    },
    arrived(name) {
      this.wanted = this.wanted.filter((n) => n !== name);
      if (this.own.every((n) => this.packages.get(n).state === 'in') && !this.picturesTold) {
        this.picturesTold = true;
        Module.ccall('salon_pictures_arrived', null, [], []);
        settlePictures();
      }
      if (this.sounds.includes(name)) soundPackageArrived();
      if ([...this.packages.values()].every((p) => p.standIn || p.state === 'in')) settleAll();
    },
    // How the wanted packages come along: done / total bytes, offline, gone, and whether they
    // come soon (bytes in the last 2 s, at a pace that ends within 8 s).
    wantedStatus() {
      let loaded = 0, total = 0, offline = false, gone = this.wanted.length > 0;
      for (const n of this.wanted) {
        const p = this.packages.get(n);
        if (p.state !== 'gone') gone = false;
        if (p.offline) offline = true;  // until bytes come again or the site answers
        loaded += p.loaded;
        total += p.total;
      }
      const now = performance.now();
      if (this.paceAt === undefined || now - this.paceAt > 2000) {
        this.rate = this.paceAt === undefined ? 0 : (pace.bytes - this.paceBytes) / ((now - this.paceAt) / 1000);
        this.paceAt = now;
        this.paceBytes = pace.bytes;
      }
      const soon = now - this.lastBytes < 2000 && this.rate > 0 && (total - loaded) / this.rate < 8;
      return { fraction: total > 0 ? Math.min(1, loaded / total) : null, offline, gone, soon };
    },
  };
  salon.packages = () => Object.fromEntries([...queue.packages].map(([n, p]) => [n, p.state]));

  // ---- The wait: while the game holds for pictures on their way. ----
  // Never a black screen: the screen the player left, under a light veil, with the mirror
  // bobbing and a bar for what is still coming (a picture of no network while there is none).
  // A tap makes the mirror jump and a soft sound; it never reaches the game. A screen that
  // cannot come (or keeps the player waiting long) offers the way back.
  const wait = {
    element: document.getElementById('wait'),
    shot: document.getElementById('wait-shot'),
    bands: document.getElementById('wait-bands'),
    sign: document.getElementById('wait-sign'),
    bar: document.getElementById('wait-bar'),
    fill: document.getElementById('wait-fill'),
    back: document.getElementById('wait-back'),
    on: false,
    since: 0,
    timer: 0,
    snapshot() {
      // The frame just drawn is still on the canvas here (called from within the frame).
      const w = Math.max(1, Math.round(canvas.width / 2)), h = Math.max(1, Math.round(canvas.height / 2));
      if (this.shot.width !== w || this.shot.height !== h) {
        this.shot.width = w;
        this.shot.height = h;
      }
      this.shot.getContext('2d').drawImage(canvas, 0, 0, w, h);
      this.bands.getContext('2d').drawImage(canvas, 0, 0, this.bands.width, this.bands.height);
    },
    place() {
      const r = canvas.getBoundingClientRect();
      Object.assign(this.shot.style, { left: r.left + 'px', top: r.top + 'px',
                                       width: r.width + 'px', height: r.height + 'px' });
    },
    show(on) {
      if (on === this.on) return;
      this.on = on;
      salon.waiting = on;
      clearInterval(this.timer);
      if (on) {
        this.since = performance.now();
        this.fill.style.width = '';  // nothing of an earlier wait's bar
        this.place();
        this.element.hidden = false;
        this.element.classList.remove('gone');
        this.timer = setInterval(() => this.update(), 250);
        this.update();
      } else {
        this.element.classList.add('gone');
        setTimeout(() => { if (!this.on) this.element.hidden = true; }, 600);
      }
    },
    update() {
      if (!this.on) return;
      const status = queue.wantedStatus();
      this.element.classList.toggle('offline', status.offline);
      this.element.classList.toggle('lost', status.gone);  // nothing coming: no bar
      if (status.fraction === null) {
        this.bar.classList.add('waiting');
        this.fill.style.width = '';
      } else {
        this.bar.classList.remove('waiting');
        this.fill.style.width = Math.round(status.fraction * 100) + '%';
      }
      // At once when the screen cannot come (given up, or no network); after 15 s when it is
      // not going anywhere soon, never while it is about to arrive.
      const long = performance.now() - this.since > 15000 && !status.soon;
      this.back.hidden = !(status.gone || status.offline || long);
    },
    tap(e) {
      if (this.back.contains(e.target)) return;
      this.sign.classList.remove('bounce');
      void this.sign.offsetWidth;  // starts the jump again
      this.sign.classList.add('bounce');
      this.ripple(e.clientX, e.clientY);
      sound.blip();
    },
    // A ring that spreads from the finger: the answer shows where the child touched.
    ripple(x, y) {
      const ring = document.createElement('div');
      ring.className = 'ripple';
      Object.assign(ring.style, { left: x + 'px', top: y + 'px' });
      ring.addEventListener('animationend', () => ring.remove());
      this.element.appendChild(ring);
    },
  };
  salon.waiting = false;
  wait.element.addEventListener('pointerdown', (e) => wait.tap(e));
  wait.back.addEventListener('click', () => Module.ccall('salon_leave_wait', null, [], []));
  window.addEventListener('resize', () => { if (wait.on) wait.place(); });

  // ---- The start: the manifest and the program, then the packages the first frame needs. ----
  // What came is kept across tries (Try again, or the network back), so a try fetches only what
  // is still missing.
  let startPackages = [];
  const startBytes = new Map();  // file -> bytes
  const loaded = new Map();      // file -> bytes so far, for the bar
  let starting = false, launched = false;
  function reportProgress() {
    if (!manifest) {
      setProgress(null);
      return;
    }
    const sizes = { ...Object.fromEntries(Object.entries(manifest.program).map(([f, m]) => [f, m.size])) };
    for (const p of startPackages) for (const kind of ['data', 'js']) sizes[p + '.' + kind] = manifest.packages[p][kind].size;
    let done = 0, total = 0;
    for (const [f, size] of Object.entries(sizes)) {
      done += Math.min(size, loaded.get(f) || 0);
      total += size;
    }
    setProgress(total > 0 ? done / total : null);
  }
  // A file of the start: from what came before, or obtained (tried up to four times).
  function startFile(file, expected, network) {
    if (startBytes.has(file)) return Promise.resolve(startBytes.get(file));
    return obtainPatiently(file, {
      expected, network, onBytes: (n) => { loaded.set(file, n); reportProgress(); },
    }, 4).then((bytes) => {
      startBytes.set(file, bytes);
      return bytes;
    });
  }
  async function startUp() {
    if (starting || launched) return;
    starting = true;
    hideMessage();
    setProgress(null);
    try {
      // The program comes beside the manifest; it is checked against it once both are here.
      const program = ['salon.wasm', 'salon.js'].map((f) => startFile(f, null, false));
      program.forEach((p) => p.catch(() => {}));
      if (!manifest) {
        const text = new TextDecoder().decode(await startFile('salon-manifest.json', null, false));
        let read = null;
        try {
          read = JSON.parse(text);
        } catch (e) {
          // below
        }
        if (!read || !read.packages || !read.program || !read.screens || !read.version) {
          startBytes.delete('salon-manifest.json');
          throw new Damaged('salon-manifest.json is not the site\'s manifest');
        }
        manifest = read;
        salon.manifest = manifest;
        salon.pictureSet = await chooseSet();
        startPackages = ['salon-common', 'salon-1x-start', ...(salon.pictureSet === '2x' ? ['salon-2x-index'] : [])];
        queue.setUp();
        reportProgress();
      }
      const files = startPackages.flatMap((p) => ['data', 'js'].map((kind) =>
        startFile(p + '.' + kind, manifest.packages[p][kind], true)));
      const [wasm, js] = await Promise.all(program.map(async (p, i) => {
        const file = ['salon.wasm', 'salon.js'][i];
        const bytes = await p;
        const wrong = await wrongBytes(file, bytes, manifest.program[file]);
        if (!wrong) return bytes;
        console.warn(wrong + ': fetching it again');
        startBytes.delete(file);
        return startFile(file, manifest.program[file], true);
      }));
      const contents = await Promise.all(files);
      performance.mark('salon-downloaded');
      startPackages.forEach((p, i) => got.set(p + '.data', contents[2 * i]));
      Module.wasmBinary = wasm.buffer;
      Module.preRun = [];
      // The package loaders ask for their data by name; it is already here.
      Module.getPreloadedPackage = (name) => {
        const bytes = got.get(name.split('/').pop());
        return bytes && bytes.buffer;
      };
      launched = true;
      for (const [i, p] of startPackages.entries()) await runScript(contents[2 * i + 1], p + '.js');
      await runScript(js, 'salon.js');
    } catch (e) {
      if (launched) fail('The game stopped', String(e && e.message ? e.message : e));
      else notLoaded(e);
    } finally {
      starting = false;
    }
  }
  // Back online while the message says there is none: the game comes on its own.
  window.addEventListener('online', () => {
    if (!launched && !document.getElementById('message').hidden) startUp();
  });
  startUp();
})();
