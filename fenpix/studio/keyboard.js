// Keys: arrows move between pictures (in the animation: step), + and - zoom,
// Space plays and stops, O lets the arrows move the picture's offsets instead
// (Shift: 8 pixels), Ctrl+S saves them, Escape goes back.
import {$} from './dom.js';
import {cancelImport, importOpen} from './drop.js';
import {moveThumbFocus} from './folder.js';
import {step, zoomBy, view} from './picture.js';
import {arrowKeysMove, nudge, saveOffsets, toggleArrowKeys} from './offsets.js';
import {stepFrame, stop, togglePlay, zoomAnimation} from './animation.js';

const ARROWS = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};

function typing(target) {
    if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement)
        return true;
    return target instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'button'].includes(target.type);
}

function pictureKeys(e, nav) {
    const arrow = ARROWS[e.key];
    if (arrow && arrowKeysMove()) {
        const by = e.shiftKey ? 8 : 1;
        nudge(arrow[0] * by, arrow[1] * by);
        return true;
    }
    if (e.key === 'ArrowLeft' || e.key === 'ArrowUp')
        step(-1);
    else if (e.key === 'ArrowRight' || e.key === 'ArrowDown')
        step(1);
    else if (e.key === '+' || e.key === '=')
        zoomBy(1);
    else if (e.key === '-' || e.key === '_')
        zoomBy(-1);
    else if (e.key === ' ')
        nav.openAnimation(view.rel, true);
    else if (e.key === 'o' || e.key === 'O')
        toggleArrowKeys();
    else if (e.key === 'Escape')
        nav.openFolder();
    else
        return false;
    return true;
}

function animationKeys(e, nav) {
    if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') {
        stop();
        stepFrame(-1);
    } else if (e.key === 'ArrowRight' || e.key === 'ArrowDown') {
        stop();
        stepFrame(1);
    } else if (e.key === ' ') {
        togglePlay();
    } else if (e.key === '+' || e.key === '=') {
        zoomAnimation(1);
    } else if (e.key === '-' || e.key === '_') {
        zoomAnimation(-1);
    } else if (e.key === 'Escape') {
        nav.back();
    } else {
        return false;
    }
    return true;
}

function folderKeys(e) {
    if (e.key === 'ArrowLeft' || e.key === 'ArrowUp')
        moveThumbFocus(-1);
    else if (e.key === 'ArrowRight' || e.key === 'ArrowDown')
        moveThumbFocus(1);
    else
        return false;
    return true;
}

export function initKeyboard(nav) {
    document.addEventListener('keydown', (e) => {
        if (e.altKey || e.metaKey)
            return;
        if (importOpen()) {
            if (e.key === 'Escape') {
                cancelImport();
                e.preventDefault();
            }
            return;
        }
        if (e.ctrlKey) {
            if ((e.key === 's' || e.key === 'S') && !$('#picture-view').hidden) {
                saveOffsets();
                e.preventDefault();
            }
            return;
        }
        if (typing(e.target) && e.key !== 'Escape')
            return;
        let used = false;
        if (!$('#picture-view').hidden)
            used = pictureKeys(e, nav);
        else if (!$('#animation-view').hidden)
            used = animationKeys(e, nav);
        else
            used = folderKeys(e);
        if (used) {
            e.preventDefault();
            // Space must not also press the button that has the focus.
            if (e.key === ' ' && document.activeElement instanceof HTMLButtonElement)
                document.activeElement.blur();
        }
    });
}
