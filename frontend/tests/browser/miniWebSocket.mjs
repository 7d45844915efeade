// Just enough of a WebSocket server for the tests: the handshake, and unfragmented text
// frames (masked from the page, unmasked to it).
import { createHash } from 'node:crypto';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

export function acceptWebSocket(req, socket, onText) {
  const key = req.headers['sec-websocket-key'];
  const accept = createHash('sha1')
    .update(key + GUID)
    .digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' + `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
  let buffer = Buffer.alloc(0);
  socket.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      if (buffer.length < 2) return;
      const opcode = buffer[0] & 0x0f;
      let len = buffer[1] & 0x7f;
      let at = 2;
      if (len === 126) {
        if (buffer.length < 4) return;
        len = buffer.readUInt16BE(2);
        at = 4;
      } else if (len === 127) {
        if (buffer.length < 10) return;
        len = Number(buffer.readBigUInt64BE(2));
        at = 10;
      }
      if (buffer.length < at + 4 + len) return;
      const mask = buffer.subarray(at, at + 4);
      const data = Buffer.from(buffer.subarray(at + 4, at + 4 + len));
      for (let i = 0; i < data.length; i++) data[i] ^= mask[i % 4];
      buffer = buffer.subarray(at + 4 + len);
      if (opcode === 0x8) {
        socket.end();
        return;
      }
      if (opcode === 0x1) onText(data.toString('utf8'));
    }
  });
  return {
    send(text) {
      const body = Buffer.from(text, 'utf8');
      const head =
        body.length < 126
          ? Buffer.from([0x81, body.length])
          : body.length < 65536
            ? Buffer.from([0x81, 126, body.length >> 8, body.length & 0xff])
            : Buffer.concat([
                Buffer.from([0x81, 127]),
                (() => {
                  const b = Buffer.alloc(8);
                  b.writeBigUInt64BE(BigInt(body.length));
                  return b;
                })(),
              ]);
      socket.write(Buffer.concat([head, body]));
    },
    drop() {
      socket.destroy();
    },
  };
}
