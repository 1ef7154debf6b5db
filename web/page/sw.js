// The offline copy: every file of the site is cached when this worker installs, and from then on
// the page is served from that cache, so it opens and measures with the network off. The build
// writes the file list and a version drawn from the files' contents: a changed site gets a new
// cache, and the old one is removed once the new worker takes over.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = `quorvel-${VERSION}`;

self.addEventListener('install', (event) => {
  // 'reload': straight from the server, never a stale copy from the HTTP cache.
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys().then((keys) =>
      Promise.all(keys.filter((k) => k.startsWith('quorvel-') && k !== CACHE).map((k) => caches.delete(k))),
    ),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then(async (cache) => {
      const hit = await cache.match(request, { ignoreSearch: true });
      if (hit) return hit;
      // Any address inside the site opens the page itself.
      if (request.mode === 'navigate') {
        const page = await cache.match('./');
        if (page) return page;
      }
      return fetch(request);
    }),
  );
});
