'use strict';

// Minimal HS256 JSON Web Tokens: enough to issue and check this service's own
// access tokens. Only HS256 is accepted on verification, so a token that names
// another algorithm (or "none") is refused rather than trusted.

const crypto = require('node:crypto');

function base64url(input) {
  return Buffer.from(input).toString('base64url');
}

function sign(payload, secret) {
  const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = base64url(JSON.stringify(payload));
  const signature = crypto.createHmac('sha256', secret).update(`${header}.${body}`).digest('base64url');
  return `${header}.${body}.${signature}`;
}

// Returns { payload } or { error } with a short reason; never throws.
function verify(token, secret, { now = Date.now(), ignoreExpiry = false } = {}) {
  if (typeof token !== 'string' || token.length === 0) return { error: 'missing token' };
  const parts = token.split('.');
  if (parts.length !== 3) return { error: 'malformed token' };
  let header;
  let payload;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    payload = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return { error: 'malformed token' };
  }
  if (!header || header.alg !== 'HS256') return { error: 'unsupported algorithm' };
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return { error: 'malformed token' };
  const expected = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    return { error: 'bad signature' };
  }
  if (typeof payload.exp !== 'number') return { error: 'missing expiry' };
  if (!ignoreExpiry && now / 1000 >= payload.exp) return { error: 'token expired', payload };
  return { payload };
}

module.exports = { sign, verify };
