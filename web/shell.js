// The page around the game: loading screen, files that last (IndexedDB), data packs fetched in
// the background, one tab at a time, offline play through the service worker.
'use strict';

(function () {
  const DOCUMENTS = '/home/web_user/Documents';
  const LOCK_NAME = 'quorple-invader-files';
  const $ = id => document.getElementById(id);
  const progress = $('progress'), statusLine = $('status');
  const fetching = $('fetching'), fetchingBar = fetching.firstElementChild;
  let site = null;          // site.json: the build's version, the module's size and the data packs
  let started = false;      // the game's main loop runs

  // --- messages -----------------------------------------------------------------------------
  const shownNotices = new Set();
  // Each kind of notice is shown once a page: a full disk is not news the second time.
  function notice(kind, text) {
    if (shownNotices.has(kind)) return;
    shownNotices.add(kind);
    const box = $('notice');
    box.firstElementChild.textContent = text;
    box.style.display = 'flex';
    box.lastElementChild.onclick = () => { box.style.display = 'none'; $('canvas').focus(); };
    console.info('Quorple Invader: ' + text);
  }

  function setStatus(text, fraction) {
    statusLine.textContent = text;
    if (fraction !== undefined) progress.style.width = Math.round(Math.min(1, fraction) * 100) + '%';
  }

  function fatal(title, text) {
    $('loading').style.display = 'flex';
    progress.parentElement.style.display = 'none';
    setStatus(text);
    console.error(title + ': ' + text);
  }

  // Reads a response to its end, reporting progress against the size the site says it has.
  async function readAll(response, size, onProgress) {
    if (!response.ok) throw new Error(response.url + ': HTTP ' + response.status);
    if (!response.body || !response.body.getReader) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const whole = new Uint8Array(size);
    let got = 0;
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (got + value.length <= size) whole.set(value, got); else parts.push(value);
      got += value.length;
      onProgress(got / size);
    }
    if (got !== size) throw new Error(response.url + ': ' + got + ' bytes instead of ' + size);
    return whole;
  }

  // --- files that last ----------------------------------------------------------------------
  // Settings and scores live in the Documents folder, which is copied from IndexedDB before the
  // game starts and written back right after every change the game makes there.
  const storage = { usable: true, syncing: false, again: false, queued: false, retried: false };

  function storageProblem(error, whileLoading) {
    const name = (error && (error.name || error.message)) || String(error);
    console.warn('Quorple Invader: storage: ' + name);
    if (/Quota/i.test(name)) {
      notice('storage-full', 'The browser\'s storage is full, so the latest settings and scores ' +
             'could not be kept. The game plays on; they last until this page is closed.');
    } else {
      storage.usable = false;
      notice('storage-refused', 'This browser does not let the game keep files (private browsing ' +
             'can do this), so settings and high scores last only until this page is closed.');
    }
  }

  function saveToStorage() {
    if (!storage.usable) return;
    if (storage.syncing) { storage.again = true; return; }
    storage.syncing = true;
    FS.syncfs(false, error => {
      storage.syncing = false;
      if (error && error.name === 'InvalidStateError' && !storage.retried) {
        // The browser's data for this site was cleared under us: open the store afresh and write
        // everything this page holds into it again.
        storage.retried = true;
        delete FS.filesystems.IDBFS.dbs[DOCUMENTS];
        notice('storage-cleared', 'The browser\'s stored data for this game was cleared while it ' +
               'was open. Everything this page still holds has been saved again.');
        storage.again = true;
      } else if (error) {
        storageProblem(error, false);
      }
      if (storage.again) { storage.again = false; saveToStorage(); }
    });
  }

  function scheduleSave() {
    if (storage.queued) return;
    storage.queued = true;
    // Right after the handler that wrote returns, still inside the browser's task, so a tab
    // closed at once still has the transaction started.
    queueMicrotask(() => { storage.queued = false; saveToStorage(); });
  }

  function watchDocuments() {
    const inDocuments = path => typeof path === 'string' && path.startsWith(DOCUMENTS + '/');
    const watch = (name, pathOf) => {
      const original = FS[name];
      FS[name] = function () {
        const result = original.apply(this, arguments);
        if (inDocuments(pathOf.apply(null, arguments))) scheduleSave();
        return result;
      };
    };
    watch('write', stream => stream && stream.path);
    watch('rename', (from, to) => to);
    watch('unlink', path => path);
    watch('rmdir', path => path);
  }

  function prepareFiles() {
    FS.mkdirTree(DOCUMENTS);
    // The level folders exist from the start, so the game counts them; their files follow.
    for (const pack of site.packs) for (const [path] of pack.files) FS.mkdirTree(('/' + path).replace(/\/[^/]*$/, '') || '/');
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      storageProblem(new Error('no IndexedDB'), true);
      return;
    }
    FS.mount(FS.filesystems.IDBFS, {}, DOCUMENTS);
    addRunDependency('qi-documents');
    let done = false;
    const finish = error => {
      if (done) return;
      done = true;
      if (error) storageProblem(error, true);
      watchDocuments();
      removeRunDependency('qi-documents');
    };
    try {
      FS.syncfs(true, finish);
    } catch (error) {
      finish(error);
    }
  }

  // --- data packs ---------------------------------------------------------------------------
  // Level packs, the menu music and the spare effects arrive after the menu is up, in the order
  // the game is likely to need them; one the game waits for goes first.
  const queue = [];
  let current = null;

  // The packs that hold what is under path. A late pack (a level's music) is waited for only when
  // path names its own file: a folder's wait leaves it out, and the game takes it when it comes.
  function packsFor(path) {
    const wanted = new Set();
    for (const pack of site.packs) {
      if (pack.files.some(([file]) => pack.late ? '/' + file === path : ('/' + file).startsWith(path))) {
        wanted.add(pack);
        for (const name of pack.needs || []) wanted.add(site.packs.find(p => p.name === name));
      }
    }
    return [...wanted];
  }

  function dataReady(path) {
    const missing = packsFor(path).filter(pack => !pack.loaded);
    if (missing.length === 0) return 1;
    for (const pack of missing.reverse()) {
      const at = queue.indexOf(pack);
      if (at > 0) { queue.splice(at, 1); queue.unshift(pack); }
      pack.awaited = true;
    }
    fetching.style.display = 'block';
    return 0;
  }

  function installPack(pack, bytes) {
    for (const [path, offset, length] of pack.files) {
      FS.writeFile('/' + path, bytes.subarray(offset, offset + length));
    }
    pack.loaded = true;
  }

  async function pump() {
    if (current || queue.length === 0) {
      if (!current && queue.length === 0) allDataArrived();
      return;
    }
    current = queue.shift();
    const pack = current;
    try {
      const response = await fetch('data/' + pack.file);
      const bytes = await readAll(response, pack.size, fraction => {
        if (pack.awaited) fetchingBar.style.width = Math.round(fraction * 100) + '%';
      });
      installPack(pack, bytes);
    } catch (error) {
      console.warn('Quorple Invader: ' + pack.file + ' not loaded: ' + error);
      pack.failures = (pack.failures || 0) + 1;
      if (pack.failures === 2) {
        notice('data-offline', 'Part of the game could not be loaded (' + pack.title + '). It is ' +
               'tried again as soon as the connection is back.');
      }
      queue.push(pack);
      current = null;
      setTimeout(pump, Math.min(30000, 1000 * pack.failures));
      return;
    }
    current = null;
    if (!queue.some(p => p.awaited)) {
      fetching.style.display = 'none';
      fetchingBar.style.width = '0';
    }
    Module._qi_data_arrived();
    pump();
  }

  function allDataArrived() {
    // Everything is here: from now on the site can be played offline.
    if ('serviceWorker' in navigator && window.isSecureContext) {
      navigator.serviceWorker.register('sw.js').catch(error =>
        console.warn('Quorple Invader: offline play unavailable: ' + error));
    }
  }

  // --- the pointer --------------------------------------------------------------------------
  // SDL takes a button's position from the last mouse movement it saw. A press with no movement
  // before it (the page just loaded under a resting mouse, a pen, a tool driving the page) would
  // land where the pointer last was, so the press is preceded by a movement to where it is.
  function followPresses(canvas) {
    let lastX = NaN, lastY = NaN;
    window.addEventListener('mousemove', event => { lastX = event.clientX; lastY = event.clientY; }, true);
    window.addEventListener('mousedown', event => {
      if (event.target !== canvas || (event.clientX === lastX && event.clientY === lastY)) return;
      canvas.dispatchEvent(new MouseEvent('mousemove', {
        clientX: event.clientX, clientY: event.clientY, screenX: event.screenX, screenY: event.screenY,
        buttons: 0, bubbles: true, cancelable: true, view: window }));
    }, true);
  }

  // --- the module ---------------------------------------------------------------------------
  function logLine(text) {
    // SDL's log: "QuorpleInvader [category] priority: message"
    if (/^\S+ \[[^\]]*\] (error|critical):/.test(text)) console.error(text);
    else if (/^\S+ \[[^\]]*\] warning:/.test(text)) console.warn(text);
    else console.log(text);
  }

  // The WebAssembly module, compiled while it downloads where the browser can, else read whole
  // and compiled by the script. Gives what the module's settings need for either way.
  async function loadModule(file, onProgress) {
    const response = await fetch(file.file);
    if (!response.ok) throw new Error(response.url + ': HTTP ' + response.status);
    if (!WebAssembly.compileStreaming || !response.body || !response.body.getReader) {
      return { wasmBinary: (await readAll(response, file.size, onProgress)).buffer };
    }
    const reader = response.body.getReader();
    let got = 0;
    const counted = new ReadableStream({
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) {
          if (got !== file.size) controller.error(new Error(response.url + ': ' + got + ' bytes instead of ' + file.size));
          else controller.close();
          return;
        }
        got += value.length;
        onProgress(got / file.size);
        controller.enqueue(value);
      },
    });
    const compiled = await WebAssembly.compileStreaming(
      new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }));
    return {
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then(instance => receive(instance, compiled),
          error => fatal('Quorple Invader', 'The game could not be started (' + error.message + ').'));
        return {};
      },
    };
  }

  async function startGame() {
    setStatus('Loading…', 0);
    try {
      site = await (await fetch('site.json', { cache: 'no-cache' })).json();
      // The script comes beside the module rather than after it.
      const scriptText = fetch(site.script).then(response => {
        if (!response.ok) throw new Error(response.url + ': HTTP ' + response.status);
        return response.text();
      });
      const loading = fraction => setStatus('Loading… ' + Math.round(fraction * 100) + '%', fraction * 0.95);
      const module = await loadModule(site.module, loading);
      const code = await scriptText;
      setStatus('Starting…', 0.97);
      for (const pack of site.packs) queue.push(pack);
      followPresses($('canvas'));
      window.Module = {
        canvas: $('canvas'),
        ...module,
        preRun: [prepareFiles],
        print: logLine,
        printErr: logLine,
        qiStarted() {
          started = true;
          window.qiStartedAt = performance.now();
          requestAnimationFrame(() => { window.qiMenuAt = performance.now(); });
          progress.style.width = '100%';
          $('loading').style.display = 'none';
          $('canvas').focus();
          pump();
        },
        qiDataReady: path => dataReady(path),
        qiFatal: (title, text) => fatal(title, text),
        onAbort: what => fatal('Quorple Invader', 'The game stopped: ' + what),
      };
      const script = document.createElement('script');
      script.text = code;
      document.body.appendChild(script);
    } catch (error) {
      fatal('Quorple Invader', 'The game could not be loaded (' + error.message + '). ' +
            'Check the connection and reload the page.');
    }
  }

  // --- one tab at a time --------------------------------------------------------------------
  // Two pages of the game would each keep their own copy of the files and the last to save would
  // undo the other's scores. The second page waits, says why, and starts once the first closes.
  const ELSEWHERE = 'Quorple Invader is already open in another tab or window. Play on there, ' +
                    'or close it: the game then starts here by itself.';

  function holdLock() {
    navigator.locks.request(LOCK_NAME, { ifAvailable: true }, lock => {
      if (!lock) {
        progress.parentElement.style.visibility = 'hidden';
        setStatus(ELSEWHERE);
        console.info('Quorple Invader: ' + ELSEWHERE);
        navigator.locks.request(LOCK_NAME, () => {
          progress.parentElement.style.visibility = 'visible';
          startGame();
          return new Promise(() => {});  // held for the life of the page
        });
        return undefined;
      }
      startGame();
      return new Promise(() => {});
    });
  }

  // Without locks (a page served over plain HTTP from another machine), the open page answers
  // a new one's call on a broadcast channel.
  function askAround() {
    if (!('BroadcastChannel' in window)) { startGame(); return; }
    const channel = new BroadcastChannel(LOCK_NAME);
    let running = false, answered = false;
    channel.onmessage = event => {
      if (event.data === 'anyone?' && running) channel.postMessage('here');
      if (event.data === 'here') answered = true;
    };
    const ask = () => {
      answered = false;
      channel.postMessage('anyone?');
      setTimeout(() => {
        if (answered) {
          progress.parentElement.style.visibility = 'hidden';
          setStatus(ELSEWHERE);
          setTimeout(ask, 2000);
        } else {
          progress.parentElement.style.visibility = 'visible';
          running = true;
          startGame();
        }
      }, 300);
    };
    ask();
  }

  if (navigator.locks && navigator.locks.request) holdLock(); else askAround();
})();
