// The folder view: every game file under the folder with its kind, pictures and
// size (or the reason it could not be read), then the thumbnails of its pictures.
// Sections are added in chunks as the list scrolls, and a thumbnail's picture is
// asked for only when it comes into view, so a folder of thousands of files opens
// at once.
import {counted, el, nameText, $, clear} from './dom.js';
import {state, pictureUrl, bus} from './state.js';
import {api} from './api.js';
import {acceptDrops} from './drop.js';

const CHUNK = 60;
const THUMB_BOX = 96;

let shown = [];       // the files that pass the filter
let rendered = 0;     // how many of them have a section
let handlers = null;  // {openPicture(rel, n), openAnimation(rel), dropped(rel, n, file)}

const thumbObserver = new IntersectionObserver((entries) => {
    for (const entry of entries) {
        if (!entry.isIntersecting)
            continue;
        const img = entry.target;
        thumbObserver.unobserve(img);
        img.src = img.dataset.src;
    }
}, {rootMargin: '300px 0px'});

const moreObserver = new IntersectionObserver((entries) => {
    if (entries.some((e) => e.isIntersecting))
        renderMore();
}, {rootMargin: '600px 0px'});

export function thumbScale(width, height) {
    const side = Math.max(width, height, 1);
    return Math.max(1, Math.min(4, Math.floor(THUMB_BOX / side)));
}

function thumb(file, picture) {
    const s = thumbScale(picture.width, picture.height);
    const img = el('img', {
        class: 'pixels pending',
        width: picture.width * s,
        height: picture.height * s,
        alt: `picture ${picture.number}`,
        dataset: {src: pictureUrl(file.rel, picture.number)},
    });
    img.addEventListener('load', () => img.classList.remove('pending'), {once: true});
    thumbObserver.observe(img);
    const button = el('button', {
        class: 'thumb',
        type: 'button',
        title: `${picture.number}: ${picture.width} x ${picture.height}, offsets ${picture.x_offset},${picture.y_offset}`,
        dataset: {rel: file.rel, n: picture.number},
        onclick: () => handlers.openPicture(file.rel, picture.number),
    }, img, el('span', {class: 'num', text: picture.number}));
    acceptDrops(button, (dropped) => handlers.dropped(file.rel, picture.number, dropped));
    return button;
}

function thumbsOf(file) {
    const box = el('div', {class: 'thumbs'});
    const pictures = file.pictures || [];
    const groups = (file.groups || []).filter((g) => g.count > 0);
    if (groups.length === 0) {
        for (const p of pictures)
            box.append(thumb(file, p));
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
            part.append(thumb(file, p));
            inGroup.add(p.number);
        }
        box.append(part);
    }
    for (const p of pictures) {
        if (!inGroup.has(p.number))
            box.append(thumb(file, p));
    }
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
        for (const img of old.querySelectorAll('img'))
            thumbObserver.unobserve(img);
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
