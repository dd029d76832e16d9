// Offsets: drag the picture against the cross, or arrow keys (Shift: 8 pixels),
// or type the numbers; Save writes only the record's two offset fields, with the
// version of the file the page read (a file changed since is refused, not
// written over).
import {$} from './dom.js';
import {api, ApiError} from './api.js';
import {loadFiles, state, status, announce, ownWriteOf} from './state.js';

const pending = new Map();  // "rel\nn" -> {x, y}: offsets not saved yet
let ctx = null;             // {view, record, layout, reload}
let drag = null;            // {pointer, sx, sy, x, y, dx, dy}

const key = (rel, n) => `${rel}\n${n}`;

function valid(v) {
    return Number.isInteger(v) && v >= -32768 && v <= 32767;
}

export function offsetsOf(rel, n, rec) {
    const p = pending.get(key(rel, n));
    if (p)
        return p;
    return {x: rec?.x_offset ?? 0, y: rec?.y_offset ?? 0};
}

function setPending(x, y) {
    const {view, record} = ctx;
    const rec = record();
    if (!rec)
        return;
    if (!valid(x) || !valid(y)) {
        status('Offsets are whole numbers from -32768 to 32767', 'error');
        ctx.layout();
        return;
    }
    if (x === rec.x_offset && y === rec.y_offset)
        pending.delete(key(view.rel, view.n));
    else
        pending.set(key(view.rel, view.n), {x, y});
    ctx.layout();
}

// The numbers the stage shows now (also while dragging).
export function offsetsShown(x, y) {
    const rec = ctx.record();
    const inX = $('#off-x');
    const inY = $('#off-y');
    if (document.activeElement !== inX)
        inX.value = String(x);
    if (document.activeElement !== inY)
        inY.value = String(y);
    const unsaved = !!rec && (x !== rec.x_offset || y !== rec.y_offset);
    $('#off-save').disabled = !unsaved;
    $('#off-revert').disabled = !unsaved;
    $('#pv-offsets').classList.toggle('unsaved', unsaved);
}

// Moves the picture by (dx, dy) pixels against the cross: the offset point, which
// stays where it is, lies that much further up and left in the picture.
export function nudge(dx, dy) {
    const {view, record} = ctx;
    const {x, y} = offsetsOf(view.rel, view.n, record());
    setPending(x - dx, y - dy);
}

export function arrowKeysMove() {
    return $('#off-keys').checked;
}

export function toggleArrowKeys() {
    $('#off-keys').checked = !$('#off-keys').checked;
}

export async function saveOffsets() {
    const {view, record} = ctx;
    const rel = view.rel;
    const n = view.n;
    const p = pending.get(key(rel, n));
    const file = state.byRel.get(rel);
    if (!p || !file || !record())
        return;
    $('#off-save').disabled = true;
    try {
        await ownWriteOf(rel, () => api.saveOffsets(rel, n, p.x, p.y, file.version));
        pending.delete(key(rel, n));
        const rec = record();
        if (rec) {
            rec.x_offset = p.x;
            rec.y_offset = p.y;
        }
        status(`Saved the offsets of picture ${n} of ${rel}: ${p.x}, ${p.y}`, 'ok');
        announce('written', {rel});
        await loadFiles();
        ctx.layout();
    } catch (error) {
        status(error instanceof ApiError ? error.message : String(error), 'error');
        ctx.layout();
    }
}

function revert() {
    pending.delete(key(ctx.view.rel, ctx.view.n));
    ctx.layout();
}

function typed() {
    const x = Number($('#off-x').value);
    const y = Number($('#off-y').value);
    setPending(x, y);
}

function dragStart(e) {
    if (e.button !== 0 || !ctx.view.picture)
        return;
    const canvas = e.currentTarget;
    canvas.setPointerCapture(e.pointerId);
    const {x, y} = offsetsOf(ctx.view.rel, ctx.view.n, ctx.record());
    drag = {pointer: e.pointerId, sx: e.clientX, sy: e.clientY, x, y, dx: 0, dy: 0};
    canvas.classList.add('dragging');
    // The keys go to the picture now, not to a number field typed in before.
    if (document.activeElement instanceof HTMLElement)
        document.activeElement.blur();
    e.preventDefault();
}

function dragMove(e) {
    if (!drag || e.pointerId !== drag.pointer)
        return;
    const z = ctx.view.zoom;
    drag.dx = Math.round((e.clientX - drag.sx) / z);
    drag.dy = Math.round((e.clientY - drag.sy) / z);
    e.currentTarget.style.transform = `translate(${drag.dx * z}px, ${drag.dy * z}px)`;
    offsetsShown(drag.x - drag.dx, drag.y - drag.dy);
}

function dragEnd(e) {
    if (!drag || e.pointerId !== drag.pointer)
        return;
    const d = drag;
    drag = null;
    e.currentTarget.classList.remove('dragging');
    if (d.dx !== 0 || d.dy !== 0)
        setPending(d.x - d.dx, d.y - d.dy);
    else
        ctx.layout();
}

export function initOffsets(context) {
    ctx = context;
    const canvas = $('#pv-canvas');
    canvas.addEventListener('pointerdown', dragStart);
    canvas.addEventListener('pointermove', dragMove);
    canvas.addEventListener('pointerup', dragEnd);
    canvas.addEventListener('pointercancel', dragEnd);
    $('#off-x').addEventListener('change', typed);
    $('#off-y').addEventListener('change', typed);
    $('#off-save').addEventListener('click', saveOffsets);
    $('#off-revert').addEventListener('click', revert);
}

export function hasPending() {
    return pending.size > 0;
}
