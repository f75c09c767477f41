// Minimal PNG decoder for screenshots: 8-bit greyscale, RGB, RGBA, grey+alpha and palette
// images, non-interlaced (what Chromium writes). Returns {width, height, data} where data is
// RGBA, 4 bytes per pixel, row after row.
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function decodePng(buf) {
    buf = Buffer.from(buf);
    if (buf.length < 8 || !buf.subarray(0, 8).equals(SIGNATURE)) {
        throw new Error('not a PNG image');
    }
    let pos = 8;
    let width = 0, height = 0, depth = 0, colorType = 0, interlace = 0;
    let palette = null;
    const idat = [];
    while (pos + 8 <= buf.length) {
        const len = buf.readUInt32BE(pos);
        const type = buf.toString('latin1', pos + 4, pos + 8);
        const body = buf.subarray(pos + 8, pos + 8 + len);
        pos += 12 + len;
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            depth = body[8];
            colorType = body[9];
            interlace = body[12];
        } else if (type === 'PLTE') {
            palette = body;
        } else if (type === 'IDAT') {
            idat.push(body);
        } else if (type === 'IEND') {
            break;
        }
    }
    if (depth !== 8 || interlace !== 0) {
        throw new Error(`unsupported PNG: depth ${depth}, interlace ${interlace}`);
    }
    const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colorType];
    if (!channels) throw new Error(`unsupported PNG colour type ${colorType}`);
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    const pixels = Buffer.alloc(stride * height);
    let prev = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = pixels.subarray(y * stride, (y + 1) * stride);
        for (let i = 0; i < stride; i++) {
            const a = i >= channels ? out[i - channels] : 0;
            const b = prev[i];
            const c = i >= channels ? prev[i - channels] : 0;
            let v = line[i];
            switch (filter) {
                case 0: break;
                case 1: v += a; break;
                case 2: v += b; break;
                case 3: v += (a + b) >> 1; break;
                case 4: {
                    const p = a + b - c;
                    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                    v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: throw new Error(`bad PNG filter ${filter}`);
            }
            out[i] = v & 0xff;
        }
        prev = out;
    }
    const data = Buffer.alloc(width * height * 4);
    for (let i = 0, j = 0; i < width * height; i++, j += channels) {
        let r, g, b, a = 255;
        if (colorType === 0) { r = g = b = pixels[j]; }
        else if (colorType === 4) { r = g = b = pixels[j]; a = pixels[j + 1]; }
        else if (colorType === 3) {
            const k = pixels[j] * 3;
            r = palette[k]; g = palette[k + 1]; b = palette[k + 2];
        } else { r = pixels[j]; g = pixels[j + 1]; b = pixels[j + 2]; if (channels === 4) a = pixels[j + 3]; }
        data[i * 4] = r; data[i * 4 + 1] = g; data[i * 4 + 2] = b; data[i * 4 + 3] = a;
    }
    return {width, height, data};
}
