// The writes of this session, as the server lists them, each with "Put back",
// which restores the file from the backup its first write made.
import {api, ApiError} from './api.js';
import {$, clear, el} from './dom.js';
import {bus, loadFiles, state, status, ownWriteOf} from './state.js';

function timeText(t) {
    const d = typeof t === 'number' ? new Date(t < 1e12 ? t * 1000 : t) : new Date(t);
    return Number.isNaN(d.getTime()) ? String(t ?? '') : d.toLocaleTimeString();
}

async function putBack(write, button) {
    const file = state.byRel.get(write.file);
    button.disabled = true;
    try {
        await ownWriteOf(write.file, () => api.restore(write.file, file?.version ?? ''));
        status(`Put ${write.file} back from ${write.backup}`, 'ok');
        await loadFiles();
        await refreshWrites();
    } catch (error) {
        status(error instanceof ApiError ? error.message : String(error), 'error');
        button.disabled = false;
    }
}

export async function refreshWrites() {
    let writes = [];
    try {
        writes = (await api.writes()).writes || [];
    } catch (error) {
        status(`Could not list the writes: ${error.message}`, 'error');
        return;
    }
    $('#writes-button').textContent = `Writes (${writes.length})`;
    const list = clear($('#writes-list'));
    if (writes.length === 0) {
        list.append(el('li', {class: 'note', text: 'Nothing written yet.'}));
        return;
    }
    for (const w of [...writes].reverse()) {
        const item = el('li', {},
            el('span', {class: 'number', text: `${timeText(w.time)} `}),
            el('span', {class: 'name', text: w.file}),
            ' ',
            el('span', {class: 'what', text: w.what ?? ''}));
        if (w.backup) {
            item.append(el('br'), el('span', {class: 'note', text: `backup: ${w.backup} `}));
            const button = el('button', {type: 'button', text: 'Put back'});
            button.addEventListener('click', () => putBack(w, button));
            item.append(button);
        }
        list.append(item);
    }
}

export function initWrites() {
    const button = $('#writes-button');
    button.addEventListener('click', () => {
        const panel = $('#writes-panel');
        panel.hidden = !panel.hidden;
        button.setAttribute('aria-expanded', String(!panel.hidden));
        if (!panel.hidden)
            refreshWrites();
    });
    bus.addEventListener('written', () => refreshWrites());
    refreshWrites();
}
