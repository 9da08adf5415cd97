'use strict';

// The catalogue of plugins and packs. Items are kept in three ordered lists
// (plugins, packs, in-house packs); ids are unique across all three so a
// control call can name an item by id alone.

const KIB = 1024;
const MIB = 1024 * KIB;

const HOST_APP = 'Premiere Pro';

// bulk: bytes of incompressible media added to the archive, which sets its size.
const DEMO = {
  plugins: [
    { id: 101, slug: 'colormatch', title: 'Colour Match Pro', version: '1.4.2', bulk: 6 * KIB, hue: 190, desc: 'Match colour between shots in one click.' },
    { id: 102, slug: 'subtitleforge', title: 'Subtitle Forge', version: '2.0.0', bulk: 300 * KIB, hue: 30, desc: 'Create and style subtitles from transcripts.' },
    { id: 103, slug: 'audioducker', title: 'Audio Ducker', version: '0.9.5', bulk: 3 * MIB, hue: 280, desc: 'Lower music under dialogue automatically.' },
    { id: 104, slug: 'motiontracker', title: 'Motion Tracker Lite', version: '3.1.0', bulk: 6 * MIB, hue: 120, desc: 'Track objects and pin titles to them.' },
  ],
  packs: [
    { id: 201, slug: 'CinematicLUTs', title: 'Cinematic LUTs', version: '1.0.0', bulk: 48 * KIB, hue: 20, desc: 'Twelve film-look colour tables.' },
    { id: 202, slug: 'FilmGrainOverlays', title: 'Film Grain Overlays', version: '1.2.0', bulk: 2 * MIB, hue: 45, desc: 'Scanned 16 mm and 35 mm grain.' },
    { id: 203, slug: 'LightLeaksVol1', title: 'Light Leaks Vol. 1', version: '2.1.3', bulk: 6 * MIB, hue: 330, desc: 'Warm organic light leaks.' },
    { id: 204, slug: 'GlitchTransitions', title: 'Glitch Transitions', version: '1.0.1', bulk: 12 * MIB, hue: 260, desc: 'Digital glitch transitions and presets.' },
    { id: 205, slug: 'CafeTypography', title: 'Café Typography', version: '0.3.0', bulk: 256 * KIB, hue: 95, desc: 'Hand-lettered title templates.' },
  ],
  inhousePacks: [
    { id: 301, slug: 'StudioLowerThirds', title: 'Studio Lower Thirds', version: '4.0.0', bulk: 512 * KIB, hue: 170, desc: 'In-house lower thirds.' },
    { id: 302, slug: 'BrandKitTemplates', title: 'Brand Kit Templates', version: '1.1.0', bulk: 128 * KIB, hue: 210, desc: 'In-house brand templates.' },
  ],
};

const LISTS = ['plugins', 'packs', 'inhousePacks'];
const GENERATED_BANNERS = 8;
const MAX_GENERATED = 100000;

function makeItem(list, spec, generated = false) {
  return {
    id: spec.id,
    kind: list === 'plugins' ? 'plugin' : 'pack',
    list,
    slug: spec.slug,
    title: spec.title,
    version: spec.version,
    versions: [spec.version],
    bulk: spec.bulk,
    hue: spec.hue,
    desc: spec.desc,
    generated,
    banner: generated ? `generated-${spec.id % GENERATED_BANNERS}` : spec.slug,
  };
}

function bumpPatch(version) {
  const m = /^(\d+)\.(\d+)\.(\d+)(.*)$/.exec(version);
  if (!m) return `${version}.1`;
  return `${m[1]}.${m[2]}.${Number(m[3]) + 1}`;
}

class Catalogue {
  constructor() {
    this.reset();
  }

  reset() {
    this.lists = {};
    for (const list of LISTS) this.lists[list] = DEMO[list].map((spec) => makeItem(list, spec));
    this.reindex();
  }

  reindex() {
    this.byId = new Map();
    for (const list of LISTS) for (const item of this.lists[list]) this.byId.set(item.id, item);
  }

  find(id) {
    return this.byId.get(Number(id)) || null;
  }

  all() {
    return LISTS.flatMap((list) => this.lists[list]);
  }

  bump(id, version) {
    const item = this.find(id);
    if (!item) return null;
    const next = version == null ? bumpPatch(item.version) : String(version);
    item.version = next;
    if (!item.versions.includes(next)) item.versions.push(next);
    return item;
  }

  // Takes an item out of the catalogue; its archives stay downloadable.
  drop(id) {
    const item = this.find(id);
    if (!item) return null;
    for (const list of LISTS) this.lists[list] = this.lists[list].filter((entry) => entry !== item);
    this.reindex();
    return item;
  }

  // Replaces the catalogue with generated items: small archives, shared banners.
  generate({ plugins = 0, packs = 0, inhousePacks = 0 }) {
    const counts = { plugins, packs, inhousePacks };
    let nextId = 100000;
    this.lists = {};
    for (const list of LISTS) {
      this.lists[list] = [];
      for (let i = 1; i <= counts[list]; i++) {
        const id = nextId++;
        const label = list === 'plugins' ? 'Plugin' : list === 'packs' ? 'Pack' : 'In-house Pack';
        const number = String(i).padStart(5, '0');
        this.lists[list].push(
          makeItem(
            list,
            {
              id,
              slug: list === 'plugins' ? `generated${id}` : `GeneratedPack${id}`,
              title: `Generated ${label} ${number}`,
              version: `1.0.${i % 10}`,
              bulk: 0,
              hue: (id * 37) % 360,
              desc: `Generated ${label.toLowerCase()} number ${i}.`,
            },
            true,
          ),
        );
      }
    }
    this.reindex();
  }

  // Banners of the demo catalogue and of generated catalogues are always served.
  bannerHue(name) {
    const m = /^generated-(\d+)$/.exec(name);
    if (m && Number(m[1]) < GENERATED_BANNERS) return (Number(m[1]) * 45 + 10) % 360;
    for (const list of LISTS) {
      const spec = DEMO[list].find((s) => s.slug === name);
      if (spec) return spec.hue;
    }
    return null;
  }
}

function downloadPath(item, version = item.version) {
  const file = item.kind === 'plugin' ? `com.example.${item.slug}` : item.slug;
  return `/downloads/${item.id}/${encodeURIComponent(version)}/${file}.zip`;
}

function bannerPath(item) {
  // No leading slash: the application joins the image host, "/" and this value.
  return `images/banners/${item.banner}.png`;
}

module.exports = { Catalogue, LISTS, HOST_APP, MAX_GENERATED, downloadPath, bannerPath, bumpPatch };
