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
  const firstLine = new Promise((resolve) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    child.once('exit', () => resolve(out));
  });
  return { child, exited, firstLine };
}

test('starts on a free port, uses the configured secret and stops on SIGTERM', async () => {
  const secret = 'cli-test-secret';
  const { child, exited, firstLine } = start(['--port', '0'], { MOSSWICK_DEV_JWT_SECRET: secret });
  try {
    const line = await firstLine;
    const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)$/.exec(line);
    assert.ok(m, line);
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
