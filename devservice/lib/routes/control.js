'use strict';

// Control endpoints for tests and demos, under /__control/. They answer only
// loopback clients and are never subject to faults or the request log.

const pkce = require('../pkce');
const { HttpError, readRawBody, isObject, sendJson } = require('../http-util');
const { parseFault } = require('../faults');
const { MAX_GENERATED } = require('../catalogue');
const { VERSION_PATTERN, returnLink } = require('./web');
const { SIGNATURE_MODES } = require('../update-signing');

const LIFETIME_RANGE = { min: -365 * 86400, max: 10 * 365 * 86400 };

// Control clients may omit the content type; any non-empty body is JSON.
async function controlBody(req) {
  const raw = await readRawBody(req);
  if (raw.length === 0) return {};
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, 'Malformed JSON body');
  }
  if (!isObject(value)) throw new HttpError(400, 'Expected a JSON object body');
  return value;
}

function integerIn(body, key, { min, max }, fallback) {
  const value = body[key];
  if (value === undefined) return fallback;
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new HttpError(400, `"${key}" must be an integer from ${min} to ${max}`);
  }
  return value;
}

function controlRoutes(ctx) {
  const { accounts, catalogue, faults, requestLog, realtime, settings } = ctx;

  function lifetimes() {
    return {
      accessTokenSeconds: accounts.accessSeconds,
      refreshTokenSeconds: accounts.refreshSeconds,
      authorizationCodeSeconds: accounts.codeSeconds,
    };
  }

  function userFrom(body, { required = true } = {}) {
    if (body.userId === undefined && body.email === undefined) {
      if (required) throw new HttpError(400, 'name the user with "email" or "userId"');
      return null;
    }
    const user = accounts.findUser(body);
    if (!user) throw new HttpError(404, 'No such user');
    return user;
  }

  const ok = (req, res, value = {}) => sendJson(req, res, 200, { success: true, ...value });

  const routes = [
    {
      method: 'POST',
      path: '/__control/reset',
      describe: 'reset users, sessions, catalogue, faults, lifetimes, app version and the request log',
      handler(req, res) {
        ctx.resetAll();
        ok(req, res);
      },
    },
    {
      method: 'GET',
      path: '/__control/requests',
      describe: 'received requests; filters: path, method, kind (http|upgrade|socket), since (seq)',
      handler(req, res, { url }) {
        const q = url.searchParams;
        const filter = {};
        for (const key of ['path', 'method', 'kind']) if (q.has(key)) filter[key] = q.get(key);
        if (q.has('since')) filter.since = Number(q.get('since'));
        ok(req, res, { requests: requestLog.query(filter) });
      },
    },
    {
      method: 'DELETE',
      path: '/__control/requests',
      describe: 'clear the request log',
      handler(req, res) {
        requestLog.reset();
        ok(req, res);
      },
    },
    {
      method: 'GET',
      path: '/__control/sessions',
      describe: 'sign-in sessions with the device name and identifier they were opened with',
      handler(req, res) {
        ok(req, res, { sessions: accounts.describeSessions() });
      },
    },
    {
      method: 'GET',
      path: '/__control/users',
      describe: 'users (without passwords)',
      handler(req, res) {
        const users = [...accounts.users.values()].map((u) => ({ ...accounts.publicUser(u), deactivated: u.deactivated }));
        ok(req, res, { users });
      },
    },
    {
      method: 'POST',
      path: '/__control/users/deactivate',
      describe: '{email|userId}: deactivate and emit account_status {"status":"deactivated"} to the user\'s sockets',
      async handler(req, res) {
        const user = userFrom(await controlBody(req));
        user.deactivated = true;
        const sockets = realtime.emitToUser(user.id, 'account_status', { status: 'deactivated' });
        ok(req, res, { userId: user.id, sockets });
      },
    },
    {
      method: 'POST',
      path: '/__control/users/admit-deactivated-once',
      describe: '{email|userId}: the deactivated user\'s next socket connection with a genuine token is accepted, then gets account_status {"status":"deactivated"}',
      async handler(req, res) {
        const user = userFrom(await controlBody(req));
        if (!user.deactivated) throw new HttpError(400, 'the user is not deactivated');
        accounts.admitDeactivatedOnce.add(user.id);
        ok(req, res, { userId: user.id });
      },
    },
    {
      method: 'POST',
      path: '/__control/users/activate',
      describe: '{email|userId}: make a deactivated user active again',
      async handler(req, res) {
        const user = userFrom(await controlBody(req));
        user.deactivated = false;
        ok(req, res, { userId: user.id });
      },
    },
    {
      method: 'POST',
      path: '/__control/account-status',
      describe: '{email|userId, status} or {email|userId, payload}: emit account_status without changing the user',
      async handler(req, res) {
        const body = await controlBody(req);
        const user = userFrom(body);
        if (body.payload === undefined && typeof body.status !== 'string') throw new HttpError(400, 'give "status" (text) or "payload"');
        const payload = body.payload !== undefined ? body.payload : { status: body.status };
        ok(req, res, { userId: user.id, sockets: realtime.emitToUser(user.id, 'account_status', payload) });
      },
    },
    {
      method: 'GET',
      path: '/__control/sockets',
      describe: 'connected Socket.IO sockets',
      handler(req, res) {
        ok(req, res, { sockets: realtime.list() });
      },
    },
    {
      method: 'POST',
      path: '/__control/sockets/disconnect',
      describe: '{email|userId} or {}: server-side disconnect ("io server disconnect") of a user\'s or all sockets',
      async handler(req, res) {
        const user = userFrom(await controlBody(req), { required: false });
        ok(req, res, { disconnected: realtime.disconnect(user ? user.id : null) });
      },
    },
    {
      method: 'POST',
      path: '/__control/token-lifetime',
      describe: '{accessTokenSeconds?, refreshTokenSeconds?, authorizationCodeSeconds?}: lifetime of tokens and codes issued from now on',
      async handler(req, res) {
        const body = await controlBody(req);
        accounts.accessSeconds = integerIn(body, 'accessTokenSeconds', LIFETIME_RANGE, accounts.accessSeconds);
        accounts.refreshSeconds = integerIn(body, 'refreshTokenSeconds', LIFETIME_RANGE, accounts.refreshSeconds);
        accounts.codeSeconds = integerIn(body, 'authorizationCodeSeconds', LIFETIME_RANGE, accounts.codeSeconds);
        ok(req, res, lifetimes());
      },
    },
    {
      method: 'DELETE',
      path: '/__control/token-lifetime',
      describe: 'back to the default lifetimes',
      handler(req, res) {
        accounts.resetLifetimes();
        ok(req, res, lifetimes());
      },
    },
    {
      method: 'POST',
      path: '/__control/tokens',
      describe: '{email|userId, accessTokenSeconds?, refreshTokenSeconds?, deviceName?, deviceIp?}: mint a token pair (negative seconds give an expired token)',
      async handler(req, res) {
        const body = await controlBody(req);
        const user = userFrom(body);
        const accessSeconds = integerIn(body, 'accessTokenSeconds', LIFETIME_RANGE, accounts.accessSeconds);
        const refreshSeconds = integerIn(body, 'refreshTokenSeconds', LIFETIME_RANGE, accounts.refreshSeconds);
        const { refreshToken, session } = accounts.openSession(user, {
          source: 'control',
          refreshSeconds,
          deviceName: typeof body.deviceName === 'string' ? body.deviceName : null,
          deviceIp: typeof body.deviceIp === 'string' ? body.deviceIp : null,
        });
        const accessToken = accounts.signAccessToken(user, session.id, accessSeconds);
        ok(req, res, {
          user: accounts.publicUser(user),
          accessToken,
          refreshToken,
          accessTokenExpiresAt: new Date(Date.now() + accessSeconds * 1000).toISOString(),
        });
      },
    },
    {
      method: 'POST',
      path: '/__control/codes',
      describe: '{email|userId, codeChallenge, state?}: an authorization code as the sign-in page would issue it',
      async handler(req, res) {
        const body = await controlBody(req);
        const user = userFrom(body);
        if (!pkce.isValidChallenge(body.codeChallenge)) throw new HttpError(400, '"codeChallenge" must be 43 base64url characters');
        if (body.state !== undefined && typeof body.state !== 'string') throw new HttpError(400, '"state" must be text');
        const code = accounts.issueCode(user, body.codeChallenge, body.state);
        ok(req, res, { code, location: returnLink(body.state === undefined ? { code } : { code, state: body.state }) });
      },
    },
    {
      method: 'GET',
      path: '/__control/faults',
      describe: 'active faults',
      handler(req, res) {
        ok(req, res, { faults: faults.list });
      },
    },
    {
      method: 'POST',
      path: '/__control/faults',
      describe: '{path, method?, delayMs?, status?, body?, contentType?, truncate?, truncateAfterBytes?, hang?, bytesPerSecond?, times?}',
      async handler(req, res) {
        const fault = faults.add(parseFault(await controlBody(req)));
        ok(req, res, { fault });
      },
    },
    {
      method: 'DELETE',
      path: '/__control/faults',
      describe: 'remove all faults',
      handler(req, res) {
        faults.reset();
        ok(req, res);
      },
    },
    {
      method: 'DELETE',
      path: /^\/__control\/faults\/(\d+)$/,
      describe: 'remove one fault by id',
      handler(req, res, { match }) {
        if (!faults.remove(Number(match[1]))) throw new HttpError(404, 'No such fault');
        ok(req, res);
      },
    },
    {
      method: 'POST',
      path: '/__control/app-version',
      describe: '{version, releaseNotes?}: the version /updater/app-archive.json offers ("0.0.1+1" by default)',
      async handler(req, res) {
        const body = await controlBody(req);
        if (typeof body.version !== 'string' || !VERSION_PATTERN.test(body.version)) {
          throw new HttpError(400, '"version" must look like 1.2.3+4 (semantic version, "+", build number)');
        }
        if (body.releaseNotes !== undefined && typeof body.releaseNotes !== 'string') throw new HttpError(400, '"releaseNotes" must be text');
        settings.setApp(body.version, body.releaseNotes);
        ok(req, res, { app: settings.app });
      },
    },
    {
      method: 'DELETE',
      path: '/__control/app-version',
      describe: 'back to the default app version',
      handler(req, res) {
        settings.resetApp();
        ok(req, res, { app: settings.app });
      },
    },
    {
      method: 'POST',
      path: '/__control/app-signature',
      describe: `{mode}: how /updater/app-archive.json.sig answers: ${SIGNATURE_MODES.join(', ')} ("good" by default)`,
      async handler(req, res) {
        const body = await controlBody(req);
        if (!SIGNATURE_MODES.includes(body.mode)) throw new HttpError(400, `"mode" must be one of ${SIGNATURE_MODES.join(', ')}`);
        settings.signatureMode = body.mode;
        ok(req, res, { mode: settings.signatureMode });
      },
    },
    {
      method: 'DELETE',
      path: '/__control/app-signature',
      describe: 'the update description is signed properly again',
      handler(req, res) {
        settings.resetSignature();
        ok(req, res, { mode: settings.signatureMode });
      },
    },
    {
      method: 'GET',
      path: '/__control/update-key',
      describe: 'the public key that signs the update description: its PEM file and its raw bytes in base64',
      handler(req, res) {
        ok(req, res, { path: ctx.updateKeys.publicKeyPath, publicKey: ctx.updateKeys.publicKeyBase64 });
      },
    },
    {
      method: 'POST',
      path: '/__control/catalogue/bump',
      describe: '{id, version?}: raise an item\'s version (patch + 1, or the version given)',
      async handler(req, res) {
        const body = await controlBody(req);
        if (!Number.isInteger(body.id)) throw new HttpError(400, '"id" must be an integer');
        if (body.version !== undefined && (typeof body.version !== 'string' || !/^[0-9A-Za-z.+-]{1,64}$/.test(body.version))) {
          throw new HttpError(400, '"version" must be a short version text');
        }
        const item = catalogue.bump(body.id, body.version);
        if (!item) throw new HttpError(404, 'No such item');
        ok(req, res, { id: item.id, version: item.version });
      },
    },
    {
      method: 'POST',
      path: '/__control/catalogue/drop',
      describe: '{id}: take an item out of the catalogue (back with /__control/catalogue/reset)',
      async handler(req, res) {
        const body = await controlBody(req);
        if (!Number.isInteger(body.id)) throw new HttpError(400, '"id" must be an integer');
        const item = catalogue.drop(body.id);
        if (!item) throw new HttpError(404, 'No such item');
        ok(req, res, { id: item.id });
      },
    },
    {
      method: 'POST',
      path: '/__control/catalogue/generate',
      describe: `{count} or {plugins?, packs?, inhousePacks?}: replace the catalogue with generated items (at most ${MAX_GENERATED})`,
      async handler(req, res) {
        const body = await controlBody(req);
        const range = { min: 0, max: MAX_GENERATED };
        const count = integerIn(body, 'count', range, 0);
        const counts = {
          plugins: integerIn(body, 'plugins', range, Math.ceil(count / 2)),
          packs: integerIn(body, 'packs', range, Math.floor(count / 2)),
          inhousePacks: integerIn(body, 'inhousePacks', range, 0),
        };
        if (counts.plugins + counts.packs + counts.inhousePacks > MAX_GENERATED) throw new HttpError(400, `at most ${MAX_GENERATED} items`);
        catalogue.generate(counts);
        ok(req, res, counts);
      },
    },
    {
      method: 'POST',
      path: '/__control/catalogue/reset',
      describe: 'back to the demo catalogue',
      handler(req, res) {
        catalogue.reset();
        ok(req, res);
      },
    },
  ];

  routes.unshift({
    method: 'GET',
    path: '/__control',
    handler(req, res) {
      ok(req, res, {
        controls: routes.filter((r) => r.describe).map((r) => ({
          method: r.method,
          path: typeof r.path === 'string' ? r.path : '/__control/faults/{id}',
          describe: r.describe,
        })),
      });
    },
  });
  return routes;
}

module.exports = { controlRoutes };
