// Changes on disk: the server's event stream (inotify) names each game file that
// changed; the page reads the file list again and shows the new pictures, with
// no reload.
import {loadFiles, ownWrite, status} from './state.js';

let timer = 0;
const waiting = new Map();  // rel -> the version the event named

async function refresh() {
    timer = 0;
    // Decided now, not when the event came: a write of ours may have been answered since.
    const names = [...waiting].filter(([rel, version]) => !ownWrite(rel, version)).map(([rel]) => rel);
    waiting.clear();
    try {
        await loadFiles();
        if (names.length === 1)
            status(`${names[0]} changed on disk; shown as it is now`);
        else if (names.length > 1)
            status(`${names.length} files changed on disk; shown as they are now`);
    } catch (error) {
        status(`Could not read the file list again: ${error.message}`, 'error');
    }
}

export function initEvents() {
    const source = new EventSource('/api/events');
    let lost = false;
    source.addEventListener('changed', (e) => {
        let change = null;
        try {
            change = JSON.parse(e.data);
        } catch {
            return;
        }
        if (typeof change?.file === 'string')
            waiting.set(change.file, change.version);
        if (!timer)
            timer = setTimeout(refresh, 150);
    });
    source.addEventListener('open', () => {
        if (lost) {
            lost = false;
            status('Connected to fenpix serve again');
            refresh();
        }
    });
    source.addEventListener('error', () => {
        if (!lost && source.readyState !== EventSource.OPEN) {
            lost = true;
            status('Lost the connection to fenpix serve: changes on disk are not shown until it is back', 'error');
        }
    });
    return source;
}
