// Keeps the whole site in the browser once it has been loaded, so the game starts and plays
// without a connection. The site builder fills in the version and the list of files with a hash
// of each one's content. A new build brings a new worker, which copies over what has not changed
// and downloads only the rest; the page then says that a new version is ready and takes it when
// no game is under way.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const PREFIX = 'quorple-invader-';
const CACHE = PREFIX + VERSION;
// Each copy keeps the hashes of the files it holds under this name.
const HASHES = './qi-file-hashes.json';

async function hashesOf(cache) {
  const kept = await cache.match(HASHES);
  if (!kept) return {};
  try {
    return await kept.json();
  } catch (error) {
    return {};
  }
}

// The copies of earlier versions, with the hashes of what each holds.
async function earlierCopies() {
  const names = (await caches.keys()).filter(name => name.startsWith(PREFIX) && name !== CACHE);
  return Promise.all(names.map(async name => {
    const cache = await caches.open(name);
    return { cache, hashes: await hashesOf(cache) };
  }));
}

async function fill() {
  const cache = await caches.open(CACHE);
  const earlier = await earlierCopies();
  const have = await hashesOf(cache);
  const hashes = {};
  await Promise.all(FILES.map(async ([path, hash]) => {
    hashes[path] = hash;
    if (have[path] === hash && await cache.match(path)) return;
    for (const copy of earlier) {
      if (copy.hashes[path] !== hash) continue;
      const kept = await copy.cache.match(path);
      if (kept) return cache.put(path, kept);
    }
    // Past the browser's own cache, which may hold the file of an earlier build.
    const response = await fetch(new Request(path, { cache: 'no-cache' }));
    if (!response.ok) throw new Error(path + ': HTTP ' + response.status);
    return cache.put(path, response);
  }));
  await cache.put(HASHES, new Response(JSON.stringify(hashes), { headers: { 'Content-Type': 'application/json' } }));
}

self.addEventListener('install', event => {
  event.waitUntil(fill().then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith(PREFIX) && k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(async cache => {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    if (request.mode === 'navigate') {
      const page = await cache.match('./');
      if (page && !navigator.onLine) return page;
    }
    return fetch(request);
  }));
});
