'use strict';

// The web site: sign-in (authorize) page, account creation, plain pages and
// the application's update description with its installer.

const pkce = require('../pkce');
const pages = require('../pages');
const { DEMO_USERS } = require('../accounts');
const { readForm, send, sendHtml, sendError, JSON_TYPE } = require('../http-util');

const RETURN_BASE = 'nameapp://callback';
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const VERSION_PATTERN = /^\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?\+\d+$/;

function returnLink(params) {
  return `${RETURN_BASE}?${new URLSearchParams(params).toString()}`;
}

// 303 so a browser follows with GET; the page body carries the same link for
// clients that do not follow a redirect to a custom scheme.
function sendReturn(req, res, title, message, link) {
  sendHtml(req, res, 303, pages.returnPage(title, message, link), { Location: link });
}

// Returns an error text, or null when the authorize parameters are usable.
function checkAuthorizeParams({ codeChallenge, method, state }) {
  if (!codeChallenge) return 'Missing code_challenge: this site requires PKCE (S256).';
  if (method !== undefined && method !== 'S256') return 'Unsupported code_challenge_method: only S256 is accepted.';
  if (!pkce.isValidChallenge(codeChallenge)) return 'Malformed code_challenge: expected 43 base64url characters.';
  if (state !== undefined && (state.length === 0 || state.length > 512)) return 'Malformed state.';
  return null;
}

function webRoutes(ctx) {
  const { accounts, settings, archives, updateKeys } = ctx;

  function installerPath(version) {
    return `/updater/Mosswick-Setup-${encodeURIComponent(version)}.exe`;
  }

  // The description's exact bytes as signed, and as served: the same unless the signature mode
  // is "url-changed", which points the served one at another program after signing.
  function describeApp() {
    const { version, releaseNotes, releaseDate } = settings.app;
    const installer = archives.installer(version);
    const description = {
      name: 'Mosswick',
      version,
      releaseNotes,
      releaseDate,
      platform: 'windows',
      url: `${ctx.origin()}${installerPath(version)}`,
      sha256: installer.sha256,
      size: installer.data.length,
    };
    const signed = JSON.stringify(description);
    if (settings.signatureMode !== 'url-changed') return { signed, served: signed };
    return { signed, served: JSON.stringify({ ...description, url: `${ctx.origin()}/updater/Mosswick-Setup-0.0.0%2B666.exe` }) };
  }

  return [
    {
      method: 'GET',
      path: '/oauth2/authorize',
      handler(req, res, { url }) {
        const params = {
          codeChallenge: url.searchParams.get('code_challenge') ?? undefined,
          method: url.searchParams.get('code_challenge_method') ?? undefined,
          state: url.searchParams.get('state') ?? undefined,
        };
        const problem = checkAuthorizeParams(params);
        if (problem) return sendHtml(req, res, 400, pages.errorPage('Invalid sign-in request', problem));
        sendHtml(req, res, 200, pages.signInPage({ ...params, demoUsers: DEMO_USERS }));
      },
    },
    {
      method: 'POST',
      path: '/oauth2/authorize',
      async handler(req, res) {
        const form = await readForm(req);
        const params = { codeChallenge: form.code_challenge, method: form.code_challenge_method, state: form.state };
        const problem = checkAuthorizeParams(params);
        if (problem) return sendHtml(req, res, 400, pages.errorPage('Invalid sign-in request', problem));
        const again = (status, error) =>
          sendHtml(req, res, status, pages.signInPage({ ...params, error, email: form.email || '', demoUsers: DEMO_USERS }));
        const user = accounts.checkPassword(form.email, form.password);
        if (!user) return again(401, 'Wrong e-mail or password.');
        if (user.deactivated) return again(403, 'This account has been deactivated.');
        const code = accounts.issueCode(user, params.codeChallenge, params.state);
        const link = returnLink(params.state === undefined ? { code } : { code, state: params.state });
        sendReturn(req, res, 'Signed in', `Signed in as ${user.name}. You can return to Mosswick.`, link);
      },
    },
    {
      method: 'GET',
      path: '/get-started',
      handler(req, res, { url }) {
        sendHtml(req, res, 200, pages.registerPage({ from: url.searchParams.get('from') || '' }));
      },
    },
    {
      method: 'POST',
      path: '/get-started',
      async handler(req, res) {
        const form = await readForm(req);
        const name = String(form.name || '').trim();
        const email = String(form.email || '').trim();
        const password = String(form.password || '');
        const again = (status, error) => sendHtml(req, res, status, pages.registerPage({ from: form.from, error, name, email }));
        if (!name || name.length > 100) return again(400, 'Please enter your name (up to 100 characters).');
        if (!EMAIL_PATTERN.test(email)) return again(400, 'Please enter a valid e-mail address.');
        if (password.length < 8) return again(400, 'The password needs at least 8 characters.');
        if (accounts.findByEmail(email)) return again(409, 'An account with this e-mail already exists.');
        const user = accounts.register({ name, email, password });
        if (form.from === 'app') {
          return sendReturn(req, res, 'Account created', `Welcome, ${user.name}. Return to Mosswick to sign in.`, returnLink({ register: 'true' }));
        }
        sendHtml(req, res, 201, pages.plainPage('Account created', [`Welcome, ${user.name}. You can now sign in from the Mosswick application.`]));
      },
    },
    {
      method: 'GET',
      path: '/tutorials',
      handler(req, res) {
        sendHtml(req, res, 200, pages.plainPage('Tutorials', ['Getting started with Mosswick: sign in, pick a plugin or pack, press Install.']));
      },
    },
    {
      method: 'GET',
      path: '/product',
      handler(req, res) {
        sendHtml(req, res, 200, pages.plainPage('Get more', ['Browse more plugins and packs for Premiere Pro.']));
      },
    },
    {
      method: 'GET',
      path: '/account',
      handler(req, res) {
        sendHtml(req, res, 200, pages.plainPage('Your account', ['Manage your subscription, devices and profile here.']));
      },
    },
    {
      method: 'GET',
      path: '/updater/app-archive.json',
      handler(req, res) {
        send(req, res, 200, { 'Content-Type': JSON_TYPE, 'Cache-Control': 'no-store' }, describeApp().served);
      },
    },
    {
      method: 'GET',
      path: '/updater/app-archive.json.sig',
      handler(req, res) {
        const { signed, served } = describeApp();
        const signature = {
          good: () => updateKeys.sign(served),
          missing: () => null,
          malformed: () => 'not a signature',
          truncated: () => Buffer.from(updateKeys.sign(served), 'base64').subarray(0, 40).toString('base64'),
          'other-key': () => updateKeys.signAsStranger(served),
          'other-bytes': () => updateKeys.sign(`${served} `),
          // The description's url was changed after the publisher signed it.
          'url-changed': () => updateKeys.sign(signed),
        }[settings.signatureMode]();
        if (signature === null) return sendError(req, res, 404, 'No signature');
        send(req, res, 200, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' }, `${signature}\n`);
      },
    },
    {
      method: 'GET',
      path: /^\/updater\/Mosswick-Setup-([^/]+)\.exe$/,
      handler(req, res, { match }) {
        let version;
        try {
          version = decodeURIComponent(match[1]);
        } catch {
          version = '';
        }
        if (!VERSION_PATTERN.test(version)) return sendError(req, res, 404, 'No such installer');
        const installer = archives.installer(version);
        send(req, res, 200, {
          'Content-Type': 'application/vnd.microsoft.portable-executable',
          'Content-Disposition': `attachment; filename="Mosswick-Setup-${version}.exe"`,
        }, installer.data);
      },
    },
  ];
}

module.exports = { webRoutes, VERSION_PATTERN, returnLink };
