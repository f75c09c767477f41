// Reads a saved movie with the independent parser `swf-parser` and returns handy facts.
//
//   import { readHeader, describeSwf, describeFile } from './lib/swfinfo.js';
//
//   readHeader(bytes) -> {signature: 'FWS'|'CWS', compressed, version, fileLength,
//       width, height (pixels), frameSize: {xMin, xMax, yMin, yMax} (twips), frameRate,
//       frameCount}; a small reader of its own, for the stage size without a full parse.
//
//   describeSwf(bytes) / describeFile(path) -> {
//       header: as readHeader,
//       movie: the raw swf-parser result,
//       tags: [{kind, ...tag}] in file order (kind is the TagType name, e.g. 'PlaceObject';
//           swf-parser names PlaceObject2 'PlaceObject' and DefineShape1-3 'DefineShape'),
//       frames: [[tag, ...], ...] the main timeline's tags split at ShowFrame (the ShowFrame
//           itself is left out; frame i of the array is frame i + 1 of the movie),
//       frameCount: the number of ShowFrame tags of the main timeline,
//       backgroundColor: {r, g, b} or null,
//       definitions: Map id -> {kind, tag, index} (index in `tags`),
//       sprites: Map id -> {frameCount, showFrames, frames: [[tag, ...]], places, removes},
//       buttons: Map id -> {records: [{characterId, depth, states: [...]}], actions:
//           [{conditions: [...names of true conditions], actions: Uint8Array}]},
//       shapes: Map id -> {bounds, shape, tag},
//       bitmaps: Map id -> {width, height, mediaType, data},
//       places: [{frame, depth, characterId, clipDepth, name, isUpdate, matrix}], main timeline
//       removes: [{frame, depth}], main timeline
//       actions: [{frame, actions: Uint8Array}], DoAction tags of the main timeline
//   }
//   Matrices come back as plain numbers: {scaleX, scaleY, rotateSkew0, rotateSkew1,
//   translateX, translateY} with scales as floats and translations in twips.
//   Frame numbers are 1-based.
import fs from 'node:fs';
import zlib from 'node:zlib';
import {parseSwf, swf} from 'swf-parser';

const TAG_NAMES = Object.fromEntries(
    Object.entries(swf.TagType).filter(([, v]) => typeof v === 'number').map(([k, v]) => [v, k]));

export function readHeader(bytes) {
    bytes = Buffer.from(bytes);
    const signature = bytes.toString('latin1', 0, 3);
    if (signature !== 'FWS' && signature !== 'CWS') {
        throw new Error(`not an SWF movie (signature ${JSON.stringify(signature)})`);
    }
    const version = bytes[3];
    const fileLength = bytes.readUInt32LE(4);
    let body = bytes.subarray(8);
    if (signature === 'CWS') {
        body = zlib.inflateSync(body, {finishFlush: zlib.constants.Z_SYNC_FLUSH});
    }
    let bit = 0;
    const ub = (n) => {
        let v = 0;
        for (let i = 0; i < n; i++, bit++) {
            v = v * 2 + ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
        }
        return v;
    };
    const sb = (n) => {
        if (n === 0) return 0;
        const v = ub(n);
        return v >= 2 ** (n - 1) ? v - 2 ** n : v;
    };
    const nbits = ub(5);
    const frameSize = {xMin: sb(nbits), xMax: sb(nbits), yMin: sb(nbits), yMax: sb(nbits)};
    let pos = (bit + 7) >> 3;
    const frameRate = body.readUInt16LE(pos) / 256;
    const frameCount = body.readUInt16LE(pos + 2);
    return {
        signature,
        compressed: signature === 'CWS',
        version,
        fileLength,
        frameSize,
        width: (frameSize.xMax - frameSize.xMin) / 20,
        height: (frameSize.yMax - frameSize.yMin) / 20,
        frameRate,
        frameCount,
        bodyLength: body.length + 8,
    };
}

function fixed(v) {
    if (v === undefined || v === null) return v;
    if (typeof v === 'number') return v;
    if (typeof v.epsilons === 'number') return v.epsilons / 65536;
    if (typeof v.valueOf === 'function' && typeof v.valueOf() === 'number') return v.valueOf();
    return Number(v);
}

export function plainMatrix(m) {
    if (!m) return undefined;
    return {
        scaleX: fixed(m.scaleX),
        scaleY: fixed(m.scaleY),
        rotateSkew0: fixed(m.rotateSkew0),
        rotateSkew1: fixed(m.rotateSkew1),
        translateX: m.translateX,
        translateY: m.translateY,
    };
}

function timeline(tags) {
    const frames = [[]];
    const places = [];
    const removes = [];
    const actions = [];
    let showFrames = 0;
    for (const t of tags) {
        const name = TAG_NAMES[t.type];
        const frame = frames.length;
        if (name === 'ShowFrame') {
            showFrames++;
            frames.push([]);
            continue;
        }
        const entry = {...t, kind: name};
        frames[frames.length - 1].push(entry);
        if (name === 'PlaceObject') {
            places.push({
                frame,
                depth: t.depth,
                characterId: t.characterId,
                clipDepth: t.clipDepth,
                name: t.name,
                isUpdate: t.isUpdate,
                matrix: plainMatrix(t.matrix),
            });
        } else if (name === 'RemoveObject') {
            removes.push({frame, depth: t.depth});
        } else if (name === 'DoAction') {
            actions.push({frame, actions: t.actions});
        }
    }
    if (frames[frames.length - 1].length === 0) frames.pop();
    return {frames, places, removes, actions, showFrames};
}

const COND_NAMES = ['idleToOverUp', 'overUpToIdle', 'overUpToOverDown', 'overDownToOverUp',
    'overDownToOutDown', 'outDownToOverDown', 'outDownToIdle', 'idleToOverDown', 'overDownToIdle'];

export function describeSwf(bytes) {
    const header = readHeader(bytes);
    const movie = parseSwf(new Uint8Array(bytes));
    const tags = movie.tags.map((t) => ({...t, kind: TAG_NAMES[t.type]}));
    const main = timeline(movie.tags);
    const definitions = new Map();
    const sprites = new Map();
    const buttons = new Map();
    const shapes = new Map();
    const bitmaps = new Map();
    let backgroundColor = null;
    tags.forEach((t, index) => {
        if (t.kind === 'SetBackgroundColor') backgroundColor = t.color;
        if (t.id === undefined) return;
        if (!t.kind.startsWith('Define')) return;
        definitions.set(t.id, {kind: t.kind, tag: t, index});
        if (t.kind === 'DefineSprite') {
            const tl = timeline(t.tags);
            sprites.set(t.id, {frameCount: t.frameCount, ...tl});
        } else if (t.kind === 'DefineButton') {
            buttons.set(t.id, {
                trackAsMenu: t.trackAsMenu,
                records: t.records.map((r) => ({
                    characterId: r.characterId,
                    depth: r.depth,
                    matrix: plainMatrix(r.matrix),
                    states: ['stateUp', 'stateOver', 'stateDown', 'stateHitTest'].filter((s) => r[s]),
                })),
                actions: t.actions.map((a) => ({
                    conditions: COND_NAMES.filter((c) => a.conditions && a.conditions[c]),
                    keyPress: a.conditions?.keyPress,
                    actions: a.actions,
                })),
            });
        } else if (t.kind === 'DefineShape') {
            shapes.set(t.id, {bounds: t.bounds, shape: t.shape, tag: t});
        } else if (t.kind === 'DefineBitmap') {
            bitmaps.set(t.id, {width: t.width, height: t.height, mediaType: t.mediaType, data: t.data});
        }
    });
    return {
        header,
        movie,
        tags,
        frames: main.frames,
        frameCount: main.showFrames,
        backgroundColor,
        definitions,
        sprites,
        buttons,
        shapes,
        bitmaps,
        places: main.places,
        removes: main.removes,
        actions: main.actions,
    };
}

export function describeFile(file) {
    return describeSwf(fs.readFileSync(file));
}
