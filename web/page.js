// The page around the game: lays the canvas out, shows the download, keeps the browser's
// storage in step with the game's files, and starts the sound on the first touch.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const bar = document.getElementById('loading-bar');
  const text = document.getElementById('loading-text');

  // A phone fills its screen; anything wider than a tablet in portrait shows the game as a
  // portrait column with bars beside it.
  // The loading screen covers the canvas, its logo scaled as the game scales the splash
  // screen's (between the width's and the height's share of 1080 by 1920).
  function layout() {
    const vw = window.innerWidth, vh = window.innerHeight;
    let w = vw, h = vh;
    if (vw / vh > 3 / 4) w = Math.round(vh * 9 / 16);
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    loading.style.left = (vw - w) / 2 + 'px';
    loading.style.top = (vh - h) / 2 + 'px';
    loading.style.width = w + 'px';
    loading.style.height = h + 'px';
    loading.style.setProperty('--s', String(Math.sqrt((w / 1080) * (h / 1920))));
  }
  window.addEventListener('resize', layout);
  layout();

  const page = {
    startedAt: performance.now(),
    persisted: 0,  // copies of the game's files made into the browser's storage
    savedAt: 0,    // page time of the game's last write of its files
    persistedThrough: -1,  // start time of the last copy that ended well: writes before it are kept
    storageError: null,
    ready: false,
  };
  window.alpacaPage = page;

  // The logo is on the screen from the page's first paint: the game's splash screen holds it
  // only for what is left of its time (see the game's web main). Without paint timing, from
  // when this script ran, which is just before that paint.
  page.logoShownAt = function () {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return paint ? paint.startTime : page.startedAt;
  };

  // The files under /data go to IndexedDB one copy at a time; a write during a copy asks
  // for another one after it.
  let syncing = false, again = false;
  function persist() {
    if (typeof FS === 'undefined') return;
    if (syncing) { again = true; return; }
    syncing = true;
    const started = performance.now();
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) { page.storageError = String(err); console.warn('alpaca: cannot keep the progress:', err); }
      else { page.persisted++; page.persistedThrough = started; }
      if (again) { again = false; persist(); }
    });
  }
  document.addEventListener('visibilitychange', function () { if (document.hidden) persist(); });
  window.addEventListener('pagehide', persist);

  // Browsers keep sound off until the player touches the page.
  page.sound = [];  // the sound's states as they changed, and whether the page had been touched
  let touched = false;
  function soundState() {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    return ctx ? ctx.state : 'none';
  }
  function noteSound() {
    const now = soundState(), last = page.sound[page.sound.length - 1];
    if (!last || last.state !== now) page.sound.push({state: now, touched: touched});
  }
  function startSound(ev) {
    if (ev.isTrusted) touched = true;
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume().then(noteSound);
    noteSound();
  }
  (function watchSound() {
    noteSound();
    requestAnimationFrame(watchSound);
  })();
  for (const type of ['pointerdown', 'touchstart', 'keydown'])
    document.addEventListener(type, startSound, {capture: true, passive: true});

  function progress(fraction, what) {
    const pct = Math.max(0, Math.min(100, Math.round(fraction * 100)));
    bar.style.width = pct + '%';
    loading.setAttribute('aria-valuenow', String(pct));
    if (what) text.textContent = what;
  }

  window.Module = {
    canvas: canvas,
    preRun: [function () {
      // The stored settings come back from IndexedDB before the game reads them.
      FS.mkdir('/data');
      FS.mount(IDBFS, {}, '/data');
      Module.addRunDependency('storage');
      FS.syncfs(true, function (err) {
        if (err) { page.storageError = String(err); console.warn('alpaca: no stored progress:', err); }
        Module.removeRunDependency('storage');
      });
    }],
    // The packer reports "Downloading data... (loaded/total)".
    setStatus: function (status) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(status || '');
      if (m) progress(Number(m[1]) / Math.max(1, Number(m[2])), 'Loading…');
      else if (status) text.textContent = status.replace(/\.\.\.$/, '…');
    },
    alpacaStarted: function () {
      progress(1);
      page.ready = true;
      loading.classList.add('done');
      canvas.focus();
    },
    alpacaSaved: function () {
      page.savedAt = performance.now();
      persist();
    },
    onAbort: function (what) {
      loading.classList.remove('done');
      loading.classList.add('failed');
      text.textContent = 'The game could not start: ' + what;
    },
    print: function (line) { console.log(line); },
    printErr: function (line) { console.warn(line); },
  };
  progress(0.02, 'Loading…');
})();
