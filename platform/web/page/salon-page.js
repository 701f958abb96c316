// The page around the game: sizing the canvas, the loading screen, the sound engine (Web
// Audio), and window.salon for tests.
//
// Start-up: check WebGL (a message instead of the game when it is missing), download the
// program (salon.js, salon.wasm) and the packaged assets with one progress bar, then start it.
// The assets come in packages (salon-*.data, each with its loader salon-*.js): the particle
// files and the start of one picture set, 1x or 2x, chosen for the canvas (see pictureSet
// below), before the start; the rest of the set and the sounds after the first frame. The C++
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

  // ---- Sound: Web Audio, started by the first touch as browsers require. ----
  class Sound {
    constructor() {
      this.context = null;
      this.musicGain = null;
      this.buffers = new Map();  // file -> Promise of an AudioBuffer, or null when it failed
      this.failures = [];
      this.music = { file: null, loop: false, state: 'stopped', offset: 0, source: null,
                     startedAt: 0, token: 0, volume: 1 };
      this.effects = new Set();
      this.generation = 0;       // bumped by stopAll: effects still decoding then stay silent
      this.effectsStarted = 0;
      this.unlock = this.unlock.bind(this);
      for (const type of ['pointerdown', 'mousedown', 'touchstart', 'touchend', 'keydown'])
        window.addEventListener(type, this.unlock, { capture: true });
    }

    unlock() {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) return;
      if (!this.context) {
        this.context = new AudioContextClass();
        this.musicGain = this.context.createGain();
        this.musicGain.gain.value = this.music.volume;
        this.musicGain.connect(this.context.destination);
        this.context.onstatechange = () => this.startMusic();
      }
      if (this.context.state !== 'running') this.context.resume().catch(() => {});
      this.startMusic();
    }

    buffer(file) {
      if (!this.buffers.has(file)) {
        // The sounds arrive after the first frame (see the packages below).
        this.buffers.set(file, whenSoundHere(file).then(() => {
          let bytes = null;
          try {
            bytes = Module.FS.readFile('/assets/' + file);
          } catch (e) {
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
        last.connect(c.destination);
        source.onended = () => this.effects.delete(source);
        this.effects.add(source);
        source.start();
        this.effectsStarted++;
      });
      return this.effectsStarted + 1;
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

  // ---- The picture set: sharp (2x) pictures on a canvas wider than about 1000 device pixels.
  // The engine applies the same rule to the same canvas (TextureCache::chooseSet), so only the
  // set it will draw is downloaded.
  function pictureSet() {
    return canvas.width > 1000 ? '2x' : '1x';
  }
  salon.pictureSet = pictureSet();
  salon.pictures = () => JSON.parse(Module.ccall('salon_pictures', 'string', [], []));
  // Before the start: the particle files and the set's start (its index and the home screen's
  // pages). After the first frame, in the order a player meets them: the other screens' pages,
  // the effects and the music (see platform/web/CMakeLists.txt). A screen whose pages are still
  // on their way waits for them at the darkest of its fade; a sound not yet here is missed.
  const pictures = 'salon-' + salon.pictureSet;
  const packages = ['salon-common', pictures + '-start'];
  const laterPackages = [pictures + '-menus', pictures + '-spa', soundPackages[0], pictures + '-makeup',
                         pictures + '-dressup', soundPackages[1]];
  const lastPictures = laterPackages.filter((p) => p.startsWith(pictures)).at(-1);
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
  function download(file) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', file);
      request.responseType = 'arraybuffer';
      request.onprogress = (e) => {
        if (e.lengthComputable) totals.set(file, e.total);
        loaded.set(file, e.loaded);
        reportProgress();
      };
      request.onload = () => {
        if (request.status !== 200) {
          reject(new Error(file + ': ' + request.status + ' ' + request.statusText));
          return;
        }
        const size = request.response.byteLength;
        if (!(totals.get(file) > 0)) totals.set(file, size);
        loaded.set(file, size);
        reportProgress();
        // salon-app.js may not have run yet (with the page's policy chromium does not fetch it
        // ahead): it takes what came before it from salon.earlyDownloads.
        if (window.salonApp) window.salonApp.downloaded(file, request.response);
        else (salon.earlyDownloads ||= []).push([file, request.response]);
        resolve(request.response);
      };
      request.onerror = () => reject(new Error(file + ' could not be downloaded'));
      request.send();
    });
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
        fetchLaterPackages();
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

  // A package that comes after the first frame: its bytes and its loader. A failed download is
  // tried again (a phone's network comes and goes): the game needs every package.
  async function fetchPackage(name) {
    for (let attempt = 1; ; ++attempt) {
      try {
        return await Promise.all([download(name + '.data'), download(name + '.js')]);
      } catch (e) {
        const wait = Math.min(30, 2 ** attempt);
        console.warn(name + ' could not be loaded (' + (e && e.message ? e.message : e) +
                     '); trying again in ' + wait + ' s');
        await new Promise((resolve) => setTimeout(resolve, wait * 1000));
      }
    }
  }
  let settlePictures, settleAll;
  salon.picturesHere = new Promise((resolve) => { settlePictures = resolve; });
  salon.allDownloaded = new Promise((resolve) => { settleAll = resolve; });
  async function fetchLaterPackages() {
    // Two on the way at a time: the next one's request goes out while this one's bytes come.
    const downloads = [];
    const begin = (i) => {
      if (i < laterPackages.length && !downloads[i]) downloads[i] = fetchPackage(laterPackages[i]);
    };
    for (let i = 0; i < laterPackages.length; ++i) {
      begin(i);
      begin(i + 1);
      const name = laterPackages[i];
      const [data, loader] = await downloads[i];
      downloads[i] = null;
      got.set(name + '.data', data);
      try {
        await runScript(loader, name + '.js');  // puts the files into the program's file system
      } catch (e) {
        console.warn(String(e && e.message ? e.message : e));
      }
      got.delete(name + '.data');
      performance.mark('salon-arrived-' + name);
      if (name === lastPictures) {
        Module.ccall('salon_pictures_arrived', null, [], []);
        settlePictures();
      }
      if (soundPackages.includes(name)) soundPackageArrived();
    }
    settleAll();
  }

  const got = new Map();
  Promise.all(files.map(download)).then(async (contents) => {
    performance.mark('salon-downloaded');
    files.forEach((f, i) => got.set(f, contents[i]));
    Module.wasmBinary = got.get('salon.wasm');
    Module.preRun = [];
    // The package loaders ask for their data by name; it is already here.
    Module.getPreloadedPackage = (name) => got.get(name.split('/').pop());
    for (const p of packages) await runScript(got.get(p + '.js'), p + '.js');
    await runScript(got.get('salon.js'), 'salon.js');
  }).catch((e) => fail('The game could not be loaded', String(e && e.message ? e.message : e)));
})();
