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

  // --- messages ---------------------------------------------------------------------------
  // Notices are the game's own messages once it runs: they fit the screen as its messages do, and
  // over play they hold it until read. Before that they wait.
  const shownNotices = new Set();
  const waitingNotices = [];
  // Each kind of notice is shown once a page: a full disk is not news the second time.
  function notice(kind, text) {
    if (shownNotices.has(kind)) return;
    shownNotices.add(kind);
    console.info('Quorple Invader: ' + text);
    if (started) tellGame(text);
    else waitingNotices.push(text);
  }

  function tellGame(text) {
    try {
      Module.ccall('qi_notice', null, ['string'], [text]);
    } catch (error) {
      console.warn('Quorple Invader: the game could not show: ' + text);
    }
  }

  // A quiet line at the foot of the page, for news that need not stop anything.
  let lineTimer = 0;
  function say(text, ms) {
    const line = $('line');
    line.textContent = text;
    line.style.display = 'block';
    clearTimeout(lineTimer);
    if (ms) lineTimer = setTimeout(() => { line.style.display = 'none'; }, ms);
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
  const storage = { usable: true, syncing: false, again: false, queued: false, retried: false,
                    askedToKeep: false };

  function storageProblem(error, whileLoading) {
    const name = (error && (error.name || error.message)) || String(error);
    console.warn('Quorple Invader: storage: ' + name);
    if (/Quota/i.test(name)) {
      notice('storage-full', 'The browser\'s storage is full, so the latest settings and scores ' +
             'could not be kept. The game plays on and tries again at the next change; until then ' +
             'they last until this page is closed.');
    } else if (whileLoading) {
      storage.usable = false;
      notice('storage-refused', 'This browser does not let the game keep files (private browsing ' +
             'can do this), so settings and high scores last only until this page is closed.');
    } else {
      // Whatever it was, the next change is written again, with everything this page holds.
      notice('storage-failed', 'The browser did not keep the latest settings and scores (' + name +
             '). They are written again at the next change; until then they last until this page is closed.');
    }
  }

  // The file system's sync to IndexedDB reports neither a transaction that aborts (how a full
  // disk shows itself, at commit) nor a failed write, and then never calls back. Its one write
  // transaction is watched here, so that every sync ends with an answer.
  function answerEverySync() {
    const IDBFS = FS.filesystems.IDBFS;
    const reconcile = IDBFS.reconcile;
    IDBFS.reconcile = function (src, dst, callback) {
      let answered = false;
      const answer = error => {
        if (answered) return;
        answered = true;
        callback(error);
      };
      const db = src.type === 'remote' ? src.db : dst.db;
      const open = db.transaction;
      db.transaction = function () {
        db.transaction = open;
        const transaction = open.apply(db, arguments);
        let failed = null;
        transaction.addEventListener('error', event => { failed = failed || event.target.error; });
        transaction.addEventListener('abort', () =>
          answer(transaction.error || failed || new DOMException('The files were not written', 'AbortError')));
        transaction.addEventListener('complete', () => answer(failed));
        return transaction;
      };
      try {
        return reconcile.call(this, src, dst, answer);
      } finally {
        db.transaction = open;
      }
    };
  }

  // A browser short of space may clear a site's storage unless asked to keep it: asked once the
  // game has something of the player's to keep, and said (once per browser) when it declines.
  function askToKeepFiles() {
    if (storage.askedToKeep || !navigator.storage || !navigator.storage.persist) return;
    storage.askedToKeep = true;
    navigator.storage.persisted()
      .then(kept => kept || navigator.storage.persist())
      .then(kept => {
        if (kept) return;
        console.info('Quorple Invader: the browser may clear the stored files when short of space');
        let said = false;
        try { said = localStorage.getItem('qi-keep-refused') === '1'; localStorage.setItem('qi-keep-refused', '1'); }
        catch (error) { said = false; }
        if (!said) {
          say('This browser did not agree to keep the game\'s files for good: if it runs short of space, ' +
              'it may clear your settings and high scores.', 12000);
        }
      })
      .catch(error => console.warn('Quorple Invader: storage: ' + error));
  }

  function saveToStorage() {
    if (!storage.usable) return;
    if (storage.syncing) { storage.again = true; return; }
    storage.syncing = true;
    try {
      FS.syncfs(false, afterSave);
    } catch (error) {
      afterSave(error);
    }
  }

  function afterSave(error) {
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
    } else {
      askToKeepFiles();
    }
    if (storage.again) { storage.again = false; saveToStorage(); }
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
    answerEverySync();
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

  // --- typing ---------------------------------------------------------------------------------
  // A canvas takes no text: a phone shows its keyboard only for a text field, input methods
  // compose only in one, and a paste lands only in one. While the game takes text (the name box),
  // the page's own field holds the focus and hands on what it gets. Keys of a real keyboard still
  // reach the game as before: their text is taken from the key press, which never lands here.
  let takingText = false;

  function followTyping(canvas) {
    const field = $('typing');
    let composing = false;
    const hand = text => { if (text && started) Module.ccall('qi_text', null, ['string'], [text]); };
    field.addEventListener('compositionstart', () => { composing = true; });
    field.addEventListener('compositionend', event => {
      composing = false;
      hand(event.data);
      field.value = '';
    });
    field.addEventListener('input', event => {
      if (composing || event.isComposing) return;
      hand(field.value);
      field.value = '';
    });
    // The field stays empty, so a phone's erase and Enter come as edits rather than keys.
    field.addEventListener('beforeinput', event => {
      if (event.inputType === 'deleteContentBackward' && !field.value) {
        event.preventDefault();
        Module._qi_edit_key(0);
      } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
        event.preventDefault();
        Module._qi_edit_key(1);
      }
    });
    // Ctrl+V (or Cmd+V) is left to the browser, which pastes into the field: the game's own
    // paste cannot read the system's clipboard from a page.
    window.addEventListener('keydown', event => {
      if (takingText && (event.ctrlKey || event.metaKey) && !event.altKey && (event.key === 'v' || event.key === 'V')) {
        if (document.activeElement !== field) field.focus({ preventScroll: true });
        event.stopImmediatePropagation();
      }
    }, true);
    // Some phones raise the keyboard only for a focus that a touch gives.
    const again = () => { if (takingText && document.activeElement !== field) field.focus({ preventScroll: true }); };
    canvas.addEventListener('touchend', again);
    canvas.addEventListener('mouseup', again);
    return active => {
      takingText = active;
      if (active) {
        field.value = '';
        field.focus({ preventScroll: true });
      } else if (document.activeElement === field) {
        field.blur();
        canvas.focus({ preventScroll: true });
      }
    };
  }

  // --- leaving ----------------------------------------------------------------------------------
  // During play the page keeps a history entry of its own on top, so the browser's Back (a
  // phone's Back gesture) stays on the page and is the game's Back key: it asks "Exit the game?".
  // With a game under way or a score waiting for its name, leaving asks the browser's question.
  const stake = { inProgress: false, pending: false };
  let ownEntry = false;      // our entry is on top of the history
  let droppingEntry = false; // our entry is being taken away: its popstate is ours

  function atStake(inProgress, pending) {
    stake.inProgress = inProgress;
    stake.pending = pending;
    if (inProgress && !ownEntry) {
      history.pushState({ qi: 'play' }, '');
      ownEntry = true;
    } else if (!inProgress && ownEntry && !droppingEntry) {
      // Out of play Back leaves the page again, at the first press.
      droppingEntry = true;
      ownEntry = false;
      history.back();
    }
    window.dispatchEvent(new Event('qi-stake'));
  }

  function followLeaving() {
    window.addEventListener('popstate', () => {
      if (droppingEntry) { droppingEntry = false; return; }
      if (!ownEntry) return;
      ownEntry = false;
      if (!stake.inProgress) return;
      history.pushState({ qi: 'play' }, '');
      ownEntry = true;
      Module._qi_back();
    });
    window.addEventListener('beforeunload', event => {
      if (!stake.inProgress && !stake.pending) return undefined;
      event.preventDefault();
      event.returnValue = '';
      return '';
    });
  }

  // --- full screen ------------------------------------------------------------------------------
  // The browser leaves full screen by itself (Escape, a gesture): the game's switch follows.
  function followFullScreen() {
    // Leaving full screen when the page is not in it (a setting that asked for it at the start is
    // taken back) is nothing to complain about on the console.
    for (const name of ['exitFullscreen', 'webkitExitFullscreen']) {
      const exit = document[name];
      if (!exit) continue;
      document[name] = function () {
        if (document.fullscreenElement || document.webkitFullscreenElement) return exit.call(document);
        return Promise.resolve();
      };
    }
    const changed = () => {
      if (started) Module._qi_full_screen_changed(document.fullscreenElement || document.webkitFullscreenElement ? 1 : 0);
    };
    document.addEventListener('fullscreenchange', changed);
    document.addEventListener('webkitfullscreenchange', changed);
  }

  // --- new versions -----------------------------------------------------------------------------
  // A new build's worker takes over while this page runs an older one: the page says so and takes
  // the new version at the next moment no game is under way and no score waits for its name.
  const TAKE_UPDATE_MS = 2500;

  const LOOK_FOR_UPDATES_MS = 60 * 60 * 1000;

  function followUpdates() {
    if (!('serviceWorker' in navigator)) return;
    // The first worker to take the page holds this very version; any later one a newer build.
    let controlled = !!navigator.serviceWorker.controller;
    let ready = false;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      const newer = controlled;
      controlled = true;
      if (!newer || ready) return;
      ready = true;
      console.info('Quorple Invader: a new version is ready');
      takeUpdate();
    });
    // The browser looks for a new build at each visit; a page kept open looks now and then.
    setInterval(() => {
      navigator.serviceWorker.getRegistration().then(r => r && r.update()).catch(() => {});
    }, LOOK_FOR_UPDATES_MS);
  }

  function takeUpdate() {
    const busy = () => stake.inProgress || stake.pending;
    say(busy() ? 'A new version of Quorple Invader is ready. It starts when this game is over.'
               : 'A new version of Quorple Invader is ready. Starting it…');
    const whenFree = () => {
      if (busy()) return;
      window.removeEventListener('qi-stake', whenFree);
      say('A new version of Quorple Invader is ready. Starting it…');
      // A moment to read it; a game begun meanwhile puts it off again.
      setTimeout(() => { if (busy()) window.addEventListener('qi-stake', whenFree); else location.reload(); },
                 TAKE_UPDATE_MS);
    };
    window.addEventListener('qi-stake', whenFree);
    whenFree();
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
      const typing = followTyping($('canvas'));
      followLeaving();
      followFullScreen();
      followUpdates();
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
          // After the first frame's call returns: the game is not yet in its loop here.
          setTimeout(() => {
            for (const text of waitingNotices.splice(0)) tellGame(text);
          }, 0);
          pump();
        },
        qiTextField: active => typing(active),
        qiAtStake: (inProgress, pending) => atStake(inProgress, pending),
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

  // A tab that played and is reloaded takes the game back at once: a tab that waited behind it
  // and got the game while the reload was under way gives it back (and the files it holds were
  // written at every change).
  const PLAYED_HERE = 'qi-played-here';
  const HANDOVER_MS = 3000;
  let gameBegun = false;
  let attempt = 0;

  function reloadedAfterPlay() {
    let played = false;
    try { played = sessionStorage.getItem(PLAYED_HERE) === '1'; } catch (error) { played = false; }
    const navigation = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
    return played && !!navigation && navigation.type === 'reload';
  }

  function playHere() {
    try { sessionStorage.setItem(PLAYED_HERE, '1'); } catch (error) { /* only the hand-back is lost */ }
    progress.parentElement.style.visibility = 'visible';
    if (!gameBegun) {
      gameBegun = true;
      startGame();
    }
    return new Promise(() => {});  // held for the life of the page
  }

  function takenBack() {
    if (!gameBegun) { waitForLock(); return; }
    // Started here meanwhile: back to waiting, with nothing to ask about on the way.
    stake.inProgress = stake.pending = false;
    location.reload();
  }

  function waitForLock() {
    const mine = ++attempt;
    progress.parentElement.style.visibility = 'hidden';
    setStatus(ELSEWHERE);
    console.info('Quorple Invader: ' + ELSEWHERE);
    navigator.locks.request(LOCK_NAME, async () => {
      // The playing tab may only be reloading: a tab out of sight gives it a moment to come back.
      if (document.visibilityState === 'hidden') await new Promise(done => setTimeout(done, HANDOVER_MS));
      if (mine !== attempt) return undefined;
      return playHere();
    }).catch(() => { if (mine === attempt) takenBack(); });
  }

  function holdLock() {
    const mine = ++attempt;
    const options = reloadedAfterPlay() ? { steal: true } : { ifAvailable: true };
    navigator.locks.request(LOCK_NAME, options, lock => {
      if (!lock) { waitForLock(); return undefined; }
      return playHere();
    }).catch(() => { if (mine === attempt) takenBack(); });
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
