// fenpix studio: the page's start. The views are chosen by the address's fragment
// (#picture?file=REL&n=N, #animation?file=REL, none: the folder), so the browser's
// Back button goes back a view.
import {$, el} from './dom.js';
import {api} from './api.js';
import {announce, bus, loadFiles, state, status} from './state.js';
import {initFolder} from './folder.js';
import {initPicture, showPicture, view} from './picture.js';
import {initAnimation, play, showAnimation, stop} from './animation.js';
import {initDrop, startImport, acceptDrops} from './drop.js';
import {initEvents} from './events.js';
import {initKeyboard} from './keyboard.js';
import {initWrites} from './writes.js';

function go(hash) {
    if (location.hash === hash)
        route();
    else
        location.hash = hash;
}

let playOnOpen = false;

const nav = {
    openFolder: () => go(''),
    openPicture: (rel, n) => go(`#picture?${new URLSearchParams({file: rel, n: String(n)})}`),
    openAnimation: (rel, andPlay = false) => {
        playOnOpen = andPlay;
        go(`#animation?${new URLSearchParams({file: rel})}`);
    },
    back: () => history.length > 1 ? history.back() : go(''),
    dropped: (rel, n, file) => {
        if (n !== null)
            nav.openPicture(rel, n);
        startImport(rel, n, file);
    },
};

function showView(id) {
    for (const v of ['folder-view', 'picture-view', 'animation-view'])
        $(`#${v}`).hidden = v !== id;
    document.body.dataset.view = id;
}

async function route() {
    const hash = location.hash.slice(1);
    const [name, q] = hash.split('?', 2);
    const params = new URLSearchParams(q || '');
    const rel = params.get('file') || '';
    if (name === 'picture' && state.byRel.has(rel)) {
        stop();
        showView('picture-view');
        await showPicture(rel, Number(params.get('n')) || 1);
        return;
    }
    if (name === 'animation' && state.byRel.has(rel)) {
        showView('animation-view');
        await showAnimation(rel);
        if (playOnOpen)
            play();
        playOnOpen = false;
        return;
    }
    stop();
    showView('folder-view');
}

async function loadPalettes() {
    try {
        state.palettes = (await api.palettes()).palettes || [];
    } catch (error) {
        status(`Could not list the palettes: ${error.message}`, 'error');
        return;
    }
    const select = $('#palette-choice');
    for (const rel of state.palettes)
        select.append(el('option', {value: rel, text: rel}));
    select.addEventListener('change', () => {
        state.palette = select.value;
        announce('palette', {palette: state.palette});
    });
}

function initStatus() {
    const bar = $('#status');
    bus.addEventListener('status', (e) => {
        bar.textContent = e.detail.text;
        bar.className = e.detail.kind || 'info';
        bar.dataset.kind = e.detail.kind || 'info';
    });
}

async function start() {
    initStatus();
    initFolder(nav);
    initPicture(nav);
    initAnimation(nav);
    initDrop();
    initKeyboard(nav);
    // A file dropped on the picture replaces it; on the box, it is appended.
    acceptDrops($('#pv-stage-wrap'), (file) => startImport(view.rel, view.n, file));
    acceptDrops($('#append-zone'), (file) => startImport(view.rel, null, file));
    $('#replace-file').addEventListener('change', (e) => {
        const file = e.target.files[0];
        e.target.value = '';
        if (file)
            startImport(view.rel, view.n, file);
    });
    $('#append-file').addEventListener('change', (e) => {
        const file = e.target.files[0];
        e.target.value = '';
        if (file)
            startImport(view.rel, null, file);
    });
    // A file dropped anywhere else is not opened by the browser in place of the page.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => e.preventDefault());
    try {
        await loadFiles();
    } catch (error) {
        $('#folder-summary').textContent = error.status === 403
            ? 'Open the page with the address fenpix serve printed (it holds the token).'
            : `Could not read the folder: ${error.message}`;
        $('#folder-summary').classList.add('error');
        return;
    }
    $('#root').textContent = state.root;
    document.title = `${state.root} - fenpix studio`;
    window.addEventListener('hashchange', route);
    await route();
    document.body.dataset.ready = 'yes';
    loadPalettes();
    initWrites();
    initEvents();
}

start();
