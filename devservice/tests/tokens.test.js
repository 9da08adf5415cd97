'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const h = require('./helpers');
const jwt = require('../lib/jwt');

const CATALOGUE = '/plugins-and-packs?type=Premiere%20Pro';

test('refresh token', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const refresh = (options) => h.request(origin, 'POST', '/api/auth/refresh-token', options);

  await t.test('a valid refresh token gets a new, working access token', async () => {
    const tokens = await h.signedIn(origin);
    const res = await refresh({ json: { refreshToken: tokens.refreshToken } });
    assert.equal(res.status, 200);
    assert.deepEqual(Object.keys(res.json), ['success', 'data']);
    assert.equal(res.json.success, true);
    assert.deepEqual(Object.keys(res.json.data), ['accessToken']);
    assert.notEqual(res.json.data.accessToken, tokens.accessToken);
    assert.equal(h.jwtPayload(res.json.data.accessToken).user.email, 'ann@example.com');
    assert.equal((await h.request(origin, 'GET', CATALOGUE, { headers: h.bearer(res.json.data.accessToken) })).status, 200);
    // The refresh token is not rotated: it keeps working.
    assert.equal((await refresh({ json: { refreshToken: tokens.refreshToken } })).status, 200);
  });

  await t.test('anything but a valid refresh token is 401', async () => {
    const revoked = await h.signedIn(origin);
    await h.request(origin, 'POST', '/api/oauth2/logout', {
      headers: h.bearer(revoked.accessToken),
      json: { refreshToken: revoked.refreshToken, deviceIp: 'x' },
    });
    const expired = await h.control(origin, 'POST', '/tokens', { email: 'ann@example.com', refreshTokenSeconds: -1 });
    const ofDeactivated = await h.control(origin, 'POST', '/tokens', { email: 'chloe@example.com' });
    await h.control(origin, 'POST', '/users/deactivate', { email: 'chloe@example.com' });
    const valid = await h.signedIn(origin);

    const cases = [
      ['no body', {}],
      ['empty object', { json: {} }],
      ['unknown token', { json: { refreshToken: 'nope' } }],
      ['token as number', { json: { refreshToken: 42 } }],
      ['access token instead of refresh token', { json: { refreshToken: valid.accessToken } }],
      ['revoked by sign-out', { json: { refreshToken: revoked.refreshToken } }],
      ['expired', { json: { refreshToken: expired.refreshToken } }],
      ['user deactivated', { json: { refreshToken: ofDeactivated.refreshToken } }],
      ['not JSON', { headers: { 'Content-Type': 'application/json' }, body: '{oops' }],
      ['JSON without JSON content type', { headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify({ refreshToken: valid.refreshToken }) }],
    ];
    for (const [name, options] of cases) {
      const res = await refresh(options);
      assert.equal(res.status, 401, name);
      assert.equal(res.json.success, false, name);
      assert.equal(res.json.data, undefined, name);
    }
  });

  await t.test('the access-token lifetime control sets exp of new tokens', async () => {
    await h.control(origin, 'POST', '/token-lifetime', { accessTokenSeconds: 5 });
    const tokens = await h.signedIn(origin);
    const first = h.jwtPayload(tokens.accessToken);
    assert.equal(first.exp - first.iat, 5);
    const res = await refresh({ json: { refreshToken: tokens.refreshToken } });
    const refreshed = h.jwtPayload(res.json.data.accessToken);
    assert.equal(refreshed.exp - refreshed.iat, 5);
    await h.request(origin, 'DELETE', '/__control/token-lifetime');
    const after = h.jwtPayload((await h.signedIn(origin)).accessToken);
    assert.equal(after.exp - after.iat, 900);
  });
});

test('catalogue', async (t) => {
  const svc = await h.startService({ jwtSecret: 'catalogue-test-secret' });
  t.after(() => svc.close());
  const { origin } = svc;
  const get = (headers, path = CATALOGUE) => h.request(origin, 'GET', path, { headers });

  await t.test('answers the three lists with the members the application reads', async () => {
    const tokens = await h.signedIn(origin);
    const res = await get(h.bearer(tokens.accessToken));
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], 'application/json; charset=utf-8');
    assert.equal(res.json.success, true);
    assert.deepEqual(Object.keys(res.json.data), ['plugins', 'packs', 'inhousePacks']);
    const { plugins, packs, inhousePacks } = res.json.data;
    assert.ok(plugins.length >= 3 && packs.length >= 3 && inhousePacks.length >= 1);
    const ids = new Set();
    for (const item of [...plugins, ...packs, ...inhousePacks]) {
      assert.deepEqual(Object.keys(item), ['id', 'title', 'imageDesc', 'linkDownload', 'version', 'bannerImage', 'size', 'sha256', 'type']);
      assert.ok(Number.isInteger(item.id) && !ids.has(item.id), `id ${item.id}`);
      ids.add(item.id);
      assert.equal(typeof item.title, 'string');
      assert.equal(typeof item.version, 'string');
      assert.equal(item.type, 'Premiere Pro');
      assert.ok(item.linkDownload.startsWith(`${origin}/downloads/`), item.linkDownload);
      assert.match(item.bannerImage, /^images\/.+\.png$/);
      assert.ok(Number.isInteger(item.size) && item.size > 0);
    }
    // Sizes reach from a few KiB to megabytes so download progress is visible.
    const sizes = [...plugins, ...packs].map((i) => i.size);
    assert.ok(Math.min(...sizes) < 64 * 1024 && Math.max(...sizes) > 8 * 1024 * 1024);
  });

  await t.test('in-house packs only for in-house editors; other host types get empty lists', async () => {
    const bob = await h.signedIn(origin, { email: 'bob@example.com', password: 'bob-password' });
    const res = await get(h.bearer(bob.accessToken));
    assert.deepEqual(res.json.data.inhousePacks, []);
    assert.ok(res.json.data.packs.length > 0);
    const other = await get(h.bearer(bob.accessToken), '/plugins-and-packs?type=After%20Effects');
    assert.deepEqual(other.json.data, { plugins: [], packs: [], inhousePacks: [] });
    assert.equal((await get(h.bearer(bob.accessToken), '/plugins-and-packs')).status, 400);
  });

  await t.test('refuses requests without a valid, unexpired access token', async () => {
    const tokens = await h.signedIn(origin);
    const expired = await h.control(origin, 'POST', '/tokens', { email: 'ann@example.com', accessTokenSeconds: -1 });
    const now = Math.floor(Date.now() / 1000);
    const payload = { ...h.jwtPayload(tokens.accessToken), exp: now + 600 };
    const foreign = jwt.sign(payload, 'another-secret');
    const [head, , sig] = tokens.accessToken.split('.');
    const tampered = `${head}.${Buffer.from(JSON.stringify({ ...payload, user: { ...payload.user, id: 8 } })).toString('base64url')}.${sig}`;
    const none = `${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${tokens.accessToken.split('.')[1]}.`;
    const unknownUser = jwt.sign({ ...payload, user: { ...payload.user, id: 9999 } }, 'catalogue-test-secret');

    const cases = [
      ['no header', {}],
      ['Basic scheme', { Authorization: `Basic ${Buffer.from('ann:pw').toString('base64')}` }],
      ['Bearer without token', { Authorization: 'Bearer ' }],
      ['token without scheme', { Authorization: tokens.accessToken }],
      ['garbage', h.bearer('not.a.jwt')],
      ['expired', h.bearer(expired.accessToken)],
      ['signed with another secret', h.bearer(foreign)],
      ['payload changed', h.bearer(tampered)],
      ['alg none', h.bearer(none)],
      ['unknown user', h.bearer(unknownUser)],
      ['refresh token as bearer', h.bearer(tokens.refreshToken)],
    ];
    for (const [name, headers] of cases) {
      const res = await get(headers);
      assert.equal(res.status, 401, name);
      assert.equal(res.json.success, false, name);
    }
    assert.equal((await get(h.bearer(tokens.accessToken))).status, 200);
  });

  await t.test('a deactivated account is refused even with an unexpired token', async () => {
    const tokens = await h.signedIn(origin, { email: 'chloe@example.com', password: 'chloe-password' });
    await h.control(origin, 'POST', '/users/deactivate', { email: 'chloe@example.com' });
    assert.equal((await get(h.bearer(tokens.accessToken))).status, 403);
  });
});

test('sign-out', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const logout = (headers, json) => h.request(origin, 'POST', '/api/oauth2/logout', { headers, json });

  await t.test('revokes the refresh token and records the device identifier', async () => {
    const tokens = await h.signedIn(origin);
    const res = await logout(h.bearer(tokens.accessToken), { refreshToken: tokens.refreshToken, deviceIp: 'c'.repeat(64) });
    assert.equal(res.status, 200);
    assert.equal(res.json.success, true);
    const refreshed = await h.request(origin, 'POST', '/api/auth/refresh-token', { json: { refreshToken: tokens.refreshToken } });
    assert.equal(refreshed.status, 401);
    const session = (await h.control(origin, 'GET', '/sessions')).sessions.at(-1);
    assert.ok(session.revokedAt);
    assert.equal(session.logoutDeviceIp, 'c'.repeat(64));
    // Signing out twice is harmless.
    assert.equal((await logout(h.bearer(tokens.accessToken), { refreshToken: tokens.refreshToken, deviceIp: 'x' })).status, 200);
  });

  await t.test('works with an expired access token', async () => {
    const minted = await h.control(origin, 'POST', '/tokens', { email: 'bob@example.com', accessTokenSeconds: -60 });
    const res = await logout(h.bearer(minted.accessToken), { refreshToken: minted.refreshToken, deviceIp: 'x' });
    assert.equal(res.status, 200);
  });

  await t.test('needs a genuine bearer token of the same user and a known refresh token', async () => {
    const ann = await h.signedIn(origin);
    const bob = await h.signedIn(origin, { email: 'bob@example.com', password: 'bob-password' });
    assert.equal((await logout({}, { refreshToken: ann.refreshToken })).status, 401);
    assert.equal((await logout(h.bearer('x.y.z'), { refreshToken: ann.refreshToken })).status, 401);
    assert.equal((await logout(h.bearer(bob.accessToken), { refreshToken: ann.refreshToken })).status, 403);
    assert.equal((await logout(h.bearer(ann.accessToken), {})).status, 400);
    assert.equal((await logout(h.bearer(ann.accessToken), { refreshToken: crypto.randomBytes(8).toString('hex') })).status, 400);
    // None of these revoked Ann's session.
    const still = await h.request(origin, 'POST', '/api/auth/refresh-token', { json: { refreshToken: ann.refreshToken } });
    assert.equal(still.status, 200);
  });
});
