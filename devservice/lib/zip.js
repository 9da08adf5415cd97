'use strict';

// A small zip writer (PKWARE APPNOTE, no zip64: archives stay far below 4 GiB).
// Entries are either deflated (small text files) or stored (bulk media, which
// would not compress anyway). The archive size can be known before any bulk
// data is produced, so the catalogue can state it without building the file.

const zlib = require('node:zlib');

const LOCAL_HEADER = 30;
const CENTRAL_HEADER = 46;
const END_RECORD = 22;
const UTF8_FLAG = 0x0800;
// 2024-01-01 00:00:00 in DOS form: fixed, so the same catalogue gives the same bytes.
const DOS_TIME = 0;
const DOS_DATE = ((2024 - 1980) << 9) | (1 << 5) | 1;

// entry: { name, data?: Buffer, method?: 'deflate'|'store', bulk?: { length, fill(buffer) } }
// A name ending in "/" is a directory entry.
function prepare(entry) {
  const name = Buffer.from(entry.name, 'utf8');
  if (entry.name.endsWith('/')) {
    return { name, method: 0, compressed: Buffer.alloc(0), size: 0, crc: 0, dir: true };
  }
  if (entry.bulk) {
    return { name, method: 0, size: entry.bulk.length, compressedSize: entry.bulk.length, bulk: entry.bulk, dir: false };
  }
  const data = Buffer.isBuffer(entry.data) ? entry.data : Buffer.from(entry.data || '', 'utf8');
  if (entry.method === 'store' || data.length === 0) {
    return { name, method: 0, compressed: data, size: data.length, crc: zlib.crc32(data), dir: false };
  }
  const compressed = zlib.deflateRawSync(data);
  return { name, method: 8, compressed, size: data.length, crc: zlib.crc32(data), dir: false };
}

function sizeOf(prepared) {
  let total = END_RECORD;
  for (const p of prepared) {
    const body = p.bulk ? p.bulk.length : p.compressed.length;
    total += LOCAL_HEADER + p.name.length + body + CENTRAL_HEADER + p.name.length;
  }
  return total;
}

function build(prepared) {
  const out = Buffer.allocUnsafe(sizeOf(prepared));
  let offset = 0;
  const records = [];
  for (const p of prepared) {
    let body = p.compressed;
    let crc = p.crc;
    if (p.bulk) {
      body = out.subarray(offset + LOCAL_HEADER + p.name.length, offset + LOCAL_HEADER + p.name.length + p.bulk.length);
      p.bulk.fill(body);
      crc = zlib.crc32(body);
    }
    const headerAt = offset;
    out.writeUInt32LE(0x04034b50, offset);
    out.writeUInt16LE(20, offset + 4); // version needed: 2.0
    out.writeUInt16LE(UTF8_FLAG, offset + 6);
    out.writeUInt16LE(p.method, offset + 8);
    out.writeUInt16LE(DOS_TIME, offset + 10);
    out.writeUInt16LE(DOS_DATE, offset + 12);
    out.writeUInt32LE(crc >>> 0, offset + 14);
    out.writeUInt32LE(body.length, offset + 18);
    out.writeUInt32LE(p.size, offset + 22);
    out.writeUInt16LE(p.name.length, offset + 26);
    out.writeUInt16LE(0, offset + 28);
    p.name.copy(out, offset + LOCAL_HEADER);
    offset += LOCAL_HEADER + p.name.length;
    if (!p.bulk) body.copy(out, offset);
    offset += body.length;
    records.push({ p, crc, compressedSize: body.length, headerAt });
  }
  const centralAt = offset;
  for (const { p, crc, compressedSize, headerAt } of records) {
    out.writeUInt32LE(0x02014b50, offset);
    out.writeUInt16LE((3 << 8) | 20, offset + 4); // made by: Unix, 2.0 (keeps file modes)
    out.writeUInt16LE(20, offset + 6);
    out.writeUInt16LE(UTF8_FLAG, offset + 8);
    out.writeUInt16LE(p.method, offset + 10);
    out.writeUInt16LE(DOS_TIME, offset + 12);
    out.writeUInt16LE(DOS_DATE, offset + 14);
    out.writeUInt32LE(crc >>> 0, offset + 16);
    out.writeUInt32LE(compressedSize, offset + 20);
    out.writeUInt32LE(p.size, offset + 24);
    out.writeUInt16LE(p.name.length, offset + 28);
    out.writeUInt16LE(0, offset + 30); // extra
    out.writeUInt16LE(0, offset + 32); // comment
    out.writeUInt16LE(0, offset + 34); // disk
    out.writeUInt16LE(0, offset + 36); // internal attributes
    const mode = p.dir ? 0o40755 : 0o100644;
    out.writeUInt32LE(((mode << 16) | (p.dir ? 0x10 : 0)) >>> 0, offset + 38);
    out.writeUInt32LE(headerAt, offset + 42);
    p.name.copy(out, offset + CENTRAL_HEADER);
    offset += CENTRAL_HEADER + p.name.length;
  }
  const centralSize = offset - centralAt;
  out.writeUInt32LE(0x06054b50, offset);
  out.writeUInt16LE(0, offset + 4);
  out.writeUInt16LE(0, offset + 6);
  out.writeUInt16LE(records.length, offset + 8);
  out.writeUInt16LE(records.length, offset + 10);
  out.writeUInt32LE(centralSize, offset + 12);
  out.writeUInt32LE(centralAt, offset + 16);
  out.writeUInt16LE(0, offset + 20);
  offset += END_RECORD;
  if (offset !== out.length) throw new Error(`zip size mismatch: ${offset} != ${out.length}`);
  return out;
}

module.exports = { prepare, sizeOf, build };
