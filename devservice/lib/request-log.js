'use strict';

// The log of received requests, for tests to assert what a client sent. It
// records which headers were present and the shape of bodies, never values
// that could be secrets: query values are kept only for known harmless names,
// Authorization only by its scheme, bodies only by their member names.

const MAX_ENTRIES = 5000;
const VISIBLE_QUERY = new Set(['type', 'from', 'register', 'code_challenge_method', 'EIO', 'transport', 't']);
const VISIBLE_HEADERS = new Set(['content-type', 'content-length', 'accept', 'user-agent', 'upgrade', 'connection']);

function redactQuery(rawQuery) {
  if (!rawQuery) return '';
  return rawQuery
    .split('&')
    .map((pair) => {
      const at = pair.indexOf('=');
      if (at < 0) return pair;
      const name = pair.slice(0, at);
      return VISIBLE_QUERY.has(decodeURIComponentSafe(name)) ? pair : `${name}=[redacted]`;
    })
    .join('&');
}

function decodeURIComponentSafe(text) {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch {
    return text;
  }
}

class RequestLog {
  constructor() {
    this.reset();
  }

  reset() {
    this.entries = [];
    this.seq = 0;
  }

  push(entry) {
    entry.seq = ++this.seq;
    entry.time = new Date().toISOString();
    this.entries.push(entry);
    if (this.entries.length > MAX_ENTRIES) this.entries.shift();
    return entry;
  }

  // One HTTP request (or WebSocket upgrade) as it arrives.
  http(req, path, rawQuery, { upgrade = false } = {}) {
    const headers = Object.keys(req.headers).sort();
    const visible = {};
    for (const name of headers) if (VISIBLE_HEADERS.has(name)) visible[name] = req.headers[name];
    const auth = req.headers.authorization;
    return this.push({
      kind: upgrade ? 'upgrade' : 'http',
      method: req.method,
      path,
      query: redactQuery(rawQuery),
      headers,
      headerValues: visible,
      authorization: auth === undefined ? null : String(auth).trim().split(/\s+/)[0] || '',
      bodyType: null,
      bodyKeys: [],
      status: null,
      fault: null,
    });
  }

  // Socket.IO namespace events: whether an auth object and a token were sent.
  socket(event, details) {
    return this.push({ kind: 'socket', event, ...details });
  }

  query({ path, method, kind, since } = {}) {
    return this.entries.filter(
      (e) =>
        (path === undefined || e.path === path) &&
        (method === undefined || e.method === method) &&
        (kind === undefined || e.kind === kind) &&
        (since === undefined || e.seq > since),
    );
  }
}

module.exports = { RequestLog, redactQuery };
