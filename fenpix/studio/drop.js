// Replace and append: a PNG or PCX dropped on a picture (or chosen with the file
// button) is matched by the server in a dry run first; the dialog shows the
// matched picture beside the old one, marks the pixels that had no exact game
// colour, gives the numbers, lets the user choose the dithering, and writes only
// on Write. A refusal is shown with the server's reason; nothing is written.
import {api, ApiError} from './api.js';
import {$, clear, counted, el} from './dom.js';
import {drawBase64Png, drawIndexed, setScaledSize, base64Bytes} from './render.js';
import {loadFiles, paletteOf, pixelsOf, state, status, announce, ownWriteOf} from './state.js';

const MAX_UPLOAD = 16 * 1024 * 1024;

// node takes drops of files; onFile(File) gets the first.
export function acceptDrops(node, onFile) {
    node.addEventListener('dragover', (e) => {
        if (!e.dataTransfer || ![...e.dataTransfer.types].includes('Files'))
            return;
        e.preventDefault();
        e.stopPropagation();
        e.dataTransfer.dropEffect = 'copy';
        node.classList.add('dragover');
    });
    node.addEventListener('dragleave', () => node.classList.remove('dragover'));
    node.addEventListener('drop', (e) => {
        node.classList.remove('dragover');
        const file = e.dataTransfer?.files?.[0];
        if (!file)
            return;
        e.preventDefault();
        e.stopPropagation();
        onFile(file);
    });
}

let job = null;  // {rel, n (null: append), name, bytes, version, result}

function zoomFor(width, height) {
    return Math.max(1, Math.min(8, Math.floor(320 / Math.max(width, height, 1))));
}

function showNumbers(result) {
    const total = result.width * result.height;
    const rows = [
        ['size', `${result.width} x ${result.height}`],
        ['offsets', `${result.x_offset}, ${result.y_offset}`],
        ['colours without an exact match', String(result.inexact_colours)],
        ['pixels without an exact match', `${result.inexact_pixels} of ${total}`],
        ['mean difference (OKLab)', Number(result.mean_distance).toFixed(4)],
        ['largest difference (OKLab)', Number(result.largest_distance).toFixed(4)],
    ];
    const dl = clear($('#dr-numbers'));
    for (const [term, value] of rows)
        dl.append(el('dt', {text: term}), el('dd', {text: value, dataset: {what: term}}));
}

async function showMatched(result) {
    const canvas = $('#dr-new');
    await drawBase64Png(canvas, result.matched);
    const zoom = zoomFor(result.width, result.height);
    setScaledSize(canvas, canvas.width, canvas.height, zoom);
    const mask = $('#dr-mask');
    mask.width = result.width;
    mask.height = result.height;
    const ctx = mask.getContext('2d');
    const image = ctx.createImageData(result.width, result.height);
    const bits = result.inexact_mask ? base64Bytes(result.inexact_mask) : new Uint8Array(0);
    // A checker of two colours, which no picture's own colours hide.
    for (let i = 0; i < bits.length && i < result.width * result.height; ++i) {
        if (bits[i]) {
            const odd = ((i % result.width) + Math.floor(i / result.width)) % 2 === 1;
            image.data.set(odd ? [255, 0, 255, 230] : [0, 255, 80, 230], i * 4);
        }
    }
    ctx.putImageData(image, 0, 0);
    setScaledSize(mask, result.width, result.height, zoom);
    mask.hidden = !$('#dr-show-mask').checked;
}

async function showOld(rel, n) {
    const figure = $('#dr-old-figure');
    figure.hidden = n === null;
    if (n === null)
        return;
    const [picture, palette] = await Promise.all([pixelsOf(rel, n), paletteOf(rel)]);
    const canvas = $('#dr-old');
    drawIndexed(canvas, picture, palette.colours);
    setScaledSize(canvas, picture.width, picture.height, zoomFor(picture.width, picture.height));
}

function options(dryRun) {
    return {dither: $('#dr-dither').value, resize: $('#dr-resize').checked, dryRun};
}

function send(dryRun) {
    const {rel, n, bytes, version} = job;
    return n === null ? api.append(rel, version, bytes, options(dryRun))
                      : api.replace(rel, n, version, bytes, options(dryRun));
}

function showError(error) {
    $('#dr-error').textContent = error instanceof ApiError ? error.message : String(error);
    $('#dr-error').dataset.status = error instanceof ApiError ? String(error.status) : '';
    $('#dr-write').disabled = true;
}

async function dryRun() {
    const mine = job;
    $('#dr-error').textContent = '';
    $('#dr-write').disabled = true;
    $('#dryrun').dataset.state = 'matching';
    try {
        const result = await send(true);
        if (job !== mine)
            return;
        job.result = result;
        showNumbers(result);
        await showMatched(result);
        $('#dr-write').disabled = false;
        $('#dryrun').dataset.state = 'ready';
    } catch (error) {
        if (job !== mine)
            return;
        clear($('#dr-numbers'));
        for (const c of [$('#dr-new'), $('#dr-mask')]) {
            c.width = 0;
            c.height = 0;
        }
        showError(error);
        $('#dryrun').dataset.state = 'refused';
    }
}

export async function startImport(rel, n, file) {
    const known = state.byRel.get(rel);
    if (!known) {
        status(`${rel} is no longer in the folder`, 'error');
        return;
    }
    if (file.size > MAX_UPLOAD) {
        status(`${file.name}: ${counted(file.size, 'byte')} is more than the 16 MiB an upload may have`, 'error');
        return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    job = {rel, n, name: file.name, bytes, version: known.version, result: null};
    const count = known.pictures?.length ?? 0;
    $('#dr-title').textContent = n === null
        ? `Append ${file.name} to ${rel} as picture ${count + 1}`
        : `Replace picture ${n} of ${rel} with ${file.name}`;
    clear($('#dr-numbers'));
    $('#dr-error').textContent = '';
    $('#dryrun').hidden = false;
    $('#dr-cancel').focus();
    showOld(rel, n).catch((error) => showError(error));
    await dryRun();
}

function close() {
    job = null;
    $('#dryrun').hidden = true;
    $('#dryrun').dataset.state = '';
}

export function importOpen() {
    return job !== null;
}

export function cancelImport() {
    close();
}

async function write() {
    const mine = job;
    if (!mine || !mine.result)
        return;
    $('#dr-write').disabled = true;
    $('#dryrun').dataset.state = 'writing';
    try {
        const result = await ownWriteOf(mine.rel, () => send(false));
        const where = mine.n === null ? `a new picture of ${mine.rel}` : `picture ${mine.n} of ${mine.rel}`;
        status(`Wrote ${mine.name} as ${where}${result.backup ? `; the old file is kept as ${result.backup}` : ''}`, 'ok');
        close();
        announce('written', {rel: mine.rel});
        await loadFiles();
    } catch (error) {
        if (job === mine) {
            showError(error);
            $('#dryrun').dataset.state = 'refused';
        }
    }
}

export function initDrop() {
    $('#dr-cancel').addEventListener('click', close);
    $('#dr-write').addEventListener('click', write);
    $('#dr-dither').addEventListener('change', () => job && dryRun());
    $('#dr-resize').addEventListener('change', () => job && dryRun());
    $('#dr-show-mask').addEventListener('change', () => {
        $('#dr-mask').hidden = !$('#dr-show-mask').checked;
    });
    $('#dryrun').addEventListener('click', (e) => {
        if (e.target === $('#dryrun'))
            close();
    });
}
