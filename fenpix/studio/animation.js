// The animation view: a CIF's pictures (or a chosen range) in turn on one canvas,
// each placed by its offsets (its offset point on one common point), at a chosen
// speed, with the previous picture shown faintly (onion skin).
import {$} from './dom.js';
import {bitmapOf, setScaledSize} from './render.js';
import {bus, paletteOf, pixelsOf, state, status} from './state.js';

const REACH = 1024;  // offsets further out than this are drawn at this distance

const anim = {
    rel: '',
    first: 1,
    last: 1,
    frames: [],      // {n, bitmap, x, y (offsets), width, height}
    at: 0,           // index into frames
    previous: -1,
    timer: 0,
    zoom: 2,
    minX: 0,
    minY: 0,
    token: 0,
};

let handlers = null;

const clampReach = (v) => Math.max(-REACH, Math.min(REACH, v));

function frameText() {
    const f = anim.frames[anim.at];
    if (!f)
        return '';
    return `picture ${f.n} (${anim.at + 1} of ${anim.frames.length}), offsets ${f.x}, ${f.y}`;
}

function draw() {
    const canvas = $('#av-canvas');
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    const place = (f) => [-clampReach(f.x) - anim.minX, -clampReach(f.y) - anim.minY];
    const prev = anim.frames[anim.previous];
    if ($('#av-onion').checked && prev && anim.previous !== anim.at) {
        ctx.globalAlpha = 0.35;
        ctx.drawImage(prev.bitmap, ...place(prev));
        ctx.globalAlpha = 1;
    }
    const f = anim.frames[anim.at];
    if (!f)
        return;
    const [left, top] = place(f);
    ctx.drawImage(f.bitmap, left, top);
    canvas.dataset.frame = String(f.n);
    canvas.dataset.left = String(left);
    canvas.dataset.top = String(top);
    $('#av-frame').textContent = frameText();
}

function layoutCanvas() {
    let minX = 0, minY = 0, maxX = 1, maxY = 1;
    anim.frames.forEach((f, i) => {
        const left = -clampReach(f.x);
        const top = -clampReach(f.y);
        if (i === 0 || left < minX)
            minX = left;
        if (i === 0 || top < minY)
            minY = top;
        if (i === 0 || left + f.width > maxX)
            maxX = left + f.width;
        if (i === 0 || top + f.height > maxY)
            maxY = top + f.height;
    });
    anim.minX = minX;
    anim.minY = minY;
    const canvas = $('#av-canvas');
    canvas.width = Math.max(1, maxX - minX);
    canvas.height = Math.max(1, maxY - minY);
    setScaledSize(canvas, canvas.width, canvas.height, anim.zoom);
    setScaledSize($('#av-stage'), canvas.width, canvas.height, anim.zoom);
    canvas.dataset.zoom = String(anim.zoom);
    const cross = $('#av-cross');
    cross.style.left = `${-minX * anim.zoom + anim.zoom / 2}px`;
    cross.style.top = `${-minY * anim.zoom + anim.zoom / 2}px`;
    $('#av-zoom').textContent = `${anim.zoom}x`;
}

export function stepFrame(delta) {
    if (anim.frames.length === 0)
        return;
    anim.previous = anim.at;
    anim.at = (anim.at + delta + anim.frames.length) % anim.frames.length;
    draw();
}

export function playing() {
    return anim.timer !== 0;
}

export function stop() {
    if (anim.timer)
        clearInterval(anim.timer);
    anim.timer = 0;
    $('#av-play').textContent = 'Play';
    $('#animation-view').dataset.playing = 'no';
}

export function play() {
    stop();
    if (anim.frames.length < 2)
        return;
    const fps = Number($('#av-speed').value) || 6;
    anim.timer = setInterval(() => stepFrame(1), 1000 / fps);
    $('#av-play').textContent = 'Stop';
    $('#animation-view').dataset.playing = 'yes';
}

export function togglePlay() {
    if (playing())
        stop();
    else
        play();
}

export function zoomAnimation(step) {
    anim.zoom = Math.max(1, Math.min(16, anim.zoom + step));
    layoutCanvas();
    draw();
}

async function load(rel, first, last) {
    const file = state.byRel.get(rel);
    const count = file?.pictures?.length ?? 0;
    if (count === 0) {
        status(`${rel} has no pictures to play`, 'error');
        return;
    }
    first = Math.max(1, Math.min(count, first));
    last = Math.max(first, Math.min(count, last));
    const token = ++anim.token;
    anim.rel = rel;
    anim.first = first;
    anim.last = last;
    $('#av-name').textContent = rel;
    $('#av-first').max = String(count);
    $('#av-last').max = String(count);
    $('#av-first').value = String(first);
    $('#av-last').value = String(last);
    $('#animation-view').dataset.loaded = '';
    try {
        const palette = await paletteOf(rel);
        const numbers = [];
        for (let n = first; n <= last; ++n)
            numbers.push(n);
        const pictures = await Promise.all(numbers.map((n) => pixelsOf(rel, n)));
        if (token !== anim.token)
            return;
        anim.frames = pictures.map((p, i) => {
            const rec = file.pictures[numbers[i] - 1];
            return {n: numbers[i], bitmap: bitmapOf(p, palette.colours), x: rec.x_offset, y: rec.y_offset,
                    width: p.width, height: p.height};
        });
        anim.at = Math.min(anim.at, anim.frames.length - 1);
        anim.previous = -1;
        layoutCanvas();
        draw();
        $('#animation-view').dataset.loaded = `${rel}\n${file.version}`;
    } catch (error) {
        if (token === anim.token)
            status(`${rel}: ${error.message}`, 'error');
    }
}

export async function showAnimation(rel) {
    const file = state.byRel.get(rel);
    const count = file?.pictures?.length ?? 0;
    if (rel !== anim.rel) {
        anim.at = 0;
        await load(rel, 1, count);
    } else {
        await load(rel, anim.first, Math.min(anim.last, count) || count);
    }
}

export function initAnimation(callbacks) {
    handlers = callbacks;
    $('#av-back').addEventListener('click', () => handlers.openPicture(anim.rel, anim.frames[anim.at]?.n ?? 1));
    $('#av-play').addEventListener('click', togglePlay);
    $('#av-prev').addEventListener('click', () => { stop(); stepFrame(-1); });
    $('#av-next').addEventListener('click', () => { stop(); stepFrame(1); });
    $('#av-zoom-in').addEventListener('click', () => zoomAnimation(1));
    $('#av-zoom-out').addEventListener('click', () => zoomAnimation(-1));
    $('#av-onion').addEventListener('change', draw);
    $('#av-speed').addEventListener('input', () => {
        $('#av-fps').textContent = $('#av-speed').value;
        if (playing())
            play();
    });
    const range = () => load(anim.rel, Number($('#av-first').value), Number($('#av-last').value));
    $('#av-first').addEventListener('change', range);
    $('#av-last').addEventListener('change', range);
    bus.addEventListener('files', (e) => {
        if (!$('#animation-view').hidden && e.detail.changed.includes(anim.rel))
            load(anim.rel, anim.first, anim.last);
    });
    bus.addEventListener('palette', () => {
        if (!$('#animation-view').hidden && anim.rel)
            load(anim.rel, anim.first, anim.last);
    });
}
