// The client of fenpix serve's JSON API (/api/...). The page was opened through
// the URL with its token, so the browser holds the cookie; every POST from fetch()
// carries the page's Origin, which the server checks.

export class ApiError extends Error {
    constructor(status, message) {
        super(message);
        this.status = status;
    }
}

function query(params) {
    const q = new URLSearchParams();
    for (const [key, value] of Object.entries(params)) {
        if (value !== undefined && value !== null && value !== '' && value !== false)
            q.set(key, value === true ? '1' : String(value));
    }
    return q.toString();
}

async function checked(response) {
    if (response.ok)
        return response;
    let message = `${response.status} ${response.statusText}`;
    try {
        const body = await response.json();
        if (body && typeof body.error === 'string')
            message = body.error;
    } catch {
        // not JSON: keep the status line
    }
    throw new ApiError(response.status, message);
}

async function getJson(path, params = {}) {
    const q = query(params);
    const response = await checked(await fetch(q ? `${path}?${q}` : path));
    return response.json();
}

async function postJson(path, body) {
    const response = await checked(await fetch(path, {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify(body),
    }));
    return response.json();
}

async function postBytes(path, params, bytes) {
    const response = await checked(await fetch(`${path}?${query(params)}`, {
        method: 'POST',
        headers: {'Content-Type': 'application/octet-stream'},
        body: bytes,
    }));
    return response.json();
}

export const api = {
    files: () => getJson('/api/files'),
    palettes: () => getJson('/api/palettes'),
    palette: (file, palette) => getJson('/api/palette', {file, palette}),

    async pixels(file, n) {
        const response = await checked(await fetch(`/api/pixels?${query({file, n})}`));
        const width = Number(response.headers.get('X-Width'));
        const height = Number(response.headers.get('X-Height'));
        const data = new Uint8Array(await response.arrayBuffer());
        if (!(width > 0 && height > 0) || data.length !== width * height)
            throw new ApiError(0, `picture ${n} of ${file}: ${data.length} pixel bytes for ${width} x ${height}`);
        return {width, height, data};
    },

    // The URLs the page shows or downloads. `v` (the file's version) makes a new
    // URL when the file changes, so no cached picture of the old bytes is shown.
    pictureUrl: (file, n, {palette, scale, format, v} = {}) =>
        `/api/picture?${query({file, n, palette, scale, format, v})}`,
    stripUrl: (file, from, count, {palette, v} = {}) => `/api/strip?${query({file, from, count, palette, v})}`,
    sheetUrl: (file, {palette, v} = {}) => `/api/sheet?${query({file, palette, v})}`,

    saveOffsets: (file, n, xOffset, yOffset, version) =>
        postJson('/api/offsets', {file, n, x_offset: xOffset, y_offset: yOffset, version}),
    replace: (file, n, version, bytes, {dither, resize, dryRun} = {}) =>
        postBytes('/api/replace', {file, n, version, dither, resize, dry_run: dryRun}, bytes),
    append: (file, version, bytes, {dither, resize, dryRun} = {}) =>
        postBytes('/api/append', {file, version, dither, resize, dry_run: dryRun}, bytes),
    writes: () => getJson('/api/writes'),
    restore: (file, version) => postJson('/api/restore', {file, version}),
};
