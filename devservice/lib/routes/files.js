'use strict';

// The image host (banner pictures) and the download host (item archives).

const crypto = require('crypto');
const png = require('../png');
const { send, sendError } = require('../http-util');

// Whether an If-None-Match header names the entity tag (a list, weak tags or "*" included).
function matchesEntityTag(header, tag) {
  if (typeof header !== 'string') return false;
  return header.split(',').some((part) => {
    const candidate = part.trim().replace(/^W\//, '');
    return candidate === '*' || candidate === tag;
  });
}

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix"; anything else (several
// ranges, other units, nonsense) is ignored and the whole file is sent, as HTTP allows.
function parseRange(header, total) {
  if (typeof header !== 'string') return null;
  const m = /^bytes=(\d{0,15})-(\d{0,15})$/.exec(header.trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  let start;
  let end;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0) return 'unsatisfiable';
    start = Math.max(0, total - suffix);
    end = total - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? total - 1 : Math.min(Number(m[2]), total - 1);
    if (m[2] !== '' && Number(m[2]) < start) return null;
  }
  if (start >= total) return 'unsatisfiable';
  return { start, end };
}

function fileRoutes(ctx) {
  const { catalogue, archives } = ctx;
  const banners = new Map();

  // The picture and its entity tag, made once per name.
  function banner(name) {
    if (!banners.has(name)) {
      const hue = catalogue.bannerHue(name);
      const bytes = hue === null ? null : png.banner(hue);
      const tag = bytes && `"${crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 32)}"`;
      banners.set(name, bytes && { bytes, tag });
    }
    return banners.get(name);
  }

  return [
    {
      method: 'GET',
      path: /^\/images\/banners\/([A-Za-z0-9_-]+)\.png$/,
      handler(req, res, { match }) {
        const picture = banner(match[1]);
        if (!picture) return sendError(req, res, 404, 'No such image');
        // A client that kept the picture asks again with its tag and gets a bodiless 304.
        const headers = { 'Cache-Control': 'public, max-age=3600', ETag: picture.tag };
        if (matchesEntityTag(req.headers['if-none-match'], picture.tag)) return send(req, res, 304, headers, null);
        send(req, res, 200, { 'Content-Type': 'image/png', ...headers }, picture.bytes);
      },
    },
    {
      method: 'GET',
      path: /^\/downloads\/(\d+)\/([^/]+)\/([^/]+)\.zip$/,
      handler(req, res, { match }) {
        const item = catalogue.find(match[1]);
        let version;
        try {
          version = decodeURIComponent(match[2]);
        } catch {
          version = null;
        }
        // Links of versions the item has had stay valid, as on a real file host.
        if (!item || !item.versions.includes(version)) return sendError(req, res, 404, 'No such archive');
        // Ranges let a client continue a dropped download; the entity tag tells it the bytes
        // still belong to the same file.
        const headers = {
          'Content-Type': 'application/zip',
          'Content-Disposition': `attachment; filename="${match[3]}.zip"`,
          'Accept-Ranges': 'bytes',
          ETag: `"${archives.sha256(item, version)}"`,
        };
        if (req.method === 'HEAD') {
          res.writeHead(200, { ...headers, 'Content-Length': archives.size(item, version) });
          return res.end();
        }
        const bytes = archives.archive(item, version);
        const ifRange = req.headers['if-range'];
        const range = ifRange === undefined || ifRange === headers.ETag ? parseRange(req.headers.range, bytes.length) : null;
        if (range === 'unsatisfiable') {
          return send(req, res, 416, { 'Content-Range': `bytes */${bytes.length}` }, '');
        }
        if (range) {
          const contentRange = `bytes ${range.start}-${range.end}/${bytes.length}`;
          return send(req, res, 206, { ...headers, 'Content-Range': contentRange }, bytes.subarray(range.start, range.end + 1));
        }
        send(req, res, 200, headers, bytes);
      },
    },
  ];
}

module.exports = { fileRoutes };
