// A static server for the built page on 127.0.0.1 (an ephemeral port).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { acceptWebSocket } from './miniWebSocket.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

// The built page: QUORVEL_PAGE_DIR, else the page/ folder of the build in build/.
export const PAGE_DIR = process.env.QUORVEL_PAGE_DIR || fileURLToPath(new URL('../../../build/page', import.meta.url));

export const WORKER_POLICY = "default-src 'none'; script-src 'self' 'unsafe-eval'; connect-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'";

// `bridge`, when set, is called with each WebSocket connection made to /bridge and the
// function that hands it the text frames.
export async function serveDist(root, state = { bridge: null }) {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + sep) && file !== root) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' };
      // As the host does: the Pine worker under its own policy.
      if (path === '/assets/pine.worker.js') headers['content-security-policy'] = WORKER_POLICY;
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  server.on('upgrade', (req, socket) => {
    if (req.url !== '/bridge' || !state.bridge) {
      socket.destroy();
      return;
    }
    let onText = () => {};
    const ws = acceptWebSocket(req, socket, (text) => onText(text));
    onText = state.bridge(ws);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    state,
    close: () => {
      server.closeAllConnections?.();
      return new Promise((r) => server.close(r));
    },
  };
}
