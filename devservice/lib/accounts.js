'use strict';

// Users, authorization codes and sign-in sessions (one per refresh token), kept
// in memory. Access tokens are stateless JWTs; refresh tokens are opaque and
// looked up here, so a sign-out can revoke them.

const crypto = require('node:crypto');
const jwt = require('./jwt');
const pkce = require('./pkce');

const DEMO_USERS = [
  { id: 7, name: 'Ann Editor', email: 'ann@example.com', password: 'ann-password', isInhouseEditer: 1 },
  { id: 8, name: 'Bob Cutter', email: 'bob@example.com', password: 'bob-password', isInhouseEditer: 0 },
  { id: 9, name: 'Chloé Nguyễn', email: 'chloe@example.com', password: 'chloe-password', isInhouseEditer: 0 },
];

const DEFAULT_ACCESS_SECONDS = 15 * 60;
const DEFAULT_REFRESH_SECONDS = 30 * 24 * 3600;
const DEFAULT_CODE_SECONDS = 10 * 60;

function randomToken(bytes = 32) {
  return crypto.randomBytes(bytes).toString('base64url');
}

function normaliseEmail(email) {
  return String(email || '').trim().toLowerCase();
}

class Accounts {
  constructor({ jwtSecret }) {
    this.jwtSecret = jwtSecret;
    this.reset();
  }

  reset() {
    this.users = new Map(DEMO_USERS.map((u) => [u.id, { ...u, deactivated: false }]));
    this.nextUserId = 100;
    this.codes = new Map();
    this.sessions = new Map(); // refresh token -> session
    this.sessionLog = [];
    // Deactivated users whose next socket connection is let in and then told (restart case).
    this.admitDeactivatedOnce = new Set();
    this.resetLifetimes();
  }

  resetLifetimes() {
    this.accessSeconds = DEFAULT_ACCESS_SECONDS;
    this.refreshSeconds = DEFAULT_REFRESH_SECONDS;
    this.codeSeconds = DEFAULT_CODE_SECONDS;
  }

  // --- users ---

  findByEmail(email) {
    const wanted = normaliseEmail(email);
    for (const user of this.users.values()) if (user.email === wanted) return user;
    return null;
  }

  // Accepts { userId } or { email } (or a bare id / e-mail) as control endpoints do.
  findUser(ref) {
    if (ref == null) return null;
    if (typeof ref === 'number') return this.users.get(ref) || null;
    if (typeof ref === 'string') return /^\d+$/.test(ref) ? this.users.get(Number(ref)) || null : this.findByEmail(ref);
    if (ref.userId != null) return this.findUser(typeof ref.userId === 'string' ? Number(ref.userId) : ref.userId);
    if (ref.email != null) return this.findByEmail(ref.email);
    return null;
  }

  checkPassword(email, password) {
    const user = this.findByEmail(email);
    if (!user || typeof password !== 'string') return null;
    const a = crypto.createHash('sha256').update(user.password).digest();
    const b = crypto.createHash('sha256').update(password).digest();
    return crypto.timingSafeEqual(a, b) ? user : null;
  }

  register({ name, email, password }) {
    const user = {
      id: this.nextUserId++,
      name: String(name).trim(),
      email: normaliseEmail(email),
      password,
      isInhouseEditer: 0,
      deactivated: false,
    };
    this.users.set(user.id, user);
    return user;
  }

  publicUser(user) {
    return { id: user.id, name: user.name, email: user.email, isInhouseEditer: user.isInhouseEditer };
  }

  // --- authorization codes ---

  issueCode(user, codeChallenge, state) {
    const code = randomToken(32);
    const createdAt = Date.now();
    this.codes.set(code, { userId: user.id, codeChallenge, state, createdAt, expiresAt: createdAt + this.codeSeconds * 1000, used: false });
    return code;
  }

  // Returns { user } or { error }. A code is spent only by a successful exchange;
  // a wrong verifier leaves it usable by the client that holds the right one.
  redeemCode(code, verifier) {
    const entry = typeof code === 'string' ? this.codes.get(code) : undefined;
    if (!entry) return { error: 'Unknown authorization code' };
    if (entry.used) return { error: 'Authorization code already used' };
    if (Date.now() >= entry.expiresAt) return { error: 'Authorization code expired' };
    if (!pkce.isValidVerifier(verifier)) return { error: 'Malformed code verifier' };
    if (!pkce.verifierMatches(verifier, entry.codeChallenge)) return { error: 'Code verifier does not match the code challenge' };
    const user = this.users.get(entry.userId);
    if (!user) return { error: 'Unknown user' };
    if (user.deactivated) return { error: 'Account deactivated' };
    entry.used = true;
    return { user };
  }

  // --- tokens ---

  signAccessToken(user, sessionId, lifetimeSeconds = this.accessSeconds) {
    const now = Math.floor(Date.now() / 1000);
    return jwt.sign(
      {
        sub: String(user.id),
        sid: sessionId,
        jti: randomToken(9),
        user: this.publicUser(user),
        iat: now,
        exp: now + lifetimeSeconds,
      },
      this.jwtSecret,
    );
  }

  openSession(user, { deviceName = null, deviceIp = null, source = 'sign-in', refreshSeconds = this.refreshSeconds } = {}) {
    const refreshToken = randomToken(48);
    const session = {
      id: randomToken(12),
      userId: user.id,
      email: user.email,
      deviceName,
      deviceIp,
      source,
      createdAt: new Date().toISOString(),
      expiresAt: Date.now() + refreshSeconds * 1000,
      revokedAt: null,
      logoutDeviceIp: null,
      refreshCount: 0,
    };
    this.sessions.set(refreshToken, session);
    this.sessionLog.push(session);
    return { refreshToken, session };
  }

  // Returns { accessToken } or { error }.
  refresh(refreshToken) {
    const session = typeof refreshToken === 'string' ? this.sessions.get(refreshToken) : undefined;
    if (!session) return { error: 'Invalid refresh token' };
    if (session.revokedAt) return { error: 'Refresh token revoked' };
    if (Date.now() >= session.expiresAt) return { error: 'Refresh token expired' };
    const user = this.users.get(session.userId);
    if (!user || user.deactivated) return { error: 'Account not active' };
    session.refreshCount += 1;
    return { accessToken: this.signAccessToken(user, session.id) };
  }

  revoke(refreshToken, deviceIp) {
    const session = typeof refreshToken === 'string' ? this.sessions.get(refreshToken) : undefined;
    if (!session) return null;
    if (!session.revokedAt) {
      session.revokedAt = new Date().toISOString();
      session.logoutDeviceIp = deviceIp ?? null;
    }
    return session;
  }

  sessionOf(refreshToken) {
    return this.sessions.get(refreshToken) || null;
  }

  // Returns { user, payload } or { error, status }.
  checkAccessToken(token, { ignoreExpiry = false } = {}) {
    const result = jwt.verify(token, this.jwtSecret, { ignoreExpiry });
    if (result.error) return { error: result.error, status: 401 };
    const id = result.payload.user && result.payload.user.id;
    const user = this.users.get(id);
    if (!user) return { error: 'unknown user', status: 401 };
    if (user.deactivated) return { error: 'account deactivated', status: 403, user };
    return { user, payload: result.payload };
  }

  // What tests may read back: no token values, only what the client told us.
  describeSessions() {
    return this.sessionLog.map((s) => ({
      id: s.id,
      userId: s.userId,
      email: s.email,
      source: s.source,
      deviceName: s.deviceName,
      deviceIp: s.deviceIp,
      createdAt: s.createdAt,
      expiresAt: new Date(s.expiresAt).toISOString(),
      refreshCount: s.refreshCount,
      revokedAt: s.revokedAt,
      logoutDeviceIp: s.logoutDeviceIp,
    }));
  }
}

module.exports = { Accounts, DEMO_USERS, DEFAULT_ACCESS_SECONDS, DEFAULT_REFRESH_SECONDS };
