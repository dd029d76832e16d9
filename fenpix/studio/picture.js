// The picture view: one picture at 1x to 16x, the pixel under the pointer (x, y,
// index, colour), the offset point as a cross, the palette swatch, the texture
// groups, and the downloads.
import {$, clear, colourText, el, nameText} from './dom.js';
import {drawIndexed, setScaledSize} from './render.js';
import {bus, paletteOf, pictureUrl, pixelsOf, state, status} from './state.js';
import {api} from './api.js';
import {initSwatch, markedIndex, setMarked, showSwatch} from './swatch.js';
import {offsetsOf, initOffsets, offsetsShown} from './offsets.js';

export const view = {
    rel: '',
    n: 0,
    zoom: 4,
    picture: null,   // {width, height, data}
    colours: null,
    token: 0,        // the last load asked for; older answers are dropped
};

const MARGIN = 4;    // picture pixels around the picture and the cross
const REACH = 512;   // an offset point further out than this is not drawn

let handlers = null;

export function record() {
    return state.byRel.get(view.rel)?.pictures?.[view.n - 1];
}

export function pictureCount() {
    return state.byRel.get(view.rel)?.pictures?.length ?? 0;
}

// Where the picture and the cross go on the stage, for its offsets now. The stage
// is a frame around the cross, in pixels from it: it only grows (while the same
// picture is shown), so the cross stays put and a drag moves the picture.
let frame = null;  // {key, minX, minY, maxX, maxY}

export function layout() {
    const picture = view.picture;
    if (!picture)
        return;
    const z = view.zoom;
    const {x, y} = offsetsOf(view.rel, view.n, record());
    const crossShown = Math.abs(x) <= REACH && Math.abs(y) <= REACH;
    const cx = crossShown ? x : 0;
    const cy = crossShown ? y : 0;
    // The picture, from the cross.
    const left = -cx;
    const top = -cy;
    const need = {minX: Math.min(0, left) - MARGIN, minY: Math.min(0, top) - MARGIN,
                  maxX: Math.max(1, left + picture.width) + MARGIN, maxY: Math.max(1, top + picture.height) + MARGIN};
    const key = `${view.rel}\n${view.n}\n${picture.width}x${picture.height}`;
    if (!frame || frame.key !== key) {
        frame = {key, ...need};
    } else {
        frame.minX = Math.min(frame.minX, need.minX);
        frame.minY = Math.min(frame.minY, need.minY);
        frame.maxX = Math.max(frame.maxX, need.maxX);
        frame.maxY = Math.max(frame.maxY, need.maxY);
    }
    const stage = $('#pv-stage');
    stage.style.width = `${(frame.maxX - frame.minX) * z}px`;
    stage.style.height = `${(frame.maxY - frame.minY) * z}px`;
    const canvas = $('#pv-canvas');
    setScaledSize(canvas, picture.width, picture.height, z);
    canvas.style.left = `${(left - frame.minX) * z}px`;
    canvas.style.top = `${(top - frame.minY) * z}px`;
    canvas.style.transform = '';
    const cross = $('#pv-cross');
    cross.hidden = !crossShown;
    cross.style.left = `${-frame.minX * z + z / 2}px`;
    cross.style.top = `${-frame.minY * z + z / 2}px`;
    cross.title = crossShown ? `offset point ${x}, ${y}` : '';
    $('#pv-zoom').textContent = `${z}x`;
    offsetsShown(x, y, crossShown);
}

function draw() {
    if (view.picture && view.colours)
        drawIndexed($('#pv-canvas'), view.picture, view.colours, markedIndex());
}

function showInfo(file, pic, paletteSource) {
    const rows = [
        ['file', file.rel],
        ['kind', file.kind],
        ['picture', `${view.n} of ${file.pictures.length}`],
        ['size', `${pic.width} x ${pic.height}`],
        ['stored', pic.compressed ? 'compressed' : 'raw'],
        ['offsets in the file', `${pic.x_offset}, ${pic.y_offset}`],
        ['palette', paletteSource],
    ];
    const dl = clear($('#pv-info'));
    for (const [term, value] of rows)
        dl.append(el('dt', {text: term}), el('dd', {text: value, dataset: {what: term}}));
}

function showGroups(file) {
    const box = clear($('#pv-groups'));
    const groups = file.groups || [];
    if (groups.length === 0)
        return;
    box.append(el('h3', {text: 'Groups'}));
    const list = el('ul');
    for (const g of groups) {
        const here = view.n >= g.first && view.n < g.first + g.count;
        const last = g.first + g.count - 1;
        list.append(el('li', {class: here ? 'current' : ''},
            el('a', {href: '#', text: `${nameText(g.name)}: ${g.count === 1 ? `picture ${g.first}` : `pictures ${g.first} to ${last}`}`,
                     onclick: (e) => { e.preventDefault(); handlers.openPicture(file.rel, g.first); }})));
    }
    box.append(list);
}

function showDownloads(file) {
    const base = file.rel.split('/').pop();
    const png = $('#pv-png');
    png.href = pictureUrl(file.rel, view.n);
    png.download = `${base}-${view.n}.png`;
    const pcx = $('#pv-pcx');
    pcx.href = pictureUrl(file.rel, view.n, {format: 'pcx'});
    pcx.download = `${base}-${view.n}.pcx`;
    const sheet = $('#pv-sheet');
    sheet.href = api.sheetUrl(file.rel, {palette: state.palette || undefined, v: file.version});
    sheet.download = `${base}-sheet.png`;
}

export async function showPicture(rel, n) {
    const file = state.byRel.get(rel);
    if (!file || !file.pictures || file.pictures.length === 0) {
        status(file ? `${rel} has no pictures to show` : `${rel} is not in the folder`, 'error');
        return false;
    }
    n = Math.max(1, Math.min(file.pictures.length, n));
    const changedPicture = rel !== view.rel || n !== view.n;
    view.rel = rel;
    view.n = n;
    const token = ++view.token;
    const pic = file.pictures[n - 1];
    $('#pv-name').textContent = rel;
    $('#pv-number').textContent = `${n} / ${file.pictures.length}`;
    $('#pv-prev').disabled = n <= 1;
    $('#pv-next').disabled = n >= file.pictures.length;
    $('#pv-animate').disabled = !(file.kind === 'CIF' && file.pictures.length > 1);
    $('#append-zone').hidden = file.kind !== 'CIF';
    $('#append-note').hidden = file.kind !== 'CIF';
    showDownloads(file);
    showGroups(file);
    try {
        const [picture, palette] = await Promise.all([pixelsOf(rel, n), paletteOf(rel)]);
        if (token !== view.token)
            return false;
        view.picture = picture;
        view.colours = palette.colours;
        showInfo(file, pic, palette.source);
        $('#pv-palette-source').textContent = `Palette: ${palette.source}`;
        if (changedPicture)
            $('#pv-readout').textContent = 'Point at a pixel.';
        showSwatch(palette.colours, picture.data);
        draw();
        layout();
        $('#picture-view').dataset.loaded = `${rel}\n${n}\n${file.version}`;
        return true;
    } catch (error) {
        if (token === view.token)
            status(`picture ${n} of ${rel}: ${error.message}`, 'error');
        return false;
    }
}

export function zoomBy(step) {
    const next = Math.max(1, Math.min(16, view.zoom + step));
    if (next === view.zoom)
        return;
    view.zoom = next;
    layout();
}

export function step(delta) {
    const count = pictureCount();
    const next = view.n + delta;
    if (next >= 1 && next <= count)
        handlers.openPicture(view.rel, next);
}

function readout(e) {
    const picture = view.picture;
    const canvas = $('#pv-canvas');
    if (!picture || canvas.classList.contains('dragging'))
        return;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - box.left) / view.zoom);
    const y = Math.floor((e.clientY - box.top) / view.zoom);
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return;
    const index = picture.data[y * picture.width + x];
    const c = view.colours[index] || [0, 0, 0];
    const chip = el('span', {class: 'chip'});
    chip.style.backgroundColor = colourText(c);
    const out = clear($('#pv-readout'));
    out.dataset.x = String(x);
    out.dataset.y = String(y);
    out.dataset.index = String(index);
    out.append(`x ${x}, y ${y}: index ${index} `, chip, ` ${colourText(c)} (${c.join(', ')})`);
}

export function initPicture(callbacks) {
    handlers = callbacks;
    initSwatch(() => draw());
    initOffsets({view, record, layout, reload: () => showPicture(view.rel, view.n)});
    $('#pv-canvas').addEventListener('pointermove', readout);
    $('#pv-zoom-in').addEventListener('click', () => zoomBy(1));
    $('#pv-zoom-out').addEventListener('click', () => zoomBy(-1));
    $('#pv-prev').addEventListener('click', () => step(-1));
    $('#pv-next').addEventListener('click', () => step(1));
    $('#pv-back').addEventListener('click', () => handlers.openFolder());
    $('#pv-animate').addEventListener('click', () => handlers.openAnimation(view.rel));
    bus.addEventListener('files', (e) => {
        if ($('#picture-view').hidden || !view.rel)
            return;
        if (e.detail.changed.includes(view.rel)) {
            if (state.byRel.has(view.rel))
                showPicture(view.rel, view.n);
            else
                status(`${view.rel} was removed from the folder`, 'error');
        }
    });
    bus.addEventListener('palette', () => {
        if (!$('#picture-view').hidden && view.rel)
            showPicture(view.rel, view.n);
    });
}

export function resetMark() {
    setMarked(-1);
}

