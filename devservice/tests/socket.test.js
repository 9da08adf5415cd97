'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const h = require('./helpers');

// Connects the way the application does: websocket only, its own connection.
function connect(origin, auth) {
  const options = { transports: ['websocket'], forceNew: true, reconnection: false, timeout: 3000 };
  if (auth !== undefined) options.auth = auth;
  const socket = io(origin, options);
  const outcome = new Promise((resolve) => {
    socket.once('connect', () => resolve({ connected: true }));
    socket.once('connect_error', (err) => resolve({ connected: false, err }));
  });
  return { socket, outcome };
}

function nextEvent(socket, name, ms = 2000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${name} within ${ms} ms`)), ms);
    socket.once(name, (value) => {
      clearTimeout(timer);
      resolve(value);
    });
  });
}

test('Socket.IO endpoint', async (t) => {
  const svc = await h.startService();
  const sockets = [];
  const open = (auth) => {
    const c = connect(svc.origin, auth);
    sockets.push(c.socket);
    return c;
  };
  t.after(async () => {
    for (const s of sockets) s.close();
    await svc.close();
  });
  const { origin } = svc;

  await t.test('a connection without auth is accepted and left idle', async () => {
    const { socket, outcome } = open();
    assert.deepEqual(await outcome, { connected: true });
    const listed = (await h.control(origin, 'GET', '/sockets')).sockets.find((s) => s.id === socket.id);
    assert.equal(listed.authenticated, false);
    assert.equal(listed.transport, 'websocket');
    socket.close();
  });

  await t.test('an auth object without a valid access token is refused', async () => {
    const expired = await h.control(origin, 'POST', '/tokens', { email: 'ann@example.com', accessTokenSeconds: -1 });
    const cases = [
      ['null token', { accessToken: null }],
      ['empty token', { accessToken: '' }],
      ['garbage', { accessToken: 'abc.def.ghi' }],
      ['expired', { accessToken: expired.accessToken }],
      ['refresh token', { accessToken: expired.refreshToken }],
    ];
    for (const [name, auth] of cases) {
      const { outcome } = open(auth);
      const result = await outcome;
      assert.equal(result.connected, false, name);
      assert.match(result.err.message, /Unauthorized/, name);
    }
  });

  await t.test('the user\'s sockets receive account_status on deactivation; idle ones do not', async () => {
    const ann = await h.signedIn(origin);
    const first = open({ accessToken: ann.accessToken });
    const second = open({ accessToken: ann.accessToken });
    const idle = open();
    const bob = await h.signedIn(origin, { email: 'bob@example.com', password: 'bob-password' });
    const other = open({ accessToken: bob.accessToken });
    for (const c of [first, second, idle, other]) assert.equal((await c.outcome).connected, true);

    const idleGot = [];
    idle.socket.on('account_status', (d) => idleGot.push(d));
    other.socket.on('account_status', (d) => idleGot.push(d));
    const received = Promise.all([nextEvent(first.socket, 'account_status'), nextEvent(second.socket, 'account_status')]);
    const reply = await h.control(origin, 'POST', '/users/deactivate', { email: 'ann@example.com' });
    assert.equal(reply.sockets, 2);
    assert.deepEqual(await received, [{ status: 'deactivated' }, { status: 'deactivated' }]);
    await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(idleGot, []);

    // A deactivated account cannot connect again with its old token.
    const again = open({ accessToken: ann.accessToken });
    const result = await again.outcome;
    assert.equal(result.connected, false);
    assert.match(result.err.message, /deactivated/);
  });

  await t.test('a deactivated account can be let in once and told at once', async () => {
    const chloe = await h.signedIn(origin, { email: 'chloe@example.com', password: 'chloe-password' });
    const active = await h.request(origin, 'POST', '/__control/users/admit-deactivated-once', { json: { email: 'chloe@example.com' } });
    assert.equal(active.status, 400);
    await h.control(origin, 'POST', '/users/deactivate', { email: 'chloe@example.com' });
    await h.control(origin, 'POST', '/users/admit-deactivated-once', { email: 'chloe@example.com' });
    const first = open({ accessToken: chloe.accessToken });
    const told = nextEvent(first.socket, 'account_status');
    assert.equal((await first.outcome).connected, true);
    assert.deepEqual(await told, { status: 'deactivated' });
    // Once only: the next connection is refused as before.
    const second = open({ accessToken: chloe.accessToken });
    const result = await second.outcome;
    assert.equal(result.connected, false);
    assert.match(result.err.message, /deactivated/);
    await h.control(origin, 'POST', '/users/activate', { email: 'chloe@example.com' });
  });

  await t.test('account_status with another status can be sent without deactivating', async () => {
    const bob = await h.signedIn(origin, { email: 'bob@example.com', password: 'bob-password' });
    const c = open({ accessToken: bob.accessToken });
    await c.outcome;
    const got = nextEvent(c.socket, 'account_status');
    await h.control(origin, 'POST', '/account-status', { email: 'bob@example.com', status: 'active' });
    assert.deepEqual(await got, { status: 'active' });
    const users = (await h.control(origin, 'GET', '/users')).users;
    assert.equal(users.find((u) => u.email === 'bob@example.com').deactivated, false);
  });

  await t.test('force-disconnect gives "io server disconnect" to the chosen sockets only', async () => {
    const bob = await h.signedIn(origin, { email: 'bob@example.com', password: 'bob-password' });
    const target = open({ accessToken: bob.accessToken });
    const bystander = open();
    await target.outcome;
    await bystander.outcome;
    const reason = nextEvent(target.socket, 'disconnect');
    const reply = await h.control(origin, 'POST', '/sockets/disconnect', { email: 'bob@example.com' });
    assert.ok(reply.disconnected >= 1);
    assert.equal(await reason, 'io server disconnect');
    assert.equal(bystander.socket.connected, true);

    const all = nextEvent(bystander.socket, 'disconnect');
    await h.control(origin, 'POST', '/sockets/disconnect', {});
    assert.equal(await all, 'io server disconnect');
  });

  await t.test('the log tells whether a token was sent, never the token', async () => {
    const bob = await h.signedIn(origin, { email: 'bob@example.com', password: 'bob-password' });
    const c = open({ accessToken: bob.accessToken });
    await c.outcome;
    const { requests } = await h.control(origin, 'GET', '/requests?kind=socket');
    const entry = requests.find((e) => e.socketId === c.socket.id);
    assert.equal(entry.event, 'connect');
    assert.equal(entry.hasAccessToken, true);
    assert.equal(entry.userId, 8);
    assert.ok(!JSON.stringify(requests).includes(bob.accessToken));
  });
});
