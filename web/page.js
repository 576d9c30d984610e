// Starts the engine in the page: checks the browser, turns the URL's parameters into the
// engine's environment (the test automation variables), shows the download progress, then
// loads the game's file package and the engine.
(function () {
  'use strict';
  const statusEl = document.getElementById('status');
  const barEl = document.querySelector('#bar > div');
  const messageEl = document.getElementById('message');
  const logEl = document.getElementById('log');
  const canvas = document.getElementById('canvas');

  function problem(text) {
    messageEl.className = 'problem';
    messageEl.textContent = text;
    document.getElementById('loading').hidden = true;
  }

  // What the engine cannot run without, each with the sentence the player reads.
  const missing = [];
  if (typeof WebAssembly !== 'object') missing.push('WebAssembly');
  if (typeof SharedArrayBuffer === 'undefined' || !self.crossOriginIsolated)
    missing.push('shared memory for threads (the page must be served with the headers ' +
                 'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp)');
  if (!document.createElement('canvas').getContext('webgl') &&
      !document.createElement('canvas').getContext('2d'))
    missing.push('a canvas to draw on');
  if (missing.length) {
    problem('This browser cannot run the game: it lacks ' + missing.join('; and ') + '.');
    return;
  }

  // URL parameters named like the engine's variables become its environment; ENGINE_EVENTS
  // carries the events themselves and is written to a file the engine reads.
  const params = new URLSearchParams(location.search);
  const env = {};
  for (const [key, value] of params)
    if (/^(ENGINE|SDL)_[A-Z0-9_]+$/.test(key)) env[key] = value;

  function log(line) {
    logEl.textContent += line + '\n';
    logEl.scrollTop = logEl.scrollHeight;
  }

  window.engine = { exited: null, stderr: [] };
  window.Module = {
    canvas: canvas,
    // The engine starts once the game folder is known: the bundled one, or one the player picks.
    noInitialRun: true,
    print: function (text) { console.log(text); log(text); },
    // The engine's own diagnostics: shown on the page, not browser errors.
    printErr: function (text) { window.engine.stderr.push(text); console.log('stderr: ' + text); log(text); },
    setStatus: function (text) {
      const m = text.match(/\((\d+(?:\.\d+)?)\/(\d+)\)/);
      if (m) barEl.style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + '%';
      if (text) statusEl.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading…';
    },
    preRun: [function () {
      FS.mkdir('/dumps');
      // Saves, written images and profile files live in IndexedDB: the game folder is read-only,
      // so the engine writes to its overlay below XDG_DATA_HOME, and its settings go below
      // XDG_CONFIG_HOME, both in the persistent folder.
      FS.mkdir('/persist');
      FS.mount(IDBFS, {}, '/persist');
      env.XDG_DATA_HOME = '/persist/data';
      env.XDG_CONFIG_HOME = '/persist/config';
      addRunDependency('persist');
      FS.syncfs(true, function (err) {
        if (err) log('Saved games could not be read from this browser: ' + err);
        for (const dir of ['/persist/data', '/persist/config'])
          if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
        removeRunDependency('persist');
      });
      if (env.ENGINE_EVENTS !== undefined) {
        FS.writeFile('/tmp/events.txt', env.ENGINE_EVENTS);
        env.ENGINE_EVENTS = '/tmp/events.txt';
      }
      Object.assign(ENV, env);
    }],
    onRuntimeInitialized: function () {
      setInterval(function () { window.engine.sync(); }, 2000);
      document.getElementById('loading').hidden = true;
      if (params.get('game') === 'pick') choose(); else start('/game');
    },
    onExit: function (status) {
      window.engine.sync().then(function () {
        window.engine.exited = status;
        messageEl.textContent = 'The game has ended.';
      });
    },
    onAbort: function (what) {
      window.engine.exited = -1;
      problem('The engine stopped: ' + what);
    },
  };
  // The game screen fills the page's free space at its own aspect ratio, in whole multiples when
  // it fits at least once (the same pixels as the desktop's integer scale), smoothed otherwise.
  function fit() {
    if (document.fullscreenElement) return;
    const w = canvas.width, h = canvas.height;
    const room = Math.min(innerWidth / w, (innerHeight - 40) / h);
    const scale = room >= 1 ? Math.floor(room) : room;
    canvas.style.width = Math.round(w * scale) + 'px';
    canvas.style.height = Math.round(h * scale) + 'px';
  }
  addEventListener('resize', fit);

  function start(folder) {
    window.engine.folder = folder;
    readOnly(folder);
    document.getElementById('picker').hidden = true;
    canvas.hidden = false;
    fit();
    setTimeout(fit, 500);
    canvas.focus();
    // ?text-feed (any value) turns the text feed on: each message becomes an `engine-text` event on
    // this window; ?text-feed-ruby=keep|drop as the option of that name.
    const args = [];
    if (params.has('text-feed')) args.push('--text-feed=page');
    if (params.has('text-feed-ruby')) args.push('--text-feed-ruby=' + params.get('text-feed-ruby'));
    callMain(args.concat([folder]));
  }

  // A game folder from the player's disk, through the folder chooser or dropped on the page,
  // copied into /picked/NAME; its saves are kept per folder name.
  function choose() {
    const picker = document.getElementById('picker');
    picker.hidden = false;
    statusEl.textContent = '';
    document.getElementById('folder').addEventListener('change', function (e) {
      const files = Array.from(e.target.files).map(function (f) { return { path: f.webkitRelativePath, file: f }; });
      copyIn(files);
    });
    picker.addEventListener('dragover', function (e) { e.preventDefault(); picker.classList.add('over'); });
    picker.addEventListener('dragleave', function () { picker.classList.remove('over'); });
    picker.addEventListener('drop', async function (e) {
      e.preventDefault();
      picker.classList.remove('over');
      const entry = e.dataTransfer.items[0] && e.dataTransfer.items[0].webkitGetAsEntry();
      if (!entry || !entry.isDirectory) { problem('Drop a folder, not single files.'); return; }
      const files = [];
      await walk(entry, entry.name, files);
      copyIn(files);
    });
  }

  async function walk(dir, prefix, out) {
    const reader = dir.createReader();
    for (;;) {
      const batch = await new Promise(function (ok, fail) { reader.readEntries(ok, fail); });
      if (!batch.length) return;
      for (const entry of batch) {
        const name = prefix + '/' + entry.name;
        if (entry.isDirectory) await walk(entry, name, out);
        else out.push({ path: name, file: await new Promise(function (ok, fail) { entry.file(ok, fail); }) });
      }
    }
  }

  async function copyIn(files) {
    if (!files.length) { problem('The folder is empty.'); return; }
    const top = files[0].path.split('/')[0];
    let done = 0;
    for (const { path, file } of files) {
      const parts = ('picked/' + path).split('/');
      let dir = '';
      for (const part of parts.slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile('/' + parts.join('/'), new Uint8Array(await file.arrayBuffer()));
      barEl.style.width = (100 * ++done / files.length).toFixed(1) + '%';
    }
    start('/picked/' + top);
  }

  // The bundled game is not the player's to change: its folder and files become read-only.
  function readOnly(path) {
    const st = FS.stat(path);
    if (FS.isDir(st.mode)) {
      for (const name of FS.readdir(path))
        if (name !== '.' && name !== '..') readOnly(path + '/' + name);
      FS.chmod(path, 0o555);
    } else {
      FS.chmod(path, 0o444);
    }
  }

  // Writes what changed in the persistent folder to IndexedDB; one pass at a time.
  let syncing = null, syncAgain = false;
  window.engine.sync = function () {
    if (syncing) { syncAgain = true; return syncing; }
    syncing = new Promise(function (resolve) {
      FS.syncfs(false, function (err) {
        if (err) log('Saving to this browser failed: ' + err);
        syncing = null;
        if (syncAgain) { syncAgain = false; window.engine.sync().then(resolve); } else resolve();
      });
    });
    return syncing;
  };
  addEventListener('pagehide', function () { window.engine.sync(); });

  // For the page's own tests: the files the engine wrote, as base64 by name.
  window.engine.readFiles = function (dir) {
    const out = {};
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const bytes = FS.readFile(dir + '/' + name);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      out[name] = btoa(text);
    }
    return out;
  };

  function load(src) {
    const s = document.createElement('script');
    s.src = src;
    s.async = false;
    s.onerror = function () { problem('The page could not load ' + src + '.'); };
    document.body.appendChild(s);
  }
  load('saves.js');
  load('fonts.js');
  load('game.js');
  load('engine.js');
})();
