'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { io } = require('socket.io-client');
const h = require('./helpers');

const SMALL_PLUGIN = '/downloads/101/1.4.2/com.example.colormatch.zip';

// Reads a response as far as it goes: the headers, the bytes that arrived and
// whether the connection broke before the promised length.
function rawGet(origin, path, { abortAfterMs } = {}) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const req = http.get(`${origin}${path}`, { agent: false }, (res) => {
      let received = 0;
      res.on('data', (c) => (received += c.length));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, received, complete: true, ms: Date.now() - started }));
      res.on('error', () => resolve({ status: res.statusCode, headers: res.headers, received, complete: false, ms: Date.now() - started }));
      res.on('aborted', () => resolve({ status: res.statusCode, headers: res.headers, received, complete: false, ms: Date.now() - started }));
    });
    req.on('error', (err) => (abortAfterMs ? resolve({ answered: false, ms: Date.now() - started }) : reject(err)));
    if (abortAfterMs) setTimeout(() => req.destroy(), abortAfterMs);
  });
}

test('fault controls', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const fault = (spec) => h.control(origin, 'POST', '/faults', spec);
  t.beforeEach(() => h.control(origin, 'DELETE', '/faults'));

  await t.test('delay holds the answer back', async () => {
    await fault({ path: '/tutorials', delayMs: 300 });
    const slow = await rawGet(origin, '/tutorials');
    assert.equal(slow.status, 200);
    assert.ok(slow.ms >= 290, `${slow.ms} ms`);
    await rawGet(origin, '/product');
    const { requests } = await h.control(origin, 'GET', '/requests');
    assert.ok(requests.find((r) => r.path === '/tutorials').fault > 0);
    assert.equal(requests.find((r) => r.path === '/product').fault, null);
  });

  await t.test('a fixed status applies "times" times, then the route works again', async () => {
    const tokens = await h.signedIn(origin);
    await fault({ path: '/api/auth/refresh-token', status: 503, times: 2 });
    const refresh = () => h.request(origin, 'POST', '/api/auth/refresh-token', { json: { refreshToken: tokens.refreshToken } });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await refresh()).status);
    assert.deepEqual(statuses, [503, 503, 200]);
    assert.deepEqual((await h.control(origin, 'GET', '/faults')).faults, []);
  });

  await t.test('a status fault can carry a body of its own', async () => {
    const tokens = await h.signedIn(origin);
    await fault({ path: '/plugins-and-packs', status: 200, body: { success: 'true', data: null } });
    const res = await h.request(origin, 'GET', '/plugins-and-packs?type=Premiere%20Pro', { headers: h.bearer(tokens.accessToken) });
    assert.equal(res.status, 200);
    assert.deepEqual(res.json, { success: 'true', data: null });
    await fault({ path: '/plugins-and-packs', status: 200, body: 'not json', contentType: 'application/json' });
    const broken = await h.request(origin, 'GET', '/plugins-and-packs');
    assert.equal(broken.headers['content-type'], 'application/json');
    assert.equal(broken.text, 'not json');
  });

  await t.test('truncation sends the full Content-Length, then drops the connection', async () => {
    const whole = await rawGet(origin, SMALL_PLUGIN);
    const length = Number(whole.headers['content-length']);
    await fault({ path: '/downloads/*', truncateAfterBytes: 1000 });
    const cut = await rawGet(origin, SMALL_PLUGIN);
    assert.equal(cut.status, 200);
    assert.equal(Number(cut.headers['content-length']), length);
    assert.equal(cut.received, 1000);
    assert.equal(cut.complete, false);
    const logged = (await h.control(origin, 'GET', `/requests?path=${SMALL_PLUGIN}`)).requests.at(-1);
    assert.equal(logged.status, 200);
    assert.ok(logged.fault > 0);

    await h.control(origin, 'DELETE', '/faults');
    await fault({ path: '/updater/app-archive.json', truncate: true });
    const half = await rawGet(origin, '/updater/app-archive.json');
    assert.equal(half.complete, false);
    assert.equal(half.received, Math.floor(Number(half.headers['content-length']) / 2));
  });

  await t.test('hang never answers; the client gives up', async () => {
    await fault({ path: '/plugins-and-packs', hang: true });
    const res = await rawGet(origin, '/plugins-and-packs', { abortAfterMs: 400 });
    assert.equal(res.answered, false);
    assert.ok(res.ms >= 390);
  });

  await t.test('throttling slows a download to the given rate, bytes intact', async () => {
    const whole = await h.request(origin, 'GET', SMALL_PLUGIN);
    await fault({ path: SMALL_PLUGIN, bytesPerSecond: 16 * 1024 });
    const started = Date.now();
    const slow = await h.request(origin, 'GET', SMALL_PLUGIN);
    const ms = Date.now() - started;
    const expected = (whole.raw.length / (16 * 1024)) * 1000;
    assert.ok(ms >= expected * 0.8 && ms < expected + 5000, `${ms} ms for ${whole.raw.length} bytes`);
    assert.ok(slow.raw.equals(whole.raw));
  });

  await t.test('faults match by method and by path prefix; the newest wins', async () => {
    await fault({ path: '/downloads/*', method: 'GET', status: 500 });
    await fault({ path: '/tutorials', method: 'POST', status: 418 });
    assert.equal((await rawGet(origin, SMALL_PLUGIN)).status, 500);
    assert.equal((await rawGet(origin, '/tutorials')).status, 200);
    const newer = await fault({ path: '/downloads/*', status: 502 });
    assert.equal((await rawGet(origin, SMALL_PLUGIN)).status, 502);
    await h.request(origin, 'DELETE', `/__control/faults/${newer.fault.id}`);
    assert.equal((await rawGet(origin, SMALL_PLUGIN)).status, 500);
  });

  await t.test('the Socket.IO handshake can be refused or left hanging', async () => {
    const attempt = () =>
      new Promise((resolve) => {
        const socket = io(origin, { transports: ['websocket'], forceNew: true, reconnection: false, timeout: 500 });
        socket.once('connect', () => resolve({ connected: true, socket }));
        socket.once('connect_error', (err) => {
          socket.close();
          resolve({ connected: false, err });
        });
      });
    await fault({ path: '/socket.io/*', status: 503, times: 1 });
    assert.equal((await attempt()).connected, false);
    const ok = await attempt();
    assert.equal(ok.connected, true);
    ok.socket.close();
    await fault({ path: '/socket.io/', hang: true });
    const hung = await attempt();
    assert.equal(hung.connected, false);
    assert.match(hung.err.message, /timeout/);
  });

  await t.test('malformed fault requests are refused', async () => {
    const cases = [
      {},
      { path: 'tutorials', status: 500 },
      { path: '/tutorials' },
      { path: '/tutorials', status: 99 },
      { path: '/tutorials', delayMs: -1 },
      { path: '/tutorials', bytesPerSecond: 0 },
      { path: '/tutorials', body: 'x' },
      { path: '/tutorials', hang: 'yes' },
    ];
    for (const spec of cases) {
      assert.equal((await h.request(origin, 'POST', '/__control/faults', { json: spec })).status, 400, JSON.stringify(spec));
    }
  });

  await t.test('reset removes every fault', async () => {
    await fault({ path: '*', status: 500 });
    assert.equal((await rawGet(origin, '/tutorials')).status, 500);
    await h.control(origin, 'POST', '/reset');
    assert.equal((await rawGet(origin, '/tutorials')).status, 200);
  });
});
