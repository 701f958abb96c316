// The page around the game: sizing the canvas, the loading screen, the sound engine (Web
// Audio), and window.salon for tests.
//
// Start-up: check WebGL (a message instead of the game when it is missing), download the
// program (salon.js, salon.wasm) and the packaged assets with one progress bar, then start it.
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
'use strict';

(function () {
  // What the build knows, written here by it (platform/web/CMakeLists.txt): the canvas width in
  // device pixels over which the sharp set is drawn (kSharpSetWidth, engine/texture_cache.h), the
  // picture families after the start in the order they are fetched, and the families whose
  // package is split (the first look, then "-more").
  const built = /* stamped by the build */ {"sharpWidth": 1000, "families": ["menus", "spa", "makeup", "dressup"], "split": ["dressup"]};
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

  document.getElementById('message-retry').addEventListener('click', () => location.reload());

  function showMessage(title, text) {
    document.getElementById('message-title').textContent = title;
    document.getElementById('message-text').textContent = text;
    document.getElementById('message').hidden = false;
    loading.hidden = true;
    canvas.style.visibility = 'hidden';
  }

  function setProgress(fraction) {
    if (fraction === null) {
      bar.classList.add('waiting');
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
  salon.ready.catch(() => {});  // a refusal is shown on the page; waiting on it stays possible

  function fail(title, text) {
    showMessage(title, text);
    settleReady.reject(new Error(title + ' ' + text));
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

  // ---- The picture set: sharp (2x) pictures on a canvas wider than built.sharpWidth device
  // pixels. The engine applies the same rule to the same canvas (TextureCache::chooseSet), so
  // only the set it will draw is downloaded.
  function pictureSet() {
    return canvas.width > built.sharpWidth ? '2x' : '1x';
  }
  salon.pictureSet = pictureSet();
  salon.pictures = () => JSON.parse(Module.ccall('salon_pictures', 'string', [], []));
  // Before the start: the particle files and the 1x set's start (its index and the home
  // screen's pages). On a 2x canvas the first frame is drawn from those 1x pages too (the 2x
  // index beside them, alone): they are half the bytes of the 2x ones, and the 2x start comes
  // first after the first frame. Then the other screens' pages, the effects and the music, in
  // the order the player can reach them (see the queue below). A screen whose pages are still
  // on their way waits for them at the darkest of its fade, behind the wait; a sound not yet
  // here is missed.
  const pictures = 'salon-' + salon.pictureSet;
  const sharp = salon.pictureSet === '2x';
  const packages = ['salon-common', 'salon-1x-start', ...(sharp ? ['salon-2x-index'] : [])];
  // The packages of a family: the start's for the families of the home screen (any the build
  // does not list). A family whose package is split: what its screen shows first, then "-more",
  // what only a touch shows (its pages decode without it). The effects come after the first two
  // families.
  const packagesOf = (set, family) => (!built.families.includes(family) ? [`salon-${set}-start`]
    : [`salon-${set}-${family}`, ...(built.split.includes(family) ? [`salon-${set}-${family}-more`] : [])]);
  const ownPackages = built.families.map((f) => packagesOf(salon.pictureSet, f));
  const laterPackages = [...(sharp ? ['salon-2x-start'] : []), ...ownPackages.slice(0, 2).flat(), soundPackages[0],
                         ...ownPackages.slice(2).flat(), soundPackages[1]];
  // Runs a downloaded script (a package loader, the program) and settles when it has run.
  function runScript(bytes, name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
      script.onload = resolve;
      script.onerror = () => reject(new Error(name + ' would not run.'));
      document.body.appendChild(script);
    });
  }

  // ---- Downloads with one progress bar. ----
  const files = ['salon.wasm', 'salon.js'];
  for (const p of packages) files.push(p + '.data', p + '.js');
  const loaded = new Map(files.map((f) => [f, 0]));
  const totals = new Map();
  function reportProgress() {
    if (totals.size < files.length || [...totals.values()].some((t) => !(t > 0))) {
      setProgress(null);
      return;
    }
    let done = 0, total = 0;
    for (const f of files) {
      done += Math.min(loaded.get(f), totals.get(f));
      total += totals.get(f);
    }
    setProgress(done / total);
  }
  // XMLHttpRequest rather than fetch: its progress events count the bytes as they arrive.
  // progress(loaded, total) follows one file; `requests` collects the request so it can be
  // stopped. A failure carries the HTTP status (0: no answer, as without a network).
  function download(file, { progress = null, requests = null } = {}) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      const failed = (status, text) => {
        const error = new Error(file + ': ' + text);
        error.status = status;
        reject(error);
      };
      request.open('GET', file);
      request.responseType = 'arraybuffer';
      request.onprogress = (e) => {
        if (progress) {
          progress(e.loaded, e.lengthComputable ? e.total : 0);
          return;
        }
        if (e.lengthComputable) totals.set(file, e.total);
        loaded.set(file, e.loaded);
        reportProgress();
      };
      request.onload = () => {
        if (request.status !== 200) {
          failed(request.status, request.status + ' ' + request.statusText);
          return;
        }
        const size = request.response.byteLength;
        if (progress) {
          progress(size, size);
        } else {
          if (!(totals.get(file) > 0)) totals.set(file, size);
          loaded.set(file, size);
          reportProgress();
        }
        // salon-app.js may not have run yet (with the page's policy chromium does not fetch it
        // ahead): it takes what came before it from salon.earlyDownloads.
        if (window.salonApp) window.salonApp.downloaded(file, request.response);
        else (salon.earlyDownloads ||= []).push([file, request.response]);
        resolve(request.response);
      };
      request.onerror = () => failed(0, 'could not be downloaded');
      request.onabort = () => {
        const error = new Error(file + ': stopped');
        error.stopped = true;
        reject(error);
      };
      if (requests) requests.push(request);
      request.send();
    });
  }

  // A package's bytes against its loader: the loader ends with the list of its files and the
  // size of its data, so a loader or a data file cut short (a half-finished upload, a broken
  // transfer) does not check out. Returns what is wrong, or null.
  function damage(name, data, loader) {
    const text = new TextDecoder().decode(loader);
    const size = /loadPackage\(\{[^]*"remote_package_size": (\d+)[^]*\}\);\s*\}\)\(\);\s*$/.exec(text);
    if (!size) return name + '.js is cut short';
    if (data.byteLength !== Number(size[1]))
      return name + '.data has ' + data.byteLength + ' bytes, its loader expects ' + size[1];
    return null;
  }
  class Damaged extends Error {}
  // A package's two files, checked; one that does not check out is fetched again once.
  // progress(file), when given, makes the progress callback of each file (see download).
  async function fetchChecked(name, { progress = null, requests = null } = {}) {
    for (let attempt = 1; ; ++attempt) {
      const get = (file) => download(file, { progress: progress && progress(file), requests });
      const [data, loader] = await Promise.all([get(name + '.data'), get(name + '.js')]);
      const wrong = damage(name, data, loader);
      if (!wrong) return [data, loader];
      console.warn(wrong + (attempt < 2 ? ': fetching it again' : ''));
      if (attempt >= 2) throw new Damaged(wrong);
      // The bar before the start has counted these bytes once: it does not count them again.
      if (!progress) progress = () => () => {};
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
        setProgress(1);
        loading.classList.add('gone');
        setTimeout(() => { loading.hidden = true; }, 400);
        queue.start();
      },
      screen(name) { queue.setScreen(name); },
      picturesMissing(families) {
        if (families.length && !queue.wanted.length) wait.snapshot();
        queue.want(families);
      },
      waiting(on) {
        // Before the first frame the loading screen is up: the start holds for its stand-ins.
        if (salon.firstFrameMs === null) return;
        // A wait without a fade (a touch showed a picture still coming): the screen as it is.
        if (on && !salon.fading) wait.snapshot();
        wait.show(on);
      },
      fading(on) { salon.fading = on; },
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
  // Two on the way at a time, the next ones chosen by what the player can reach from the screen
  // on show. The moment the game asks for pictures that are not here (salon_page_pictures_missing),
  // their packages go first and get the whole line: the others stop and are fetched again
  // later. A failed download is tried again after a short rest (at most 4 s)
  // or at once when the browser is back online; a package the host does not have (404), or
  // whose bytes stay damaged, is given up until its screen is asked for again, and never holds
  // back the others.
  const reach = {
    Home_Screen: ['menus', 'spa', 'makeup', 'dressup'],
    Level_Screen: ['spa', 'makeup', 'dressup'],
    SPA_View: ['makeup', 'dressup'],
    MakeUp_View: ['dressup', 'spa'],
    DressUp_View: ['makeup', 'spa'],
  };
  const pictureOrder = laterPackages.filter((p) => p.startsWith(pictures));
  // Something small first: on a 2x canvas a screen whose pictures are missing comes from its 1x
  // package (the start package brings the 1x index), drawn at the same size until its own
  // pictures are in (TextureCache::sharpen). These stand-ins are fetched only for that.
  // (The 1x start is here before the start.)
  const standIns = sharp ? new Map(pictureOrder.filter((n) => n !== 'salon-2x-start')
    .map((n) => [n, n.replace(pictures, 'salon-1x')])) : new Map();
  // The packages of a family asked for, the soonest to let its screen play first: its 1x ones
  // (on a 2x canvas), each first look before the rest.
  const wantedOf = (family) => [...(standIns.size ? packagesOf('1x', family) : []),
                                ...packagesOf(salon.pictureSet, family)];
  let settlePictures, settleAll;
  salon.picturesHere = new Promise((resolve) => { settlePictures = resolve; });
  salon.allDownloaded = new Promise((resolve) => { settleAll = resolve; });
  const got = new Map();
  const queue = {
    started: false,
    screen: 'Home_Screen',
    wanted: [],        // packages of pictures the game is asking for now
    // name -> { state: 'queued' | 'loading' | 'resting' | 'gone' | 'in', failures, offline,
    //           loaded, total, requests, timer }
    packages: new Map([...laterPackages, ...standIns.values()].map((name) => [name, {
      state: 'queued', failures: 0, offline: false, loaded: 0, total: 0, requests: [], timer: 0,
      standIn: !laterPackages.includes(name),
    }])),
    slots: 2,
    picturesTold: false,

    start() {
      this.started = true;
      window.addEventListener('online', () => this.online());
      this.pump();
    },
    setScreen(name) {
      this.screen = name;
      this.pump();
    },
    want(families) {
      const names = [];
      for (const f of families) {
        // The start's own pictures are never waited for (its 1x pages are always here): its 2x
        // package leads the order instead of stopping the others.
        if (!built.families.includes(f)) continue;
        const all = wantedOf(f).filter((n) => this.packages.has(n));
        // The 1x ones only while the screen's own are still to come.
        const own = all.filter((n) => !this.packages.get(n).standIn);
        if (own.every((n) => this.packages.get(n).state === 'in')) continue;
        names.push(...all);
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
    order() {
      const next = (reach[this.screen] || []).flatMap((f) => packagesOf(salon.pictureSet, f));
      const all = [...this.wanted, ...(sharp ? ['salon-2x-start'] : []), ...next.slice(0, 1), soundPackages[0],
                   ...next.slice(1),
                   ...pictureOrder, ...laterPackages];
      return [...new Set(all)];
    },
    // The wanted packages still to come that can be fetched now, one rank at a time (see
    // wantedOf): what lets the screen play the soonest first. A rank given up yields.
    urgent() {
      const open = (n) => ['queued', 'loading'].includes(this.packages.get(n).state);
      const rank = (n) => wantedOf(n.replace(/^salon-[12]x-/, '').replace(/-more$/, '')).indexOf(n);
      const live = this.wanted.filter((n) => this.packages.get(n).state !== 'gone');
      const first = Math.min(...live.map(rank));
      return live.filter((n) => rank(n) === first && open(n));
    },
    pump() {
      if (!this.started) return;
      // A stand-in is worth its bytes only while its screen waits for its own package.
      for (const [name, p] of this.packages)
        if (p.standIn && p.state === 'loading' && !this.wanted.includes(name)) for (const r of p.requests) r.abort();
      const urgent = this.urgent();
      // (Byte counts cannot tell a download nearly done: a compressed response counts its
      // bytes unpacked against a packed total.)
      if (urgent.length) {
        for (const [name, p] of this.packages)
          if (p.state === 'loading' && !urgent.includes(name)) for (const r of p.requests) r.abort();
      }
      // Wanted ones count only themselves against the two places on the way.
      const candidates = urgent.length ? urgent : this.order();
      let loading = [...this.packages].filter(([n, p]) => p.state === 'loading' &&
                                                          (!urgent.length || urgent.includes(n))).length;
      for (const name of candidates) {
        if (loading >= this.slots) break;
        if (this.packages.get(name).state !== 'queued') continue;
        this.fetch(name);
        ++loading;
      }
    },
    async fetch(name) {
      const p = this.packages.get(name);
      const sizes = new Map();
      const progress = (file) => (done, total) => {  // both files' bytes, for the wait's bar
        sizes.set(file, [done, total]);
        if (done > 0) p.offline = false;  // bytes come: the network is back
        p.loaded = p.total = 0;
        for (const [d, t] of sizes.values()) {
          p.loaded += d;
          p.total += t;
        }
        if (sizes.size < 2) p.total = 0;  // the other file's size is not known yet
        wait.update();
      };
      Object.assign(p, { state: 'loading', loaded: 0, total: 0, requests: [] });
      try {
        const [data, loader] = await fetchChecked(name, { progress, requests: p.requests });
        got.set(name + '.data', data);
        try {
          await runScript(loader, name + '.js');  // puts the files into the program's file system
        } catch (e) {
          console.warn(String(e && e.message ? e.message : e));
        }
        got.delete(name + '.data');
        p.state = 'in';
        p.offline = false;
        performance.mark('salon-arrived-' + name);
        this.arrived(name);
      } catch (e) {
        this.failed(name, p, e);
      }
      this.pump();
      wait.update();
    },
    failed(name, p, e) {
      if (e.stopped) {  // made way for a wanted package: it comes later
        p.state = 'queued';
        return;
      }
      p.failures++;
      p.offline = !(e instanceof Damaged) && !(e.status > 0);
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
      for (const p of this.packages.values()) this.wake(p);
      this.pump();
      wait.update();
    },
    arrived(name) {
      this.wanted = this.wanted.filter((n) => n !== name);
      const states = [...this.packages.values()].filter((p) => !p.standIn).map((p) => p.state);
      if (pictureOrder.every((n) => this.packages.get(n).state === 'in') && !this.picturesTold) {
        this.picturesTold = true;
        Module.ccall('salon_pictures_arrived', null, [], []);
        settlePictures();
      }
      if (soundPackages.includes(name)) soundPackageArrived();
      if (states.every((s) => s === 'in')) settleAll();
    },
    // How the wanted packages come along: done / total bytes (0 when unknown), offline, gone.
    wantedStatus() {
      let loaded = 0, total = 0, offline = false, gone = this.wanted.length > 0;
      const urgent = this.urgent();
      for (const n of this.wanted) {
        const p = this.packages.get(n);
        if (p.state !== 'gone') gone = false;
        if (p.offline) offline = true;  // until bytes come again, not at every try
        if (urgent.length && !urgent.includes(n)) continue;  // the bar follows what comes first
        if (!p.total) total = NaN;
        loaded += p.loaded;
        total += p.total;
      }
      if (navigator.onLine === false) offline = true;
      return { fraction: total > 0 ? Math.min(1, loaded / total) : null, offline, gone };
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
        this.place();
        this.element.hidden = false;
        this.element.classList.remove('gone');
        this.timer = setInterval(() => this.update(), 500);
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
      } else {
        this.bar.classList.remove('waiting');
        this.fill.style.width = Math.round(status.fraction * 100) + '%';
      }
      // Long enough to see the wait is not going anywhere soon; at once when it cannot end.
      this.back.hidden = !(status.gone || performance.now() - this.since > 15000);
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

  Promise.all([
    Promise.all(['salon.wasm', 'salon.js'].map((f) => download(f))),
    Promise.all(packages.map((p) => fetchChecked(p))),
  ]).then(async ([program, contents]) => {
    performance.mark('salon-downloaded');
    packages.forEach((p, i) => got.set(p + '.data', contents[i][0]));
    Module.wasmBinary = program[0];
    Module.preRun = [];
    // The package loaders ask for their data by name; it is already here.
    Module.getPreloadedPackage = (name) => got.get(name.split('/').pop());
    for (const [i, p] of packages.entries()) await runScript(contents[i][1], p + '.js');
    await runScript(program[1], 'salon.js');
  }).catch((e) => {
    fail('The game could not be loaded', String(e && e.message ? e.message : e));
    document.getElementById('message-retry').hidden = false;
  });
})();
