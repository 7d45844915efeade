// How many of 25 page loads and 25 new bridge sockets get through while N silent TCP
// connections are held open to browser mode. Not a test.
//   QUORVEL_BIN=path/to/quorvel node tests/browser/idle_sockets_bench.mjs [held...]
import { connect } from 'node:net';
import { request } from 'node:http';
import { startQuorvel } from './quorvel.mjs';

const counts = process.argv.slice(2).map(Number);
const binaryPath = process.env.QUORVEL_BIN ?? 'build/quorvel';

function get(port, path, headers, limitMs = 2000) {
  return new Promise((ok) => {
    const req = request({ agent: false, host: '127.0.0.1', port, path, headers: { Host: `127.0.0.1:${port}`, ...headers } }, (res) => {
      res.resume();
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers }));
    });
    req.setTimeout(limitMs, () => req.destroy());
    req.on('error', () => ok({ status: 0 }));
    req.end();
  });
}

function openBridge(port, cookie, limitMs = 2000) {
  return new Promise((ok) => {
    const s = connect(port, '127.0.0.1');
    const done = (v) => { s.destroy(); ok(v); };
    s.setTimeout(limitMs, () => done(false));
    s.on('error', () => done(false));
    s.on('close', () => ok(false));
    s.on('connect', () => s.write(`GET /bridge HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\n` +
      `Cookie: ${cookie}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n` +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n'));
    let text = '';
    s.on('data', (d) => { text += d; if (text.includes('\r\n')) done(text.startsWith('HTTP/1.1 101')); });
  });
}

for (const held of counts) {
  const run = await startQuorvel({});
  const url = new URL(run.url);
  const port = Number(url.port);
  const login = await get(port, url.pathname + url.search, {});
  const cookie = String(login.headers['set-cookie']).split(';')[0];
  const silent = [];
  for (let i = 0; i < held; ++i) {
    const s = connect(port, '127.0.0.1');
    s.on('error', () => {});
    silent.push(s);
  }
  await new Promise((r) => setTimeout(r, 300));
  let pages = 0;
  let bridges = 0;
  for (let i = 0; i < 25; ++i) if ((await get(port, '/', { Cookie: cookie })).status === 200) ++pages;
  for (let i = 0; i < 25; ++i) if (await openBridge(port, cookie)) ++bridges;
  console.log(`${binaryPath}: ${held} silent sockets held: page loads ${pages}/25, new bridges ${bridges}/25`);
  for (const s of silent) s.destroy();
  run.app.kill('SIGTERM');
  await run.exited;
  run.stop();
}
