// What the page knows: the file list as the server last gave it, the palette the
// user chose, and caches of decoded pixels and palettes keyed by file version.
// Changes are announced on `bus`: 'files' (the list was read again, detail: the
// rels whose version changed), 'palette' (the chooser changed), 'status'.
import {api} from './api.js';

export const bus = new EventTarget();

export function announce(type, detail) {
    bus.dispatchEvent(new CustomEvent(type, {detail}));
}

export const state = {
    root: '',
    files: [],          // the objects of /api/files, in its order
    byRel: new Map(),   // rel -> file object
    palettes: [],       // rels of palette files
    palette: '',        // the chosen palette's rel, '' = the file's own / MAP.PAL beside it
};

export async function loadFiles() {
    const list = await api.files();
    const changed = [];
    const added = [];
    const byRel = new Map();
    for (const file of list.files || []) {
        const old = state.byRel.get(file.rel);
        if (!old)
            added.push(file.rel);
        else if (old.version !== file.version)
            changed.push(file.rel);
        byRel.set(file.rel, file);
    }
    for (const rel of state.byRel.keys()) {
        if (!byRel.has(rel))
            changed.push(rel);
    }
    state.root = typeof list.root === 'string' ? list.root : '';
    state.files = list.files || [];
    state.byRel = byRel;
    announce('files', {changed, added});
    return changed;
}

// Our own writes: their change events are not news to the user. An event may come
// before the write's answer, so a file being written is not reported either.
const ownVersions = new Set();
const inFlight = new Map();  // rel -> writes under way

// Runs write() (a promise of {version, ...}) as a write of ours to rel.
export async function ownWriteOf(rel, write) {
    inFlight.set(rel, (inFlight.get(rel) ?? 0) + 1);
    try {
        const result = await write();
        if (result && typeof result.version === 'string')
            ownVersions.add(`${rel}\n${result.version}`);
        return result;
    } finally {
        const left = inFlight.get(rel) - 1;
        if (left > 0)
            inFlight.set(rel, left);
        else
            inFlight.delete(rel);
    }
}

export function ownWrite(rel, version) {
    return inFlight.has(rel) || ownVersions.has(`${rel}\n${version}`);
}

const pixelCache = new Map();
const paletteCache = new Map();
const CACHE_LIMIT = 256;

function remember(cache, key, value) {
    cache.set(key, value);
    if (cache.size > CACHE_LIMIT)
        cache.delete(cache.keys().next().value);
    return value;
}

export function pixelsOf(rel, n) {
    const version = state.byRel.get(rel)?.version ?? '';
    const key = `${version}\n${n}\n${rel}`;
    if (!pixelCache.has(key))
        remember(pixelCache, key, api.pixels(rel, n)).catch(() => pixelCache.delete(key));
    return pixelCache.get(key);
}

export function paletteOf(rel) {
    const version = state.byRel.get(rel)?.version ?? '';
    const key = `${version}\n${state.palette}\n${rel}`;
    if (!paletteCache.has(key))
        remember(paletteCache, key, api.palette(rel, state.palette || undefined)).catch(() => paletteCache.delete(key));
    return paletteCache.get(key);
}

export function pictureUrl(rel, n, extra = {}) {
    const file = state.byRel.get(rel);
    return api.pictureUrl(rel, n, {palette: state.palette || undefined, v: file?.version, ...extra});
}

// A strip of `count` of the file's pictures from `from`, as the thumbnails draw them.
export function stripUrl(rel, from, count) {
    const file = state.byRel.get(rel);
    return api.stripUrl(rel, from, count, {palette: state.palette || undefined, v: file?.version});
}

// The status line at the bottom: errors stay until the next message.
export function status(text, kind = 'info') {
    announce('status', {text, kind});
}
