'use strict';

// Deterministic pseudo-random bytes (AES-128-CTR over zeros): fast, and the
// same seed gives the same archive, so sizes and checksums are stable.

const crypto = require('node:crypto');

function fillNoise(buffer, seed) {
  const key = crypto.createHash('sha256').update(String(seed)).digest().subarray(0, 16);
  const cipher = crypto.createCipheriv('aes-128-ctr', key, Buffer.alloc(16));
  const zeros = Buffer.alloc(Math.min(buffer.length, 1 << 20));
  let offset = 0;
  while (offset < buffer.length) {
    const n = Math.min(zeros.length, buffer.length - offset);
    cipher.update(zeros.subarray(0, n)).copy(buffer, offset);
    offset += n;
  }
  return buffer;
}

function noise(length, seed) {
  return fillNoise(Buffer.alloc(length), seed);
}

module.exports = { fillNoise, noise };
