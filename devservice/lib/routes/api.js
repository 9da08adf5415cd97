'use strict';

// The API server: token exchange (PKCE), refresh, sign-out and the catalogue.

const { readJson, isObject, sendJson, sendError } = require('../http-util');
const { HOST_APP, downloadPath, bannerPath } = require('../catalogue');

const MAX_DEVICE_FIELD = 512;

function bearerToken(req) {
  const header = req.headers.authorization;
  if (typeof header !== 'string') return null;
  const m = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return m ? m[1] : null;
}

function apiRoutes(ctx) {
  const { accounts, catalogue, archives } = ctx;

  function itemJson(item, origin) {
    // The digest first: for a generated item it also settles the size from the same plan.
    const sha256 = archives.sha256(item);
    return {
      id: item.id,
      title: item.title,
      imageDesc: item.desc,
      linkDownload: `${origin}${downloadPath(item)}`,
      version: item.version,
      bannerImage: bannerPath(item),
      size: archives.size(item),
      sha256,
      type: HOST_APP,
    };
  }

  return [
    {
      method: 'POST',
      path: '/api/oauth2/token',
      async handler(req, res) {
        const body = await readJson(req);
        if (!isObject(body)) return sendError(req, res, 400, 'Expected a JSON object body', { error: 'invalid_request' });
        const { authorizationCode, codeVerifier, deviceName, deviceIp } = body;
        if (typeof authorizationCode !== 'string' || authorizationCode === '') {
          return sendError(req, res, 400, 'authorizationCode is required', { error: 'invalid_request' });
        }
        if (typeof codeVerifier !== 'string' || codeVerifier === '') {
          return sendError(req, res, 400, 'codeVerifier is required', { error: 'invalid_request' });
        }
        for (const [name, value] of [['deviceName', deviceName], ['deviceIp', deviceIp]]) {
          if (value !== undefined && value !== null && (typeof value !== 'string' || value.length > MAX_DEVICE_FIELD)) {
            return sendError(req, res, 400, `${name} must be a string`, { error: 'invalid_request' });
          }
        }
        const result = accounts.redeemCode(authorizationCode, codeVerifier);
        if (result.error) return sendError(req, res, 400, result.error, { error: 'invalid_grant' });
        const { refreshToken, session } = accounts.openSession(result.user, {
          deviceName: deviceName ?? null,
          deviceIp: deviceIp ?? null,
        });
        sendJson(req, res, 201, {
          success: true,
          data: { accessToken: accounts.signAccessToken(result.user, session.id), refreshToken },
        });
      },
    },
    {
      method: 'POST',
      path: '/api/auth/refresh-token',
      async handler(req, res) {
        let body;
        try {
          body = await readJson(req);
        } catch {
          body = undefined;
        }
        const token = isObject(body) ? body.refreshToken : undefined;
        const result = accounts.refresh(token);
        if (result.error) return sendError(req, res, 401, result.error);
        sendJson(req, res, 200, { success: true, data: { accessToken: result.accessToken } });
      },
    },
    {
      method: 'POST',
      path: '/api/oauth2/logout',
      async handler(req, res) {
        // An access token that has merely expired still identifies the caller:
        // signing out must work after a long idle time.
        const check = accounts.checkAccessToken(bearerToken(req), { ignoreExpiry: true });
        if (check.error && check.status === 401) return sendError(req, res, 401, 'A valid Bearer token is required');
        const body = await readJson(req);
        if (!isObject(body) || typeof body.refreshToken !== 'string' || body.refreshToken === '') {
          return sendError(req, res, 400, 'refreshToken is required');
        }
        const session = accounts.sessionOf(body.refreshToken);
        if (!session) return sendError(req, res, 400, 'Invalid refresh token');
        if (check.user && session.userId !== check.user.id) return sendError(req, res, 403, 'Refresh token belongs to another user');
        accounts.revoke(body.refreshToken, typeof body.deviceIp === 'string' ? body.deviceIp : null);
        sendJson(req, res, 200, { success: true, message: 'Signed out' });
      },
    },
    {
      method: 'GET',
      path: '/plugins-and-packs',
      handler(req, res, { url }) {
        const token = bearerToken(req);
        if (!token) {
          return sendError(req, res, 401, 'Missing Bearer token');
        }
        const check = accounts.checkAccessToken(token);
        if (check.error) return sendError(req, res, check.status, check.status === 403 ? 'Account deactivated' : 'Invalid or expired access token');
        const type = url.searchParams.get('type');
        if (type === null) return sendError(req, res, 400, 'Query parameter "type" is required');
        const origin = ctx.origin();
        const pick = (list) => (type === HOST_APP ? catalogue.lists[list].map((item) => itemJson(item, origin)) : []);
        sendJson(req, res, 200, {
          success: true,
          data: {
            plugins: pick('plugins'),
            packs: pick('packs'),
            inhousePacks: check.user.isInhouseEditer === 1 ? pick('inhousePacks') : [],
          },
        });
      },
    },
  ];
}

module.exports = { apiRoutes, bearerToken };
