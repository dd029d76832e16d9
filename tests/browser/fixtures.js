// The fixture of every browser test: a copy of the sample folder in a temporary
// folder, the real `fenpix serve --no-open` on it (its first line of output is the
// address with the token), and the page opened through that address. The build
// folder is FENPIX_BUILD (default: build/ of the source tree).
const base = require('@playwright/test');
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');

const buildDir = path.resolve(process.env.FENPIX_BUILD || path.join(__dirname, '..', '..', 'build'));
const fenpix = path.join(buildDir, 'fenpix');
const samples = path.join(buildDir, 'samples');

function copySamples(dir) {
    for (const name of fs.readdirSync(samples))
        fs.copyFileSync(path.join(samples, name), path.join(dir, name));
}

// Starts fenpix serve on dir; resolves when it printed its address.
function startServer(dir) {
    return new Promise((resolve, reject) => {
        const child = spawn(fenpix, ['serve', dir, '--no-open'], {stdio: ['ignore', 'pipe', 'pipe']});
        let errors = '';
        child.stderr.on('data', (d) => { errors += d; });
        const timer = setTimeout(() => reject(new Error(`fenpix serve printed no address in 10 s: ${errors}`)), 10000);
        child.on('error', (e) => { clearTimeout(timer); reject(e); });
        child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`fenpix serve ended (${code}): ${errors}`)); });
        const lines = readline.createInterface({input: child.stdout});
        lines.once('line', (line) => {
            clearTimeout(timer);
            const url = new URL(line.trim());
            resolve({child, url: line.trim(), origin: url.origin, token: url.searchParams.get('token'),
                     stderr: () => errors});
        });
    });
}

// Ctrl-C, as a user stops it; resolves with how it ended.
function stopServer(child) {
    return new Promise((resolve) => {
        child.removeAllListeners('exit');
        if (child.exitCode !== null || child.signalCode !== null) {
            resolve({code: child.exitCode, signal: child.signalCode, early: true});
            return;
        }
        const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
        child.on('exit', (code, signal) => { clearTimeout(kill); resolve({code, signal}); });
        child.kill('SIGINT');
    });
}

exports.test = base.test.extend({
    // Makes the folder the server shows; a test may override it to fill it otherwise.
    fill: [async ({}, use) => { await use(copySamples); }, {option: true}],

    studio: async ({fill}, use) => {
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fenpix-studio-'));
        await fill(dir);
        const server = await startServer(dir);
        const headers = {'X-Fenpix-Token': server.token};
        const studio = {
            dir,
            ...server,
            file: (rel) => path.join(dir, rel),
            read: (rel) => fs.readFileSync(path.join(dir, rel)),
            async get(pathAndQuery) {
                const response = await fetch(server.origin + pathAndQuery, {headers});
                if (!response.ok)
                    throw new Error(`${pathAndQuery}: ${response.status} ${await response.text()}`);
                return response;
            },
            async json(pathAndQuery) {
                return (await studio.get(pathAndQuery)).json();
            },
            async pixels(rel, n) {
                const response = await studio.get(`/api/pixels?file=${encodeURIComponent(rel)}&n=${n}`);
                return {width: Number(response.headers.get('X-Width')), height: Number(response.headers.get('X-Height')),
                        data: new Uint8Array(await response.arrayBuffer())};
            },
            async colours(rel) {
                return (await studio.json(`/api/palette?file=${encodeURIComponent(rel)}`)).colours;
            },
        };
        await use(studio);
        const ended = await stopServer(server.child);
        const leftovers = fs.readdirSync(dir).filter((name) => name.includes('.tmp') && !name.endsWith('.tmp-edit'));
        fs.rmSync(dir, {recursive: true, force: true});
        // Stopped cleanly, with no report from the sanitizers (a build with them).
        base.expect(server.stderr(), 'what fenpix serve printed').not.toMatch(/runtime error:|Sanitizer/);
        base.expect(ended, 'how fenpix serve ended on Ctrl-C').toEqual({code: 0, signal: null});
        base.expect(leftovers, 'temporary files left behind').toEqual([]);
    },

    // The page, opened through the address with the token, with its file list shown.
    studioPage: async ({page, studio}, use) => {
        const problems = [];
        page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
        page.on('console', (m) => {
            if (m.type() === 'error' && !m.text().startsWith('Failed to load resource'))
                problems.push(`console: ${m.text()}`);
        });
        // Refusals (409, 422) are answers the tests ask for; any other failure is not.
        page.on('response', (r) => {
            if (r.status() >= 400 && r.status() !== 409 && r.status() !== 422)
                problems.push(`${r.status()} for ${r.url()}`);
        });
        await page.goto(studio.url);
        await page.locator('body[data-ready="yes"]').waitFor();
        page.problems = problems;
        await use(page);
    },
});

exports.expect = base.expect;

// The records of an IMG or CIF file in the general form: where each starts, its
// header fields; a compressed record's stream is decoded to find its end.
exports.records = function records(bytes, isCif = true) {
    const out = [];
    let at = 0;
    const u16 = (i) => bytes[i] | (bytes[i + 1] << 8);
    const s16 = (i) => (u16(i) << 16) >> 16;
    while (at + 12 <= bytes.length) {
        const r = {start: at, x_offset: s16(at), y_offset: s16(at + 2), width: u16(at + 4), height: u16(at + 6),
                   size: u16(at + 10)};
        const pixels = r.width * r.height;
        r.compressed = isCif && r.size !== pixels;
        let p = at + 12;
        if (!r.compressed) {
            p += r.size;
        } else {
            p += 64;
            let made = 0;
            while (made < pixels && p < bytes.length) {
                const b = bytes[p++];
                if (b < 0xa2) {
                    made += 1;
                } else {
                    made += b - 161;
                    p += 1;
                }
            }
        }
        out.push(r);
        at = p;
    }
    return out;
};

// The positions where two byte strings of one length differ.
exports.differences = function differences(a, b) {
    const out = [];
    for (let i = 0; i < Math.max(a.length, b.length); ++i) {
        if (a[i] !== b[i])
            out.push(i);
    }
    return out;
};
