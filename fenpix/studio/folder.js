// The folder view: every game file under the folder with its kind, pictures and
// size (or the reason it could not be read), then the thumbnails of its pictures.
// Sections are added in chunks as the list scrolls. A file's thumbnails come in
// strips (/api/strip: a run of its pictures in one PNG, top to bottom), each
// asked for when one of its cards comes into view and cut into one canvas per
// picture, so a folder of thousands of files opens at once and a file's
// pictures cost one request, not one each.
import {counted, el, nameText, $, clear} from './dom.js';
import {state, stripUrl, pictureUrl, bus} from './state.js';
import {api} from './api.js';
import {acceptDrops} from './drop.js';

const CHUNK = 60;
const THUMB_BOX = 96;
// The most one strip holds, as the server bounds it.
const STRIP_ROWS = 16384;
const STRIP_PIXELS = 16 * 1024 * 1024;

let shown = [];       // the files that pass the filter
let rendered = 0;     // how many of them have a section
let handlers = null;  // {openPicture(rel, n), openAnimation(rel), dropped(rel, n, file)}

// A file's pictures in runs, each one strip within the bounds; a picture larger
// than a strip on its own is a run by itself (`single`, from /api/picture).
// Pictures of no pixels take no rows; a run of only those is asked for nowhere.
export function stripRuns(pictures) {
    const runs = [];
    let open = null;
    let width = 0;
    let rows = 0;
    const close = () => {
        if (open && open.pictures.length > 0)
            runs.push(open);
        open = null;
        width = 0;
        rows = 0;
    };
    for (const p of pictures) {
        const h = p.width > 0 ? p.height : 0;
        if (h > STRIP_ROWS || p.width * h > STRIP_PIXELS) {
            close();
            runs.push({from: p.number, pictures: [p], rows: h, single: true});
            continue;
        }
        if (open && (rows + h > STRIP_ROWS || Math.max(width, p.width) * (rows + h) > STRIP_PIXELS))
            close();
        if (!open)
            open = {from: p.number, pictures: [], rows: 0, single: false};
        open.pictures.push(p);
        if (h > 0)
            width = Math.max(width, p.width);
        rows += h;
        open.rows = rows;
    }
    close();
    return runs;
}

// Draws a run's pictures into their canvases (picture number -> canvas), each
// from its rows of the strip.
async function drawRun(file, run, canvases) {
    const url = run.single ? pictureUrl(file.rel, run.from) : stripUrl(file.rel, run.from, run.pictures.length);
    let bitmap = null;
    try {
        const response = await fetch(url);
        if (!response.ok)
            throw new Error(`${response.status}`);
        bitmap = await createImageBitmap(await response.blob(),
                                         {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    } catch {
        for (const p of run.pictures)
            canvases.get(p.number)?.classList.add('failed');
        return;
    }
    let y = 0;
    for (const p of run.pictures) {
        const canvas = canvases.get(p.number);
        const h = p.width > 0 ? p.height : 0;
        if (canvas && h > 0) {
            const ctx = canvas.getContext('2d');
            ctx.clearRect(0, 0, p.width, h);
            ctx.drawImage(bitmap, 0, y, p.width, h, 0, 0, p.width, h);
        }
        if (canvas) {
            canvas.classList.remove('pending');
            canvas.dataset.src = url;
        }
        y += h;
    }
    bitmap.close();
}

// Each run waits for one of its cards to come into view.
const waiting = new WeakMap();  // canvas -> {file, run, canvases}
const thumbObserver = new IntersectionObserver((entries) => {
    for (const entry of entries) {
        if (!entry.isIntersecting || !waiting.has(entry.target))
            continue;
        const job = waiting.get(entry.target);
        for (const p of job.run.pictures) {
            const canvas = job.canvases.get(p.number);
            if (canvas) {
                thumbObserver.unobserve(canvas);
                waiting.delete(canvas);
            }
        }
        drawRun(job.file, job.run, job.canvases);
    }
}, {rootMargin: '300px 0px'});

function watchRuns(file, canvases) {
    for (const run of stripRuns(file.pictures || [])) {
        const job = {file, run, canvases};
        for (const p of run.pictures) {
            const canvas = canvases.get(p.number);
            if (canvas) {
                waiting.set(canvas, job);
                thumbObserver.observe(canvas);
            }
        }
    }
}

const moreObserver = new IntersectionObserver((entries) => {
    if (entries.some((e) => e.isIntersecting))
        renderMore();
}, {rootMargin: '600px 0px'});

export function thumbScale(width, height) {
    const side = Math.max(width, height, 1);
    return Math.max(1, Math.min(4, Math.floor(THUMB_BOX / side)));
}

function thumb(file, picture, canvases) {
    const s = thumbScale(picture.width, picture.height);
    const h = picture.width > 0 ? picture.height : 0;
    const canvas = el('canvas', {
        class: 'pixels pending',
        width: picture.width,
        height: h,
        'aria-label': `picture ${picture.number}`,
        role: 'img',
    });
    canvas.style.width = `${picture.width * s}px`;
    canvas.style.height = `${h * s}px`;
    canvases.set(picture.number, canvas);
    const button = el('button', {
        class: 'thumb',
        type: 'button',
        title: `${picture.number}: ${picture.width} x ${picture.height}, offsets ${picture.x_offset},${picture.y_offset}`,
        dataset: {rel: file.rel, n: picture.number},
        onclick: () => handlers.openPicture(file.rel, picture.number),
    }, canvas, el('span', {class: 'num', text: picture.number}));
    acceptDrops(button, (dropped) => handlers.dropped(file.rel, picture.number, dropped));
    return button;
}

function thumbsOf(file) {
    const canvases = new Map();  // picture number -> its canvas
    const box = el('div', {class: 'thumbs'});
    const pictures = file.pictures || [];
    const groups = (file.groups || []).filter((g) => g.count > 0);
    if (groups.length === 0) {
        for (const p of pictures)
            box.append(thumb(file, p, canvases));
        watchRuns(file, canvases);
        return box;
    }
    // Texture files: the pictures of a group together, under its name.
    const inGroup = new Set();
    for (const g of groups) {
        const members = pictures.filter((p) => p.number >= g.first && p.number < g.first + g.count);
        if (members.length === 0)
            continue;
        const part = el('div', {class: 'texture-group'}, el('span', {class: 'group-name', text: nameText(g.name)}));
        for (const p of members) {
            part.append(thumb(file, p, canvases));
            inGroup.add(p.number);
        }
        box.append(part);
    }
    for (const p of pictures) {
        if (!inGroup.has(p.number))
            box.append(thumb(file, p, canvases));
    }
    watchRuns(file, canvases);
    return box;
}

function section(file) {
    const pictures = file.pictures || [];
    const head = el('div', {class: 'file-head'},
        el('span', {class: 'name', text: file.rel}),
        el('span', {class: 'kind', text: file.kind || ''}),
        el('span', {class: 'meta', text: counted(pictures.length, 'picture')}),
        el('span', {class: 'meta', text: counted(file.size ?? 0, 'byte')}));
    if (file.description !== undefined && nameText(file.description) !== '')
        head.append(el('span', {class: 'meta', text: `"${nameText(file.description)}"`}));
    if (file.form)
        head.append(el('span', {class: 'meta', text: file.form}));
    if (file.error)
        head.append(el('span', {class: 'error', text: file.error}));
    if (pictures.length > 0) {
        if (file.kind === 'CIF' && pictures.length > 1)
            head.append(el('button', {type: 'button', text: 'Animate', onclick: () => handlers.openAnimation(file.rel)}));
        head.append(el('a', {href: api.sheetUrl(file.rel, {palette: state.palette || undefined, v: file.version}),
                             download: `${file.rel.split('/').pop()}-sheet.png`, text: 'sheet'}));
    }
    const node = el('section', {class: 'file', dataset: {rel: file.rel}}, head);
    if (pictures.length > 0)
        node.append(thumbsOf(file));
    if (file.kind === 'CIF')
        acceptDrops(head, (dropped) => handlers.dropped(file.rel, null, dropped));
    return node;
}

function renderMore() {
    const list = $('#file-list');
    const end = Math.min(shown.length, rendered + CHUNK);
    const part = document.createDocumentFragment();
    for (; rendered < end; ++rendered)
        part.append(section(shown[rendered]));
    list.append(part);
    // The sentinel may still be in view: go on until it is not.
    if (rendered < shown.length) {
        requestAnimationFrame(() => {
            const box = $('#list-sentinel').getBoundingClientRect();
            if (box.top < window.innerHeight + 600 && !$('#folder-view').hidden)
                renderMore();
        });
    }
}

function matches(file, filter) {
    return filter === '' || file.rel.toLowerCase().includes(filter);
}

export function renderFolder() {
    const filter = $('#filter').value.trim().toLowerCase();
    shown = state.files.filter((f) => matches(f, filter));
    rendered = 0;
    thumbObserver.disconnect();
    clear($('#file-list'));
    const pictures = shown.reduce((sum, f) => sum + (f.pictures?.length ?? 0), 0);
    const failed = shown.filter((f) => f.error).length;
    let summary = `${counted(shown.length, 'file')}, ${counted(pictures, 'picture')}`;
    if (failed > 0)
        summary += `, ${failed} not read`;
    if (shown.length !== state.files.length)
        summary += ` (of ${state.files.length.toLocaleString('en')})`;
    if (state.files.length === 0)
        summary = 'No game files in this folder.';
    $('#folder-summary').textContent = summary;
    renderMore();
}

// A file's section again, in place, when its bytes changed.
function refreshSections(rels) {
    for (const rel of rels) {
        const old = document.querySelector(`#file-list .file[data-rel="${CSS.escape(rel)}"]`);
        const file = state.byRel.get(rel);
        if (!old)
            continue;
        for (const canvas of old.querySelectorAll('canvas'))
            thumbObserver.unobserve(canvas);
        if (file)
            old.replaceWith(section(file));
        else
            old.remove();
    }
}

export function initFolder(callbacks) {
    handlers = callbacks;
    moreObserver.observe($('#list-sentinel'));
    $('#filter').addEventListener('input', () => renderFolder());
    bus.addEventListener('files', (e) => {
        if (rendered === 0 || e.detail.added.length > 0)
            renderFolder();
        else
            refreshSections(e.detail.changed);
    });
    bus.addEventListener('palette', () => renderFolder());
}

// The first thumbnail button after or before the focused one (keyboard).
export function moveThumbFocus(step) {
    const thumbs = [...document.querySelectorAll('#file-list .thumb')];
    if (thumbs.length === 0)
        return;
    const at = thumbs.indexOf(document.activeElement);
    const next = at < 0 ? 0 : Math.max(0, Math.min(thumbs.length - 1, at + step));
    thumbs[next].focus();
    thumbs[next].scrollIntoView({block: 'nearest'});
}
