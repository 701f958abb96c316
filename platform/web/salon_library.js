// Web front end: the C++ side's calls into the page (declared in page_bridge.h). Each one hands
// over to Module.page, which the page's script (page/salon-page.js) fills in before the game
// starts; the sound engine and the page's behaviour live there, in plain JavaScript.
mergeInto(LibraryManager.library, {
  salon_audio_music_play: function(file, loop) {
    Module.page.sound.musicPlay(UTF8ToString(file), !!loop);
  },
  salon_audio_music_pause: function() { Module.page.sound.musicPause(); },
  salon_audio_music_resume: function() { Module.page.sound.musicResume(); },
  salon_audio_music_volume: function(volume) { Module.page.sound.musicVolume(volume); },
  salon_audio_effect_play: function(file, loop, pitch, pan, gain) {
    return Module.page.sound.effectPlay(UTF8ToString(file), !!loop, pitch, pan, gain);
  },
  salon_audio_stop_all: function() { Module.page.sound.stopAll(); },
  salon_audio_bytes: function(data, size) { Module.page.sound.received = HEAPU8.slice(data, data + size); },

  salon_page_canvas_rect: function(out) {
    var r = Module.canvas.getBoundingClientRect();
    HEAPF64[out >> 3] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
  },
  salon_page_started: function() { Module.page.started(); },
  salon_page_first_frame: function() { Module.page.firstFrame(); },
  salon_page_no_webgl: function(reason) { Module.page.noWebGL(UTF8ToString(reason)); },
  salon_page_console: function(level, text) { Module.page.console(level, UTF8ToString(text)); },
  salon_page_screen: function(name) { Module.page.screen(UTF8ToString(name)); },
  salon_page_pictures_missing: function(families) {
    var list = UTF8ToString(families);
    Module.page.picturesMissing(list ? list.split(',') : []);
  },
  salon_page_waiting: function(waiting) { Module.page.waiting(!!waiting); },
  salon_page_fading: function(fading) { Module.page.fading(!!fading); },
  // The touch points of the event being handled, as the browser has them (Emscripten's own
  // event keeps whole pixels only). The listener is on the window in the capture phase, so it
  // runs before the game's listeners on the canvas.
  $salonTouchPoints: {},
  salon_page_follow_touches__deps: ['$salonTouchPoints'],
  salon_page_follow_touches: function() {
    var keep = function(e) {
      salonTouchPoints = {};
      var lists = [e.touches, e.changedTouches];
      for (var l = 0; l < lists.length; ++l)
        for (var i = 0; i < lists[l].length; ++i)
          salonTouchPoints[lists[l][i].identifier] = [lists[l][i].clientX, lists[l][i].clientY];
    };
    var types = ['touchstart', 'touchmove', 'touchend', 'touchcancel'];
    for (var t = 0; t < types.length; ++t)
      window.addEventListener(types[t], keep, { capture: true, passive: true });
  },
  salon_page_touch_point__deps: ['$salonTouchPoints'],
  salon_page_touch_point: function(id, out) {
    var p = salonTouchPoints[id];
    if (!p) return;
    HEAPF64[out >> 3] = p[0];
    HEAPF64[(out >> 3) + 1] = p[1];
  },
  // How many files the packages' loaders have put into the file system (each loader calls
  // Module.FS_createDataFile once a file; counted from the first call on). Without that hook,
  // a new number every call: the game then looks for missing files every frame.
  $salonFilesLanded: 0,
  salon_page_files_landed__deps: ['$salonFilesLanded'],
  salon_page_files_landed: function() {
    var create = Module['FS_createDataFile'];
    if (!create) return ++salonFilesLanded;
    if (!create.salonCounted) {
      var counted = function() {
        ++salonFilesLanded;
        return create.apply(this, arguments);
      };
      counted.salonCounted = true;
      Module['FS_createDataFile'] = counted;
    }
    return salonFilesLanded;
  },
  salon_page_set_width: function() { return Module.page.setWidth(); },
  salon_page_random_seed: function() { return (Math.random() * 4294967295) >>> 0; },
});
