'use strict';

// Small helpers shared by every route: body reading, replies, HTML escaping.
// Every reply goes through send() so that the per-route faults (truncation,
// throttling) apply the same way to JSON, pages, pictures and archives.

const MAX_BODY_BYTES = 1024 * 1024;

class HttpError extends Error {
  constructor(status, message, extra = {}) {
    super(message);
    this.status = status;
    this.extra = extra;
  }
}

function readRawBody(req) {
  if (req.rawBodyPromise) return req.rawBodyPromise;
  req.rawBodyPromise = new Promise((resolve, reject) => {
    const chunks = [];
    let total = 0;
    req.on('data', (chunk) => {
      total += chunk.length;
      if (total > MAX_BODY_BYTES) {
        reject(new HttpError(413, 'Request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
    // A client that leaves mid-body settles the read instead of leaving it pending.
    req.on('close', () => {
      if (!req.complete) reject(new HttpError(400, 'Request body incomplete'));
    });
  });
  return req.rawBodyPromise;
}

function mediaType(req) {
  return String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
}

// Like a typical JSON body parser: only a JSON content type is read as JSON.
// Returns undefined when the request carries no JSON body at all, and throws
// a 400 when it claims JSON but is not.
async function readJson(req) {
  const raw = await readRawBody(req);
  if (mediaType(req) !== 'application/json' && !mediaType(req).endsWith('+json')) {
    noteBody(req, 'none', []);
    return undefined;
  }
  if (raw.length === 0) {
    noteBody(req, 'empty', []);
    return undefined;
  }
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    noteBody(req, 'invalid-json', []);
    throw new HttpError(400, 'Malformed JSON body');
  }
  const isObject = value !== null && typeof value === 'object' && !Array.isArray(value);
  noteBody(req, isObject ? 'json-object' : 'json', isObject ? Object.keys(value) : []);
  return value;
}

async function readForm(req) {
  const raw = await readRawBody(req);
  const type = mediaType(req);
  if (type === 'application/json') {
    const value = await readJson(req);
    const out = {};
    if (value && typeof value === 'object') {
      for (const [k, v] of Object.entries(value)) out[k] = v == null ? '' : String(v);
    }
    return out;
  }
  const params = new URLSearchParams(raw.toString('utf8'));
  const out = {};
  for (const [k, v] of params) out[k] = v;
  noteBody(req, type === 'application/x-www-form-urlencoded' ? 'form' : 'other', Object.keys(out));
  return out;
}

// The request log keeps only the shape of a body: member names, never values.
function noteBody(req, kind, keys) {
  if (req.logEntry) {
    req.logEntry.bodyType = kind;
    req.logEntry.bodyKeys = keys;
  }
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function send(req, res, status, headers, body) {
  const buffer = Buffer.isBuffer(body) ? body : Buffer.from(body == null ? '' : String(body), 'utf8');
  const fault = req.fault || {};
  // A 304 describes the stored body, whose length is not this empty one.
  const allHeaders = status === 304 ? { ...headers } : { ...headers, 'Content-Length': buffer.length };
  if (res.headersSent || res.destroyed) return;
  // Recorded here too: a cut-short reply never reaches 'finish'.
  if (req.logEntry) req.logEntry.status = status;
  res.writeHead(status, allHeaders);
  if (req.method === 'HEAD' || status === 204 || status === 304) {
    res.end();
    return;
  }
  let limit = buffer.length;
  if (fault.truncateAfterBytes != null) limit = Math.min(buffer.length, fault.truncateAfterBytes);
  else if (fault.truncateFraction != null) limit = Math.floor(buffer.length * fault.truncateFraction);
  const payload = limit < buffer.length ? buffer.subarray(0, limit) : buffer;
  const cut = payload.length < buffer.length;

  const finish = () => {
    if (cut) {
      // The promised length is never reached: the client sees a short body.
      res.socket?.destroy();
    } else {
      res.end();
    }
  };
  if (fault.bytesPerSecond > 0) {
    writeThrottled(res, payload, fault.bytesPerSecond, finish);
  } else if (payload.length === 0) {
    finish();
  } else {
    res.write(payload, finish);
  }
}

// Writes in ticks of 50 ms so the average rate stays at bytesPerSecond.
function writeThrottled(res, buffer, bytesPerSecond, done) {
  const tickMs = 50;
  const perTick = Math.max(1, Math.floor((bytesPerSecond * tickMs) / 1000));
  let offset = 0;
  let timer = null;
  const stop = () => clearTimeout(timer);
  res.on('close', stop);
  const tick = () => {
    if (res.destroyed) return;
    if (offset >= buffer.length) {
      res.off('close', stop);
      done();
      return;
    }
    const slice = buffer.subarray(offset, offset + perTick);
    offset += slice.length;
    res.write(slice);
    timer = setTimeout(tick, tickMs);
  };
  tick();
}

const JSON_TYPE = 'application/json; charset=utf-8';
const HTML_TYPE = 'text/html; charset=utf-8';

function sendJson(req, res, status, value, headers = {}) {
  send(req, res, status, { 'Content-Type': JSON_TYPE, 'Cache-Control': 'no-store', ...headers }, JSON.stringify(value));
}

function sendHtml(req, res, status, html, headers = {}) {
  send(req, res, status, { 'Content-Type': HTML_TYPE, 'Cache-Control': 'no-store', ...headers }, html);
}

function sendError(req, res, status, message, extra = {}) {
  sendJson(req, res, status, { success: false, message, ...extra });
}

function escapeHtml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function isLoopback(address) {
  if (!address) return false;
  return address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1' || address.startsWith('127.');
}

module.exports = {
  HttpError,
  readRawBody,
  readJson,
  readForm,
  isObject,
  send,
  sendJson,
  sendHtml,
  sendError,
  escapeHtml,
  isLoopback,
  JSON_TYPE,
  HTML_TYPE,
};
