'use strict';

// The image host (banner pictures) and the download host (item archives).

const png = require('../png');
const { send, sendError } = require('../http-util');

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

  function bannerBytes(name) {
    if (!banners.has(name)) {
      const hue = catalogue.bannerHue(name);
      banners.set(name, hue === null ? null : png.banner(hue));
    }
    return banners.get(name);
  }

  return [
    {
      method: 'GET',
      path: /^\/images\/banners\/([A-Za-z0-9_-]+)\.png$/,
      handler(req, res, { match }) {
        const bytes = bannerBytes(match[1]);
        if (!bytes) return sendError(req, res, 404, 'No such image');
        send(req, res, 200, { 'Content-Type': 'image/png', 'Cache-Control': 'public, max-age=3600' }, bytes);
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
