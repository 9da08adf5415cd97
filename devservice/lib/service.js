'use strict';

// One HTTP server for every role of the remote service: web site, API server,
// Socket.IO endpoint, image host and download host, plus the test controls.
// It listens on 127.0.0.1 only.

const http = require('node:http');
const https = require('node:https');
const { makeCertificates } = require('./tls');
const { makeUpdateSigningKeys } = require('./update-signing');
const { Accounts } = require('./accounts');
const { Catalogue } = require('./catalogue');
const { Archives } = require('./archives');
const { Faults } = require('./faults');
const { RequestLog } = require('./request-log');
const { createRealtime, PATH: SOCKET_PATH } = require('./realtime');
const { HttpError, send, sendJson, sendError, isLoopback } = require('./http-util');
const { webRoutes } = require('./routes/web');
const { apiRoutes } = require('./routes/api');
const { fileRoutes } = require('./routes/files');
const { controlRoutes } = require('./routes/control');

const HOST = '127.0.0.1';
const DEFAULT_JWT_SECRET = 'mosswick-development-secret-do-not-use-in-production';
const DEFAULT_APP = { version: '0.0.1+1', releaseNotes: 'Initial release.' };

class Settings {
  constructor() {
    this.resetApp();
    this.resetSignature();
  }

  setApp(version, releaseNotes) {
    this.app = {
      version,
      releaseNotes: releaseNotes ?? `Mosswick ${version}: improvements and fixes.`,
      releaseDate: new Date().toISOString().slice(0, 10),
    };
  }

  resetApp() {
    this.setApp(DEFAULT_APP.version, DEFAULT_APP.releaseNotes);
  }

  // How /updater/app-archive.json.sig answers (SIGNATURE_MODES).
  resetSignature() {
    this.signatureMode = 'good';
  }
}

function matchRoute(routes, method, path) {
  let pathMatched = false;
  for (const route of routes) {
    let match = null;
    if (typeof route.path === 'string') {
      if (route.path !== path) continue;
    } else {
      match = route.path.exec(path);
      if (!match) continue;
    }
    pathMatched = true;
    const methods = Array.isArray(route.method) ? route.method : [route.method];
    // HEAD is answered wherever GET is; send() leaves the body out.
    if (methods.includes(method) || (method === 'HEAD' && methods.includes('GET'))) return { route, match };
  }
  return pathMatched ? { methodNotAllowed: true } : null;
}

// Ends early when the client goes away, so a long delay holds nothing up.
function sleep(ms, res) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    res.once('close', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function createService({ jwtSecret = process.env.MOSSWICK_DEV_JWT_SECRET || DEFAULT_JWT_SECRET, verbose = false, tls = false } = {}) {
  const accounts = new Accounts({ jwtSecret });
  const catalogue = new Catalogue();
  const archives = new Archives();
  const faults = new Faults();
  const requestLog = new RequestLog();
  const settings = new Settings();
  const realtime = createRealtime({ accounts, requestLog });
  // TLS mode: https and wss under a throw-away CA (certificates.caPath is what clients trust).
  const certificates = tls ? makeCertificates() : null;
  // The publisher's throw-away key: updateKeys.publicKeyPath is what a development build trusts.
  const updateKeys = makeUpdateSigningKeys();
  const server = certificates ? https.createServer({ key: certificates.key, cert: certificates.cert }) : http.createServer();
  const scheme = certificates ? 'https' : 'http';
  const held = new Set(); // requests a "hang" fault keeps unanswered

  const ctx = {
    accounts,
    catalogue,
    archives,
    faults,
    requestLog,
    settings,
    realtime,
    updateKeys,
    origin: () => `${scheme}://${HOST}:${server.address().port}`,
    resetAll() {
      accounts.reset();
      catalogue.reset();
      faults.reset();
      requestLog.reset();
      settings.resetApp();
      settings.resetSignature();
    },
  };

  const publicRoutes = [...webRoutes(ctx), ...apiRoutes(ctx), ...fileRoutes(ctx)];
  const controls = controlRoutes(ctx);

  // Collapses doubled slashes so "<image host>/" + "/images/…" still finds the file.
  function parse(req) {
    const queryAt = req.url.indexOf('?');
    const rawPath = queryAt >= 0 ? req.url.slice(0, queryAt) : req.url;
    const rawQuery = queryAt >= 0 ? req.url.slice(queryAt + 1) : '';
    const url = new URL(`${rawPath.replace(/\/{2,}/g, '/')}${queryAt >= 0 ? `?${rawQuery}` : ''}`, `http://${HOST}`);
    return { url, path: url.pathname, rawQuery };
  }

  async function run(routes, req, res, url, path) {
    const found = matchRoute(routes, req.method, path);
    if (!found) {
      return sendError(req, res, 404, `No route for ${req.method} ${path}`);
    }
    if (found.methodNotAllowed) return sendError(req, res, 405, 'Method not allowed');
    try {
      await found.route.handler(req, res, { url, match: found.match });
    } catch (err) {
      if (err instanceof HttpError) return sendError(req, res, err.status, err.message);
      console.error(`devservice: ${req.method} ${path} failed: ${err.stack || err}`);
      sendError(req, res, 500, 'Internal error');
    }
  }

  // Applies the fault for this request; returns false when the request must
  // not be handled further (held open, or already answered with a status).
  async function applyFault(req, res, fault, entry) {
    if (!fault) return true;
    entry.fault = fault.id;
    req.fault = fault;
    if (fault.delayMs) await sleep(fault.delayMs, res);
    if (res.destroyed || req.socket.destroyed) return false;
    if (fault.hang) {
      held.add(res);
      res.on('close', () => held.delete(res));
      return false;
    }
    if (fault.status !== undefined) {
      if (fault.body !== undefined) {
        send(req, res, fault.status, { 'Content-Type': fault.contentType }, fault.body);
      } else {
        sendJson(req, res, fault.status, { success: false, message: `Injected fault: status ${fault.status}` });
      }
      return false;
    }
    return true;
  }

  server.on('request', async (req, res) => {
    let parsed;
    try {
      parsed = parse(req);
    } catch {
      res.writeHead(400).end();
      return;
    }
    const { url, path, rawQuery } = parsed;

    if (path === '/__control' || path.startsWith('/__control/')) {
      if (!isLoopback(req.socket.remoteAddress)) return sendError(req, res, 403, 'Controls answer loopback clients only');
      return run(controls, req, res, url, path);
    }

    const entry = requestLog.http(req, path, rawQuery);
    req.logEntry = entry;
    const started = Date.now();
    res.on('finish', () => {
      entry.status = res.statusCode;
    });
    res.on('close', () => {
      if (verbose) console.log(`${req.method} ${path} ${entry.status ?? '-'} ${Date.now() - started}ms`);
    });

    try {
      if (!(await applyFault(req, res, faults.take(req.method, path), entry))) return;
      if (path.startsWith(SOCKET_PATH)) return realtime.handleRequest(req, res);
      await run(publicRoutes, req, res, url, path);
    } catch (err) {
      console.error(`devservice: ${req.method} ${path} failed: ${err.stack || err}`);
      res.destroy();
    }
  });

  server.on('upgrade', async (req, socket, head) => {
    let parsed;
    try {
      parsed = parse(req);
    } catch {
      socket.destroy();
      return;
    }
    const { path, rawQuery } = parsed;
    const entry = requestLog.http(req, path, rawQuery, { upgrade: true });
    socket.on('error', () => {});
    const fault = faults.take('GET', path);
    if (fault) {
      entry.fault = fault.id;
      if (fault.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs));
      if (socket.destroyed) return;
      if (fault.hang) {
        held.add(socket);
        socket.on('close', () => held.delete(socket));
        return;
      }
      if (fault.status !== undefined) {
        entry.status = fault.status;
        socket.end(`HTTP/1.1 ${fault.status} ${http.STATUS_CODES[fault.status] || 'Fault'}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
        return;
      }
    }
    if (!path.startsWith(SOCKET_PATH)) {
      entry.status = 404;
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    realtime.handleUpgrade(req, socket, head);
  });

  return {
    ctx,
    server,
    listen(port = 0) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, HOST, () => {
          server.off('error', reject);
          resolve(server.address().port);
        });
      });
    },
    get origin() {
      return ctx.origin();
    },
    caPath: certificates ? certificates.caPath : null,
    updateKeyPath: updateKeys.publicKeyPath,
    async close() {
      for (const r of held) r.destroy();
      realtime.close();
      await new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      if (certificates) certificates.remove();
      updateKeys.remove();
    },
  };
}

module.exports = { createService, HOST, DEFAULT_JWT_SECRET };
