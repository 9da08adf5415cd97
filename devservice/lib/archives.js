'use strict';

// Zip archives for catalogue items and the application installer. Nothing is
// built at start-up: an archive is made on its first download and kept in
// memory, and its size is computed from the plan alone, so the catalogue can
// report it (and Content-Length match it) without producing the bulk bytes.

const crypto = require('node:crypto');
const zip = require('./zip');
const { fillNoise, noise } = require('./noise');
const { encodePng } = require('./png');

const MAX_BULK_FILE = 4 * 1024 * 1024;
const GENERATED_CACHE_LIMIT = 2000;

function icon(hue) {
  const shade = Math.round((hue / 360) * 200) + 40;
  return encodePng(32, 32, (x, y) => ((x >> 3) + (y >> 3)) % 2 ? [shade, 80, 200 - shade / 2] : [20, 20, 20]);
}

function bulkFiles(prefix, ext, total, seed) {
  const files = [];
  for (let i = 0, left = total; left > 0; i++) {
    const length = Math.min(MAX_BULK_FILE, left);
    const name = `${prefix}${String(i + 1).padStart(2, '0')}${ext}`;
    files.push({ name, bulk: { length, fill: (buf) => fillNoise(buf, `${seed}/${name}`) } });
    left -= length;
  }
  return files;
}

function manifestXml(bundleId, title, version) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<ExtensionManifest Version="7.0" ExtensionBundleId="${bundleId}" ExtensionBundleVersion="${version}"
    ExtensionBundleName="${title}" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <ExtensionList>
    <Extension Id="${bundleId}.panel" Version="${version}" />
  </ExtensionList>
  <ExecutionEnvironment>
    <HostList>
      <Host Name="PPRO" Version="[15.0,99.9]" />
    </HostList>
    <LocaleList>
      <Locale Code="All" />
    </LocaleList>
    <RequiredRuntimeList>
      <RequiredRuntime Name="CSXS" Version="9.0" />
    </RequiredRuntimeList>
  </ExecutionEnvironment>
  <DispatchInfoList>
    <Extension Id="${bundleId}.panel">
      <DispatchInfo>
        <Resources>
          <MainPath>./index.html</MainPath>
        </Resources>
        <Lifecycle>
          <AutoVisible>true</AutoVisible>
        </Lifecycle>
        <UI>
          <Type>Panel</Type>
          <Menu>${title}</Menu>
          <Geometry>
            <Size><Height>400</Height><Width>320</Width></Size>
          </Geometry>
        </UI>
      </DispatchInfo>
    </Extension>
  </DispatchInfoList>
</ExtensionManifest>
`;
}

function xmlEscape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function pluginEntries(item, version) {
  const root = `com.example.${item.slug}`;
  const title = xmlEscape(item.title);
  const method = item.generated ? 'store' : 'deflate';
  const entries = [
    { name: `${root}/` },
    { name: `${root}/CSXS/` },
    { name: `${root}/CSXS/manifest.xml`, data: manifestXml(root, title, version), method },
    {
      name: `${root}/index.html`,
      data: `<!doctype html>\n<html><head><meta charset="utf-8"><title>${title}</title>` +
        `<link rel="stylesheet" href="css/style.css"></head>\n<body><h1>${title}</h1><p>Version ${version}</p>` +
        `<script src="js/main.js"></script></body></html>\n`,
      method,
    },
  ];
  if (!item.generated) {
    entries.push(
      { name: `${root}/css/` },
      { name: `${root}/css/style.css`, data: 'body { background: #232323; color: #fff; font-family: sans-serif; }\n' },
      { name: `${root}/js/` },
      { name: `${root}/js/main.js`, data: `// ${item.title} ${version}\ndocument.title = ${JSON.stringify(item.title)};\n` },
      { name: `${root}/icons/` },
      { name: `${root}/icons/icon.png`, data: icon(item.hue), method: 'store' },
    );
  }
  if (item.bulk > 0) {
    entries.push({ name: `${root}/lib/` });
    for (const f of bulkFiles(`${root}/lib/engine-`, '.bin', item.bulk, `${item.id}@${version}`)) entries.push(f);
  }
  return entries;
}

function cubeLut(size, seed) {
  const lines = [`TITLE "${seed}"`, `LUT_3D_SIZE ${size}`];
  for (let b = 0; b < size; b++) {
    for (let g = 0; g < size; g++) {
      for (let r = 0; r < size; r++) {
        const f = (v) => Math.min(1, Math.pow(v / (size - 1), 0.9)).toFixed(6);
        lines.push(`${f(r)} ${f(g)} ${f(b)}`);
      }
    }
  }
  return lines.join('\n') + '\n';
}

function packEntries(item, version) {
  const root = item.slug;
  const method = item.generated ? 'store' : 'deflate';
  const entries = [
    { name: `${root}/` },
    { name: `${root}/pack.json`, data: JSON.stringify({ id: item.id, title: item.title, version }, null, 2) + '\n', method },
    { name: `${root}/README.txt`, data: `${item.title}\nVersion ${version}\n\n${item.desc}\n`, method },
  ];
  if (!item.generated) {
    entries.push(
      { name: `${root}/preview.png`, data: icon(item.hue), method: 'store' },
      { name: `${root}/luts/` },
      { name: `${root}/luts/${root}-warm.cube`, data: cubeLut(9, `${root} warm`) },
      { name: `${root}/luts/${root}-cool.cube`, data: cubeLut(9, `${root} cool`) },
      { name: `${root}/presets/` },
      { name: `${root}/presets/${root}.prfpset`, data: `<?xml version="1.0" encoding="UTF-8"?>\n<PremiereData Version="3"><PresetName>${xmlEscape(item.title)}</PresetName></PremiereData>\n` },
    );
  }
  if (item.bulk > 0) {
    entries.push({ name: `${root}/media/` });
    for (const f of bulkFiles(`${root}/media/clip-`, '.mp4', item.bulk, `${item.id}@${version}`)) entries.push(f);
  }
  return entries;
}

class Archives {
  constructor() {
    this.plans = new Map();
    this.sizes = new Map();
    this.built = new Map();
    this.installers = new Map();
    this.digests = new Map();
  }

  key(item, version) {
    return `${item.id}@${version}`;
  }

  plan(item, version) {
    const key = this.key(item, version);
    let prepared = this.plans.get(key);
    if (!prepared) {
      const entries = item.kind === 'plugin' ? pluginEntries(item, version) : packEntries(item, version);
      prepared = entries.map(zip.prepare);
      // Generated catalogues can hold many thousands of items: keep only their sizes.
      if (!item.generated) this.plans.set(key, prepared);
    }
    return prepared;
  }

  size(item, version = item.version) {
    const key = this.key(item, version);
    let size = this.sizes.get(key);
    if (size === undefined) {
      size = zip.sizeOf(this.plan(item, version));
      this.sizes.set(key, size);
    }
    return size;
  }

  archive(item, version = item.version) {
    const key = this.key(item, version);
    let buffer = this.built.get(key);
    if (!buffer) {
      buffer = zip.build(this.plan(item, version));
      if (item.generated && this.built.size >= GENERATED_CACHE_LIMIT) this.built.clear();
      this.built.set(key, buffer);
    }
    return buffer;
  }

  // The archive's SHA-256 (hex): the catalogue's integrity member and the download's entity tag.
  // A generated item's archive is built from one plan and dropped again, keeping only its digest.
  sha256(item, version = item.version) {
    const key = this.key(item, version);
    let digest = this.digests.get(key);
    if (!digest) {
      let bytes = this.built.get(key);
      if (!bytes && item.generated) {
        const prepared = this.plan(item, version);
        this.sizes.set(key, zip.sizeOf(prepared));
        bytes = zip.build(prepared);
      }
      if (!bytes) bytes = this.archive(item, version);
      digest = crypto.createHash('sha256').update(bytes).digest('hex');
      this.digests.set(key, digest);
    }
    return digest;
  }

  // The stand-in installer: an opaque blob whose bytes depend on the version only.
  installer(version) {
    let entry = this.installers.get(version);
    if (!entry) {
      const head = Buffer.from(`MZ Mosswick setup ${version}\n`, 'utf8');
      const data = Buffer.concat([head, noise(48 * 1024 - head.length, `installer ${version}`)]);
      entry = { data, sha256: crypto.createHash('sha256').update(data).digest('hex') };
      this.installers.set(version, entry);
    }
    return entry;
  }
}

module.exports = { Archives };
