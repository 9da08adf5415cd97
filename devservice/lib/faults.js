'use strict';

// Per-route faults for tests: a delay, a fixed status, a body cut short of its
// Content-Length, a request that is never answered, a throttled body. A fault
// matches by method (optional) and path: exact, or a prefix when it ends in "*".
// The newest matching fault wins; "times" limits how many requests it hits.

const { HttpError } = require('./http-util');

const MAX_DELAY_MS = 10 * 60 * 1000;

function optionalNumber(body, key, { min = 0, max = Number.MAX_SAFE_INTEGER, integer = true } = {}) {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'number' || !Number.isFinite(value) || (integer && !Number.isInteger(value)) || value < min || value > max) {
    throw new HttpError(400, `"${key}" must be a number from ${min} to ${max}`);
  }
  return value;
}

// Validates a control request body and returns the fault it describes.
function parseFault(body) {
  if (typeof body.path !== 'string' || (!body.path.startsWith('/') && body.path !== '*')) {
    throw new HttpError(400, '"path" must be a path starting with "/" (a trailing "*" matches a prefix)');
  }
  const fault = { path: body.path };
  if (body.method !== undefined) {
    if (typeof body.method !== 'string' || !/^[A-Za-z]+$/.test(body.method)) throw new HttpError(400, '"method" must be an HTTP method');
    fault.method = body.method.toUpperCase();
  }
  fault.delayMs = optionalNumber(body, 'delayMs', { max: MAX_DELAY_MS });
  fault.status = optionalNumber(body, 'status', { min: 100, max: 599 });
  fault.bytesPerSecond = optionalNumber(body, 'bytesPerSecond', { min: 1 });
  fault.truncateAfterBytes = optionalNumber(body, 'truncateAfterBytes');
  fault.times = optionalNumber(body, 'times', { min: 1 });
  if (body.truncate === true && fault.truncateAfterBytes === undefined) fault.truncateFraction = 0.5;
  else if (body.truncate !== undefined && typeof body.truncate !== 'boolean') throw new HttpError(400, '"truncate" must be a boolean');
  if (body.hang !== undefined && typeof body.hang !== 'boolean') throw new HttpError(400, '"hang" must be a boolean');
  if (body.hang === true) fault.hang = true;
  if (body.body !== undefined) {
    if (fault.status === undefined) throw new HttpError(400, '"body" needs "status"');
    fault.body = typeof body.body === 'string' ? body.body : JSON.stringify(body.body);
    fault.contentType = typeof body.contentType === 'string'
      ? body.contentType
      : typeof body.body === 'string' ? 'text/plain; charset=utf-8' : 'application/json; charset=utf-8';
  }
  const effects = ['delayMs', 'status', 'bytesPerSecond', 'truncateAfterBytes', 'truncateFraction'].some((k) => fault[k] !== undefined) || fault.hang;
  if (!effects) throw new HttpError(400, 'a fault needs at least one of delayMs, status, truncate, truncateAfterBytes, hang, bytesPerSecond');
  for (const key of Object.keys(fault)) if (fault[key] === undefined) delete fault[key];
  return fault;
}

class Faults {
  constructor() {
    this.reset();
  }

  reset() {
    this.list = [];
    this.nextId = 1;
  }

  add(fault) {
    const entry = { id: this.nextId++, ...fault, hits: 0 };
    this.list.push(entry);
    return entry;
  }

  remove(id) {
    const before = this.list.length;
    this.list = this.list.filter((f) => f.id !== id);
    return this.list.length !== before;
  }

  matches(fault, method, path) {
    if (fault.method && fault.method !== method) return false;
    if (fault.path === '*') return true;
    if (fault.path.endsWith('*')) return path.startsWith(fault.path.slice(0, -1));
    return path === fault.path;
  }

  // Finds the fault for one request and counts the hit against "times".
  take(method, path) {
    for (let i = this.list.length - 1; i >= 0; i--) {
      const fault = this.list[i];
      if (!this.matches(fault, method, path)) continue;
      fault.hits += 1;
      if (fault.times !== undefined && fault.hits >= fault.times) this.list.splice(i, 1);
      return fault;
    }
    return null;
  }
}

module.exports = { Faults, parseFault };
