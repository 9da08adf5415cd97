'use strict';

// The update description is signed with the service's throw-away Ed25519 key, and the controls
// make it serve each kind of bad signature a client has to refuse.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./helpers');

async function published(origin) {
  const description = await h.request(origin, 'GET', '/updater/app-archive.json');
  const signature = await h.request(origin, 'GET', '/updater/app-archive.json.sig');
  return { description, signature };
}

test('the update description is signed by the key whose public half the service names', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin, service } = svc;
  const key = await h.control(origin, 'GET', '/update-key');
  assert.equal(key.path, service.updateKeyPath);
  const pem = fs.readFileSync(key.path);
  const publicKey = crypto.createPublicKey(pem);
  assert.equal(publicKey.asymmetricKeyType, 'ed25519');
  assert.equal(Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url').toString('base64'), key.publicKey);
  // Only its owner can reach the key's folder.
  assert.equal(fs.statSync(path.dirname(key.path)).mode & 0o077, 0);

  for (const version of ['0.0.1+1', '0.0.2+2']) {
    await h.control(origin, 'POST', '/app-version', { version });
    const { description, signature } = await published(origin);
    assert.equal(description.status, 200);
    assert.equal(description.json.version, version);
    assert.equal(signature.status, 200);
    assert.match(signature.text, /^[A-Za-z0-9+/]{86}==\n$/);
    // Over the exact bytes served, not over a re-serialised copy.
    assert.ok(crypto.verify(null, description.raw, publicKey, Buffer.from(signature.text, 'base64')), version);
  }

  await svc.close();
  assert.equal(fs.existsSync(key.path), false); // the throw-away key goes with the service
});

test('each signature mode serves what its name says, and reset signs properly again', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const publicKey = crypto.createPublicKey(fs.readFileSync((await h.control(origin, 'GET', '/update-key')).path));
  const good = await published(origin);
  const verifies = ({ description, signature }) =>
    crypto.verify(null, description.raw, publicKey, Buffer.from(signature.text, 'base64'));

  const cases = {
    missing: (p) => assert.equal(p.signature.status, 404),
    malformed: (p) => assert.equal(p.signature.text.trim(), 'not a signature'),
    truncated: (p) => assert.equal(Buffer.from(p.signature.text, 'base64').length, 40),
    'other-key': (p) => {
      assert.equal(Buffer.from(p.signature.text, 'base64').length, 64);
      assert.equal(verifies(p), false);
    },
    'other-bytes': (p) => {
      assert.equal(p.description.text, good.description.text);
      assert.equal(verifies(p), false);
    },
    'url-changed': (p) => {
      assert.notEqual(p.description.json.url, good.description.json.url);
      assert.equal(p.description.json.sha256, good.description.json.sha256);
      assert.equal(verifies(p), false);
      // The signature is the publisher's, over the description before its url was changed.
      assert.equal(p.signature.text, good.signature.text);
    },
  };
  for (const [mode, check] of Object.entries(cases)) {
    await h.control(origin, 'POST', '/app-signature', { mode });
    check(await published(origin));
  }
  assert.equal((await h.request(origin, 'POST', '/__control/app-signature', { json: { mode: 'sloppy' } })).status, 400);

  await h.control(origin, 'DELETE', '/app-signature');
  assert.ok(verifies(await published(origin)));
  await h.control(origin, 'POST', '/app-signature', { mode: 'missing' });
  await h.control(origin, 'POST', '/reset');
  assert.ok(verifies(await published(origin)));
});

test('an old version is offered with a good signature: refusing it is the client\'s job', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;
  const publicKey = crypto.createPublicKey(fs.readFileSync((await h.control(origin, 'GET', '/update-key')).path));
  await h.control(origin, 'POST', '/app-version', { version: '0.0.0+1' });
  const { description, signature } = await published(origin);
  assert.equal(description.json.version, '0.0.0+1');
  assert.ok(crypto.verify(null, description.raw, publicKey, Buffer.from(signature.text, 'base64')));
});

test('two services sign with different keys', async (t) => {
  const first = await h.startService();
  const second = await h.startService();
  t.after(() => Promise.all([first.close(), second.close()]));
  const firstKey = await h.control(first.origin, 'GET', '/update-key');
  const secondKey = await h.control(second.origin, 'GET', '/update-key');
  assert.notEqual(firstKey.publicKey, secondKey.publicKey);
  assert.notEqual(firstKey.path, secondKey.path);
});
