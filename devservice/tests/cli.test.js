'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const h = require('./helpers');
const jwt = require('../lib/jwt');

const SERVER = path.join(__dirname, '..', 'server.js');

function start(args, env = {}) {
  const child = spawn(process.execPath, [SERVER, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  // The lines up to and with "listening on", which comes last.
  const startLines = new Promise((resolve) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (/^listening on .*\n/m.test(out)) resolve(out.split('\n').slice(0, -1));
    });
    child.once('exit', () => resolve(out.split('\n')));
  });
  return { child, exited, startLines };
}

test('starts on a free port, uses the configured secret and stops on SIGTERM', async () => {
  const secret = 'cli-test-secret';
  const { child, exited, startLines } = start(['--port', '0'], { MOSSWICK_DEV_JWT_SECRET: secret });
  try {
    const lines = await startLines;
    assert.equal(lines.length, 2, lines.join('\n'));
    const key = /^update signing key: (.+)$/.exec(lines[0]);
    assert.ok(key, lines[0]);
    assert.equal(require('node:crypto').createPublicKey(require('node:fs').readFileSync(key[1])).asymmetricKeyType, 'ed25519');
    const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)$/.exec(lines[1]);
    assert.ok(m, lines[1]);
    const origin = `http://127.0.0.1:${m[1]}`;
    const minted = await h.control(origin, 'POST', '/tokens', { email: 'ann@example.com' });
    assert.ok(jwt.verify(minted.accessToken, secret).payload);
    assert.equal(jwt.verify(minted.accessToken, 'another').error, 'bad signature');

    // An idle keep-alive connection must not hold the shutdown up.
    await h.request(origin, 'GET', '/tutorials');
    const started = Date.now();
    child.kill('SIGTERM');
    const { code } = await exited;
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 2000);
    assert.equal(require('node:fs').existsSync(key[1]), false);
  } finally {
    child.kill('SIGKILL');
  }
});

test('refuses bad arguments', async () => {
  for (const args of [['--port', 'abc'], ['--port', '70000'], ['--host', '0.0.0.0']]) {
    const { exited } = start(args);
    assert.equal((await exited).code, 2, args.join(' '));
  }
});

test('--tls serves https and wss under a throw-away CA whose certificate it prints', async () => {
  const fs = require('node:fs');
  const https = require('node:https');
  const { io } = require('socket.io-client');
  const { child, exited, startLines } = start(['--port', '0', '--tls']);
  try {
    const lines = await startLines;
    assert.match(lines[0], /^update signing key: /);
    const ca = /^ca certificate: (.+)$/.exec(lines[1]);
    const listening = /^listening on (https:\/\/127\.0\.0\.1:\d+)$/.exec(lines[2]);
    assert.ok(ca, lines[1]);
    assert.ok(listening, lines[2]);
    const caPem = fs.readFileSync(ca[1]);
    assert.equal(fs.statSync(require('node:path').dirname(ca[1])).mode & 0o077, 0);
    const get = (options) => new Promise((resolve) => {
      https.get(`${listening[1]}/tutorials`, { agent: false, ...options }, (res) => {
        res.resume();
        res.on('end', () => resolve({ status: res.statusCode }));
      }).on('error', (err) => resolve({ error: err.code }));
    });
    assert.equal((await get({ ca: caPem })).status, 200);
    // Without the CA the certificate is not trusted: nothing reaches a route.
    assert.ok((await get({})).error);

    const socket = io(listening[1], { transports: ['websocket'], forceNew: true, reconnection: false, ca: caPem });
    await new Promise((resolve, reject) => {
      socket.once('connect', resolve);
      socket.once('connect_error', reject);
    });
    socket.close();
    const minted = await new Promise((resolve) => {
      const req = https.request(`${listening[1]}/__control/tokens`, { method: 'POST', ca: caPem, agent: false, headers: { 'Content-Type': 'application/json' } }, (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve(JSON.parse(body)));
      });
      req.end(JSON.stringify({ email: 'ann@example.com' }));
    });
    assert.ok(minted.accessToken);

    child.kill('SIGTERM');
    assert.equal((await exited).code, 0);
    assert.equal(fs.existsSync(ca[1]), false); // the throw-away CA goes with the service
  } finally {
    child.kill('SIGKILL');
  }
});
