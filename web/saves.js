// Moves a game's saves between the browser and a desktop: exports what the engine wrote for the
// running game (its write folder and the profile files) as a zip, and imports such a zip back.
// Layout of the zip: game/... (files that a desktop engine keeps in the game folder) and
// config/... (its $XDG_CONFIG_HOME/engine/ files).
(function () {
  'use strict';
  const CRC = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    CRC[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = CRC[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // A zip of stored entries; names are UTF-8 (flag bit 11).
  function zip(entries) {
    const parts = [], central = [];
    let offset = 0;
    const enc = new TextEncoder();
    for (const { name, data } of entries) {
      const n = enc.encode(name), crc = crc32(data);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true); local.setUint16(4, 20, true); local.setUint16(6, 0x0800, true);
      local.setUint32(14, crc, true); local.setUint32(18, data.length, true); local.setUint32(22, data.length, true);
      local.setUint16(26, n.length, true);
      const dir = new DataView(new ArrayBuffer(46));
      dir.setUint32(0, 0x02014b50, true); dir.setUint16(4, 20, true); dir.setUint16(6, 20, true);
      dir.setUint16(8, 0x0800, true); dir.setUint32(16, crc, true); dir.setUint32(20, data.length, true);
      dir.setUint32(24, data.length, true); dir.setUint16(28, n.length, true); dir.setUint32(42, offset, true);
      parts.push(new Uint8Array(local.buffer), n, data);
      central.push(new Uint8Array(dir.buffer), n);
      offset += 30 + n.length + data.length;
    }
    const size = central.reduce(function (s, p) { return s + p.length; }, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true); end.setUint16(8, entries.length, true); end.setUint16(10, entries.length, true);
    end.setUint32(12, size, true); end.setUint32(16, offset, true);
    return new Blob(parts.concat(central, [new Uint8Array(end.buffer)]), { type: 'application/zip' });
  }

  // The entries of a zip (stored or deflated) through its central directory.
  async function unzip(buffer) {
    const view = new DataView(buffer), bytes = new Uint8Array(buffer);
    let end = buffer.byteLength - 22;
    while (end >= 0 && view.getUint32(end, true) !== 0x06054b50) --end;
    if (end < 0) throw new Error('not a zip file');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const out = [];
    for (let i = 0; i < count; ++i) {
      if (view.getUint32(at, true) !== 0x02014b50) throw new Error('damaged zip directory');
      const method = view.getUint16(at + 10, true), packed = view.getUint32(at + 20, true);
      const nameLen = view.getUint16(at + 28, true), extra = view.getUint16(at + 30, true);
      const comment = view.getUint16(at + 32, true), local = view.getUint32(at + 42, true);
      const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLen));
      at += 46 + nameLen + extra + comment;
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      let data = bytes.slice(start, start + packed);
      if (method === 8) {
        const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
        data = new Uint8Array(await new Response(stream).arrayBuffer());
      } else if (method !== 0) {
        throw new Error('unsupported compression in ' + name);
      }
      if (!name.endsWith('/')) out.push({ name: name, data: data });
    }
    return out;
  }

  function files(dir, prefix, out) {
    if (!FS.analyzePath(dir).exists) return out;
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) files(path, prefix + name + '/', out);
      else out.push({ name: prefix + name, data: FS.readFile(path) });
    }
    return out;
  }

  // The engine's write folder for the running game: NAME-HASH below the data folder's engine/,
  // HASH the 32-bit FNV-1a of the game folder's path in hexadecimal, as the engine names it.
  function writeFolder() {
    const folder = window.engine.folder || '/game';
    let h = 0x811C9DC5;
    for (const b of new TextEncoder().encode(folder)) h = Math.imul(h ^ b, 16777619) >>> 0;
    return '/persist/data/engine/' + folder.split('/').pop() + '-' + h.toString(16).padStart(8, '0');
  }

  window.engineSaves = {
    // The zip of the running game's saves and profile files.
    archive: function () {
      return zip(files(writeFolder(), 'game/', []).concat(files('/persist/config/engine', 'config/', [])));
    },
    export: function () {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(window.engineSaves.archive());
      a.download = (window.engine.folder || '/game').split('/').pop() + '-saves.zip';
      a.click();
    },
    import: async function (file) {
      const dir = writeFolder();
      for (const { name, data } of await unzip(await file.arrayBuffer())) {
        if (name.includes('..')) continue;
        let target;
        if (name.startsWith('game/')) target = dir + '/' + name.slice(5);
        else if (name.startsWith('config/')) target = '/persist/config/engine/' + name.slice(7);
        else continue;
        const parts = target.split('/');
        for (let i = 2; i < parts.length; ++i) {
          const d = parts.slice(0, i).join('/');
          if (!FS.analyzePath(d).exists) FS.mkdir(d);
        }
        FS.writeFile(target, data);
      }
      await window.engine.sync();
      // The engine reads its folders at start: the imported saves appear after a reload.
      location.reload();
    },
    zip: zip,
    unzip: unzip,
  };
})();
