// Keeps the whole site in the browser once it has been loaded, so the game starts and plays
// without a connection. The site builder fills in the version and the file list; a new build
// brings a new worker, which replaces the old copy.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'quorple-invader-' + VERSION;

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith('quorple-invader-') && k !== CACHE).map(k => caches.delete(k))))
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
