'use strict';

// The image host (banner pictures) and the download host (item archives).

const png = require('../png');
const { send, sendError } = require('../http-util');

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
        const headers = {
          'Content-Type': 'application/zip',
          'Content-Disposition': `attachment; filename="${match[3]}.zip"`,
        };
        if (req.method === 'HEAD') {
          // Answer from the plan alone: no need to build the archive.
          res.writeHead(200, { ...headers, 'Content-Length': archives.size(item, version) });
          return res.end();
        }
        send(req, res, 200, headers, archives.archive(item, version));
      },
    },
  ];
}

module.exports = { fileRoutes };
