'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const http = require('node:http');
const h = require('./helpers');

async function catalogue(origin, email = 'ann@example.com', password = 'ann-password') {
  const tokens = await h.signedIn(origin, { email, password });
  const res = await h.request(origin, 'GET', '/plugins-and-packs?type=Premiere%20Pro', { headers: h.bearer(tokens.accessToken) });
  assert.equal(res.status, 200);
  return res.json.data;
}

function pathOf(link) {
  const url = new URL(link);
  return url.pathname + url.search;
}

test('archives, banners and the update description', async (t) => {
  const svc = await h.startService();
  t.after(() => svc.close());
  const { origin } = svc;

  await t.test('every item downloads as a valid zip whose length the catalogue states', async () => {
    const data = await catalogue(origin);
    for (const item of [...data.plugins, ...data.packs, ...data.inhousePacks]) {
      const res = await h.request(origin, 'GET', pathOf(item.linkDownload));
      assert.equal(res.status, 200, item.title);
      assert.equal(res.headers['content-type'], 'application/zip');
      assert.equal(Number(res.headers['content-length']), item.size, item.title);
      assert.equal(res.raw.length, item.size, item.title);
      const entries = h.readZip(res.raw);
      const roots = new Set(entries.map((e) => e.name.split('/')[0]));
      assert.equal(roots.size, 1, `${item.title} has one top folder`);
      const files = entries.filter((e) => !e.name.endsWith('/'));
      assert.ok(files.length >= 2, item.title);
      for (const e of entries) assert.ok(!e.name.startsWith('/') && !e.name.split('/').includes('..'), e.name);
    }
  });

  await t.test('every item states its archive\'s SHA-256, which is also the download\'s entity tag', async () => {
    const data = await catalogue(origin);
    for (const item of [...data.plugins, ...data.packs, ...data.inhousePacks]) {
      assert.match(item.sha256, /^[0-9a-f]{64}$/, item.title);
      const res = await h.request(origin, 'GET', pathOf(item.linkDownload));
      assert.equal(crypto.createHash('sha256').update(res.raw).digest('hex'), item.sha256, item.title);
      assert.equal(res.headers.etag, `"${item.sha256}"`);
      assert.equal(res.headers['accept-ranges'], 'bytes');
    }
  });

  await t.test('downloads serve byte ranges, guarded by If-Range', async () => {
    const item = (await catalogue(origin)).packs[0];
    const path = pathOf(item.linkDownload);
    const whole = (await h.request(origin, 'GET', path)).raw;
    const total = whole.length;
    const cases = [
      { range: 'bytes=100-', status: 206, from: 100, to: total - 1 },
      { range: 'bytes=0-9', status: 206, from: 0, to: 9 },
      { range: `bytes=10-${total + 50}`, status: 206, from: 10, to: total - 1 },
      { range: 'bytes=-20', status: 206, from: total - 20, to: total - 1 },
      { range: 'bytes=100-', ifRange: `"${item.sha256}"`, status: 206, from: 100, to: total - 1 },
      { range: 'bytes=100-', ifRange: '"other"', status: 200 },
      { range: 'bytes=0-1,5-6', status: 200 },
      { range: 'lines=1-2', status: 200 },
      { range: 'bytes=9-3', status: 200 },
      { range: `bytes=${total}-`, status: 416 },
    ];
    for (const c of cases) {
      const headers = { Range: c.range };
      if (c.ifRange) headers['If-Range'] = c.ifRange;
      const res = await h.request(origin, 'GET', path, { headers });
      assert.equal(res.status, c.status, JSON.stringify(c));
      if (c.status === 206) {
        assert.equal(res.headers['content-range'], `bytes ${c.from}-${c.to}/${total}`);
        assert.ok(res.raw.equals(whole.subarray(c.from, c.to + 1)), JSON.stringify(c));
      } else if (c.status === 200) {
        assert.ok(res.raw.equals(whole));
      } else {
        assert.equal(res.headers['content-range'], `bytes */${total}`);
      }
    }
  });

  await t.test('a body cut short continues with a range from where it stopped', async () => {
    const item = (await catalogue(origin)).plugins[0];
    const path = pathOf(item.linkDownload);
    await h.control(origin, 'POST', '/faults', { path, truncateAfterBytes: 1000, times: 1 });
    // Whatever arrives before the connection drops.
    const received = await new Promise((resolve) => {
      const chunks = [];
      const req = http.get(`${origin}${path}`, { agent: false }, (res) => {
        res.on('data', (c) => chunks.push(c));
        res.on('error', () => {});
        res.on('close', () => resolve(Buffer.concat(chunks)));
      });
      req.on('error', () => resolve(Buffer.concat(chunks)));
    });
    assert.equal(received.length, 1000);
    const rest = await h.request(origin, 'GET', path, { headers: { Range: `bytes=${received.length}-`, 'If-Range': `"${item.sha256}"` } });
    assert.equal(rest.status, 206);
    const joined = Buffer.concat([received, rest.raw]);
    assert.equal(crypto.createHash('sha256').update(joined).digest('hex'), item.sha256);
    await h.control(origin, 'DELETE', '/faults');
  });

  await t.test('plugins are CEP extension folders carrying their catalogue version', async () => {
    const { plugins } = await catalogue(origin);
    for (const plugin of plugins) {
      const entries = h.readZip((await h.request(origin, 'GET', pathOf(plugin.linkDownload))).raw);
      const names = entries.map((e) => e.name);
      const root = names[0].split('/')[0];
      assert.match(root, /^com\.example\.[a-z0-9]+$/);
      assert.ok(names.includes(`${root}/index.html`));
      const manifest = entries.find((e) => e.name === `${root}/CSXS/manifest.xml`);
      assert.ok(manifest, `${plugin.title} has a manifest`);
      const xml = manifest.data.toString('utf8');
      assert.match(xml, new RegExp(`ExtensionBundleId="${root.replace(/\./g, '\\.')}"`));
      assert.match(xml, new RegExp(`ExtensionBundleVersion="${plugin.version.replace(/\./g, '\\.')}"`));
      assert.match(xml, /<Host Name="PPRO"/);
    }
  });

  await t.test('bumping a version changes the link and the archive; the old link still works', async () => {
    const before = (await catalogue(origin)).plugins[0];
    const bumped = await h.control(origin, 'POST', '/catalogue/bump', { id: before.id });
    const after = (await catalogue(origin)).plugins[0];
    assert.equal(after.id, before.id);
    assert.equal(after.version, bumped.version);
    assert.notEqual(after.version, before.version);
    assert.notEqual(after.linkDownload, before.linkDownload);
    const manifest = h.readZip((await h.request(origin, 'GET', pathOf(after.linkDownload))).raw).find((e) => e.name.endsWith('manifest.xml'));
    assert.match(manifest.data.toString(), new RegExp(`ExtensionBundleVersion="${after.version.replace(/\./g, '\\.')}"`));
    assert.equal((await h.request(origin, 'GET', pathOf(before.linkDownload))).status, 200);

    await h.control(origin, 'POST', '/catalogue/bump', { id: before.id, version: '9.0.0' });
    assert.equal((await catalogue(origin)).plugins[0].version, '9.0.0');
    const unknown = await h.request(origin, 'POST', '/__control/catalogue/bump', { json: { id: 424242 } });
    assert.equal(unknown.status, 404);
    const madeUp = pathOf(after.linkDownload).replace(encodeURIComponent(after.version), '7.7.7');
    assert.equal((await h.request(origin, 'GET', madeUp)).status, 404);
    await h.control(origin, 'POST', '/catalogue/reset');
  });

  await t.test('a generated catalogue of 10,000 items is served quickly with working links', async () => {
    await h.control(origin, 'POST', '/catalogue/generate', { count: 10000 });
    const started = Date.now();
    const data = await catalogue(origin);
    assert.ok(Date.now() - started < 5000);
    assert.equal(data.plugins.length + data.packs.length, 10000);
    const all = [...data.plugins, ...data.packs];
    assert.equal(new Set(all.map((i) => i.id)).size, 10000);
    for (const item of [data.plugins[0], data.packs.at(-1)]) {
      const res = await h.request(origin, 'GET', pathOf(item.linkDownload));
      assert.equal(res.raw.length, item.size);
      assert.ok(h.readZip(res.raw).length > 0);
      assert.equal((await h.request(origin, 'GET', `/${item.bannerImage}`)).status, 200);
    }
    const split = await h.control(origin, 'POST', '/catalogue/generate', { plugins: 3, packs: 0, inhousePacks: 2 });
    assert.deepEqual([split.plugins, split.packs, split.inhousePacks], [3, 0, 2]);
    const small = await catalogue(origin);
    assert.deepEqual([small.plugins.length, small.packs.length, small.inhousePacks.length], [3, 0, 2]);
    await h.control(origin, 'POST', '/catalogue/reset');
  });

  await t.test('banners are PNG pictures on the image host', async () => {
    const { packs } = await catalogue(origin);
    const res = await h.request(origin, 'GET', `/${packs[0].bannerImage}`);
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], 'image/png');
    assert.deepEqual([...res.raw.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.equal(res.raw.readUInt32BE(16) * 233, res.raw.readUInt32BE(20) * 286); // the card's ratio
    // Joining a base that ends in "/" with the path still finds the picture.
    assert.equal((await h.request(origin, 'GET', `//${packs[0].bannerImage}`)).status, 200);
    assert.equal((await h.request(origin, 'GET', '/images/banners/unknown.png')).status, 404);
  });

  await t.test('a banner is revalidated by its entity tag', async () => {
    const { packs } = await catalogue(origin);
    const first = await h.request(origin, 'GET', `/${packs[0].bannerImage}`);
    const tag = first.headers.etag;
    assert.match(tag, /^"[0-9a-f]+"$/);
    assert.match(first.headers['cache-control'], /max-age=\d+/);
    for (const header of [tag, `W/${tag}`, `"other", ${tag}`, '*']) {
      const again = await h.request(origin, 'GET', `/${packs[0].bannerImage}`, { headers: { 'If-None-Match': header } });
      assert.equal(again.status, 304, header);
      assert.equal(again.raw.length, 0);
      assert.equal(again.headers.etag, tag);
    }
    const changed = await h.request(origin, 'GET', `/${packs[0].bannerImage}`, { headers: { 'If-None-Match': '"other"' } });
    assert.equal(changed.status, 200);
    assert.ok(changed.raw.equals(first.raw));
    // Another picture has another tag.
    const other = packs.find((p) => p.bannerImage !== packs[0].bannerImage);
    if (other) assert.notEqual((await h.request(origin, 'GET', `/${other.bannerImage}`)).headers.etag, tag);
  });

  await t.test('the update description offers the running version until told otherwise', async () => {
    const read = async () => (await h.request(origin, 'GET', '/updater/app-archive.json')).json;
    const initial = await read();
    assert.equal(initial.version, '0.0.1+1');
    for (const key of ['version', 'releaseNotes', 'url', 'sha256', 'size']) assert.ok(key in initial, key);

    await h.control(origin, 'POST', '/app-version', { version: '0.0.2+2', releaseNotes: 'Faster installs.' });
    const offered = await read();
    assert.equal(offered.version, '0.0.2+2');
    assert.equal(offered.releaseNotes, 'Faster installs.');
    assert.ok(offered.url.startsWith(`${origin}/updater/`));
    const file = await h.request(origin, 'GET', pathOf(offered.url));
    assert.equal(file.status, 200);
    assert.equal(file.raw.length, offered.size);
    assert.equal(crypto.createHash('sha256').update(file.raw).digest('hex'), offered.sha256);
    assert.notEqual(offered.sha256, initial.sha256);

    for (const version of ['0.0.2', '1.2+3', 'v1.0.0+1', '']) {
      const res = await h.request(origin, 'POST', '/__control/app-version', { json: { version } });
      assert.equal(res.status, 400, version);
    }
    await h.request(origin, 'DELETE', '/__control/app-version');
    assert.equal((await read()).version, '0.0.1+1');
  });
});
