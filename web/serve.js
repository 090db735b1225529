// A small web server for the page: serves one folder on this machine, compressed when the
// browser takes gzip, and prints the address. Port 0 picks a free one.
//   node web/serve.js FOLDER [PORT] [--host ADDRESS]
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.json': 'application/json',
};

// Compressed copies, made once per file version.
const packed = new Map();
function gzipped(file, stat) {
  const key = file + ':' + stat.mtimeMs + ':' + stat.size;
  if (!packed.has(key)) packed.set(key, zlib.gzipSync(fs.readFileSync(file), {level: 9}));
  return packed.get(key);
}

function serve(root, port, host, onListening) {
  root = path.resolve(root);
  const server = http.createServer((req, res) => {
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end('bad request');
      return;
    }
    if (urlPath.endsWith('/')) urlPath += 'index.html';
    const file = path.join(root, path.normalize(urlPath));
    // Nothing outside the folder.
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end('forbidden');
      return;
    }
    fs.stat(file, (err, stat) => {
      if (err || !stat.isFile()) {
        res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
      const body = gzip ? gzipped(file, stat) : fs.readFileSync(file);
      if (gzip) headers['Content-Encoding'] = 'gzip';
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
  server.listen(port, host, () => onListening(server));
  return server;
}

module.exports = {serve};

if (require.main === module) {
  const args = process.argv.slice(2);
  const hostAt = args.indexOf('--host');
  const host = hostAt >= 0 ? args.splice(hostAt, 2)[1] : '127.0.0.1';
  const root = args[0] || 'build-web';
  const port = Number(args[1] || 8080);
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    console.error(`serve: ${root} holds no index.html; build it with: bash scripts/setup.sh web`);
    process.exit(2);
  }
  serve(root, port, host, (server) => {
    const a = server.address();
    console.log(`serving the game at http://${host}:${a.port}/ (Ctrl+C stops)`);
  }).on('error', (e) => {
    console.error(`serve: ${e.message}`);
    process.exit(2);
  });
}
