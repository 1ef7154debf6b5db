// A small static server for the built site: the right content types (a browser compiles
// WebAssembly as it downloads only when it is served as application/wasm), no caching beyond
// revalidation (the service worker keeps the offline copy), nothing outside the folder.
// Usage: node web/serve.mjs SITE_DIR [PORT, default 8080] [HOST, default 127.0.0.1]
// As a module: serveSite(dir, { port, host, onRequest }) resolves to the listening server;
// onRequest(method, path) sees every request (the browser tests count them).
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

export function serveSite(dir, { port = 8080, host = '127.0.0.1', onRequest = () => {} } = {}) {
  const root = path.resolve(dir);
  const server = http.createServer(async (req, res) => {
    onRequest(req.method, req.url);
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, 'http://site').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (pathname.endsWith('/')) pathname += 'index.html';
    const file = path.join(root, pathname);
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    let info;
    try {
      info = await stat(file);
    } catch {
      info = null;
    }
    if (!info || !info.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node web/serve.mjs SITE_DIR [PORT] [HOST]');
    process.exit(2);
  }
  const server = await serveSite(dir, { port: Number(port), host });
  const { port: bound } = server.address();
  console.log(`Quorvel: http://localhost:${bound}/ (serving ${path.resolve(dir)}; Ctrl+C stops)`);
}
