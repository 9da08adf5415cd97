'use strict';

// PKCE (RFC 7636), method S256 only: the challenge is base64url(SHA-256(verifier))
// without padding, which is always 43 characters.

const crypto = require('node:crypto');

const VERIFIER_PATTERN = /^[A-Za-z0-9\-._~]{43,128}$/;
const CHALLENGE_PATTERN = /^[A-Za-z0-9\-_]{43}$/;

function challengeFor(verifier) {
  return crypto.createHash('sha256').update(verifier, 'utf8').digest('base64url');
}

function isValidVerifier(verifier) {
  return typeof verifier === 'string' && VERIFIER_PATTERN.test(verifier);
}

function isValidChallenge(challenge) {
  return typeof challenge === 'string' && CHALLENGE_PATTERN.test(challenge);
}

function verifierMatches(verifier, challenge) {
  if (!isValidVerifier(verifier) || !isValidChallenge(challenge)) return false;
  const a = Buffer.from(challengeFor(verifier));
  const b = Buffer.from(challenge);
  return a.length === b.length && crypto.timingSafeEqual(a, b);
}

module.exports = { challengeFor, isValidVerifier, isValidChallenge, verifierMatches };
