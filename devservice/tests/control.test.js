'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');

test('request log records what was sent, never secrets', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;

  const { code, verifier, state } = await h.browserSignIn(origin, { password: 'ann-password' });
  const exchanged = await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier, deviceName: 'PC', deviceIp: 'd'.repeat(64) });
  const { accessToken, refreshToken } = exchanged.json.data;
  await h.request(origin, 'POST', '/api/auth/refresh-token', { json: { refreshToken } });
  await h.request(origin, 'GET', '/plugins-and-packs?type=Premiere%20Pro', { headers: h.bearer(accessToken) });
  await h.request(origin, 'POST', '/api/oauth2/logout', { headers: h.bearer(accessToken), json: { refreshToken, deviceIp: 'd'.repeat(64) } });

  const { requests } = await h.control(origin, 'GET', '/requests');
  const text = JSON.stringify(requests);
  for (const secret of [accessToken, refreshToken, code, verifier, state, 'ann-password', h.challengeOf(verifier)]) {
    assert.ok(!text.includes(secret), 'a secret reached the request log');
  }
  assert.ok(!requests.some((r) => r.path.startsWith('/__control')));

  const byPath = (path) => requests.filter((r) => r.path === path);
  const [signIn] = byPath('/oauth2/authorize');
  assert.equal(signIn.method, 'POST');
  assert.deepEqual(signIn.bodyKeys, ['email', 'password', 'code_challenge', 'state']);
  assert.equal(signIn.status, 303);

  const [token] = byPath('/api/oauth2/token');
  assert.deepEqual(token.bodyKeys, ['authorizationCode', 'codeVerifier', 'deviceName', 'deviceIp']);
  assert.equal(token.headerValues['content-type'], 'application/json');
  assert.equal(token.authorization, null);
  assert.equal(token.status, 201);

  const [fetch] = byPath('/plugins-and-packs');
  assert.equal(fetch.query, 'type=Premiere%20Pro');
  assert.equal(fetch.authorization, 'Bearer');
  assert.ok(fetch.headers.includes('authorization'));

  const [logout] = byPath('/api/oauth2/logout');
  assert.deepEqual(logout.bodyKeys, ['refreshToken', 'deviceIp']);
  assert.equal(logout.authorization, 'Bearer');

  // Filters and clearing.
  const refreshOnly = await h.control(origin, 'GET', '/requests?path=/api/auth/refresh-token');
  assert.equal(refreshOnly.requests.length, 1);
  const since = await h.control(origin, 'GET', `/requests?since=${logout.seq}`);
  assert.deepEqual(since.requests, []);
  await h.control(origin, 'DELETE', '/requests');
  assert.deepEqual((await h.control(origin, 'GET', '/requests')).requests, []);
});

test('authorize query values other than harmless ones are redacted', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const challenge = h.challengeOf(h.newVerifier());
  await h.request(svc.origin, 'GET', `/oauth2/authorize?code_challenge=${challenge}&state=SECRETSTATE&code_challenge_method=S256`);
  const [entry] = (await h.control(svc.origin, 'GET', '/requests')).requests;
  assert.equal(entry.query, 'code_challenge=[redacted]&state=[redacted]&code_challenge_method=S256');
});

test('minted tokens seed client state', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const minted = await h.control(origin, 'POST', '/tokens', { email: 'bob@example.com', accessTokenSeconds: -30 });
  assert.deepEqual(minted.user, { id: 8, name: 'Bob Cutter', email: 'bob@example.com', isInhouseEditer: 0 });
  assert.ok(h.jwtPayload(minted.accessToken).exp < Date.now() / 1000);
  const catalogue = (token) => h.request(origin, 'GET', '/plugins-and-packs?type=Premiere%20Pro', { headers: h.bearer(token) });
  assert.equal((await catalogue(minted.accessToken)).status, 401);
  const refreshed = await h.request(origin, 'POST', '/api/auth/refresh-token', { json: { refreshToken: minted.refreshToken } });
  assert.equal(refreshed.status, 200);
  assert.equal((await catalogue(refreshed.json.data.accessToken)).status, 200);

  const code = await h.control(origin, 'POST', '/codes', { userId: 9, codeChallenge: h.challengeOf('v'.repeat(43)), state: 's1' });
  assert.equal(code.location, `nameapp://callback?code=${code.code}&state=s1`);
  const res = await h.exchange(origin, { authorizationCode: code.code, codeVerifier: 'v'.repeat(43) });
  assert.equal(res.status, 201);
  assert.equal(h.jwtPayload(res.json.data.accessToken).user.name, 'Chloé Nguyễn');

  for (const [path, body, status] of [
    ['/tokens', {}, 400],
    ['/tokens', { email: 'nobody@example.com' }, 404],
    ['/tokens', { userId: 7, accessTokenSeconds: 1.5 }, 400],
    ['/codes', { userId: 7, codeChallenge: 'short' }, 400],
    ['/token-lifetime', { accessTokenSeconds: 'long' }, 400],
  ]) {
    assert.equal((await h.request(origin, 'POST', `/__control${path}`, { json: body })).status, status, `${path} ${JSON.stringify(body)}`);
  }
});

test('reset restores every control to its start state', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const tokens = await h.signedIn(origin);

  await h.control(origin, 'POST', '/users/deactivate', { email: 'bob@example.com' });
  await h.control(origin, 'POST', '/catalogue/bump', { id: 101, version: '5.0.0' });
  await h.control(origin, 'POST', '/catalogue/generate', { count: 4 });
  await h.control(origin, 'POST', '/token-lifetime', { accessTokenSeconds: 3 });
  await h.control(origin, 'POST', '/app-version', { version: '0.0.2+2' });
  await h.control(origin, 'POST', '/faults', { path: '/product', status: 500 });

  await h.control(origin, 'POST', '/reset');

  const users = (await h.control(origin, 'GET', '/users')).users;
  assert.ok(users.every((u) => !u.deactivated));
  assert.equal((await h.request(origin, 'GET', '/updater/app-archive.json')).json.version, '0.0.1+1');
  assert.equal((await h.request(origin, 'GET', '/product')).status, 200);
  assert.deepEqual((await h.control(origin, 'GET', '/sessions')).sessions, []);
  // Sessions are gone, but a signed access token stays valid until it expires.
  const fresh = await h.signedIn(origin);
  const payload = h.jwtPayload(fresh.accessToken);
  assert.equal(payload.exp - payload.iat, 900);
  const res = await h.request(origin, 'GET', '/plugins-and-packs?type=Premiere%20Pro', { headers: h.bearer(tokens.accessToken) });
  const plugin = res.json.data.plugins.find((p) => p.id === 101);
  assert.equal(plugin.version, '1.4.2');
  assert.equal((await h.request(origin, 'POST', '/api/auth/refresh-token', { json: { refreshToken: tokens.refreshToken } })).status, 401);

  const index = await h.control(origin, 'GET', '');
  assert.ok(index.controls.some((c) => c.path === '/__control/reset'));
});

test('drop takes an item out of the catalogue and reset brings it back', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const tokens = await h.signedIn(origin);
  const listed = async () => {
    const res = await h.request(origin, 'GET', '/plugins-and-packs?type=Premiere%20Pro', { headers: h.bearer(tokens.accessToken) });
    return [...res.json.data.plugins, ...res.json.data.packs].map((item) => item.id);
  };
  assert.ok((await listed()).includes(202));
  assert.equal((await h.control(origin, 'POST', '/catalogue/drop', { id: 202 })).id, 202);
  assert.ok(!(await listed()).includes(202));
  assert.ok((await listed()).includes(201));
  assert.equal((await h.request(origin, 'POST', '/__control/catalogue/drop', { json: { id: 202 } })).status, 404);
  assert.equal((await h.request(origin, 'POST', '/__control/catalogue/drop', { json: { id: 'x' } })).status, 400);
  await h.control(origin, 'POST', '/catalogue/reset');
  assert.ok((await listed()).includes(202));
});
