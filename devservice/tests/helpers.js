'use strict';

// Shared test helpers: an in-process service on an ephemeral port, small HTTP
// clients, the browser sign-in done the way a scripted browser would, and a
// zip reader that checks every entry's CRC.

const http = require('node:http');
const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { createService } = require('../lib/service');

async function startService(options = {}) {
  const service = createService(options);
  const port = await service.listen(0);
  return { service, port, origin: `http://127.0.0.1:${port}`, close: () => service.close() };
}

// Raw HTTP so that status, headers and body are seen exactly as sent
// (no redirect following, no decompression).
function request(origin, method, path, { headers = {}, body, json } = {}) {
  return new Promise((resolve, reject) => {
    let payload = body;
    const allHeaders = { ...headers };
    if (json !== undefined) {
      payload = JSON.stringify(json);
      if (!Object.keys(allHeaders).some((h) => h.toLowerCase() === 'content-type')) allHeaders['Content-Type'] = 'application/json';
    }
    if (payload !== undefined) allHeaders['Content-Length'] = Buffer.byteLength(payload);
    const req = http.request(`${origin}${path}`, { method, headers: allHeaders, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        const text = raw.toString('utf8');
        let data;
        if (String(res.headers['content-type'] || '').startsWith('application/json')) {
          try {
            data = JSON.parse(text);
          } catch {
            data = undefined;
          }
        }
        resolve({ status: res.statusCode, headers: res.headers, raw, text, json: data });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

async function control(origin, method, path, body) {
  const res = await request(origin, method, `/__control${path}`, body === undefined ? {} : { json: body });
  if (res.status !== 200) throw new Error(`control ${method} ${path} answered ${res.status}: ${res.text}`);
  return res.json;
}

function newVerifier() {
  return crypto.randomBytes(32).toString('base64url');
}

function challengeOf(verifier) {
  return crypto.createHash('sha256').update(verifier).digest('base64url');
}

// Submits the sign-in form and returns the code and state of the return link.
async function browserSignIn(origin, { email = 'ann@example.com', password = 'ann-password', state, verifier = newVerifier() } = {}) {
  state = state ?? crypto.randomBytes(16).toString('base64url');
  const form = new URLSearchParams({ email, password, code_challenge: challengeOf(verifier), state }).toString();
  const res = await request(origin, 'POST', '/oauth2/authorize', {
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: form,
  });
  if (res.status !== 303) throw new Error(`sign-in answered ${res.status}`);
  const link = new URL(res.headers.location);
  return { code: link.searchParams.get('code'), state: link.searchParams.get('state'), verifier, link, res };
}

function exchange(origin, body) {
  return request(origin, 'POST', '/api/oauth2/token', { json: body });
}

// Signs in through the browser and the token exchange; returns the token pair.
async function signedIn(origin, user = {}) {
  const { code, verifier } = await browserSignIn(origin, user);
  const res = await exchange(origin, { authorizationCode: code, codeVerifier: verifier, deviceName: 'TEST-PC', deviceIp: 'f'.repeat(64) });
  if (res.status !== 201) throw new Error(`exchange answered ${res.status}`);
  return res.json.data;
}

function jwtPayload(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

function bearer(token) {
  return { Authorization: `Bearer ${token}` };
}

// Reads a whole zip through its central directory and checks each CRC.
function readZip(buffer) {
  const eocd = buffer.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (eocd < 0) throw new Error('no end of central directory');
  const count = buffer.readUInt16LE(eocd + 10);
  let at = buffer.readUInt32LE(eocd + 16);
  const entries = [];
  for (let i = 0; i < count; i++) {
    if (buffer.readUInt32LE(at) !== 0x02014b50) throw new Error('bad central header');
    const method = buffer.readUInt16LE(at + 10);
    const crc = buffer.readUInt32LE(at + 16);
    const compressedSize = buffer.readUInt32LE(at + 20);
    const size = buffer.readUInt32LE(at + 24);
    const nameLength = buffer.readUInt16LE(at + 28);
    const extra = buffer.readUInt16LE(at + 30);
    const comment = buffer.readUInt16LE(at + 32);
    const local = buffer.readUInt32LE(at + 42);
    const name = buffer.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    at += 46 + nameLength + extra + comment;
    if (buffer.readUInt32LE(local) !== 0x04034b50) throw new Error(`bad local header for ${name}`);
    const dataAt = local + 30 + buffer.readUInt16LE(local + 26) + buffer.readUInt16LE(local + 28);
    const stored = buffer.subarray(dataAt, dataAt + compressedSize);
    const data = method === 8 ? zlib.inflateRawSync(stored) : Buffer.from(stored);
    if (data.length !== size) throw new Error(`size mismatch for ${name}`);
    if ((zlib.crc32(data) >>> 0) !== crc) throw new Error(`CRC mismatch for ${name}`);
    entries.push({ name, data, method });
  }
  return entries;
}

module.exports = {
  startService,
  request,
  control,
  newVerifier,
  challengeOf,
  browserSignIn,
  exchange,
  signedIn,
  jwtPayload,
  bearer,
  readZip,
};
