'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');

test('browser sign-in and PKCE token exchange', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;

  await t.test('authorize page shows a sign-in form carrying the challenge and state', async () => {
    const verifier = h.newVerifier();
    const res = await h.request(origin, 'GET', `/oauth2/authorize?code_challenge=${h.challengeOf(verifier)}&state=abcDEF-_123`);
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^text\/html/);
    assert.match(res.text, /<form method="post" action="\/oauth2\/authorize"/);
    assert.match(res.text, new RegExp(`name="code_challenge" value="${h.challengeOf(verifier)}"`));
    assert.match(res.text, /name="state" value="abcDEF-_123"/);
  });

  await t.test('submit redirects to the nameapp link and also shows it in the page', async () => {
    const { link, res, state } = await h.browserSignIn(origin, { state: 'st4te_value-22chars_ok' });
    assert.equal(link.protocol, 'nameapp:');
    assert.equal(state, 'st4te_value-22chars_ok');
    assert.match(link.searchParams.get('code'), /^[A-Za-z0-9_-]{20,}$/);
    assert.ok(res.text.includes(`href="${res.headers.location.replace(/&/g, '&amp;')}"`));
  });

  await t.test('a state with reserved characters survives the return link', async () => {
    const { state } = await h.browserSignIn(origin, { state: 'a b&c=d/é' });
    assert.equal(state, 'a b&c=d/é');
  });

  await t.test('right verifier gives 201 with a JWT for the user and records the device', async () => {
    const { code, verifier } = await h.browserSignIn(origin);
    const res = await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier, deviceName: 'EDIT-BAY-3', deviceIp: 'ab'.repeat(32) });
    assert.equal(res.status, 201);
    assert.equal(res.json.success, true);
    assert.deepEqual(Object.keys(res.json.data), ['accessToken', 'refreshToken']);
    const payload = h.jwtPayload(res.json.data.accessToken);
    assert.deepEqual(payload.user, { id: 7, name: 'Ann Editor', email: 'ann@example.com', isInhouseEditer: 1 });
    assert.equal(payload.exp - payload.iat, 15 * 60);
    const { sessions } = await h.control(origin, 'GET', '/sessions');
    const last = sessions.at(-1);
    assert.equal(last.deviceName, 'EDIT-BAY-3');
    assert.equal(last.deviceIp, 'ab'.repeat(32));
    assert.equal(last.email, 'ann@example.com');
  });

  await t.test('wrong verifier is 400 and leaves the code usable by the right one', async () => {
    const { code, verifier } = await h.browserSignIn(origin);
    const wrong = await h.exchange(origin, { authorizationCode: code, codeVerifier: h.newVerifier() });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.success, false);
    assert.equal(wrong.json.error, 'invalid_grant');
    const right = await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier });
    assert.equal(right.status, 201);
  });

  await t.test('a code is good for one exchange only', async () => {
    const { code, verifier } = await h.browserSignIn(origin);
    assert.equal((await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier })).status, 201);
    const again = await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier });
    assert.equal(again.status, 400);
    assert.match(again.json.message, /already used/);
  });

  await t.test('malformed exchange requests are 400', async () => {
    const { code, verifier } = await h.browserSignIn(origin);
    const cases = [
      ['missing verifier (app restarted)', { json: { authorizationCode: code, deviceName: 'PC', deviceIp: 'x' } }],
      ['verifier too short', { json: { authorizationCode: code, codeVerifier: 'abc' } }],
      ['verifier of the challenge itself (plain method)', { json: { authorizationCode: code, codeVerifier: h.challengeOf(verifier) } }],
      ['unknown code', { json: { authorizationCode: 'no-such-code', codeVerifier: verifier } }],
      ['missing code', { json: { codeVerifier: verifier } }],
      ['deviceName not text', { json: { authorizationCode: code, codeVerifier: verifier, deviceName: 5 } }],
      ['body is an array', { json: [code, verifier] }],
      ['not JSON', { headers: { 'Content-Type': 'application/json' }, body: '{"authorizationCode":' }],
      ['form-encoded body', {
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ authorizationCode: code, codeVerifier: verifier }).toString(),
      }],
    ];
    for (const [name, options] of cases) {
      const res = await h.request(origin, 'POST', '/api/oauth2/token', options);
      assert.equal(res.status, 400, name);
      assert.equal(res.json.success, false, name);
    }
    // None of the failures spent the code.
    assert.equal((await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier })).status, 201);
  });

  await t.test('authorize refuses requests without a usable S256 challenge', async () => {
    const challenge = h.challengeOf(h.newVerifier());
    for (const query of ['state=x', `code_challenge=${challenge}&code_challenge_method=plain&state=x`, 'code_challenge=short&state=x']) {
      const get = await h.request(origin, 'GET', `/oauth2/authorize?${query}`);
      assert.equal(get.status, 400, query);
    }
    const post = await h.request(origin, 'POST', '/oauth2/authorize', {
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'email=ann%40example.com&password=ann-password&state=x',
    });
    assert.equal(post.status, 400);
    assert.equal(post.headers.location, undefined);
  });

  await t.test('wrong credentials and deactivated accounts get the form again, no code', async () => {
    const challenge = h.challengeOf(h.newVerifier());
    const submit = (email, password) =>
      h.request(origin, 'POST', '/oauth2/authorize', {
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ email, password, code_challenge: challenge, state: 's' }).toString(),
      });
    const wrong = await submit('ann@example.com', 'not-her-password');
    assert.equal(wrong.status, 401);
    assert.equal(wrong.headers.location, undefined);
    assert.match(wrong.text, /Wrong e-mail or password/);
    assert.equal((await submit('nobody@example.com', 'x')).status, 401);

    await h.control(origin, 'POST', '/users/deactivate', { email: 'bob@example.com' });
    const deactivated = await submit('bob@example.com', 'bob-password');
    assert.equal(deactivated.status, 403);
    assert.match(deactivated.text, /deactivated/);
    // E-mail matching ignores case and surrounding blanks, as users type it.
    assert.equal((await submit('  ANN@Example.com ', 'ann-password')).status, 303);
  });

  await t.test('the code lifetime can be set, for codes issued from then on', async () => {
    const before = await h.browserSignIn(origin);
    const set = await h.control(origin, 'POST', '/token-lifetime', { authorizationCodeSeconds: 1 });
    assert.equal(set.authorizationCodeSeconds, 1);
    const short = await h.browserSignIn(origin);
    await new Promise((r) => setTimeout(r, 1100));
    const expired = await h.exchange(origin, { authorizationCode: short.code, codeVerifier: short.verifier });
    assert.equal(expired.status, 400);
    assert.match(expired.json.message, /expired/);
    // A code issued under the old lifetime keeps it.
    assert.equal((await h.exchange(origin, { authorizationCode: before.code, codeVerifier: before.verifier })).status, 201);
    const back = await h.request(origin, 'DELETE', '/__control/token-lifetime');
    assert.equal(back.json.authorizationCodeSeconds, 600);
    assert.equal((await h.request(origin, 'POST', '/__control/token-lifetime', { json: { authorizationCodeSeconds: 1.5 } })).status, 400);
  });

  await t.test('a code issued before deactivation cannot be exchanged after it', async () => {
    const { code, verifier } = await h.browserSignIn(origin, { email: 'chloe@example.com', password: 'chloe-password' });
    await h.control(origin, 'POST', '/users/deactivate', { email: 'chloe@example.com' });
    assert.equal((await h.exchange(origin, { authorizationCode: code, codeVerifier: verifier })).status, 400);
  });
});

test('account creation returns to the application with register=true', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const post = (fields) =>
    h.request(origin, 'POST', '/get-started', {
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams(fields).toString(),
    });

  const page = await h.request(origin, 'GET', '/get-started?from=app');
  assert.equal(page.status, 200);
  assert.match(page.text, /name="from" value="app"/);

  const created = await post({ from: 'app', name: 'Dana New', email: 'dana@example.com', password: 'dana-secret' });
  assert.equal(created.status, 303);
  const link = new URL(created.headers.location);
  assert.equal(link.protocol, 'nameapp:');
  assert.equal(link.searchParams.get('register'), 'true');
  assert.ok(created.text.includes('nameapp://callback?register=true'));

  // The new account signs in like any other.
  const tokens = await h.signedIn(origin, { email: 'dana@example.com', password: 'dana-secret' });
  assert.equal(h.jwtPayload(tokens.accessToken).user.name, 'Dana New');

  const refused = [
    [{ from: 'app', name: 'Dup', email: 'DANA@example.com', password: 'whatever-1' }, 409],
    [{ from: 'app', name: 'Short', email: 'short@example.com', password: 'short' }, 400],
    [{ from: 'app', name: 'Bad', email: 'not-an-email', password: 'long-enough' }, 400],
    [{ from: 'app', name: '', email: 'noname@example.com', password: 'long-enough' }, 400],
  ];
  for (const [fields, status] of refused) {
    const res = await post(fields);
    assert.equal(res.status, status, JSON.stringify(fields));
    assert.equal(res.headers.location, undefined);
  }

  const fromSite = await post({ name: 'Eve Web', email: 'eve@example.com', password: 'eve-secret' });
  assert.equal(fromSite.status, 201);
  assert.equal(fromSite.headers.location, undefined);
});

test('plain web pages answer', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  for (const path of ['/tutorials', '/product', '/account']) {
    const res = await h.request(svc.origin, 'GET', path);
    assert.equal(res.status, 200, path);
    assert.match(res.headers['content-type'], /^text\/html; charset=utf-8/);
  }
  assert.equal((await h.request(svc.origin, 'GET', '/no-such-page')).status, 404);
  assert.equal((await h.request(svc.origin, 'DELETE', '/tutorials')).status, 405);
});
