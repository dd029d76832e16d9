// fenpix serve's page in a real browser, against the real server on a copy of the
// sample folder: what the page shows is checked against the file's bytes and the
// server's indices, and every write against the bytes on disk.
const fs = require('fs');
const path = require('path');
const {test, expect, records, differences} = require('./fixtures');

const CIF = 'SAMPLE.CIF';

async function openHash(page, hash) {
    await page.evaluate((h) => { location.hash = h; }, hash);
}

async function openPicture(page, studio, rel, n) {
    await openHash(page, `#picture?file=${encodeURIComponent(rel)}&n=${n}`);
    const files = await studio.json('/api/files');
    const version = files.files.find((f) => f.rel === rel).version;
    await expect(page.locator('#picture-view')).toHaveAttribute('data-loaded', `${rel}\n${n}\n${version}`);
}

// The canvas's pixels as RGBA bytes, read in the page.
function canvasPixels(page, selector, x = 0, y = 0, w = null, h = null) {
    return page.evaluate(({selector, x, y, w, h}) => {
        const c = document.querySelector(selector);
        const data = c.getContext('2d').getImageData(x, y, w ?? c.width, h ?? c.height).data;
        return Array.from(data);
    }, {selector, x, y, w, h});
}

// Compares RGBA pixels with the game colours of the indices.
function expectColours(rgba, indices, colours, what) {
    expect(rgba.length, what).toBe(indices.length * 4);
    let wrong = 0;
    let first = '';
    for (let i = 0; i < indices.length; ++i) {
        const c = colours[indices[i]];
        const got = rgba.slice(i * 4, i * 4 + 3);
        if (got[0] !== c[0] || got[1] !== c[1] || got[2] !== c[2]) {
            if (wrong++ === 0)
                first = `pixel ${i}: ${got} for index ${indices[i]} (${c})`;
        }
    }
    expect(wrong, `${what}: ${first}`).toBe(0);
}

function allFiles(dir) {
    const out = [];
    for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory())
            out.push(...allFiles(full));
        else
            out.push(full);
    }
    return out.sort();
}

function snapshot(dir) {
    return new Map(allFiles(dir).map((f) => [f, fs.readFileSync(f)]));
}

// Rewrites a file as an editor does: a new file renamed over the old.
function writeLikeAnEditor(file, bytes) {
    fs.writeFileSync(`${file}.tmp-edit`, bytes);
    fs.renameSync(`${file}.tmp-edit`, file);
}

// Picture n's first pixel set to another index, in a CIF whose record n is raw.
function changeFirstPixel(bytes, n) {
    const rec = records(bytes)[n - 1];
    expect(rec.compressed).toBe(false);
    const out = Buffer.from(bytes);
    const at = rec.start + 12;
    out[at] = out[at] === 15 ? 16 : 15;
    return {bytes: out, index: out[at]};
}

// A file made in the page from a canvas, dropped on the element as a user does.
async function dropCanvasPng(page, target, {name, width, height, from, paint}) {
    await page.evaluate(async ({target, name, width, height, from, paint}) => {
        const c = document.createElement('canvas');
        c.width = width;
        c.height = height;
        const ctx = c.getContext('2d');
        if (from) {
            const bitmap = await createImageBitmap(await (await fetch(from)).blob());
            ctx.drawImage(bitmap, 0, 0);
        }
        for (const p of paint || []) {
            ctx.fillStyle = `rgb(${p.colour.join(',')})`;
            ctx.fillRect(p.x, p.y, p.w, p.h);
        }
        const blob = await new Promise((resolve) => c.toBlob(resolve, 'image/png'));
        const dt = new DataTransfer();
        dt.items.add(new File([blob], name, {type: 'image/png'}));
        document.querySelector(target).dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    }, {target, name, width, height, from, paint});
}

async function dropBytes(page, target, name, bytes) {
    await page.evaluate(({target, name, bytes}) => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(bytes)], name, {type: 'application/octet-stream'}));
        document.querySelector(target).dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    }, {target, name, bytes: Array.from(bytes)});
}

test('the folder view lists the sample folder', async ({studioPage: page, studio}) => {
    const listed = (await studio.json('/api/files')).files;
    expect(listed.map((f) => f.rel).sort()).toEqual(['SAMPLE.CIF', 'SAMPLE.IMG', 'SCREEN.IMG', 'TEXTURE.210']);
    const sections = page.locator('#file-list .file');
    await expect(sections).toHaveCount(listed.length);
    for (const file of listed) {
        const section = page.locator(`#file-list .file[data-rel="${file.rel}"]`);
        await expect(section.locator('.file-head .name')).toHaveText(file.rel);
        await expect(section.locator('.file-head .kind')).toHaveText(file.kind);
        await expect(section.locator('.file-head')).toContainText(`${file.pictures.length} picture`);
        await expect(section.locator('.thumb')).toHaveCount(file.pictures.length);
    }
    await expect(page.locator('#folder-summary')).toHaveText('4 files, 15 pictures');
    // The texture file's group holds its first four pictures.
    await expect(page.locator('.file[data-rel="TEXTURE.210"] .texture-group .thumb')).toHaveCount(4);
    expect(page.problems).toEqual([]);
});

test("a thumbnail's pixels are the game colours of the picture's indices", async ({studioPage: page, studio}) => {
    for (const [rel, n] of [[CIF, 1], [CIF, 2], [CIF, 6], ['TEXTURE.210', 5], ['SCREEN.IMG', 1]]) {
        await test.step(`${rel} picture ${n}`, async () => {
            const canvas = page.locator(`.thumb[data-rel="${rel}"][data-n="${n}"] canvas`);
            await canvas.scrollIntoViewIfNeeded();
            await expect(canvas).toHaveAttribute('data-src', /^\/api\/strip\?/);
            const rgba = await canvas.evaluate((c) => Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data));
            const picture = await studio.pixels(rel, n);
            expect(await canvas.evaluate((c) => [c.width, c.height])).toEqual([picture.width, picture.height]);
            expectColours(rgba, picture.data, await studio.colours(rel), `${rel} ${n}`);
            // Shown at a whole-number scale, pixel-sharp.
            const shown = await canvas.evaluate((c) => [c.clientWidth / c.width, c.clientHeight / c.height,
                                                        getComputedStyle(c).imageRendering]);
            expect(Number.isInteger(shown[0]) && shown[0] === shown[1]).toBe(true);
            expect(shown[2]).toBe('pixelated');
        });
    }
    // One strip for each file's pictures, none of them asked for on its own.
    const asked = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
    expect(asked.filter((p) => p === '/api/picture')).toEqual([]);
    expect(asked.filter((p) => p === '/api/strip').length).toBe(4);
    expect(page.problems).toEqual([]);
});

test('the pixel readout names the index under the pointer', async ({studioPage: page, studio}) => {
    await openPicture(page, studio, CIF, 1);
    const picture = await studio.pixels(CIF, 1);
    const colours = await studio.colours(CIF);
    for (const zoom of [4, 7]) {
        while ((await page.locator('#pv-zoom').textContent()) !== `${zoom}x`)
            await page.keyboard.press(zoom > 4 ? '+' : '-');
        for (const [x, y] of [[0, 0], [picture.width - 1, picture.height - 1], [37, 21], [150, 100], [101, 61]]) {
            // The stage scrolls when the picture is larger than it: bring the pixel into view.
            await page.evaluate(([x, y, zoom]) => {
                const wrap = document.querySelector('#pv-stage-wrap');
                const c = document.querySelector('#pv-canvas').getBoundingClientRect();
                const w = wrap.getBoundingClientRect();
                wrap.scrollLeft += c.x + (x + 0.5) * zoom - (w.x + w.width / 2);
                wrap.scrollTop += c.y + (y + 0.5) * zoom - (w.y + w.height / 2);
            }, [x, y, zoom]);
            const box = await page.locator('#pv-canvas').boundingBox();
            expect(box.width).toBe(picture.width * zoom);
            await page.mouse.move(box.x + (x + 0.5) * zoom, box.y + (y + 0.5) * zoom);
            const index = picture.data[y * picture.width + x];
            const readout = page.locator('#pv-readout');
            await expect(readout, `${x},${y} at ${zoom}x`).toHaveAttribute('data-index', String(index));
            await expect(readout).toHaveAttribute('data-x', String(x));
            await expect(readout).toHaveAttribute('data-y', String(y));
            const c = colours[index];
            await expect(readout).toContainText(`index ${index} `);
            await expect(readout).toContainText(`(${c.join(', ')})`);
        }
    }
    // Clicking a swatch cell marks the pixels of that index: the others are dimmed.
    const index = picture.data[21 * picture.width + 37];
    await page.locator(`#pv-swatch .cell[data-index="${index}"]`).click();
    const rgba = await canvasPixels(page, '#pv-canvas');
    const marked = picture.data.findIndex((v) => v !== index && colours[v].some((c) => c >= 4));
    expect(rgba.slice(marked * 4, marked * 4 + 3)).toEqual(colours[picture.data[marked]].map((c) => c >> 2));
    const same = 21 * picture.width + 37;
    expect(rgba.slice(same * 4, same * 4 + 3)).toEqual(colours[index]);
});

test('the animation advances and places the pictures by their offsets', async ({studioPage: page, studio}) => {
    const file = (await studio.json('/api/files')).files.find((f) => f.rel === CIF);
    const colours = await studio.colours(CIF);
    const minX = Math.min(...file.pictures.map((p) => -p.x_offset));
    const minY = Math.min(...file.pictures.map((p) => -p.y_offset));
    const maxX = Math.max(...file.pictures.map((p) => p.width - p.x_offset));
    const maxY = Math.max(...file.pictures.map((p) => p.height - p.y_offset));
    await openHash(page, `#animation?file=${CIF}`);
    const canvas = page.locator('#av-canvas');
    await expect(page.locator('#animation-view')).toHaveAttribute('data-loaded', new RegExp(`^${CIF}`));
    expect(await canvas.evaluate((c) => [c.width, c.height])).toEqual([maxX - minX, maxY - minY]);

    const placed = async (n) => {
        await expect(canvas).toHaveAttribute('data-frame', String(n));
        const p = file.pictures[n - 1];
        const left = -p.x_offset - minX;
        const top = -p.y_offset - minY;
        await expect(canvas).toHaveAttribute('data-left', String(left));
        await expect(canvas).toHaveAttribute('data-top', String(top));
        const picture = await studio.pixels(CIF, n);
        expectColours(await canvasPixels(page, '#av-canvas', left, top, p.width, p.height), picture.data, colours,
                      `picture ${n} at ${left},${top}`);
    };
    await placed(1);
    await page.keyboard.press('ArrowRight');
    await placed(2);
    await page.keyboard.press('ArrowRight');
    await placed(3);
    await page.keyboard.press('ArrowLeft');
    await placed(2);

    // Played, it goes on by itself; Space stops it where it is.
    await page.locator('#av-speed').fill('30');
    await page.keyboard.press('Space');
    await expect(page.locator('#animation-view')).toHaveAttribute('data-playing', 'yes');
    await expect(canvas).not.toHaveAttribute('data-frame', '2');
    await expect(canvas).not.toHaveAttribute('data-frame', '3');
    await page.keyboard.press('Space');
    await expect(page.locator('#animation-view')).toHaveAttribute('data-playing', 'no');
    const stopped = Number(await canvas.getAttribute('data-frame'));
    await page.waitForTimeout(200);
    await placed(stopped);
    expect(page.problems).toEqual([]);
});

test("dragging a picture by 3 pixels and saving changes only that record's two offset fields",
     async ({studioPage: page, studio}) => {
    const before = studio.read(CIF);
    const n = 2;
    const rec = records(before)[n - 1];
    await openPicture(page, studio, CIF, n);
    const zoom = Number((await page.locator('#pv-zoom').textContent()).replace('x', ''));
    const box = await page.locator('#pv-canvas').boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 3 * zoom, cy + 3 * zoom, {steps: 6});
    await page.mouse.up();
    // The picture moved 3 right and 3 down against the cross: the point lies 3 further up and left in it.
    await expect(page.locator('#off-x')).toHaveValue(String(rec.x_offset - 3));
    await expect(page.locator('#off-y')).toHaveValue(String(rec.y_offset - 3));
    expect(studio.read(CIF).equals(before)).toBe(true);  // nothing written before Save
    await page.locator('#off-save').click();
    await expect(page.locator('#status')).toHaveAttribute('data-kind', 'ok');

    const after = studio.read(CIF);
    expect(after.length).toBe(before.length);
    const changed = differences(before, after);
    expect(changed.length).toBeGreaterThan(0);
    for (const at of changed)
        expect(at >= rec.start && at < rec.start + 4, `byte ${at} changed`).toBe(true);
    const now = records(after)[n - 1];
    expect([now.x_offset, now.y_offset]).toEqual([rec.x_offset - 3, rec.y_offset - 3]);
    const listed = (await studio.json('/api/files')).files.find((f) => f.rel === CIF).pictures[n - 1];
    expect([listed.x_offset, listed.y_offset]).toEqual([rec.x_offset - 3, rec.y_offset - 3]);
    await expect(page.locator('#pv-info [data-what="offsets in the file"]')).toHaveText(`${rec.x_offset - 3}, ${rec.y_offset - 3}`);
    await expect(page.locator('#off-save')).toBeDisabled();

    // Typed numbers and the arrow keys (Shift: 8) go the same way.
    await page.locator('#off-x').fill('5');
    await page.locator('#off-x').press('Enter');
    await page.locator('#pv-canvas').click({position: {x: 1, y: 1}});
    await page.keyboard.press('o');
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('ArrowLeft');
    await expect(page.locator('#off-x')).toHaveValue('6');
    await expect(page.locator('#off-y')).toHaveValue(String(rec.y_offset - 3 - 8));
    await page.keyboard.press('Control+s');
    await expect(page.locator('#status')).toContainText('6, ');
    const third = records(studio.read(CIF))[n - 1];
    expect([third.x_offset, third.y_offset]).toEqual([6, rec.y_offset - 11]);
    for (const at of differences(before, studio.read(CIF)))
        expect(at >= rec.start && at < rec.start + 4, `byte ${at} changed`).toBe(true);
});

test('dropping an edited PNG writes the expected indices and makes the backup', async ({studioPage: page, studio}) => {
    const n = 2;
    const original = studio.read(CIF);
    const before = snapshot(studio.dir);
    const picture = await studio.pixels(CIF, n);
    const colours = await studio.colours(CIF);
    // An index whose colour no other index has, not in the picture yet.
    const key = (c) => c.join(',');
    const once = colours.map((c, i) => i).filter((i) => colours.filter((c) => key(c) === key(colours[i])).length === 1);
    const index = once.reverse().find((i) => !picture.data.includes(i));
    expect(index).toBeDefined();
    await openPicture(page, studio, CIF, n);
    await dropCanvasPng(page, '#pv-stage-wrap', {
        name: 'edited.png', width: picture.width, height: picture.height,
        from: `/api/picture?file=${CIF}&n=${n}`, paint: [{x: 4, y: 5, w: 6, h: 3, colour: colours[index]}],
    });
    const dialog = page.locator('#dryrun');
    await expect(dialog).toBeVisible();
    await expect(dialog).toHaveAttribute('data-state', 'ready');
    await expect(page.locator('#dr-numbers [data-what="pixels without an exact match"]')).toHaveText(`0 of ${picture.width * picture.height}`);
    expect(snapshot(studio.dir)).toEqual(before);  // the dry run wrote nothing
    await page.locator('#dr-write').click();
    await expect(dialog).toBeHidden();
    await expect(page.locator('#status')).toHaveAttribute('data-kind', 'ok');

    const expected = Uint8Array.from(picture.data);
    for (let y = 5; y < 8; ++y)
        for (let x = 4; x < 10; ++x)
            expected[y * picture.width + x] = index;
    const written = await studio.pixels(CIF, n);
    expect(Buffer.from(written.data).equals(Buffer.from(expected))).toBe(true);
    // The page shows the picture as written.
    await expect.poll(async () => {
        const rgba = await canvasPixels(page, '#pv-canvas', 4, 5, 1, 1);
        return rgba.slice(0, 3);
    }).toEqual(colours[index]);
    expectColours(await canvasPixels(page, '#pv-canvas'), expected, colours, 'the picture view after the write');
    // The other pictures are as they were.
    const file = (await studio.json('/api/files')).files.find((f) => f.rel === CIF);
    expect(file.pictures.length).toBe(6);
    // The backup holds the file as it was.
    const added = allFiles(studio.dir).filter((f) => !before.has(f));
    expect(added.length, `new files: ${added}`).toBe(1);
    expect(fs.readFileSync(added[0]).equals(original)).toBe(true);
    const writes = (await studio.json('/api/writes')).writes;
    expect(writes.map((w) => w.file)).toEqual([CIF]);

    // The writes list puts the file back from its backup.
    await page.locator('#writes-button').click();
    await page.locator('#writes-list button', {hasText: 'Put back'}).click();
    await expect(page.locator('#status')).toHaveText(new RegExp(`^Put ${CIF} back from `));
    await expect(page.locator('#status')).toHaveAttribute('data-kind', 'ok');
    expect(studio.read(CIF).equals(original)).toBe(true);
});

test('a refused drop shows its reason and writes nothing', async ({studioPage: page, studio}) => {
    const cases = [
        {what: 'too large for a picture of a CIF', rel: CIF, n: 2, width: 400, height: 300},
        {what: "not the texture picture's size", rel: 'TEXTURE.210', n: 1, width: 48, height: 48},
        {what: 'not a picture file', rel: CIF, n: 2, bytes: Buffer.from('not a PNG at all, nor a PCX file')},
    ];
    const before = snapshot(studio.dir);
    for (const c of cases) {
        await test.step(c.what, async () => {
            await openPicture(page, studio, c.rel, c.n);
            if (c.bytes)
                await dropBytes(page, '#pv-stage-wrap', 'broken.png', c.bytes);
            else
                await dropCanvasPng(page, '#pv-stage-wrap', {name: 'big.png', width: c.width, height: c.height,
                                                             paint: [{x: 0, y: 0, w: c.width, h: c.height, colour: [200, 40, 40]}]});
            await expect(page.locator('#dryrun')).toHaveAttribute('data-state', 'refused');
            await expect(page.locator('#dr-error')).not.toBeEmpty();
            await expect(page.locator('#dr-error')).toHaveAttribute('data-status', '422');
            await expect(page.locator('#dr-write')).toBeDisabled();
            await page.keyboard.press('Escape');
            await expect(page.locator('#dryrun')).toBeHidden();
            expect(snapshot(studio.dir)).toEqual(before);
        });
    }
    expect((await studio.json('/api/writes')).writes).toEqual([]);
});

test('a file changed on disk shows its new pictures without a reload', async ({studioPage: page, studio}) => {
    const n = 2;
    await openPicture(page, studio, CIF, n);
    const colours = await studio.colours(CIF);
    const loads = [];
    page.on('framenavigated', (f) => loads.push(f.url()));
    const {bytes, index} = changeFirstPixel(studio.read(CIF), n);
    writeLikeAnEditor(studio.file(CIF), bytes);
    await expect.poll(async () => (await canvasPixels(page, '#pv-canvas', 0, 0, 1, 1)).slice(0, 3)).toEqual(colours[index]);
    // The folder's thumbnail too.
    await page.locator('#pv-back').click();
    const canvas = page.locator(`.thumb[data-rel="${CIF}"][data-n="${n}"] canvas`);
    await expect.poll(() => canvas.evaluate((c) => {
        if (!c.dataset.src)
            return null;
        return Array.from(c.getContext('2d').getImageData(0, 0, 1, 1).data.slice(0, 3));
    })).toEqual(colours[index]);
    expect(loads.filter((u) => !u.includes('#'))).toEqual([]);  // no reload, only the fragment changed
    expect(page.problems).toEqual([]);
});

test('a write from a page that saw an older file is refused', async ({page, studio}) => {
    // The page does not hear of the change: its event stream is cut.
    await page.route('**/api/events', (route) => route.abort());
    await page.goto(studio.url);
    await page.locator('body[data-ready="yes"]').waitFor();
    const n = 2;
    await openPicture(page, studio, CIF, n);
    const {bytes} = changeFirstPixel(studio.read(CIF), n);
    writeLikeAnEditor(studio.file(CIF), bytes);
    await page.locator('#off-x').fill('7');
    await page.locator('#off-x').press('Enter');
    await page.locator('#off-save').click();
    await expect(page.locator('#status')).toHaveAttribute('data-kind', 'error');
    await expect(page.locator('#status')).toContainText(`${CIF} changed on disk since the page read it`);
    expect(studio.read(CIF).equals(bytes)).toBe(true);
    // A replace from the same page is refused the same way.
    const picture = await studio.pixels(CIF, n);
    await dropCanvasPng(page, '#pv-stage-wrap', {name: 'same.png', width: picture.width, height: picture.height,
                                                 from: `/api/picture?file=${CIF}&n=${n}`});
    await expect(page.locator('#dryrun')).toHaveAttribute('data-state', /ready|refused/);
    if ((await page.locator('#dryrun').getAttribute('data-state')) === 'ready')
        await page.locator('#dr-write').click();
    await expect(page.locator('#dr-error')).toHaveAttribute('data-status', '409');
    expect(studio.read(CIF).equals(bytes)).toBe(true);
});

test.describe('a folder of 2,000 files', () => {
    test.use({
        fill: async ({}, use) => {
            await use((dir) => {
                const samples = path.join(path.resolve(process.env.FENPIX_BUILD || path.join(__dirname, '..', '..', 'build')), 'samples');
                const cif = fs.readFileSync(path.join(samples, 'SAMPLE.CIF'));
                const img = fs.readFileSync(path.join(samples, 'SAMPLE.IMG'));
                const pal = fs.readFileSync(path.join(samples, 'MAP.PAL'));
                for (let d = 0; d < 20; ++d) {
                    const sub = path.join(dir, `AREA${String(d).padStart(2, '0')}`);
                    fs.mkdirSync(sub);
                    fs.writeFileSync(path.join(sub, 'MAP.PAL'), pal);
                    for (let i = 0; i < 100; ++i)
                        fs.writeFileSync(path.join(sub, `P${String(i).padStart(3, '0')}.${i % 4 ? 'IMG' : 'CIF'}`), i % 4 ? img : cif);
                }
            });
        },
    });

    test('opens at once and scrolls, the thumbnails loading as they come into view', async ({studioPage: page}) => {
        test.setTimeout(60000);
        await expect(page.locator('#folder-summary')).toHaveText('2,000 files, 4,500 pictures');
        const requested = () => page.locator('#file-list .thumb canvas[data-src]').count();
        const sections = page.locator('#file-list .file');
        expect(await sections.count()).toBeLessThan(2000);  // rendered as it scrolls
        const early = await requested();
        expect(early).toBeLessThan(400);
        for (let i = 0; i < 200 && (await sections.count()) < 2000; ++i)
            await page.mouse.wheel(0, 20000);
        await expect(sections).toHaveCount(2000);
        await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
        const last = page.locator('#file-list .file').last();
        await expect(last.locator('.file-head .name')).toHaveText('AREA19/P099.IMG');
        await expect(last.locator('canvas[data-src]')).toHaveCount(1);
        expect(await requested()).toBeLessThan(4500);
        // The filter finds one file among them.
        await page.locator('#filter').fill('AREA07/P012');
        await expect(sections).toHaveCount(1);
        await expect(page.locator('#folder-summary')).toHaveText('1 file, 6 pictures (of 2,000)');
    });
});

test('a PNG dropped on the append box becomes the CIF file\'s next picture', async ({studioPage: page, studio}) => {
    const before = snapshot(studio.dir);
    const colours = await studio.colours(CIF);
    const [w, h] = [30, 20];
    // Two colours of the palette that no other index has.
    const key = (c) => c.join(',');
    const once = colours.map((c, i) => i).filter((i) => colours.filter((c) => key(c) === key(colours[i])).length === 1);
    const [a, b] = [once[once.length - 1], once[once.length - 2]];
    await openPicture(page, studio, CIF, 1);
    await dropCanvasPng(page, '#append-zone', {name: 'new.png', width: w, height: h,
                                               paint: [{x: 0, y: 0, w, h, colour: colours[a]}, {x: 5, y: 4, w: 10, h: 8, colour: colours[b]}]});
    await expect(page.locator('#dryrun')).toHaveAttribute('data-state', 'ready');
    await expect(page.locator('#dr-title')).toHaveText(`Append new.png to ${CIF} as picture 7`);
    await expect(page.locator('#dr-old-figure')).toBeHidden();
    expect(snapshot(studio.dir)).toEqual(before);
    await page.locator('#dr-write').click();
    await expect(page.locator('#status')).toHaveAttribute('data-kind', 'ok');
    const file = (await studio.json('/api/files')).files.find((f) => f.rel === CIF);
    expect(file.pictures.length).toBe(7);
    const added = await studio.pixels(CIF, 7);
    const expected = new Uint8Array(w * h).fill(a);
    for (let y = 4; y < 12; ++y)
        for (let x = 5; x < 15; ++x)
            expected[y * w + x] = b;
    expect([added.width, added.height]).toEqual([w, h]);
    expect(Buffer.from(added.data).equals(Buffer.from(expected))).toBe(true);
    // The pictures before it are as they were, byte for byte.
    const old = before.get(studio.file(CIF));
    const now = studio.read(CIF);
    expect(now.subarray(0, old.length).equals(old)).toBe(true);
    await page.locator('#pv-back').click();
    await expect(page.locator(`.file[data-rel="${CIF}"] .thumb`)).toHaveCount(7);
});

test('the downloads are the bytes the server exports', async ({studioPage: page, studio}) => {
    await openPicture(page, studio, CIF, 4);
    for (const [link, name] of [['#pv-png', `${CIF}-4.png`], ['#pv-pcx', `${CIF}-4.pcx`], ['#pv-sheet', `${CIF}-sheet.png`]]) {
        await test.step(link, async () => {
            const href = await page.locator(link).getAttribute('href');
            const [download] = await Promise.all([page.waitForEvent('download'), page.locator(link).click()]);
            expect(download.suggestedFilename()).toBe(name);
            const got = fs.readFileSync(await download.path());
            const want = Buffer.from(await (await studio.get(href)).arrayBuffer());
            expect(got.equals(want)).toBe(true);
            expect(got.length).toBeGreaterThan(100);
        });
    }
    const png = Buffer.from(await (await studio.get(await page.locator('#pv-png').getAttribute('href'))).arrayBuffer());
    expect(png.includes(Buffer.from('grAb'))).toBe(true);
});

test('the palette chooser shows the picture in another palette', async ({studioPage: page, studio}) => {
    await openPicture(page, studio, CIF, 2);
    const picture = await studio.pixels(CIF, 2);
    const other = (await studio.json(`/api/palette?file=${CIF}&palette=SCREEN.IMG`)).colours;
    await page.locator('#palette-choice').selectOption('SCREEN.IMG');
    await expect(page.locator('#pv-palette-source')).toContainText('SCREEN.IMG');
    await expect.poll(async () => (await canvasPixels(page, '#pv-canvas', 0, 0, 1, 1)).slice(0, 3)).toEqual(other[picture.data[0]]);
    expectColours(await canvasPixels(page, '#pv-canvas'), picture.data, other, 'in the palette of SCREEN.IMG');
    // The thumbnails follow.
    await page.keyboard.press('Escape');
    const canvas = page.locator(`.thumb[data-rel="${CIF}"][data-n="2"] canvas`);
    await expect(canvas).toHaveAttribute('data-src', /palette=SCREEN.IMG/);
    expectColours(await canvas.evaluate((c) => Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)),
                  picture.data, other, 'the thumbnail in the palette of SCREEN.IMG');
});

test('the keys move between pictures, zoom, and go back', async ({studioPage: page, studio}) => {
    await openPicture(page, studio, CIF, 1);
    const files = await studio.json('/api/files');
    const version = files.files.find((f) => f.rel === CIF).version;
    const view = page.locator('#picture-view');
    await page.keyboard.press('ArrowRight');
    await expect(view).toHaveAttribute('data-loaded', `${CIF}\n2\n${version}`);
    await page.keyboard.press('ArrowRight');
    await expect(view).toHaveAttribute('data-loaded', `${CIF}\n3\n${version}`);
    await page.keyboard.press('ArrowLeft');
    await expect(view).toHaveAttribute('data-loaded', `${CIF}\n2\n${version}`);
    const zoom = page.locator('#pv-zoom');
    await expect(zoom).toHaveText('4x');
    await page.keyboard.press('+');
    await expect(zoom).toHaveText('5x');
    for (let i = 0; i < 20; ++i)
        await page.keyboard.press('+');
    await expect(zoom).toHaveText('16x');
    for (let i = 0; i < 20; ++i)
        await page.keyboard.press('-');
    await expect(zoom).toHaveText('1x');
    expect((await page.locator('#pv-canvas').boundingBox()).width).toBe(64);
    await page.keyboard.press('Space');
    await expect(page.locator('#animation-view')).toBeVisible();
    await expect(page.locator('#animation-view')).toHaveAttribute('data-playing', 'yes');
    await page.keyboard.press('Escape');
    await expect(view).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page.locator('#folder-view')).toBeVisible();
    // In the folder the arrows go from thumbnail to thumbnail; Enter opens one.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await expect(view).toHaveAttribute('data-loaded', `${CIF}\n2\n${version}`);
});

test.describe('a folder with a broken file and a name that looks like markup', () => {
    const markup = '<img src=x onerror=alert(1)>.CIF';
    test.use({
        fill: async ({}, use) => {
            await use((dir) => {
                const samples = path.join(path.resolve(process.env.FENPIX_BUILD || path.join(__dirname, '..', '..', 'build')), 'samples');
                for (const name of fs.readdirSync(samples))
                    fs.copyFileSync(path.join(samples, name), path.join(dir, name));
                fs.writeFileSync(path.join(dir, 'BROKEN.CIF'), Buffer.from([1, 0, 2, 0, 3]));
                fs.copyFileSync(path.join(samples, 'SAMPLE.CIF'), path.join(dir, markup));
            });
        },
    });

    test('lists the broken file with its reason, and names as text', async ({studioPage: page, studio}) => {
        const listed = (await studio.json('/api/files')).files;
        const broken = listed.find((f) => f.rel === 'BROKEN.CIF');
        expect(broken.error).toBeTruthy();
        const section = page.locator('.file[data-rel="BROKEN.CIF"]');
        await expect(section.locator('.error')).toHaveText(broken.error);
        await expect(section.locator('.thumb')).toHaveCount(0);
        await expect(page.locator('#folder-summary')).toContainText('1 not read');
        // The name is shown as it is; nothing of it became an element.
        const odd = page.locator('.file .file-head .name', {hasText: 'onerror'});
        await expect(odd).toHaveText(markup);
        expect(await page.locator('#file-list img:not(.pixels)').count()).toBe(0);
        await odd.locator('xpath=../..').locator('.thumb').first().click();
        await expect(page.locator('#pv-name')).toHaveText(markup);
        expect(page.problems).toEqual([]);
    });
});

test.describe('a file of more rows than one strip holds', () => {
    // 80 pictures: 10 x 220 each but picture 3, which has no pixels, so the first
    // strip ends after picture 75 (74 x 220 rows) and a second holds 76 to 80.
    const sizes = Array.from({length: 80}, (_, i) => (i === 2 ? [0, 0] : [10, 220]));
    test.use({
        fill: async ({}, use) => {
            await use((dir) => {
                const samples = path.join(path.resolve(process.env.FENPIX_BUILD || path.join(__dirname, '..', '..', 'build')), 'samples');
                fs.copyFileSync(path.join(samples, 'MAP.PAL'), path.join(dir, 'MAP.PAL'));
                const parts = sizes.map(([w, h], i) => {
                    const head = Buffer.alloc(12);
                    head.writeUInt16LE(w, 4);
                    head.writeUInt16LE(h, 6);
                    head.writeUInt16LE(w * h, 10);
                    const pixels = Buffer.from(Array.from({length: w * h}, (_, k) => ((i * 17 + k * 3 + Math.floor(k / w)) % 160) + 1));
                    return Buffer.concat([head, pixels]);
                });
                fs.writeFileSync(path.join(dir, 'TALL.CIF'), Buffer.concat(parts));
            });
        },
    });

    test('comes in two strips and every thumbnail is its picture', async ({studioPage: page, studio}) => {
        const thumbs = page.locator('.file[data-rel="TALL.CIF"] .thumb canvas');
        await expect(thumbs).toHaveCount(80);
        for (const n of [1, 74, 75, 76, 80])
            await page.locator(`.thumb[data-rel="TALL.CIF"][data-n="${n}"] canvas`).scrollIntoViewIfNeeded();
        const colours = await studio.colours('TALL.CIF');
        for (const n of [1, 2, 4, 75, 76, 80]) {
            await test.step(`picture ${n}`, async () => {
                const canvas = page.locator(`.thumb[data-rel="TALL.CIF"][data-n="${n}"] canvas`);
                await expect(canvas).toHaveAttribute('data-src', n < 76 ? /from=1&count=75/ : /from=76&count=5/);
                const rgba = await canvas.evaluate((c) => Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data));
                expectColours(rgba, (await studio.pixels('TALL.CIF', n)).data, colours, `picture ${n}`);
            });
        }
        await expect(page.locator('.thumb .failed')).toHaveCount(0);
        const asked = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name).filter((u) => u.includes('/api/')));
        expect(asked.filter((u) => u.includes('/api/strip')).length).toBe(2);
        expect(asked.filter((u) => u.includes('/api/picture'))).toEqual([]);
        expect(page.problems).toEqual([]);
    });
});
