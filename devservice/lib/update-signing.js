'use strict';

// The publisher's side of the self-update, played with throw-away Ed25519 keys made at start:
// the key that signs the update description (its public half written to a private folder, the
// file a development build of Mosswick is told to trust) and a second key that no client trusts,
// for the controls that serve a description signed by someone else. Both go with the service.

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// What /updater/app-archive.json.sig can be made to serve (POST /__control/app-signature).
const SIGNATURE_MODES = ['good', 'missing', 'malformed', 'truncated', 'other-key', 'other-bytes', 'url-changed'];

function rawPublicKey(publicKey) {
  return Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
}

function makeUpdateSigningKeys() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devservice-update-key-'));
  fs.chmodSync(dir, 0o700);
  const publisher = crypto.generateKeyPairSync('ed25519');
  const stranger = crypto.generateKeyPairSync('ed25519');
  const publicKeyPath = path.join(dir, 'update-key.pem');
  fs.writeFileSync(publicKeyPath, publisher.publicKey.export({ type: 'spki', format: 'pem' }));
  return {
    publicKeyPath,
    // What a build lists in MOSSWICK_UPDATE_PUBLIC_KEYS.
    publicKeyBase64: rawPublicKey(publisher.publicKey).toString('base64'),
    // The detached signature file's text: base64 of the 64 signature bytes.
    sign: (bytes) => crypto.sign(null, Buffer.from(bytes), publisher.privateKey).toString('base64'),
    signAsStranger: (bytes) => crypto.sign(null, Buffer.from(bytes), stranger.privateKey).toString('base64'),
    verify: (bytes, signature) => crypto.verify(null, Buffer.from(bytes), publisher.publicKey, Buffer.from(signature, 'base64')),
    remove() {
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { makeUpdateSigningKeys, SIGNATURE_MODES };
