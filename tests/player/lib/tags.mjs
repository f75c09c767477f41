// A small walk over a movie's tags, for the facts the comparison needs without a full parse
// (the npm parser takes minutes over a deck's pictures): the main timeline's frames with the
// placements of masks, the frame counts of the sprites, and the pictures.
//
//   readTags(bytes) -> {width, height (pixels), frames: [[{code, body}]] (ShowFrame left out),
//       sprites: Map id -> frame count, jpegs: [Buffer] (the DefineBitsJPEG2 pictures in order),
//       maskPlacements: [{frame (from 1), depth, characterId, clipDepth}]}
import zlib from 'node:zlib';

class Bits {
    constructor(buf, pos = 0) {
        this.buf = buf;
        this.bit = pos * 8;
    }
    ub(n) {
        let v = 0;
        for (let i = 0; i < n; i++, this.bit++) v = v * 2 + ((this.buf[this.bit >> 3] >> (7 - (this.bit & 7))) & 1);
        return v;
    }
    sb(n) {
        if (n === 0) return 0;
        const v = this.ub(n);
        return v >= 2 ** (n - 1) ? v - 2 ** n : v;
    }
    align() {
        this.bit = Math.ceil(this.bit / 8) * 8;
    }
    get pos() {
        return this.bit >> 3;
    }
}

function tagsOf(buf, pos, end) {
    const out = [];
    while (pos + 2 <= end) {
        const h = buf.readUInt16LE(pos);
        pos += 2;
        let len = h & 0x3f;
        if (len === 0x3f) {
            len = buf.readUInt32LE(pos);
            pos += 4;
        }
        const code = h >> 6;
        if (code === 0) break;
        out.push({code, body: buf.subarray(pos, pos + len)});
        pos += len;
    }
    return out;
}

function placement(body) {
    const flags = body[0];
    const depth = body.readUInt16LE(1);
    let pos = 3;
    let characterId;
    if (flags & 0x02) {
        characterId = body.readUInt16LE(pos);
        pos += 2;
    }
    const b = new Bits(body, pos);
    if (flags & 0x04) {
        if (b.ub(1)) { const n = b.ub(5); b.sb(n); b.sb(n); }
        if (b.ub(1)) { const n = b.ub(5); b.sb(n); b.sb(n); }
        const n = b.ub(5);
        b.sb(n);
        b.sb(n);
        b.align();
    }
    if (flags & 0x08) {
        const add = b.ub(1), mult = b.ub(1), n = b.ub(4);
        for (let i = 0; i < 4 * (add + mult); i++) b.sb(n);
        b.align();
    }
    pos = b.pos;
    if (flags & 0x10) pos += 2;
    if (flags & 0x20) pos = body.indexOf(0, pos) + 1;
    const clipDepth = flags & 0x40 ? body.readUInt16LE(pos) : 0;
    return {isMove: !!(flags & 0x01), depth, characterId, clipDepth};
}

export function readTags(bytes) {
    let buf = Buffer.from(bytes);
    if (buf.toString('latin1', 0, 3) === 'CWS') {
        buf = Buffer.concat([buf.subarray(0, 8), zlib.inflateSync(buf.subarray(8))]);
    }
    const b = new Bits(buf, 8);
    const n = b.ub(5);
    const [xmin, xmax, ymin, ymax] = [b.sb(n), b.sb(n), b.sb(n), b.sb(n)];
    b.align();
    const frames = [[]];
    const sprites = new Map();
    const jpegs = [];
    const maskPlacements = [];
    for (const t of tagsOf(buf, b.pos + 4, buf.length)) {
        if (t.code === 1) {
            frames.push([]);
        } else if (t.code === 39) {
            const shows = tagsOf(t.body, 4, t.body.length).filter((s) => s.code === 1).length;
            sprites.set(t.body.readUInt16LE(0), Math.max(shows, 1));
        } else if (t.code === 21) {
            jpegs.push(t.body.subarray(2));
        } else {
            if (t.code === 26) {
                const p = placement(t.body);
                if (p.clipDepth && !p.isMove) maskPlacements.push({frame: frames.length, ...p});
            }
            frames.at(-1).push(t);
        }
    }
    frames.pop();  // what follows the last ShowFrame
    return {width: (xmax - xmin) / 20, height: (ymax - ymin) / 20, frames, sprites, jpegs, maskPlacements};
}
